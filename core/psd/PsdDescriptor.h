#pragma once
// Descriptors: the self-describing trees of keyed, typed values in which the layer effects and type
// layer blocks keep their settings. Read into a small tree, looked up with loose typing, written back
// in the same encoding.
//
// Ids (class ids, keys, enumeration types and values) are a U32 length and that many ISO-8859-1 bytes,
// or length 0 and a four-character key. A descriptor is: name (counted UTF-16), class id, U32 item count,
// then per item its key, a four-character type key and the value.
//
// Reading refuses what it cannot walk: an unknown type key, an unknown reference form, anything that
// runs past the section, and nesting deeper than PsdLimits::DescriptorDepth descriptors and lists (a deep
// file is a format error, never a deep recursion). Counts are never trusted for allocation: a list grows
// as its elements are read.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/psd/PsdReader.h"
#include "core/psd/PsdWriter.h"

namespace ormolite {

struct PsdUnitFloat {
    std::string Unit;  // "#Prc" percent, "#Ang" degrees, "#Pxl" pixels, "#Pnt" points
    double Value = 0;
    friend bool operator==(const PsdUnitFloat&, const PsdUnitFloat&) = default;
};

struct PsdEnum {
    std::string Type;
    std::string Value;
    friend bool operator==(const PsdEnum&, const PsdEnum&) = default;
};

struct PsdItem;
struct PsdValue;
using PsdBytes = std::vector<uint8_t>;
using PsdList = std::vector<PsdValue>;

class PsdDescriptor {
public:
    std::string Name;
    std::string ClassId = "null";
    std::vector<PsdItem> Items;

    // Declared here and defaulted below, where PsdItem is complete (the value variant holds descriptors).
    PsdDescriptor();
    PsdDescriptor(const PsdDescriptor&);
    PsdDescriptor(PsdDescriptor&&) noexcept;
    PsdDescriptor& operator=(const PsdDescriptor&);
    PsdDescriptor& operator=(PsdDescriptor&&) noexcept;
    ~PsdDescriptor();

    // The descriptor at the reader's position.
    static PsdDescriptor Read(PsdReader& reader);
    // One id; the four-character form is written exactly when the id has four characters.
    static std::string Id(PsdReader& reader);
    static void WriteId(PsdWriter& writer, const std::string& id);
    // One value by its type key.
    static PsdValue Value(PsdReader& reader, const std::string& type);
    static void SkipReference(PsdReader& reader);
    // A value with its type key; ArgumentError "a descriptor cannot hold a <type>" (parameter "value")
    // for a 64-bit integer, which is read ("comp") but never written.
    static void WriteValue(PsdWriter& writer, const PsdValue& value);

    void Write(PsdWriter& writer) const;

    // Appends an item; returns this descriptor so construction chains.
    PsdDescriptor& Add(std::string key, PsdValue value);

    // The first item with the key, or null.
    const PsdValue* operator[](std::string_view key) const;
    // The first item's value when it is a double, a unit float (unit ignored) or an integer.
    std::optional<double> Number(std::string_view key) const;
    std::optional<bool> Bool(std::string_view key) const;
    // The first item's value when it holds a T.
    template <class T>
    const T* Get(std::string_view key) const;

    friend bool operator==(const PsdDescriptor& a, const PsdDescriptor& b);
};

struct PsdValue : std::variant<PsdDescriptor, PsdList, double, PsdUnitFloat, std::string, PsdEnum, int32_t, int64_t,
                               bool, PsdBytes> {
    using variant::variant;
    PsdValue(const char* text) : variant(std::string(text)) {}
};

struct PsdItem {
    std::string Key;
    PsdValue Value;
    friend bool operator==(const PsdItem&, const PsdItem&) = default;
};

inline PsdDescriptor::PsdDescriptor() = default;
inline PsdDescriptor::PsdDescriptor(const PsdDescriptor&) = default;
inline PsdDescriptor::PsdDescriptor(PsdDescriptor&&) noexcept = default;
inline PsdDescriptor& PsdDescriptor::operator=(const PsdDescriptor&) = default;
inline PsdDescriptor& PsdDescriptor::operator=(PsdDescriptor&&) noexcept = default;
inline PsdDescriptor::~PsdDescriptor() = default;

template <class T>
const T* PsdDescriptor::Get(std::string_view key) const {
    const PsdValue* value = (*this)[key];
    return value ? std::get_if<T>(value) : nullptr;
}

}  // namespace ormolite
