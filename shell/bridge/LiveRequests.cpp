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
#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/model/Localizer.h"
#include "core/project/AtomicFile.h"
#include "core/project/JsonValue.h"
#include "core/project/JsonWriter.h"

namespace ormolite::shell {

namespace {

// The line's top-level value, none when it is not JSON (by the server's own reading rules).
std::optional<JsonValue> ParseLine(std::string_view line) {
    try {
        return JsonValue::Parse(line, JsonDefaultMaxDepth);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

bool HasMethod(const std::optional<JsonValue>& request) {
    return request && request->IsObject() && request->Find("method").has_value();
}

// The "steps" number of an element's "arguments" object.
std::optional<double> StepsOf(const JsonValue& element) {
    const std::optional<JsonValue> arguments = element.Find("arguments");
    if (!arguments || !arguments->IsObject()) return std::nullopt;
    const std::optional<JsonValue> steps = arguments->Find("steps");
    if (!steps || !steps->IsNumber()) return std::nullopt;
    return RoundHalfEven(steps->GetDouble());
}

std::string StringOr(const std::optional<JsonValue>& value, std::string_view otherwise) {
    if (value && value->IsString()) return std::string(value->GetString());
    return std::string(otherwise);
}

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
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const std::tm* converted = std::localtime(&seconds)) local = *converted;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%03d", (local.tm_year + 1900) % 10000, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(millis < 0 ? millis + 1000 : millis));
    return text;
}

std::atomic<uint64_t> imageCounter{0};

bool StartsWithRenderIgnoringCase(const std::string& name) {
    static constexpr std::string_view prefix = "render-";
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

std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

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

std::optional<CalledTool> LiveRequests::Called(std::string_view line) {
    const std::optional<JsonValue> request = ParseLine(line);
    if (!request || !request->IsObject()) return std::nullopt;
    if (const std::optional<JsonValue> method = request->Find("method")) {
        if (!method->IsString() || method->GetString() != "tools/call") return std::nullopt;
        const std::optional<JsonValue> params = request->Find("params");
        if (!params || !params->IsObject()) return std::nullopt;
        const std::optional<JsonValue> name = params->Find("name");
        if (!name || !name->IsString()) return std::nullopt;
        return CalledTool{std::string(name->GetString()), StepsOf(*params)};
    }
    const std::optional<JsonValue> tool = request->Find("tool");
    if (!tool || !tool->IsString()) return std::nullopt;
    return CalledTool{std::string(tool->GetString()), StepsOf(*request)};
}

bool LiveRequests::IsJsonRpc(std::string_view line) { return HasMethod(ParseLine(line)); }

std::string LiveRequests::Answer(std::string_view line, std::string_view text, bool isError) {
    const std::optional<JsonValue> request = ParseLine(line);
    if (!HasMethod(request)) return Simple(!isError, text, {});
    const std::optional<JsonValue> id = request->Find("id");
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
    JsonValue request;
    try {
        request = JsonValue::Parse(line, JsonDefaultMaxDepth);
    } catch (const JsonError& error) {
        return Simple(false, "Not JSON: " + error.Message(), {});
    }
    if (request.IsObject() && request.Find("method")) return server.Handle(std::string(line), nullptr).value_or("");

    const std::optional<JsonValue> tool = request.IsObject() ? request.Find("tool") : std::nullopt;
    if (!tool || !tool->IsString() || tool->GetString().empty()) return Simple(false, Usage, {});

    const std::optional<JsonValue> arguments = request.Find("arguments");
    const bool argumentsObject = arguments && arguments->IsObject();
    if (tool->GetString() == "guide" && !(argumentsObject && arguments->Find("topic")))
        return Simple(true, Guide(server, rules), {});

    std::string wrapped = Envelope(
        [&](JsonWriter& w) {
            w.PropertyName("method");
            w.String("tools/call");
            w.PropertyName("params");
            w.StartObject();
            w.PropertyName("name");
            w.String(tool->GetString());
            w.PropertyName("arguments");
            if (argumentsObject) {
                w.Value(*arguments);
            } else {
                w.StartObject();
                w.EndObject();
            }
            w.EndObject();
        },
        true);
    request = JsonValue();  // a picture's Base64 need not be held twice while the tool runs
    return Simplify(server.Handle(std::move(wrapped), nullptr), folder);
}

std::string LiveRequests::ImageFileName(std::string_view mimeType, uint64_t counter) {
    char number[32];
    std::snprintf(number, sizeof number, "%06llu", static_cast<unsigned long long>(counter));
    return "render-" + LocalStamp() + "-" + number + Extension(mimeType);
}

std::string LiveRequests::Simplify(const std::optional<std::string>& answer, const std::filesystem::path& folder) {
    if (!answer) return Simple(false, "No answer.", {});
    JsonValue parsed;
    try {
        parsed = JsonValue::Parse(*answer, JsonDefaultMaxDepth);
    } catch (const JsonError& error) {
        return Simple(false, "Not JSON: " + error.Message(), {});
    }
    if (const std::optional<JsonValue> error = parsed.Find("error")) {
        const std::optional<JsonValue> message = error->Find("message");
        if (!message) return Simple(false, "Failed.", {});
        return Simple(false, message->IsNull() ? std::string() : StringOr(message, "Failed."), {});
    }

    std::string text;
    std::vector<std::string> images;
    bool isError = false;
    if (const std::optional<JsonValue> result = parsed.Find("result"); result && result->IsObject()) {
        const std::optional<JsonValue> flag = result->Find("isError");
        isError = flag && flag->Kind() == JsonValueKind::Bool && flag->GetBool();
        const std::optional<JsonValue> content = result->Find("content");
        if (content && content->IsArray()) {
            for (const JsonValue item : content->Items()) {
                if (!item.IsObject()) continue;
                const std::string type = StringOr(item.Find("type"), "");
                if (type == "text") {
                    if (!text.empty()) text += "\r\n";
                    text += StringOr(item.Find("text"), "");
                    continue;
                }
                const std::optional<JsonValue> data = item.Find("data");
                if (!data || !data->IsString()) continue;
                std::optional<std::vector<uint8_t>> bytes = Base64Decode(data->GetString());
                if (!bytes) continue;  // nothing that could be a picture
                std::error_code ignored;
                std::filesystem::create_directories(folder, ignored);
                // The name is plain ASCII, so it means the same in every code page.
                const std::filesystem::path path =
                    folder / ImageFileName(StringOr(item.Find("mimeType"), ""), ++imageCounter);
                AtomicFile::Write(path, *bytes);
                const std::u8string utf8 = path.u8string();
                images.emplace_back(utf8.begin(), utf8.end());
            }
        }
    }
    if (!images.empty()) Prune(folder, KeptImages);
    return Simple(!isError, text, images);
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
    if (failure) return;
    for (auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(failure)) {
        if (failure) break;
        const std::filesystem::directory_entry& entry = *entries;
        const std::u8string utf8 = entry.path().filename().u8string();
        std::string name(utf8.begin(), utf8.end());
        if (!StartsWithRenderIgnoringCase(name)) continue;
        std::error_code ignored;
        // A folder of that name is not an answer image; a link is removed itself, never what it names.
        if (entry.symlink_status(ignored).type() == std::filesystem::file_type::directory) continue;
        std::filesystem::file_time_type written = entry.last_write_time(ignored);
        if (ignored) written = std::filesystem::file_time_type::min();
        found.push_back({entry.path(), written, std::move(name)});
    }
    if (found.size() <= keep) return;
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.Written != b.Written) return a.Written > b.Written;
        return a.Name > b.Name;
    });
    for (size_t i = keep; i < found.size(); ++i) {
        std::error_code ignored;
        std::filesystem::remove(found[i].Path, ignored);
    }
}

std::string LiveRequests::Guide(const McpServer& server, const AiRules* rules) {
    std::string guide;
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
    if (rules) {
        line(text(TextKey::AiShellGuideRules));
        blank();
        line(rules->Text());
        blank();
    }
    line(text(TextKey::AiShellGuideTroubleshooting));
    blank();
    line(text(TextKey::AiShellGuideTools));

    const std::optional<std::string> listed = server.Handle(
        Envelope(
            [](JsonWriter& w) {
                w.PropertyName("method");
                w.String("tools/list");
            },
            true),
        nullptr);
    if (!listed) return guide;
    const JsonValue answer = JsonValue::Parse(*listed);
    const std::optional<JsonValue> result = answer.Find("result");
    const std::optional<JsonValue> tools = result ? result->Find("tools") : std::nullopt;
    if (!tools || !tools->IsArray()) return guide;
    for (const JsonValue tool : tools->Items()) {
        line("- " + StringOr(tool.Find("name"), "") + ": " + StringOr(tool.Find("description"), ""));
        const std::optional<JsonValue> schema = tool.Find("inputSchema");
        if (!schema) continue;
        std::vector<std::string> required;
        if (const std::optional<JsonValue> names = schema->Find("required"); names && names->IsArray())
            for (const JsonValue name : names->Items())
                if (name.IsString()) required.emplace_back(name.GetString());
        const std::optional<JsonValue> properties = schema->Find("properties");
        if (!properties || !properties->IsObject()) continue;
        for (const auto& [name, property] : properties->Members()) {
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
