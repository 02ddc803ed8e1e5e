#pragma once
// LiveRequests: the request and answer language of the window's named pipe.
//
// A request line is either JSON-RPC 2.0 (an object with a "method" member, handed to the server as it
// is) or the simple form {"tool": name, "arguments": {...}} for scripts and for assistants that drive
// the pipe from a shell. A simple request is wrapped as a "tools/call" and its answer simplified into
// {"ok", "text", "images"}, where every image of the answer is written to a file of the caller's folder
// and given by its full path, so the answer stays small however large the picture.
//
// A line is read once (LiveRequest::Read) into one request value that the bridge decides by and answers
// from: its form, the tool it calls and, for JSON-RPC, the request the server runs. A simple request's
// tool is called directly and its result simplified, never written out and read back as JSON-RPC.
//
// Everything here is a function of its arguments, run on the window's UI thread one request at a time;
// the only state is the process's counter of image files. Every answer is one compact line of escaped
// ASCII (the server's writer), so it never holds a line break.
//
// Files: images go only into the folder the caller names, under names made here ("render-" + local
// time + counter + an extension from a fixed list); nothing of a request becomes part of a path. Each
// file is written through AtomicFile, so a name that something else already holds (a planted link) is
// replaced, never written through.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/project/JsonValue.h"

namespace ormolite {
class AiRules;
class JsonWriter;
class McpServer;
class ToolResult;
}  // namespace ormolite

namespace ormolite::shell {

// The tool that a request line calls, with its "steps" number (rounded, halves to even; may be an
// infinity for a number past the double range).
struct CalledTool {
    std::string Tool;
    std::optional<double> Steps;

    friend bool operator==(const CalledTool&, const CalledTool&) = default;
};

// One request line, read once.
class LiveRequest {
public:
    enum class Form {
        NotJson,  // not one JSON value: answered in the simple form with the reader's sentence
        JsonRpc,  // an object with a "method" member: the server's
        Simple,   // any other JSON value: the simple form, or its usage sentence
    };

    // Reads the line, which the request takes over: the parsed value keeps the line's text, so a
    // picture's Base64 is held once while the request runs.
    static LiveRequest Read(std::string line);

    Form Kind() const noexcept { return kind_; }
    bool IsJsonRpc() const noexcept { return kind_ == Form::JsonRpc; }
    // The parsed line (null when it is not JSON).
    const JsonValue& Value() const noexcept { return value_; }
    // Why the line is not JSON (the reader's sentence); empty when it is.
    const std::string& NotJson() const noexcept { return notJson_; }
    // The tool the line calls (see LiveRequests::Called).
    const std::optional<CalledTool>& Called() const noexcept { return called_; }

private:
    Form kind_ = Form::NotJson;
    JsonValue value_;
    std::string notJson_;
    std::optional<CalledTool> called_;
};

class LiveRequests {
public:
    // The name of the window's pipe.
    static constexpr std::string_view PipeName = "ormolite-korean-win";
    // The answer to a line that is JSON but neither form.
    static constexpr std::string_view Usage =
        "Send {\"tool\": \"name\", \"arguments\": {...}}, or {\"tool\": \"guide\"} to read how.";
    // How many answer images stay in the folder after an answer that wrote one.
    static constexpr size_t KeptImages = 20;

    // The answer line for one request line. `rules` are the server's rules (for the guide; may be none),
    // `folder` the folder for answer images.
    static std::string Handle(const McpServer& server, const AiRules* rules, const LiveRequest& request,
                              const std::filesystem::path& folder);
    // The same for a line not yet read.
    static std::string Handle(const McpServer& server, const AiRules* rules, std::string_view line,
                              const std::filesystem::path& folder);

    // The tool the line calls: a JSON-RPC "tools/call" with a string "params"."name", or a line without
    // "method" whose "tool" is a string (the empty string included). None for anything else.
    static std::optional<CalledTool> Called(std::string_view line);
    // True when the line is a JSON object with a "method" member.
    static bool IsJsonRpc(std::string_view line);
    // An answer the bridge makes itself, in the form that suits the line: JSON-RPC (the request's id,
    // null when it had none) for a JSON-RPC line, the simple form for anything else.
    static std::string Answer(const LiveRequest& request, std::string_view text, bool isError);
    static std::string Answer(std::string_view line, std::string_view text, bool isError);

    // The guide for assistants in the current interface language: how to reach the window, the rules
    // (when there are rules), and every tool of the server with its arguments.
    static std::string Guide(const McpServer& server, const AiRules* rules);

    // The simple answer for the server's answer to a wrapped request (none: "No answer."). Images are
    // written to `folder` (created when missing); after an answer that wrote one, the newest KeptImages
    // answer images stay. A file that cannot be written fails the call (IoError, AccessDeniedError).
    static std::string Simplify(const std::optional<std::string>& answer, const std::filesystem::path& folder);
    // The simple answer for a tool's result: its texts joined by CR LF, its pictures written as above.
    static std::string Simplify(const ToolResult& result, const std::filesystem::path& folder);
    // Deletes all but the `keep` newest files directly in `folder` whose names begin "render-" (any
    // letter case): newest by last write time, then by name, descending. Nothing when the folder does
    // not exist; a file that cannot be deleted is left and the others go on. Never throws for the disk.
    static void Prune(const std::filesystem::path& folder, size_t keep);

    // {"ok":…,"text":…,"images":[…]}; a text of none is written as null.
    static std::string Simple(bool ok, std::optional<std::string_view> text, const std::vector<std::string>& images);
    // {"jsonrpc":"2.0"[,"id":1], then what `body` writes}.
    static std::string Envelope(const std::function<void(JsonWriter&)>& body, bool withId);

    // The name an answer image gets: "render-yyyyMMdd-HHmmss-fff-" + counter (at least six digits) +
    // ".png", ".jpg" or ".bin" by MIME type. Exposed for the tests of the name's form.
    static std::string ImageFileName(std::string_view mimeType, uint64_t counter);
};

}  // namespace ormolite::shell
