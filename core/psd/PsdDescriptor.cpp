/*
 * Reads and writes descriptor trees with a PsdReader and a PsdWriter. ReadDescriptor and ReadValue
 * call each other, carrying a depth that is checked at every descriptor and list, so a file nested
 * past PsdLimits::DescriptorDepth throws before the stack grows. ReadValue dispatches on the
 * four-character type key and throws Invalid for a key it does not know. Writing mirrors reading,
 * but some types come back under another key: "GlbO" as "Objc", "UnFl" as a "VlLs" of unit floats,
 * "alis" and "Pth " as "tdta", and "type", "GlbC" and references as "TEXT".
 */
#include "core/psd/PsdDescriptor.h"

#include "core/base/Errors.h"
#include "core/base/Utf16.h"
#include "core/psd/PsdFormat.h"

namespace ormolite {

namespace {

// Declared ahead because a descriptor's values can themselves be descriptors.
PsdDescriptor ReadDescriptor(PsdReader& reader, int depth);

// `depth` counts the descriptors and lists around the value; the outermost descriptor is at depth 0.
PsdValue ReadValue(PsdReader& reader, const std::string& type, int depth) {
    // The depth check for the nested descriptor happens inside ReadDescriptor, against depth + 1.
    if (type == "Objc" || type == "GlbO") return ReadDescriptor(reader, depth + 1);
    if (type == "VlLs") {
        // A list is a level of its own: a list directly in the outermost descriptor is at depth 1,
        // and a descriptor inside that list is at 2.
        if (depth + 1 > PsdLimits::DescriptorDepth) throw PsdFormat::Invalid("descriptors nested too deep");
        const uint32_t count = reader.U32();
        PsdList list;
        // Nothing is reserved from the count, so a false count runs into the end of the data
        // instead of allocating.
        for (uint32_t i = 0; i < count; ++i) {
            const std::string elementType = reader.Key();
            list.push_back(ReadValue(reader, elementType, depth + 1));
        }
        return list;
    }
    if (type == "doub") return reader.F64();
    if (type == "UntF") {
        std::string unit = reader.Key();
        return PsdUnitFloat{std::move(unit), reader.F64()};
    }
    if (type == "UnFl") {
        const std::string unit = reader.Key();
        const int64_t count = reader.U32();
        // Reserving is allowed here only because the count is first checked against the bytes
        // left: with 100 bytes remaining, at most 12 doubles fit.
        if (count > reader.Remaining() / 8) throw PsdFormat::Truncated();
        PsdList list;
        list.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) list.push_back(PsdUnitFloat{unit, reader.F64()});
        return list;
    }
    if (type == "TEXT") return reader.Unicode();
    if (type == "enum") {
        // The enumeration type precedes its value in the stream.
        std::string enumType = PsdDescriptor::Id(reader);
        return PsdEnum{std::move(enumType), PsdDescriptor::Id(reader)};
    }
    if (type == "long") return reader.I32();
    if (type == "comp") return reader.I64();
    if (type == "bool") return reader.U8() != 0;
    if (type == "type" || type == "GlbC") {
        // The class name is read and discarded; only the class id is kept, as a plain string.
        reader.Unicode();
        return PsdDescriptor::Id(reader);
    }
    if (type == "alis" || type == "Pth " || type == "tdta") {
        // The payload is kept as raw bytes.
        const auto bytes = reader.Take(reader.U32());
        return PsdBytes(bytes.begin(), bytes.end());
    }
    if (type == "obj ") {
        // The reference is walked only to move past it; its content is replaced by the text
        // "reference".
        PsdDescriptor::SkipReference(reader);
        return std::string("reference");
    }
    throw PsdFormat::Invalid("descriptor value of type '" + type + "'");
}

PsdDescriptor ReadDescriptor(PsdReader& reader, int depth) {
    if (depth > PsdLimits::DescriptorDepth) throw PsdFormat::Invalid("descriptors nested too deep");
    PsdDescriptor descriptor;
    descriptor.Name = reader.Unicode();
    descriptor.ClassId = PsdDescriptor::Id(reader);
    const uint32_t count = reader.U32();
    for (uint32_t i = 0; i < count; ++i) {
        std::string key = PsdDescriptor::Id(reader);
        const std::string type = reader.Key();
        // Items keep file order, and duplicate keys are all kept.
        descriptor.Items.push_back({std::move(key), ReadValue(reader, type, depth)});
    }
    return descriptor;
}

const char* TypeName(const PsdValue& value) {
    // Indexed by the variant's alternative index, so this order must match the alternatives of
    // PsdValue.
    static constexpr const char* names[] = {"PsdDescriptor", "List", "Double", "PsdUnitFloat", "String",
                                            "PsdEnum",       "Int32", "Int64", "Boolean",      "Byte[]"};
    return names[value.index()];
}

}  // namespace

PsdDescriptor PsdDescriptor::Read(PsdReader& reader) { return ReadDescriptor(reader, 0); }

std::string PsdDescriptor::Id(PsdReader& reader) {
    const int64_t length = reader.U32();
    // A length of 0 marks the four-character key form.
    if (length == 0) return reader.Key();
    return PsdReader::Latin1(reader.Take(length));
}

void PsdDescriptor::WriteId(PsdWriter& writer, const std::string& id) {
    const std::u16string units = Utf8ToUtf16(id);
    // Exactly four UTF-16 units take the key form: "Rd  " is written as U32 0 and the key,
    // "masterFXSwitch" as U32 14 and 14 bytes.
    if (units.size() == 4) {
        writer.U32(0);
        writer.Key(id);
        return;
    }
    writer.U32(static_cast<uint32_t>(units.size()));
    std::vector<uint8_t> bytes(units.size());
    // Each unit keeps only its low byte, so characters above U+00FF do not survive.
    for (size_t i = 0; i < units.size(); ++i) bytes[i] = static_cast<uint8_t>(units[i] & 0xFF);
    writer.Bytes(bytes);
}

PsdValue PsdDescriptor::Value(PsdReader& reader, const std::string& type) { return ReadValue(reader, type, 0); }

// Each reference item is sized by its form key, and an unknown form throws because its length
// cannot be known.
void PsdDescriptor::SkipReference(PsdReader& reader) {
    const uint32_t count = reader.U32();
    for (uint32_t i = 0; i < count; ++i) {
        const std::string form = reader.Key();
        if (form == "prop") {
            Id(reader);
            Id(reader);
        } else if (form == "Clss") {
            Id(reader);
        } else if (form == "Enmr") {
            Id(reader);
            Id(reader);
            Id(reader);
        } else if (form == "rele") {
            Id(reader);
            reader.U32();
        } else if (form == "Idnt" || form == "indx") {
            reader.U32();
        } else if (form == "name") {
            Id(reader);
            reader.Unicode();
        } else {
            throw PsdFormat::Invalid("descriptor reference");
        }
    }
}

void PsdDescriptor::WriteValue(PsdWriter& writer, const PsdValue& value) {
    // The cast reaches the std::variant base, since PsdValue derives from it.
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, PsdDescriptor>) {
                writer.Key("Objc");
                v.Write(writer);
            } else if constexpr (std::is_same_v<T, PsdList>) {
                writer.Key("VlLs");
                writer.U32(static_cast<uint32_t>(v.size()));
                for (const auto& element : v) WriteValue(writer, element);
            } else if constexpr (std::is_same_v<T, double>) {
                writer.Key("doub");
                writer.F64(v);
            } else if constexpr (std::is_same_v<T, PsdUnitFloat>) {
                writer.Key("UntF");
                writer.Key(v.Unit);
                writer.F64(v.Value);
            } else if constexpr (std::is_same_v<T, std::string>) {
                writer.Key("TEXT");
                writer.Unicode(v, true);
            } else if constexpr (std::is_same_v<T, PsdEnum>) {
                writer.Key("enum");
                WriteId(writer, v.Type);
                WriteId(writer, v.Value);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                writer.Key("long");
                writer.I32(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                writer.Key("bool");
                writer.U8(v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, PsdBytes>) {
                writer.Key("tdta");
                writer.U32(static_cast<uint32_t>(v.size()));
                writer.Bytes(v);
            } else {
                // Only int64_t, read from "comp", reaches this branch.
                throw ArgumentError(std::string("a descriptor cannot hold a ") + TypeName(value), "value");
            }
        },
        static_cast<const PsdValue::variant&>(value));
}

void PsdDescriptor::Write(PsdWriter& writer) const {
    writer.Unicode(Name, true);
    WriteId(writer, ClassId);
    writer.U32(static_cast<uint32_t>(Items.size()));
    for (const auto& item : Items) {
        WriteId(writer, item.Key);
        WriteValue(writer, item.Value);
    }
}

PsdDescriptor& PsdDescriptor::Add(std::string key, PsdValue value) {
    Items.push_back({std::move(key), std::move(value)});
    return *this;
}

const PsdValue* PsdDescriptor::operator[](std::string_view key) const {
    for (const auto& item : Items)
        if (item.Key == key) return &item.Value;
    return nullptr;
}

std::optional<double> PsdDescriptor::Number(std::string_view key) const {
    const PsdValue* value = (*this)[key];
    if (!value) return std::nullopt;
    if (auto d = std::get_if<double>(value)) return *d;
    if (auto u = std::get_if<PsdUnitFloat>(value)) return u->Value;
    if (auto i = std::get_if<int32_t>(value)) return *i;
    // Values beyond 2^53 lose precision in the conversion.
    if (auto l = std::get_if<int64_t>(value)) return static_cast<double>(*l);
    return std::nullopt;
}

std::optional<bool> PsdDescriptor::Bool(std::string_view key) const {
    const PsdValue* value = (*this)[key];
    if (!value) return std::nullopt;
    if (auto b = std::get_if<bool>(value)) return *b;
    return std::nullopt;
}

bool operator==(const PsdDescriptor& a, const PsdDescriptor& b) {
    // Items compare in order, so the same items in another order are unequal.
    return a.Name == b.Name && a.ClassId == b.ClassId && a.Items == b.Items;
}

}  // namespace ormolite
