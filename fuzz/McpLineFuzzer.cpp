// Any bytes as the automation server's standard input: line splitting and decoding, request parsing,
// dispatch, the document tools and the answers (fuzz/McpLineFuzzTarget.h says what must hold).
//   build/fuzz/fuzz/McpLineFuzzer -dict=fuzz/mcp.dict fuzz-corpus/mcp-line tests/core/automation/fuzz-inputs/mcp-line
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/McpLineFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failure =
        ormolite::fuzzing::CheckRequestBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
