// Any bytes as outline text (SVG path data).
#include <cstdio>
#include <cstdlib>

#include "fuzz/PathDataFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Non-empty, for example, for an unknown refusal, a figure without points or too many points
    // per character.
    const std::string problem =
        ormolite::fuzzing::CheckPathText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        // Aborting makes libFuzzer save the input.
        std::abort();
    }
    return 0;
}
