#pragma once
// Helpers shared by the tests of the automation tools.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "core/project/JsonValue.h"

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

// One read of an argument descriptor's Given: the arguments as JSON, then the value read, or the refusal.
template <class T>
struct GivenCase {
    const char* Json;
    std::optional<T> Given;
    const char* Refusal = nullptr;
};

template <class Argument, class T, size_t N>
void ExpectGiven(const Argument& argument, const GivenCase<T> (&cases)[N]) {
    for (const GivenCase<T>& c : cases) {
        const JsonValue json = JsonValue::Parse(c.Json);
        const ToolArguments arguments(&json);
        if (c.Refusal) EXPECT_EQ(RefusalOf([&] { argument.Given(arguments); }), c.Refusal) << c.Json;
        else EXPECT_EQ(argument.Given(arguments), c.Given) << c.Json;
    }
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
