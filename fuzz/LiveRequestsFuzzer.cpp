// Any bytes as a client of the window's pipe sends them: the pipe's line reader, the request forms, the
// bridge's own answers and the simple-form handling (fuzz/LiveRequestsFuzzTarget.h says what must hold).
//   build/fuzz/fuzz/LiveRequestsFuzzer -dict=fuzz/mcp.dict fuzz-corpus/live-requests tests/shell/bridge/fuzz-inputs/live-requests
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/LiveRequestsFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failure =
        ormolite::fuzzing::CheckLiveBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
