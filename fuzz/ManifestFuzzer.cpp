// Any bytes as a project manifest: header and manifest reading, writing back, and validation
// (fuzz/ManifestFuzzTarget.h says what must hold).
//   build/fuzz/fuzz/ManifestFuzzer -dict=fuzz/manifest.dict fuzz-corpus/manifest tests/core/project/fuzz-inputs/manifest
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/ManifestFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failure =
        ormolite::fuzzing::CheckManifestBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
