#pragma once
// McpServer: the Model Context Protocol server (JSON-RPC 2.0, one message per line). It turns one
// request line into at most one answer line and keeps no state between requests: any method may come
// at any time, tools/call before initialize included.
//
// Answers are one compact JSON object, pure ASCII (the writer escapes everything outside printable
// ASCII and the signs " & ' + < > ` \), so an answer never holds a line break. The request's "id" is
// written back exactly as sent (numbers keep their text). A request without "id" is a notification:
// it gets no answer and is not carried out, whatever its method.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace ormolite {

class AiRules;
class JsonValue;
class JsonWriter;
class LineReader;
class McpTools;

class McpServer {
public:
    static constexpr std::string_view PreferredProtocolVersion = "2025-06-18";

    // `version` is shown in serverInfo (null when none); `rules` are appended to the initialize
    // instructions when given; `workflowText` gives the "how to work" text in the current interface
    // language and is asked on every initialize.
    McpServer(McpTools& tools, std::optional<std::string> version, const AiRules* rules,
              std::function<std::string()> workflowText);

    // Serves until the input ends: blank lines are skipped, each answer is written with one line feed
    // and flushed. Failures other than a tool's are not caught and end the loop.
    void Run(LineReader& input, std::ostream& output, std::ostream* log) const;
    // The answer line (without a line end) for one request line, or none for a notification.
    // `log` receives the description of unexpected tool failures, one line each.
    std::optional<std::string> Handle(std::string_view line, std::ostream* log) const;

    // The fixed opening of the initialize instructions.
    static const std::string& Introduction();

private:
    using Body = std::function<void(JsonWriter&)>;
    static std::string Envelope(const JsonValue* id, const Body& body);
    static std::string Reply(const JsonValue* id, const Body& result);
    static std::string Error(const JsonValue* id, int code, const std::string& message);

    void Initialize(JsonWriter& writer, const JsonValue* params) const;
    void ListTools(JsonWriter& writer) const;
    void CallTool(JsonWriter& writer, const JsonValue* params, std::ostream* log) const;
    static void EmptyList(JsonWriter& writer, std::string_view name);

    McpTools& tools_;
    std::optional<std::string> version_;
    const AiRules* rules_;
    std::function<std::string()> workflowText_;
};

}  // namespace ormolite
