// Any bytes through the descriptor reader and, when they read, through the writer and back.
#include <cstdio>
#include <cstdlib>

#include "fuzz/PsdFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = ormolite::fuzzing::CheckDescriptorBytes({data, size});
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
