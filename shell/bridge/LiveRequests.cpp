/*
 * Reads a request line into one of three forms and builds the answer lines written back to pipe
 * clients. A line that fails to parse is NotJson. An object with a "method" member is JSON-RPC and
 * goes to the server whole. Anything else is a simple request, whose "tool" and "arguments" are
 * called directly. Simplify flattens a simple request's tool result: text pieces are joined with
 * CRLF, and picture bytes are written as render-<local stamp>-<counter> files in the given folder,
 * which is then pruned to the newest KeptImages such files. Guide builds the help text from
 * localized sentences, fixed examples and the server's own tool list.
 */
#include "shell/bridge/LiveRequests.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>

#include "core/automation/AiRules.h"
#include "core/base/Ascii.h"
#include "core/automation/McpServer.h"
#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/base/Utf16.h"
#include "core/model/Localizer.h"
#include "core/project/AtomicFile.h"
#include "core/project/JsonValue.h"
#include "core/project/JsonWriter.h"

namespace ormolite::shell {

namespace {

// The "steps" number of an element's "arguments" object.
std::optional<double> StepsOf(const JsonValue& element) {
    // A missing link, or an arguments or steps member of the wrong kind, gives none rather than an
    // error.
    const std::optional<JsonValue> arguments = element.Find("arguments");
    if (!arguments || !arguments->IsObject()) return std::nullopt;
    const std::optional<JsonValue> steps = arguments->Find("steps");
    if (!steps || !steps->IsNumber()) return std::nullopt;
    return RoundHalfEven(steps->GetDouble());
}

// This also falls back when the member exists but is not a string, such as a number or null.
std::string StringOr(const std::optional<JsonValue>& value, std::string_view otherwise) {
    if (value && value->IsString()) return std::string(value->GetString());
    return std::string(otherwise);
}

// Only these two exact lowercase types get their own extension; any other type, or the empty type
// of an item that has none, gives .bin.
std::string Extension(std::string_view mimeType) {
    if (mimeType == "image/png") return ".png";
    if (mimeType == "image/jpeg") return ".jpg";
    return ".bin";
}

// "yyyyMMdd-HHmmss-fff" in local time. The C library's local time is shared state, hence the lock.
std::string LocalStamp() {
    static std::mutex lock;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // This is the milliseconds within the current second. For a time before the epoch the
    // remainder is negative, and the format call moves it back into 0..999, so -250 becomes 750.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    {
        std::lock_guard<std::mutex> guard(lock);
        // If localtime returns null, the zeroed tm is kept, and the stamp reads 19000100-000000
        // followed by the milliseconds.
        if (const std::tm* converted = std::localtime(&seconds)) local = *converted;
    }
    char text[32];
    // The year is kept to four digits so every field has a fixed width and the stamp fits the
    // 32-byte buffer.
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%03d", (local.tm_year + 1900) % 10000, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(millis < 0 ? millis + 1000 : millis));
    return text;
}

// Every Simplify call shares this counter, on any thread; the atomic increment gives concurrent
// calls distinct numbers.
std::atomic<uint64_t> imageCounter{0};

bool StartsWithRenderIgnoringCase(const std::string& name) {
    static constexpr std::string_view prefix = "render-";
    // The prefix is compared without regard to ASCII case, so Render-x.png counts as well as
    // render-x.png; names shorter than the prefix never match.
    return name.size() >= prefix.size() && EqualsIgnoringAsciiCase(std::string_view(name).substr(0, prefix.size()), prefix);
}

// The fixed lines of the guide: the command-line client's examples and the PowerShell function.
constexpr std::string_view ClientExamples[] = {
    "ormolite get_document",
    "ormolite new_document width=1080 height=1350 background=#101010",
    "ormolite add_text text=\"Hello world\" x=100 y=200 size=72 color=#E02020",
    "ormolite edit_text layer=Title start=0 end=5 size=120",
    "ormolite render",
};
constexpr std::string_view PowerShellFunction =
    "function Ormolite([string]$json) { $p = [IO.Pipes.NamedPipeClientStream]::new('.', 'ormolite-korean-win', "
    "'InOut'); try { $p.Connect(5000); $e = [Text.UTF8Encoding]::new($false); $w = [IO.StreamWriter]::new($p, $e); "
    "$r = [IO.StreamReader]::new($p, $e); $w.WriteLine($json); $w.Flush(); $r.ReadLine() } finally { $p.Dispose() } }";
constexpr std::string_view PowerShellCall =
    "Ormolite '{\"tool\":\"add_text\",\"arguments\":{\"text\":\"Hello\",\"x\":100,\"y\":200,\"size\":72}}'";

// Only trailing spaces, tabs, CR and LF are stripped. For a property with no description, Guide's
// line "    - x (value) " loses its final space.
std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// All three members are always written, in the order ok, text, images. A text of none becomes
// null, and no images becomes an empty array.
std::string LiveRequests::Simple(bool ok, std::optional<std::string_view> text, const std::vector<std::string>& images) {
    JsonWriter writer;
    writer.StartObject();
    writer.PropertyName("ok");
    writer.Bool(ok);
    writer.PropertyName("text");
    if (text) writer.String(*text);
    else writer.Null();
    writer.PropertyName("images");
    writer.StartArray();
    for (const std::string& image : images) writer.String(image);
    writer.EndArray();
    writer.EndObject();
    return writer.Take();
}

// The order is jsonrpc first, then id 1 when asked for, then whatever the body adds. The body must
// write complete member pairs, because the object is closed right after it. Guide asks for the id;
// Answer writes its own id and passes false.
std::string LiveRequests::Envelope(const std::function<void(JsonWriter&)>& body, bool withId) {
    JsonWriter writer;
    writer.StartObject();
    writer.PropertyName("jsonrpc");
    writer.String("2.0");
    if (withId) {
        writer.PropertyName("id");
        writer.Int(1);
    }
    body(writer);
    writer.EndObject();
    return writer.Take();
}

LiveRequest LiveRequest::Read(std::string line) {
    LiveRequest request;
    try {
        // Parsing consumes the line. On a JSON error only the message is kept, and the function
        // returns before any kind is set.
        request.value_ = JsonValue::Parse(std::move(line), JsonDefaultMaxDepth);
    } catch (const JsonError& error) {
        request.notJson_ = error.Message();
        return request;
    }
    const JsonValue& value = request.value_;
    // A valid JSON value that is not an object, such as 5 or [1], is a simple request with no
    // called tool; Handle answers it with the usage text.
    if (!value.IsObject()) {
        request.kind_ = Form::Simple;
        return request;
    }
    // The presence of "method", whatever its value, makes the line JSON-RPC. Only a tools/call
    // with a string params.name records the called tool, and its steps come from params.arguments.
    if (const std::optional<JsonValue> method = value.Find("method")) {
        request.kind_ = Form::JsonRpc;
        if (!method->IsString() || method->GetString() != "tools/call") return request;
        const std::optional<JsonValue> params = value.Find("params");
        if (!params || !params->IsObject()) return request;
        const std::optional<JsonValue> name = params->Find("name");
        if (!name || !name->IsString()) return request;
        request.called_ = CalledTool{std::string(name->GetString()), StepsOf(*params)};
        return request;
    }
    request.kind_ = Form::Simple;
    const std::optional<JsonValue> tool = value.Find("tool");
    // For a simple request, steps come from the top-level arguments object.
    if (tool && tool->IsString()) request.called_ = CalledTool{std::string(tool->GetString()), StepsOf(value)};
    return request;
}

// Each string overload parses the line again; callers that hold a LiveRequest use the other
// overloads and parse only once.
std::optional<CalledTool> LiveRequests::Called(std::string_view line) { return LiveRequest::Read(std::string(line)).Called(); }

bool LiveRequests::IsJsonRpc(std::string_view line) { return LiveRequest::Read(std::string(line)).IsJsonRpc(); }

std::string LiveRequests::Answer(std::string_view line, std::string_view text, bool isError) {
    return Answer(LiveRequest::Read(std::string(line)), text, isError);
}

std::string LiveRequests::Answer(const LiveRequest& request, std::string_view text, bool isError) {
    // A simple answer inverts the flag, so isError true gives ok false. A JSON-RPC answer echoes
    // the request's id whatever its type, or null when there is none, and carries the text as one
    // text content item.
    if (!request.IsJsonRpc()) return Simple(!isError, text, {});
    const std::optional<JsonValue> id = request.Value().Find("id");
    return Envelope(
        [&](JsonWriter& w) {
            w.PropertyName("id");
            if (id) w.Value(*id);
            else w.Null();
            w.PropertyName("result");
            w.StartObject();
            w.PropertyName("content");
            w.StartArray();
            w.StartObject();
            w.PropertyName("type");
            w.String("text");
            w.PropertyName("text");
            w.String(text);
            w.EndObject();
            w.EndArray();
            w.PropertyName("isError");
            w.Bool(isError);
            w.EndObject();
        },
        false);
}

std::string LiveRequests::Handle(const McpServer& server, const AiRules* rules, std::string_view line,
                                 const std::filesystem::path& folder) {
    return Handle(server, rules, LiveRequest::Read(std::string(line)), folder);
}

std::string LiveRequests::Handle(const McpServer& server, const AiRules* rules, const LiveRequest& request,
                                 const std::filesystem::path& folder) {
    switch (request.Kind()) {
        case LiveRequest::Form::NotJson: return Simple(false, "Not JSON: " + request.NotJson(), {});
        // The server answers the parsed value itself; when it gives no answer, the result is the
        // empty string.
        case LiveRequest::Form::JsonRpc: return server.Answer(request.Value(), nullptr).value_or("");
        case LiveRequest::Form::Simple: break;
    }
    const JsonValue& value = request.Value();
    const std::optional<JsonValue> tool = value.IsObject() ? value.Find("tool") : std::nullopt;
    // A tool name that is missing, not a string or empty gets the usage text with ok false.
    if (!tool || !tool->IsString() || tool->GetString().empty()) return Simple(false, Usage, {});

    const std::optional<JsonValue> arguments = value.Find("arguments");
    const bool argumentsObject = arguments && arguments->IsObject();
    // guide without a topic, or with arguments that are not an object, is answered here with the
    // full guide. With a topic member, even a null one, it goes to the server like any other tool.
    if (tool->GetString() == "guide" && !(argumentsObject && arguments->Find("topic")))
        return Simple(true, Guide(server, rules), {});

    // Arguments that are not an object read as none, as the server reads a call's.
    ToolResult result;
    try {
        result = server.Call(tool->GetString(), ToolArguments(argumentsObject ? &*arguments : nullptr), nullptr);
    } catch (const std::exception& failure) {
        return Simple(false, McpServer::InternalError(&failure), {});
    } catch (...) {
        return Simple(false, McpServer::InternalError(nullptr), {});
    }
    return Simplify(result, folder);
}

std::string LiveRequests::ImageFileName(std::string_view mimeType, uint64_t counter) {
    char number[32];
    // The counter is zero-padded to at least six digits, so counter 42 with image/png gives
    // render-<stamp>-000042.png; larger counters just grow longer.
    std::snprintf(number, sizeof number, "%06llu", static_cast<unsigned long long>(counter));
    return "render-" + LocalStamp() + "-" + number + Extension(mimeType);
}

std::string LiveRequests::Simplify(const std::optional<std::string>& answer, const std::filesystem::path& folder) {
    // No answer at all is reported as a failure, not as an empty success.
    if (!answer) return Simple(false, "No answer.", {});
    JsonValue parsed;
    try {
        parsed = JsonValue::Parse(*answer, JsonDefaultMaxDepth);
    } catch (const JsonError& error) {
        return Simple(false, "Not JSON: " + error.Message(), {});
    }
    // An error member wins over any result. A string message is used as is, a null message gives
    // empty text, a message of another kind gives Failed., and no message gives Failed. as well.
    if (const std::optional<JsonValue> error = parsed.Find("error")) {
        const std::optional<JsonValue> message = error->Find("message");
        if (!message) return Simple(false, "Failed.", {});
        return Simple(false, message->IsNull() ? std::string() : StringOr(message, "Failed."), {});
    }

    // The answer's result as the tool gave it: a picture is the bytes its Base64 stands for.
    ToolResult result;
    // A result that is missing or not an object leaves an empty, non-error result, which becomes
    // ok true with empty text.
    if (const std::optional<JsonValue> body = parsed.Find("result"); body && body->IsObject()) {
        const std::optional<JsonValue> flag = body->Find("isError");
        // Only a real boolean true marks an error; the string "true" or the number 1 does not.
        result.IsError = flag && flag->Kind() == JsonValueKind::Bool && flag->GetBool();
        const std::optional<JsonValue> content = body->Find("content");
        if (content && content->IsArray()) {
            for (const JsonValue item : content->Items()) {
                if (!item.IsObject()) continue;
                ToolContent piece;
                piece.Type = StringOr(item.Find("type"), "");
                if (const std::optional<JsonValue> text = item.Find("text"); text && text->IsString())
                    piece.Text = std::string(text->GetString());
                // Data that fails to decode leaves the item without bytes, so the other overload
                // skips it as no picture.
                if (const std::optional<JsonValue> data = item.Find("data"); data && data->IsString())
                    if (std::optional<std::vector<uint8_t>> bytes = Base64Decode(data->GetString()))
                        piece.Data = std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
                if (const std::optional<JsonValue> mime = item.Find("mimeType"); mime && mime->IsString())
                    piece.MimeType = std::string(mime->GetString());
                result.Content.push_back(std::move(piece));
            }
        }
    }
    return Simplify(result, folder);
}

std::string LiveRequests::Simplify(const ToolResult& result, const std::filesystem::path& folder) {
    std::string text;
    std::vector<std::string> images;
    for (const ToolContent& item : result.Content) {
        if (item.Type == "text") {
            // Text pieces are joined with CRLF, so "a" and "b" give "a\r\nb". A text item with no
            // text still adds the separator when something came before it.
            if (!text.empty()) text += "\r\n";
            // Text that IsValidUtf8 rejects goes through ValidUtf8 first; valid text is copied
            // unchanged.
            if (item.Text) text += IsValidUtf8(*item.Text) ? *item.Text : ValidUtf8(*item.Text);
            continue;
        }
        // Any item of another type that has bytes is written out as a picture, whatever its type
        // says.
        if (!item.Data) continue;  // nothing that could be a picture
        std::error_code ignored;
        // The folder is created for each picture, and the error code is discarded.
        std::filesystem::create_directories(folder, ignored);
        // The name is plain ASCII, so it means the same in every code page.
        const std::filesystem::path path = folder / ImageFileName(item.MimeType.value_or(""), ++imageCounter);
        AtomicFile::Write(path, std::span<const uint8_t>(*item.Data));
        // The path goes out as UTF-8 bytes, whatever the platform's native path encoding is.
        const std::u8string utf8 = path.u8string();
        images.emplace_back(utf8.begin(), utf8.end());
    }
    // Pruning runs only when this answer added a picture, and it can remove files from earlier
    // answers. The new files are counted too and are among the newest.
    if (!images.empty()) Prune(folder, KeptImages);
    return Simple(!result.IsError, text, images);
}

void LiveRequests::Prune(const std::filesystem::path& folder, size_t keep) {
    struct Found {
        std::filesystem::path Path;
        std::filesystem::file_time_type Written;
        std::string Name;
    };
    std::vector<Found> found;
    std::error_code failure;
    std::filesystem::directory_iterator entries(folder, failure);
    // A folder that is missing or cannot be read prunes nothing.
    if (failure) return;
    for (auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(failure)) {
        // An error while stepping stops the scan but keeps what was found so far, so pruning then
        // works on a partial list.
        if (failure) break;
        const std::filesystem::directory_entry& entry = *entries;
        const std::u8string utf8 = entry.path().filename().u8string();
        std::string name(utf8.begin(), utf8.end());
        if (!StartsWithRenderIgnoringCase(name)) continue;
        std::error_code ignored;
        // A folder of that name is not an answer image; a link is removed itself, never what it names.
        if (entry.symlink_status(ignored).type() == std::filesystem::file_type::directory) continue;
        std::filesystem::file_time_type written = entry.last_write_time(ignored);
        // A file whose time cannot be read sorts as the oldest, so it is among the first removed.
        if (ignored) written = std::filesystem::file_time_type::min();
        found.push_back({entry.path(), written, std::move(name)});
    }
    // With keep 20 and 23 matching files, the last three after sorting are removed; with 20 or
    // fewer, nothing is.
    if (found.size() <= keep) return;
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // Files are sorted newest first by write time. Ties are broken by name in descending
        // order, so among files with the same time, the name that sorts last is kept first.
        if (a.Written != b.Written) return a.Written > b.Written;
        return a.Name > b.Name;
    });
    for (size_t i = keep; i < found.size(); ++i) {
        std::error_code ignored;
        // Removal errors are ignored, so a file that cannot be removed stays and the folder may
        // hold more than keep files.
        std::filesystem::remove(found[i].Path, ignored);
    }
}

std::string LiveRequests::Guide(const McpServer& server, const AiRules* rules) {
    std::string guide;
    // Every line ends in CRLF, the same separator Simplify puts between text pieces.
    const auto line = [&](std::string_view piece) {
        guide += piece;
        guide += "\r\n";
    };
    const auto blank = [&] { guide += "\r\n"; };
    const auto text = [](TextKey key) { return Localizer::Text(key); };

    line(text(TextKey::AiShellGuideTitle));
    blank();
    line(text(TextKey::AiShellGuideEdits));
    blank();
    line(text(TextKey::AiShellGuideUsage));
    line("```");
    for (std::string_view example : ClientExamples) line(example);
    line("```");
    line(text(TextKey::AiShellGuideResult));
    blank();
    line(Localizer::Format(TextKey::AiShellGuidePipe, std::string(PipeName)));
    line("```powershell");
    line(PowerShellFunction);
    line(PowerShellCall);
    line("```");
    blank();
    line(text(TextKey::AiShellGuideOverview));
    blank();
    line(text(TextKey::AiWorkflow));
    blank();
    // The rules section appears only when rules are given.
    if (rules) {
        line(text(TextKey::AiShellGuideRules));
        blank();
        line(rules->Text());
        blank();
    }
    line(text(TextKey::AiShellGuideTroubleshooting));
    blank();
    line(text(TextKey::AiShellGuideTools));

    // The tool list comes from the server itself, through a tools/list request with id 1, so the
    // guide lists whatever tools the server answers with.
    const std::optional<std::string> listed = server.Handle(
        Envelope(
            [](JsonWriter& w) {
                w.PropertyName("method");
                w.String("tools/list");
            },
            true),
        nullptr);
    // With no answer, or no tools array in the result, the guide ends after the tools heading.
    if (!listed) return guide;
    const JsonValue answer = JsonValue::Parse(*listed);
    const std::optional<JsonValue> result = answer.Find("result");
    const std::optional<JsonValue> tools = result ? result->Find("tools") : std::nullopt;
    if (!tools || !tools->IsArray()) return guide;
    for (const JsonValue tool : tools->Items()) {
        // A missing name or description prints as empty, for example "- : ".
        line("- " + StringOr(tool.Find("name"), "") + ": " + StringOr(tool.Find("description"), ""));
        const std::optional<JsonValue> schema = tool.Find("inputSchema");
        if (!schema) continue;
        std::vector<std::string> required;
        // Entries of required that are not strings are ignored.
        if (const std::optional<JsonValue> names = schema->Find("required"); names && names->IsArray())
            for (const JsonValue name : names->Items())
                if (name.IsString()) required.emplace_back(name.GetString());
        const std::optional<JsonValue> properties = schema->Find("properties");
        if (!properties || !properties->IsObject()) continue;
        for (const auto& [name, property] : properties->Members()) {
            // A required property gets a star after its name, and a missing type prints as value,
            // for example "    - text* (string) The text".
            const bool isRequired = std::find(required.begin(), required.end(), name) != required.end();
            const std::string entry = "    - " + std::string(name) + (isRequired ? "*" : "") + " (" +
                                      StringOr(property.Find("type"), "value") + ") " +
                                      StringOr(property.Find("description"), "");
            line(TrimEnd(entry));
        }
    }
    return guide;
}

}  // namespace ormolite::shell
