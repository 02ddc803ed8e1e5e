// Any bytes through the text-engine data parser.
#include <cstdio>
#include <cstdlib>

#include "fuzz/PsdFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Non-empty only when Parse and ParseOrThrow disagree on these bytes.
    const std::string problem = ormolite::fuzzing::CheckEngineDataBytes({data, size});
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        // Aborting after the message makes libFuzzer save this input.
        std::abort();
    }
    return 0;
}
