#pragma once
// What an automation tool is made of: its definition (name, description, argument schema, handler),
// the schema properties its arguments are described with, the result a handler answers with, and the
// one failure a tool raises on purpose.
//
// Lists inside these records compare by identity (the same list object), as do a content item's bytes
// and a definition's handler: definitions are built once and shared, never rebuilt to compare.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Record.h"
#include "core/workspace/ToolException.h"

namespace ormolite {

class ToolArguments;
class ToolResult;

// One item of a tool's answer: a text, or a PNG image.
struct ToolContent {
    std::string Type;
    std::optional<std::string> Text;
    std::shared_ptr<const std::vector<uint8_t>> Data;
    std::optional<std::string> MimeType;

    static ToolContent OfText(std::string text);
    static ToolContent Png(std::shared_ptr<const std::vector<uint8_t>> bytes);

    static constexpr std::string_view TypeName = "ToolContent";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Type", &ToolContent::Type), RecordMember("Text", &ToolContent::Text),
                          RecordMember("Data", &ToolContent::Data).PrintedBy(PrintBytes),
                          RecordMember("MimeType", &ToolContent::MimeType)};
    }
    friend bool operator==(const ToolContent& a, const ToolContent& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }

private:
    static void PrintBytes(std::string& out, const std::shared_ptr<const std::vector<uint8_t>>& bytes);
};

// Made by a handler, read by the server; handlers append to Content.
class ToolResult {
public:
    std::vector<ToolContent> Content;
    bool IsError = false;

    static ToolResult Text(std::string text);
    static ToolResult Error(std::string text);
};

struct ToolSchema {
    // One argument of a tool, as the schema describes it. Absent texts are written as null.
    struct Property {
        std::string Name;
        std::optional<std::string> Type;
        std::optional<std::string> Description;
        bool Required = false;
        std::shared_ptr<const std::vector<std::string>> Values;  // written as "enum"
        std::shared_ptr<const std::vector<Property>> Properties;  // members of a nested object
        std::optional<std::string> Items;                          // JSON type of an array's items

        Property WithRequired(bool required) const {
            Property copy = *this;
            copy.Required = required;
            return copy;
        }
        Property WithDescription(std::optional<std::string> description) const {
            Property copy = *this;
            copy.Description = std::move(description);
            return copy;
        }
        // The property with an enumeration of the values it takes.
        Property WithValues(std::vector<std::string> values) const {
            Property copy = *this;
            copy.Values = std::make_shared<const std::vector<std::string>>(std::move(values));
            return copy;
        }
        static constexpr std::string_view TypeName = "Property";
        static constexpr auto Members() {
            return std::tuple{RecordMember("Name", &Property::Name),
                              RecordMember("Type", &Property::Type),
                              RecordMember("Description", &Property::Description),
                              RecordMember("Required", &Property::Required),
                              RecordMember("Values", &Property::Values).PrintedBy(PrintValues),
                              RecordMember("Properties", &Property::Properties).PrintedBy(PrintProperties),
                              RecordMember("Items", &Property::Items)};
        }
        friend bool operator==(const Property& a, const Property& b) { return MembersEqual(a, b); }
        uint64_t Hash() const { return MembersHash(*this); }
        std::string ToString() const { return PrintMembers(*this).Finish(); }

    private:
        static void PrintValues(std::string& out, const std::shared_ptr<const std::vector<std::string>>& values);
        static void PrintProperties(std::string& out, const std::shared_ptr<const std::vector<Property>>& list);
    };

    // The JSON Schema of an arguments object with these properties, in order; compact, with the
    // protocol's escaping. A property without a name is a programming error (ArgumentError).
    static std::string Build(const std::vector<Property>& properties);

    // A plain argument of a JSON type ("string", "number", "integer", "boolean", "object").
    static Property Of(std::string name, std::string type, std::string description, bool required = false);
    static Property Colour(std::string name, std::string description, bool required);
    static Property Strings(std::string name, std::string description, bool required);
    static Property PointOf(std::string name, std::string description, bool required);
    // An optional object argument whose members are described in turn.
    static Property Nested(std::string name, std::string description, std::vector<Property> members);
};

using ToolHandler = std::function<ToolResult(const ToolArguments&)>;

struct ToolDefinition {
    std::string Name;
    std::string Description;
    std::string InputSchema;
    std::shared_ptr<const ToolHandler> Run;

    static ToolDefinition Make(std::string name, std::string description, std::string inputSchema, ToolHandler run);
    ToolResult Invoke(const ToolArguments& arguments) const;

    ToolDefinition WithDescription(std::string description) const {
        ToolDefinition copy = *this;
        copy.Description = std::move(description);
        return copy;
    }
    static constexpr std::string_view TypeName = "ToolDefinition";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Name", &ToolDefinition::Name),
                          RecordMember("Description", &ToolDefinition::Description),
                          RecordMember("InputSchema", &ToolDefinition::InputSchema),
                          RecordMember("Run", &ToolDefinition::Run).PrintedBy(PrintHandler)};
    }
    friend bool operator==(const ToolDefinition& a, const ToolDefinition& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }

private:
    static void PrintHandler(std::string& out, const std::shared_ptr<const ToolHandler>& run);
};

}  // namespace ormolite
