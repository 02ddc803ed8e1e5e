#pragma once
// What the window pipe's fuzzer checks for one input, shared with the test that replays kept inputs.
//
// Any bytes go through the pipe's line reader (no byte-order mark looked for, U+FEFF removed at the start
// of each line, blank lines skipped, a bound on the line) and then through the request forms: the tool
// a line calls, whether it is JSON-RPC, the bridge's own answer to it, and the whole simple-form
// handling over a server whose tool set is empty (so no tool writes a file or spends time on pixels;
// the wrapping, the server, the simplifying of its answers and the guide are the real ones).
//
// Whatever the bytes: nothing escapes, every line queued is valid UTF-8 without a line break, not blank
// and not starting with U+FEFF; every answer is one line of valid UTF-8 JSON, in the form of the line
// (JSON-RPC for a line with "method", the simple form otherwise), or empty only for a JSON-RPC
// notification; a line the reader called too long is empty.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/automation/McpServer.h"
#include "core/automation/McpTools.h"
#include "core/base/Utf16.h"
#include "core/project/JsonValue.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/EditorSession.h"
#include "shell/bridge/LiveClient.h"
#include "shell/bridge/LiveRequests.h"

namespace ormolite::fuzzing {

// Empty when `answer` is one line of JSON in the form `jsonRpc` names; otherwise what is wrong.
inline std::string CheckLiveAnswer(std::string_view answer, bool jsonRpc) {
    if (answer.find('\n') != std::string_view::npos || answer.find('\r') != std::string_view::npos)
        return "an answer holds a line break";
    if (!IsValidUtf8(answer)) return "an answer is not valid UTF-8";
    try {
        const JsonValue value = JsonValue::Parse(answer);
        if (jsonRpc) {
            const std::optional<JsonValue> version = value.Find("jsonrpc");
            if (!version || !version->IsString() || version->GetString() != "2.0") return "no \"jsonrpc\":\"2.0\"";
            if (!value.Find("result") && !value.Find("error")) return "neither \"result\" nor \"error\"";
        } else {
            const std::optional<JsonValue> ok = value.Find("ok");
            const std::optional<JsonValue> text = value.Find("text");
            const std::optional<JsonValue> images = value.Find("images");
            if (!ok || ok->Kind() != JsonValueKind::Bool) return "no \"ok\"";
            if (!text || !(text->IsString() || text->IsNull())) return "no \"text\"";
            if (!images || !images->IsArray()) return "no \"images\"";
        }
    } catch (const std::exception& failure) {
        return std::string("an answer is not JSON: ") + failure.what();
    }
    return {};
}

// Empty when the input behaves; otherwise what went wrong.
inline std::string CheckLiveBytes(std::string_view bytes) {
    BasicEditorServices services;
    EditorSession session(services, false);
    McpTools tools(session, {});
    McpServer server(tools, "fuzz", nullptr, [] { return std::string("## How to work"); });
    // Never written: no tool of this set answers a picture.
    const std::filesystem::path folder = std::filesystem::path("ormolite-fuzz-no-such-folder");

    std::string rest(bytes);
    size_t at = 0;
    shell::LiveLineReader reader(
        [&](char* buffer, size_t capacity) {
            // The bytes arrive in pieces of uneven size, as a pipe hands them over.
            const size_t n = std::min({capacity, rest.size() - at, size_t(1) + (at * 7) % 61});
            std::copy_n(rest.data() + at, n, buffer);
            at += n;
            return n;
        },
        4096);
    try {
        while (std::optional<shell::LiveLineReader::Line> line = reader.Next()) {
            if (line->TooLong) {
                if (!line->Text.empty()) return "a line too long still holds text";
                continue;
            }
            const std::string& text = line->Text;
            if (!IsValidUtf8(text)) return "a line is not valid UTF-8";
            if (text.find('\n') != std::string::npos || text.find('\r') != std::string::npos) return "a line holds a line end";
            if (IsBlank(text)) return "a blank line was queued";
            if (text.rfind("\xEF\xBB\xBF", 0) == 0) return "a line starts with U+FEFF";

            const bool jsonRpc = shell::LiveRequests::IsJsonRpc(text);
            const std::optional<shell::CalledTool> called = shell::LiveRequests::Called(text);
            if (called && !IsValidUtf8(called->Tool)) return "a tool name is not valid UTF-8";
            if (std::string failure = CheckLiveAnswer(shell::LiveRequests::Answer(text, "Nothing to undo.", true), jsonRpc);
                !failure.empty())
                return "the bridge's answer: " + failure;
            const std::string answer = shell::LiveRequests::Handle(server, nullptr, text, folder);
            if (answer.empty()) {
                if (!jsonRpc) return "a simple request got no answer";
                continue;
            }
            if (std::string failure = CheckLiveAnswer(answer, jsonRpc); !failure.empty())
                return failure + ": " + answer.substr(0, 300);
        }
    } catch (const std::exception& failure) {
        return std::string("a failure escaped: ") + failure.what();
    }
    return {};
}

}  // namespace ormolite::fuzzing
