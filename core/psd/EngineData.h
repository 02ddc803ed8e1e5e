#pragma once
// The text engine data of PSD type layers: a small PostScript-like syntax (dictionaries "<< /Key value >>",
// arrays "[ ]", strings "( )", names "/Name", booleans and numbers), parsed into a tree of plain values,
// and the byte-exact engine data of one text layer written from fixed templates.
//
// The parser works on the bytes in place with one position; values nest at most 65 levels (depths 0 to
// PsdLimits::EngineDataDepth), so a hostile file cannot recurse without bound. Any fault ends the whole
// parse: Parse answers none, ParseOrThrow a FormatError with the reason.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/LayerText.h"

namespace ormolite {

struct EngineEntry;
struct EngineValue;
// Entries in first-appearance order; a repeated key replaces the earlier value in place.
using EngineDict = std::vector<EngineEntry>;
using EngineArray = std::vector<EngineValue>;

// A dictionary, an array, a string (a name is a string beginning with "/"), a boolean or a number.
struct EngineValue : std::variant<EngineDict, EngineArray, std::string, bool, double> {
    using variant::variant;
    // The value of a dictionary entry, or null (also when this is no dictionary).
    const EngineValue* Find(std::string_view key) const;
};

struct EngineEntry {
    std::string Key;  // without its slash
    EngineValue Value;
    friend bool operator==(const EngineEntry&, const EngineEntry&) = default;
};

class EngineDataWriter {
public:
    // The ASCII bytes of the text; a character above 127 becomes "?".
    void Ascii(std::string_view text);
    // "(", FE FF and the UTF-16 big-endian bytes of the text, each escaped, then ")".
    void Utf16(std::string_view text);
    // The byte, preceded by a backslash when it is "(", ")" or "\".
    void Escaped(uint8_t byte);

    const std::vector<uint8_t>& Bytes() const noexcept { return bytes_; }
    std::vector<uint8_t> Take() noexcept { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

namespace EngineData {

// The value that starts the bytes (normally a dictionary), or none when they are malformed.
std::optional<EngineValue> Parse(std::span<const uint8_t> bytes);
// The same, with the reason of a refusal: "nested too deep", "ended early", "a key without a slash",
// "unexpected '<token>'" or "ran past the end".
EngineValue ParseOrThrow(std::span<const uint8_t> bytes);

// A number as engine data writes it: rounded to five decimals (ties to even), one to five decimals,
// no leading zero before the point (0.5 is ".5", 0 is "0.0").
std::string Real(double value);

using FontNameOf = std::function<std::string(const LayerText&)>;
struct StyleRun {
    LayerText Style;
    int32_t Length = 0;  // UTF-16 code units
};

// The engine data of one text layer: `editorText` is the paragraph text with carriage returns and one
// final carriage return; the runs' lengths add up to its length.
std::vector<uint8_t> Write(const LayerText& text, std::string_view editorText, const std::vector<StyleRun>& runs,
                           const FontNameOf& fontOf);

void WriteParagraphProperties(EngineDataWriter& out, std::string_view justification, std::string_view autoLeading,
                              bool autoHyphenate, int leadingType);
void WriteCharacterRun(EngineDataWriter& out, const LayerText& text, const LayerText& style, int fontIndex);
void WriteResources(EngineDataWriter& out, const std::vector<std::string>& fonts);

}  // namespace EngineData

}  // namespace ormolite
