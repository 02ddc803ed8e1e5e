#pragma once
// McpServer: the Model Context Protocol server (JSON-RPC 2.0, one message per line). It turns one
// request line into at most one answer line and keeps no state between requests: any method may come
// at any time, tools/call before initialize included.
//
// Answers are one compact JSON object, pure ASCII and valid UTF-8 (text from outside that is not UTF-8
// reaches them with U+FFFD for each bad byte) (the writer escapes everything outside printable
// ASCII and the signs " & ' + < > ` \), so an answer never holds a line break. The request's "id" is
// written back exactly as sent (numbers keep their text). A request without "id" is a notification:
// it gets no answer and is not carried out, whatever its method.
#include <cstddef>
#include <exception>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "core/project/JsonValue.h"

namespace ormolite {

class AiRules;
class JsonError;
class JsonWriter;
class LineReader;
class McpTools;
class ToolArguments;
class ToolResult;

class McpServer {
public:
    static constexpr std::string_view PreferredProtocolVersion = "2025-06-18";
    // The longest request line the standard-input server reads, in bytes: room for a picture of 48 MiB
    // as Base64 (larger files go by path). Reading and parsing cost several times a line's size, so a
    // longer line is refused unread instead of taking gigabytes.
    static constexpr size_t LongestRequestLine = size_t(64) << 20;

    // `version` is shown in serverInfo (null when none); `rules` are appended to the initialize
    // instructions when given; `workflowText` gives the "how to work" text in the current interface
    // language and is asked on every initialize. `logLineEnd` ends each line of diagnostics: the host's
    // platform's line end; protocol answers always end with a single line feed.
    McpServer(McpTools& tools, std::optional<std::string> version, const AiRules* rules,
              std::function<std::string()> workflowText, std::string logLineEnd = "\n");

    // Serves until the input ends or the output can no longer be written (the client closed it): blank
    // lines are skipped, each answer is written with one line feed and flushed. No line ends the loop:
    // a line that cannot even be held in memory is answered with an internal error (id null), one past
    // the reader's longest line with an invalid request (-32600, id null, the reader's sentence), and
    // either is dropped. Only a failure to read the input leaves it.
    void Run(LineReader& input, std::ostream& output, std::ostream* log) const;
    // The answer line (without a line end) for one request line, or none for a notification. A failure
    // outside a tool's own handling (running out of memory while parsing or answering, say) is answered
    // with code -32603 and "Internal error: " + its kind + ": " + its message, with the request's id when
    // it was read; only std::bad_alloc while making that answer leaves it. The line is taken over.
    // `log` receives the description of unexpected tool failures, one line each.
    std::optional<std::string> Handle(std::string line, std::ostream* log) const;
    // The same for a request a host has already read (the window's pipe reads each line once): the
    // answer, or none for a notification, with Handle's handling of failures.
    std::optional<std::string> Answer(const JsonValue& request, std::ostream* log) const;
    // One tool call as "tools/call" runs it, for a host that answers in a form of its own: a refusal or
    // failure of the tool is an error result. A failure outside the tool (no memory for the arguments)
    // passes on; InternalError words it as Handle would.
    ToolResult Call(std::string_view name, const ToolArguments& arguments, std::ostream* log) const;
    // "Internal error: " + the failure's kind + ": " + its message (an unknown failure when none).
    static std::string InternalError(const std::exception* failure);

    // The fixed opening of the initialize instructions.
    static const std::string& Introduction();

    // A JSON-RPC error answer (for a line that no request could be read from, `id` is null); hosts that
    // refuse a line before it reaches the server answer with the same line.
    static std::string Error(const JsonValue* id, int code, const std::string& message);
    // The answer to a line that is not JSON: -32700, id null, "Parse error: " and the reader's sentence.
    static std::string ParseError(const JsonError& error);

private:
    using Body = std::function<void(JsonWriter&)>;
    static std::string Envelope(const JsonValue* id, const Body& body);
    static std::string Reply(const JsonValue* id, const Body& result);
    static bool Write(std::ostream& output, const std::string& answer);
    std::optional<std::string> Dispatch(const JsonValue& request, std::ostream* log, std::optional<JsonValue>& id) const;

    void Initialize(JsonWriter& writer, const JsonValue* params) const;
    void ListTools(JsonWriter& writer) const;
    void CallTool(JsonWriter& writer, const JsonValue* params, std::ostream* log) const;
    static void EmptyList(JsonWriter& writer, std::string_view name);

    McpTools& tools_;
    std::optional<std::string> version_;
    const AiRules* rules_;
    std::function<std::string()> workflowText_;
    std::string logLineEnd_;
    std::string outOfMemory_;  // the answer when not even an error answer can be made, made in advance
};

}  // namespace ormolite
