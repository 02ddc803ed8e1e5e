// Any bytes through the BMP reader alone.
#include <cstdio>
#include <cstdlib>

#include "fuzz/BmpFuzzTarget.h"

// A non-empty problem is printed and aborted on, so the fuzzer records the input as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = ormolite::fuzzing::CheckBmp(std::span<const uint8_t>(data, size));
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
