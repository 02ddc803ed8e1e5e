#pragma once
// Helpers shared by the tests of the automation tools.
#include <filesystem>
#include <functional>
#include <string>

#include "core/automation/ToolDefinition.h"

namespace ormolite::testing {

// The message of the ToolException that `call` raises, or "(no refusal)".
inline std::string RefusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ToolException& error) {
        return error.Message();
    }
    return "(no refusal)";
}

// A path as the tools print it: UTF-8.
inline std::string Utf8(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A path as a JSON string literal.
inline std::string Quoted(const std::filesystem::path& path) {
    std::string quoted = "\"";
    for (char c : Utf8(path)) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace ormolite::testing
