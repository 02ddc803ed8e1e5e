/*
 * Builds the parts of an automation tool: the content items and results a handler returns, the
 * schema properties and the compact JSON Schema written from them, and definitions that pair a
 * name, description and schema text with a shared handler. Build calls the recursive
 * WriteObjectSchema, which leaves its outer object open for the caller to close, because a nested
 * property adds its own description after its members. The Print helpers give the record printer a
 * fixed type name for list, byte and handler members instead of their contents.
 */
#include "core/automation/ToolDefinition.h"

#include <functional>

#include "core/automation/ToolArguments.h"
#include "core/base/Record.h"
#include "core/project/JsonWriter.h"

namespace ormolite {

namespace {

// Lists and handlers print as the name of their type.
constexpr const char* kStringListName = "System.String[]";
constexpr const char* kPropertyListName = "Ormolite_rodedi_rov.Core.ToolSchema+Property[]";
constexpr const char* kBytesName = "System.Byte[]";
constexpr const char* kHandlerName =
    "System.Func`2[Ormolite_rodedi_rov.Core.ToolArguments,Ormolite_rodedi_rov.Core.ToolResult]";


void OptionalString(JsonWriter& writer, const std::optional<std::string>& text) {
    // A missing text is written as JSON null instead of being left out, so every plain property
    // object has both type and description keys.
    if (text) writer.String(*text);
    else writer.Null();
}

// "type", "properties" and, when any property is required, "required"; the caller closes the object.
void WriteObjectSchema(JsonWriter& writer, const std::vector<ToolSchema::Property>& properties) {
    writer.StartObject();
    writer.PropertyName("type");
    writer.String("object");
    writer.PropertyName("properties");
    writer.StartObject();
    for (const ToolSchema::Property& p : properties) {
        if (p.Name.empty()) throw ArgumentError("A schema property needs a name.", "properties");
        writer.PropertyName(p.Name);
        // A nested object is written by the same function, which leaves it open so that the
        // description can follow type, properties and required before it is closed here.
        if (p.Type == "object" && p.Properties) {
            WriteObjectSchema(writer, *p.Properties);
            writer.PropertyName("description");
            OptionalString(writer, p.Description);
            writer.EndObject();
            continue;
        }
        writer.StartObject();
        writer.PropertyName("type");
        OptionalString(writer, p.Type);
        writer.PropertyName("description");
        OptionalString(writer, p.Description);
        // enum and items are written only when set, after type and description.
        if (p.Values) {
            writer.PropertyName("enum");
            writer.StartArray();
            for (const std::string& value : *p.Values) writer.String(value);
            writer.EndArray();
        }
        if (p.Items) {
            writer.PropertyName("items");
            writer.StartObject();
            writer.PropertyName("type");
            writer.String(*p.Items);
            writer.EndObject();
        }
        writer.EndObject();
    }
    writer.EndObject();
    // The required list is written only when at least one property is required, so a schema of
    // optional arguments has no empty required array.
    bool anyRequired = false;
    for (const ToolSchema::Property& p : properties) anyRequired = anyRequired || p.Required;
    if (anyRequired) {
        writer.PropertyName("required");
        writer.StartArray();
        // Names appear in the order of the properties.
        for (const ToolSchema::Property& p : properties)
            if (p.Required) writer.String(p.Name);
        writer.EndArray();
    }
}

}  // namespace

// A text item has no data and no MIME type.
ToolContent ToolContent::OfText(std::string text) { return ToolContent{"text", std::move(text), nullptr, std::nullopt}; }

ToolContent ToolContent::Png(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    return ToolContent{"image", std::nullopt, std::move(bytes), std::string("image/png")};
}

void ToolContent::PrintBytes(std::string& out, const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
    // Only a non-null byte list prints, as the fixed name; a null pointer prints nothing.
    if (bytes) out += kBytesName;
}

ToolResult ToolResult::Text(std::string text) {
    ToolResult result;
    result.Content.push_back(ToolContent::OfText(std::move(text)));
    return result;
}

ToolResult ToolResult::Error(std::string text) {
    // An error is a text result with IsError set, so its message is the first content item.
    ToolResult result = Text(std::move(text));
    result.IsError = true;
    return result;
}

void ToolSchema::Property::PrintValues(std::string& out, const std::shared_ptr<const std::vector<std::string>>& values) {
    if (values) out += kStringListName;
}

void ToolSchema::Property::PrintProperties(std::string& out, const std::shared_ptr<const std::vector<Property>>& list) {
    if (list) out += kPropertyListName;
}

std::string ToolSchema::Build(const std::vector<Property>& properties) {
    JsonWriter writer(JsonLayout::Compact);
    WriteObjectSchema(writer, properties);
    // Closes the object that WriteObjectSchema left open.
    writer.EndObject();
    return writer.Take();
}

ToolSchema::Property ToolSchema::Of(std::string name, std::string type, std::string description, bool required) {
    Property p;
    p.Name = std::move(name);
    p.Type = std::move(type);
    p.Description = std::move(description);
    p.Required = required;
    return p;
}

ToolSchema::Property ToolSchema::Colour(std::string name, std::string description, bool required) {
    // The schema type is string, and the accepted forms are appended to the caller's description.
    return Of(std::move(name), "string",
              std::move(description) + " Hex like \"#FF3300\" or \"#FF330080\" with alpha, or \"transparent\".", required);
}

ToolSchema::Property ToolSchema::Strings(std::string name, std::string description, bool required) {
    Property p;
    p.Name = std::move(name);
    p.Type = "array";
    p.Description = std::move(description);
    p.Required = required;
    // Items gives only the element type; no enum is written for it.
    p.Items = "string";
    return p;
}

ToolSchema::Property ToolSchema::Nested(std::string name, std::string description, std::vector<Property> members) {
    // Required keeps its default of false.
    Property p = Of(std::move(name), "object", std::move(description));
    p.Properties = std::make_shared<const std::vector<Property>>(std::move(members));
    return p;
}

ToolSchema::Property ToolSchema::PointOf(std::string name, std::string description, bool required) {
    Property x;
    x.Name = "x";
    x.Type = "number";
    x.Description = "Pixels from the left edge.";
    x.Required = true;
    Property y;
    y.Name = "y";
    y.Type = "number";
    y.Description = "Pixels from the top edge.";
    y.Required = true;

    Property p;
    p.Name = std::move(name);
    p.Type = "object";
    p.Description = std::move(description) + " As {\"x\": \u2026, \"y\": \u2026} in document pixels.";
    p.Required = required;
    // Both members are required in the schema, matching Position, which throws when x or y is
    // missing from the object form.
    p.Properties = std::make_shared<const std::vector<Property>>(std::vector<Property>{x, y});
    return p;
}

ToolDefinition ToolDefinition::Make(std::string name, std::string description, std::string inputSchema,
                                    ToolHandler run) {
    // The handler is moved into a shared pointer, so copies of the definition, such as those made
    // by WithDescription, share it and compare equal.
    return ToolDefinition{std::move(name), std::move(description), std::move(inputSchema),
                          std::make_shared<const ToolHandler>(std::move(run))};
}

ToolResult ToolDefinition::Invoke(const ToolArguments& arguments) const {
    // Refuses both a null pointer and an empty std::function, which would throw
    // std::bad_function_call when called.
    if (!Run || !*Run) throw InvalidOperationError("the tool '" + Name + "' has no handler");
    return (*Run)(arguments);
}

void ToolDefinition::PrintHandler(std::string& out, const std::shared_ptr<const ToolHandler>& run) {
    if (run) out += kHandlerName;
}

}  // namespace ormolite
