#pragma once
// Helpers shared by the tests of the automation tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/automation/EditorSession.h"
#include "core/automation/McpTools.h"
#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "core/project/JsonValue.h"
#include "tests/TestSupport.h"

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

// A session owning its documents over `Services`, with the whole tool set; every buffer is released
// when the test ends.
template <class Services>
class ToolSessionTest : public ::testing::Test {
protected:
    ~ToolSessionTest() override { session_.Dispose(); }

    ToolResult Call(const std::string& name, const std::string& arguments) {
        JsonValue value = JsonValue::Parse(arguments);
        return tools_.Call(name, ToolArguments(&value));
    }
    // The answer's text, expecting no error.
    std::string Text(const std::string& name, const std::string& arguments) {
        ToolResult result = Call(name, arguments);
        EXPECT_FALSE(result.IsError);
        return *result.Content.at(0).Text;
    }
    // The refusal, after checking that the document (and its history) did not change.
    std::string Refusal(const std::string& name, const std::string& arguments) {
        const CanvasDocumentPtr before = Open().Document;
        const std::string undo = Open().History->UndoName();
        const std::string refusal = RefusalOf([&] { Call(name, arguments); });
        EXPECT_EQ(Open().Document, before) << name << " " << arguments;
        EXPECT_EQ(Open().History->UndoName(), undo) << name << " " << arguments;
        return refusal;
    }
    EditorSession::Open& Open() { return *session_.Current(); }
    const ImageLayer& Top() { return *Open().Document->Layers[Open().Document->Layers.Count() - 1]; }

    LiveBufferCheck live_;
    Services services_;
    EditorSession session_{services_, true};
    McpTools tools_{session_};
};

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
