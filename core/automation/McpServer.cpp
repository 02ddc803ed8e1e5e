/*
 * Runs a JSON-RPC 2.0 server over lines. Run reads one request per line, Handle parses it, Answer
 * and Dispatch route the method, and Write puts each answer on one line and flushes it. Each kind
 * of failure gets its own error answer, carrying a null id or the request's id: an overlong or
 * unallocatable line, a parse failure, a malformed request, a tools/call without a name, or any
 * other exception. The loop then goes on with the next line. Tool failures are not protocol
 * errors: Call turns them into a result marked isError.
 */
#include "core/automation/McpServer.h"

#include <new>
#include <ostream>

#include "core/automation/AiRules.h"
#include "core/automation/LineReader.h"
#include "core/automation/McpTools.h"
#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "core/base/Utf16.h"
#include "core/base/Errors.h"
#include "core/project/JsonReader.h"
#include "core/project/JsonWriter.h"
#include "core/project/ProjectException.h"

namespace ormolite {

namespace {

// These are the versions a client may ask for in initialize. Any other request is answered with
// the preferred version.
constexpr std::string_view kSupportedVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

}  // namespace

// outOfMemory_ is built here, so the answer already exists when a later request runs out of memory
// and a new one could not be made.
McpServer::McpServer(McpTools& tools, std::optional<std::string> version, const AiRules* rules,
                     std::function<std::string()> workflowText, std::string logLineEnd)
    : tools_(tools),
      version_(std::move(version)),
      rules_(rules),
      workflowText_(std::move(workflowText)),
      logLineEnd_(std::move(logLineEnd)),
      outOfMemory_(Error(nullptr, -32603, "Internal error: OutOfMemoryException: there was not enough memory for this request.")) {}

// Built once on first use and shared by every initialize. Workflow text and rules are appended on
// each call.
const std::string& McpServer::Introduction() {
    static const std::string text =
        "Ormolite is a layered image editor. Coordinates are document pixels from the top-left; colours are hex "
        "(\"#RRGGBB\", \"#RRGGBBAA\"); opacities are 0\u20131. Start with new_document or open_document, build the "
        "picture from layers (add_image, add_text, add_shape, add_gradient, add_adjustment), shape it with "
        "set_mask, set_clipping and set_effects, and call render often to look at what you have made. Layers are "
        "referred to by the ids tools answer with (or by name). Save the layered result with save_document (.psd "
        "for other editors, .orml for this one) and the picture with export_image. Photographs you cannot draw "
        "can come from generate_image or add_image. For retouching there are the hand tools, driven by points: "
        "paint_stroke (brush, eraser, clone, heal, blur \u2014 on pixels or on a mask), liquify, warp_layer and "
        "distort_layer; select and modify_selection make a selection that they, fill_selection, copy_to_layer, "
        "apply_filter and set_mask keep to. Send a sequence that only makes sense whole as one batch: one undo "
        "step, and nothing kept if a call fails.\n\n";
    return text;
}

void McpServer::Run(LineReader& input, std::ostream& output, std::ostream* log) const {
    for (;;) {
        std::optional<std::string> answer;
        try {
            std::optional<std::string> line = input.ReadLine();
            if (!line) return;
            // Blank lines are skipped without an answer.
            if (IsBlank(*line)) continue;
            // Failures inside Handle become answers there, so the handlers below deal with what
            // ReadLine throws.
            answer = Handle(std::move(*line), log);
        } catch (const std::bad_alloc&) {
            // Not even the line or its error answer could be held; the reader has dropped the line.
            if (!Write(output, outOfMemory_)) return;
            continue;
        } catch (const LongLineError& error) {
            // The error is -32600 with the reader's message naming the bound. The next read
            // returns the following line, because the reader skips the rest of the long one.
            if (!Write(output, Error(nullptr, -32600, error.Message()))) return;
            continue;
        }
        // Notifications get no answer. A failed write ends the server, since no later answer could
        // reach the client either.
        if (answer && !Write(output, *answer)) return;
    }
}

// JSON escapes line feeds inside strings, so each answer stays one line. Flushing at once lets a
// client that waits for each answer see it.
bool McpServer::Write(std::ostream& output, const std::string& answer) {
    output.write(answer.data(), static_cast<std::streamsize>(answer.size()));
    output.put('\n');
    output.flush();
    return output.good();
}

std::optional<std::string> McpServer::Handle(std::string line, std::ostream* log) const {
    try {
        JsonValue request;
        try {
            // A parse failure is answered with -32700 and a null id, since no id could be read.
            request = JsonValue::Parse(std::move(line));
        } catch (const JsonError& error) {
            return ParseError(error);
        }
        return Answer(request, log);
    } catch (const std::exception& error) {
        // No memory even to read the line: nothing of the request is known.
        return Error(nullptr, -32603, InternalError(&error));
    } catch (...) {
        return Error(nullptr, -32603, InternalError(nullptr));
    }
}

// Dispatch fills id as soon as it reads it, so a failure after that point still answers with the
// request's id; a failure before it answers with null.
std::optional<std::string> McpServer::Answer(const JsonValue& request, std::ostream* log) const {
    std::optional<JsonValue> id;
    try {
        return Dispatch(request, log, id);
    } catch (const std::exception& error) {
        // Out of memory, or any other failure outside a tool's own handling: this request fails with an
        // internal error and the server goes on with the next one.
        return Error(id ? &*id : nullptr, -32603, InternalError(&error));
    } catch (...) {
        return Error(id ? &*id : nullptr, -32603, InternalError(nullptr));
    }
}

// The message joins the exception's kind name and its what() text. A thrown object of unknown type
// gets a fixed sentence.
std::string McpServer::InternalError(const std::exception* failure) {
    if (!failure) return "Internal error: Exception: an unknown failure.";
    return std::string("Internal error: ") + KindNameOf(*failure) + ": " + failure->what();
}

std::optional<std::string> McpServer::Dispatch(const JsonValue& request, std::ostream* log, std::optional<JsonValue>& id) const {
    if (!request.IsObject()) return Error(nullptr, -32600, "A request is a JSON object.");
    id = request.Find("id");
    const std::optional<JsonValue> methodValue = request.Find("method");
    const std::optional<JsonValue> params = request.Find("params");
    const JsonValue* paramsValue = params ? &*params : nullptr;
    // A request without a string method is refused only when it has an id; without an id it is
    // dropped like a notification.
    if (!methodValue || !methodValue->IsString()) {
        if (!id) return std::nullopt;
        return Error(&*id, -32600, "No method.");
    }
    if (!id) return std::nullopt;  // a notification: nothing is carried out

    const std::string_view method = methodValue->GetString();
    try {
        // Each known method writes its result inside Reply's envelope. A ToolException thrown
        // while CallTool writes abandons that writer, and a fresh error answer is built instead.
        if (method == "initialize") return Reply(&*id, [&](JsonWriter& w) { Initialize(w, paramsValue); });
        if (method == "ping") return Reply(&*id, [](JsonWriter& w) {
            w.StartObject();
            w.EndObject();
        });
        if (method == "tools/list") return Reply(&*id, [&](JsonWriter& w) { ListTools(w); });
        if (method == "tools/call") return Reply(&*id, [&](JsonWriter& w) { CallTool(w, paramsValue, log); });
        if (method == "resources/list") return Reply(&*id, [](JsonWriter& w) { EmptyList(w, "resources"); });
        if (method == "prompts/list") return Reply(&*id, [](JsonWriter& w) { EmptyList(w, "prompts"); });
        // Unknown methods get -32601, with the method's name in the message.
        return Error(&*id, -32601, "Method not found: " + std::string(method));
    } catch (const ToolException& error) {
        // Only a tools/call without a usable name gets here; the half-built reply is dropped.
        return Error(&*id, -32602, error.Message());
    }
}

std::string McpServer::ParseError(const JsonError& error) { return Error(nullptr, -32700, "Parse error: " + error.Message()); }

// Every answer shares this frame: jsonrpc "2.0", the id (null when unknown), then the body's
// result or error member.
std::string McpServer::Envelope(const JsonValue* id, const Body& body) {
    JsonWriter writer(JsonLayout::Compact);
    writer.StartObject();
    writer.PropertyName("jsonrpc");
    writer.String("2.0");
    writer.PropertyName("id");
    if (id) writer.Value(*id);
    else writer.Null();
    body(writer);
    writer.EndObject();
    return writer.Take();
}

std::string McpServer::Reply(const JsonValue* id, const Body& result) {
    return Envelope(id, [&](JsonWriter& w) {
        w.PropertyName("result");
        result(w);
    });
}

std::string McpServer::Error(const JsonValue* id, int code, const std::string& message) {
    return Envelope(id, [&](JsonWriter& w) {
        w.PropertyName("error");
        w.StartObject();
        w.PropertyName("code");
        w.Int(code);
        w.PropertyName("message");
        w.String(message);
        w.EndObject();
    });
}

void McpServer::Initialize(JsonWriter& writer, const JsonValue* params) const {
    // Only an exact match replaces the preferred version, so a missing, non-string or unknown
    // protocolVersion is answered with the preferred one and a supported one is echoed back.
    std::string_view version = PreferredProtocolVersion;
    if (params && params->IsObject()) {
        const std::optional<JsonValue> requested = params->Find("protocolVersion");
        if (requested && requested->IsString()) {
            for (std::string_view supported : kSupportedVersions)
                if (requested->GetString() == supported) version = supported;
        }
    }
    writer.StartObject();
    writer.PropertyName("protocolVersion");
    writer.String(version);
    writer.PropertyName("capabilities");
    writer.StartObject();
    writer.PropertyName("tools");
    writer.StartObject();
    writer.PropertyName("listChanged");
    writer.Bool(false);
    writer.EndObject();
    writer.EndObject();
    writer.PropertyName("serverInfo");
    writer.StartObject();
    writer.PropertyName("name");
    writer.String("ormolite");
    writer.PropertyName("title");
    writer.String("Ormolite image editor");
    writer.PropertyName("version");
    // The server version is null when none was given at construction.
    if (version_) writer.String(*version_);
    else writer.Null();
    writer.EndObject();
    // The instructions are the introduction, then the workflow text when a provider was given,
    // then the person's rules after a fixed heading.
    std::string instructions = Introduction();
    if (workflowText_) instructions += workflowText_();
    if (rules_) {
        instructions += "\n\nFollow these rules, set by the person who uses this editor:\n\n";
        instructions += rules_->Text();
    }
    writer.PropertyName("instructions");
    writer.String(instructions);
    writer.EndObject();
}

void McpServer::ListTools(JsonWriter& writer) const {
    writer.StartObject();
    writer.PropertyName("tools");
    writer.StartArray();
    for (const ToolDefinition& tool : tools_.Tools()) {
        writer.StartObject();
        writer.PropertyName("name");
        writer.String(tool.Name);
        writer.PropertyName("description");
        writer.String(tool.Description);
        writer.PropertyName("inputSchema");
        // Parsing checks that the stored schema is well-formed; writing it back with the same writer
        // reproduces its text.
        writer.Value(JsonValue::Parse(tool.InputSchema));
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
}

// ToolException and ProjectException messages go back unchanged as tool errors. Any other
// std::exception is described by kind and what(), logged with the configured line end, and also
// returned. Throws of other types are not caught here and reach Answer as -32603.
ToolResult McpServer::Call(std::string_view name, const ToolArguments& arguments, std::ostream* log) const {
    try {
        return tools_.Call(name, arguments);
    } catch (const ToolException& error) {
        return ToolResult::Error(ValidUtf8(error.Message()));
    } catch (const ProjectException& error) {
        return ToolResult::Error(ValidUtf8(error.Message()));
    } catch (const std::exception& error) {
        std::string description = std::string(KindNameOf(error)) + ": " + ValidUtf8(error.what());
        if (log) {
            *log << description << logLineEnd_;
            log->flush();
        }
        return ToolResult::Error(description);
    }
}

void McpServer::CallTool(JsonWriter& writer, const JsonValue* params, std::ostream* log) const {
    // params must be an object with a string name. Otherwise the ToolException reaches Dispatch's
    // handler and is answered as -32602.
    const std::optional<JsonValue> name = params && params->IsObject() ? params->Find("name") : std::nullopt;
    if (!name || !name->IsString()) throw ToolException("tools/call needs a tool 'name'.");
    // A missing arguments member reaches ToolArguments as an empty optional.
    const ToolResult result = Call(name->GetString(), ToolArguments(params->Find("arguments")), log);

    writer.StartObject();
    writer.PropertyName("content");
    writer.StartArray();
    for (const ToolContent& item : result.Content) {
        writer.StartObject();
        writer.PropertyName("type");
        writer.String(item.Type);
        if (item.Text) {
            writer.PropertyName("text");
            // Text is checked first, so valid text is written as it is and only invalid text is
            // replaced with a converted copy.
            if (IsValidUtf8(*item.Text)) writer.String(*item.Text);
            else writer.String(ValidUtf8(*item.Text));
        }
        if (item.Data) {
            writer.PropertyName("data");
            // Binary content is written as Base64. mimeType is written as null when the item has
            // none.
            writer.Base64(*item.Data);
            writer.PropertyName("mimeType");
            if (item.MimeType) writer.String(*item.MimeType);
            else writer.Null();
        }
        writer.EndObject();
    }
    writer.EndArray();
    writer.PropertyName("isError");
    writer.Bool(result.IsError);
    writer.EndObject();
}

// Answers resources/list and prompts/list with an empty array under the given name.
void McpServer::EmptyList(JsonWriter& writer, std::string_view name) {
    writer.StartObject();
    writer.PropertyName(name);
    writer.StartArray();
    writer.EndArray();
    writer.EndObject();
}

}  // namespace ormolite
