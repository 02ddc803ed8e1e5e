// Any bytes through the whole PSD import, the document included: tree, folders merged by rendering,
// clipping, masks, type layers and the final validation. Seed it with the fixture folder:
//   build/fuzz/fuzz/PsdImportFuzzer -max_len=3000000 -rss_limit_mb=4096 corpus/import tests/fixtures/psd
#include <cstdio>
#include <cstdlib>

#include "fuzz/PsdImportFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem = ormolite::fuzzing::CheckImportBytes({data, size});
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
