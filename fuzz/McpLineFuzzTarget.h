#pragma once
// What the request-line fuzzer checks for one input, shared with the test that replays kept inputs.
//
// Any bytes go through the server exactly as standard input does (LineReader, then the line loop) over
// a fresh session with the document tools. Whatever the bytes, nothing escapes the loop, every line that
// is answered gets exactly one answer, and each answer is one line of valid UTF-8 that parses as a
// JSON-RPC envelope (an object with "jsonrpc" "2.0", an "id", and either "result" or an "error" with an
// integer "code" and a string "message").
//
// The tools that touch the disk (open_document, save_document, export_image) are left out, and
// new_document is held to small canvases, so that a fuzzer neither writes files nor spends its time
// filling 100-megapixel backgrounds; every other document tool is the real one.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/EditorSession.h"
#include "core/automation/LineReader.h"
#include "core/automation/McpServer.h"
#include "core/automation/McpTools.h"
#include "core/base/Utf16.h"
#include "core/project/JsonValue.h"

namespace ormolite::fuzzing {

// Empty when the answer is a well-formed envelope; otherwise what is wrong with it.
inline std::string CheckAnswer(std::string_view answer) {
    if (answer.find('\n') != std::string_view::npos || answer.find('\r') != std::string_view::npos)
        return "an answer holds a line break";
    if (!IsValidUtf8(answer)) return "an answer is not valid UTF-8";
    try {
        JsonValue envelope = JsonValue::Parse(answer);
        std::optional<JsonValue> version = envelope.Find("jsonrpc");
        if (!version || !version->IsString() || version->GetString() != "2.0") return "no \"jsonrpc\":\"2.0\"";
        if (!envelope.Find("id")) return "no \"id\"";
        std::optional<JsonValue> error = envelope.Find("error");
        if (error) {
            std::optional<JsonValue> code = error->Find("code");
            std::optional<JsonValue> message = error->Find("message");
            if (!code || !code->IsNumber() || !message || !message->IsString()) return "a malformed error";
            code->GetInt32();
        } else if (!envelope.Find("result")) {
            return "neither \"result\" nor \"error\"";
        }
    } catch (const std::exception& failure) {
        return std::string("an answer is not JSON: ") + failure.what();
    }
    return {};
}

// Empty when the input behaves; otherwise what went wrong.
inline std::string CheckRequestBytes(std::string_view bytes) {
    BasicEditorServices services;
    EditorSession session(services, true);
    McpTools full(session);
    std::vector<ToolDefinition> kept;
    for (const ToolDefinition& tool : full.Tools()) {
        if (tool.Name == "open_document" || tool.Name == "save_document" || tool.Name == "export_image") continue;
        if (tool.Name == "new_document") {
            kept.push_back(ToolDefinition::Make(tool.Name, tool.Description, tool.InputSchema, [tool](const ToolArguments& args) {
                if (std::abs(double(args.Int("width").value_or(0))) * std::abs(double(args.Int("height").value_or(0))) > 65536)
                    throw ToolException("Too large for the fuzzer.");
                return tool.Invoke(args);
            }));
            continue;
        }
        kept.push_back(tool);
    }
    McpTools tools(session, std::move(kept));
    McpServer server(tools, "fuzz", nullptr, [] { return std::string("## How to work"); });
    LineReader input = LineReader::FromText(std::string(bytes));
    std::ostringstream output, log;
    try {
        server.Run(input, output, &log);
    } catch (const std::exception& failure) {
        return std::string("the loop ended: ") + failure.what();
    }
    const std::string answers = output.str();
    if (!answers.empty() && answers.back() != '\n') return "the last answer has no line feed";
    for (size_t start = 0; start < answers.size();) {
        size_t end = answers.find('\n', start);
        std::string failure = CheckAnswer(std::string_view(answers).substr(start, end - start));
        if (!failure.empty()) return failure + ": " + answers.substr(start, std::min<size_t>(end - start, 300));
        start = end + 1;
    }
    return {};
}

}  // namespace ormolite::fuzzing
