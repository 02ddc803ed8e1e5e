// Any bytes through the readers of clipboard and drop data: the DIB reader, the dropped file list and
// the virtual files' names.
#include <cstdio>
#include <cstdlib>

#include "fuzz/ClipboardDropFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = ormolite::fuzzing::CheckClipboardDrop(std::span<const uint8_t>(data, size));
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
