// Any bytes through the whole PSD reader: structure, every layer plane inside the canvas, effects,
// adjustment blocks and the composite. Seed it with the fixture folder:
//   build/fuzz/fuzz/PsdFileFuzzer -max_len=3000000 corpus/psd tests/fixtures/psd
#include <cstdio>
#include <cstdlib>

#include "fuzz/PsdFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = ormolite::fuzzing::CheckPsdBytes({data, size});
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
