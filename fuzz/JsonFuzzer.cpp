// Any bytes through the strict JSON reader and the project converters. Text that parses must write
// back (compact and indented) into text that parses to the same value: the writer may never refuse
// what the reader accepted, and escaping must round-trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base/Errors.h"
#include "core/project/JsonReader.h"
#include "core/project/JsonWriter.h"
#include "core/project/ProjectJson.h"

using namespace ormolite;

namespace {
template <class F>
void Quietly(F&& f) {
    try {
        f();
    } catch (const JsonError&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    UppercaseGuidConverter::Parse(text);
    JsonValue value;
    try {
        value = JsonValue::Parse(text);
    } catch (const JsonError&) {
        return 0;
    }
    for (JsonLayout layout : {JsonLayout::Compact, JsonLayout::Indented}) {
        JsonWriter writer(layout);
        writer.Value(value);  // throws (and so fails the run) if the writer refuses what was read
        if (!(JsonValue::Parse(writer.Text()) == value)) std::abort();
    }
    // The converters on the same document: each either reads or fails with a JsonError.
    Quietly([&] {
        JsonReader reader(text);
        reader.Read();
        CurveChannelsConverter::Read(reader);
    });
    Quietly([&] {
        JsonReader reader(text);
        reader.Read();
        UppercaseGuidConverter::Read(reader);
    });
    Quietly([&] {
        JsonReader reader(text);
        reader.Read();
        EquatableListConverter<CurvePoint>::Read(reader);
    });
    Quietly([&] {
        JsonReader reader(text);
        reader.Read();
        ColorRangeMapConverter<CurvePoint>::Read(reader);
    });
    Quietly([&] {
        JsonReader reader(text);
        while (reader.Read()) {
            if (reader.TokenType() == JsonTokenType::Number) {
                reader.GetDouble();
                Quietly([&] { reader.GetInt32(); });
                Quietly([&] { reader.GetUInt64(); });
            }
            if (reader.TokenType() == JsonTokenType::PropertyName && reader.GetString().size() % 2) reader.Skip();
        }
    });
    return 0;
}
