/*
 * Reads engine data bytes into an EngineValue tree and writes the engine data of one text layer.
 * The Parser walks the span with a single forward position. Value looks at the first byte after
 * whitespace and reads a dictionary, an array, a string, a name or a bare token, recursing with a
 * depth count. Every error is a thrown FormatError, which Parse turns into none. Writing goes
 * through EngineDataWriter: Write gathers the font list and per-run indices, then emits a fixed
 * template via WriteParagraphProperties, WriteCharacterRun and WriteResources, with Real
 * formatting each number that varies.
 */
#include "core/psd/EngineData.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/base/Utf16.h"
#include "core/psd/PsdFormat.h"

namespace ormolite {

// Linear search that returns the first entry with the key; dictionaries built by the parser hold
// each key once, since a repeat overwrites the earlier value.
const EngineValue* EngineValue::Find(std::string_view key) const {
    if (const auto* dict = std::get_if<EngineDict>(this))
        for (const auto& entry : *dict)
            if (entry.Key == key) return &entry.Value;
    return nullptr;
}

namespace {

// NUL counts as whitespace between values but does not end a token, so a NUL inside a bare token
// stays part of it.
bool IsSpace(uint8_t b) { return b == 0 || b == 9 || b == 10 || b == 13 || b == 32; }
// Whitespace plus the first byte of every delimiter, so "12/Key" reads as the token "12" followed
// by a name.
bool EndsToken(uint8_t b) {
    return b == 9 || b == 10 || b == 13 || b == 32 || b == '(' || b == '/' || b == '<' || b == '>' || b == '[' ||
           b == ']';
}

// A number in invariant form: optional sign, digits with an optional point (at least one digit), optional
// exponent.
std::optional<double> ParseNumber(std::string_view token) {
    size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    // Kept so the sign can be rebuilt in front of the body further down.
    const size_t digitsStart = i;
    size_t digits = 0;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i, ++digits;
    if (i < token.size() && token[i] == '.') {
        ++i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i, ++digits;
    }
    // A sign or a point alone, such as "+" or ".", is no number.
    if (digits == 0) return std::nullopt;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        size_t j = i + 1;
        if (j < token.size() && (token[j] == '+' || token[j] == '-')) ++j;
        size_t expDigits = 0;
        while (j < token.size() && token[j] >= '0' && token[j] <= '9') ++j, ++expDigits;
        // An "e" with no exponent digits, as in "1e" or "1e+", rejects the whole token.
        if (expDigits == 0) return std::nullopt;
        i = j;
    }
    // Anything left over, as in "1.5x", rejects the token.
    if (i != token.size()) return std::nullopt;
    // from_chars takes no leading "+" and needs a digit before the point.
    std::string text(token.substr(0, digitsStart) == "-" ? "-" : "");
    std::string_view body = token.substr(digitsStart);
    if (!body.empty() && body[0] == '.') text += '0';
    text += body;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The direction comes from the exponent sign, which exists because the exponent has a digit:
    // "1e400" or a long run of digits with no exponent gives infinity, "-1e-400" gives negative
    // zero.
    if (error == std::errc::result_out_of_range) {
        // Too large a magnitude reads as infinity, too small as zero, the way a library parse does.
        const bool negative = text[0] == '-';
        const auto e = text.find_first_of("eE");
        const bool big = e == std::string::npos || text[e + 1] != '-';
        value = big ? (negative ? -HUGE_VAL : HUGE_VAL) : (negative ? -0.0 : 0.0);
    } else if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Holds a view of the input, not a copy, so the bytes must outlive the parse; position_ only moves
// forward.
class Parser {
public:
    explicit Parser(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // The top-level call passes 0 and each container passes depth + 1 to its members, so the check
    // counts nesting of the value being read.
    EngineValue Value(int depth) {
        if (depth > PsdLimits::EngineDataDepth) throw FormatError("nested too deep");
        Space();
        // Empty or whitespace-only input stops here.
        if (position_ >= bytes_.size()) throw FormatError("ended early");
        const uint8_t b = bytes_[position_];
        // Next answers -1 past the end, so a lone "<" at the end falls through to the token path
        // and fails there with an empty token.
        if (b == '<' && Next(1) == '<') {
            position_ += 2;
            EngineDict dict;
            for (;;) {
                Space();
                // At throws when the input ends before ">>", so an unclosed dictionary fails with
                // "ran past the end".
                const uint8_t c = At(position_);
                if (c == '>' && Next(1) == '>') {
                    position_ += 2;
                    return dict;
                }
                // A single ">" or any other byte where a key should start also lands here.
                if (c != '/') throw FormatError("a key without a slash");
                ++position_;
                // The key is empty when a delimiter follows the slash directly, as in "/ 1".
                std::string key = Token();
                EngineValue value = Value(depth + 1);
                // Lookup is linear, so a dictionary of n keys costs on the order of n squared
                // comparisons to build.
                bool replaced = false;
                for (auto& entry : dict)
                    if (entry.Key == key) {
                        entry.Value = std::move(value);
                        replaced = true;
                        break;
                    }
                if (!replaced) dict.push_back({std::move(key), std::move(value)});
            }
        }
        if (b == '[') {
            ++position_;
            EngineArray array;
            for (;;) {
                Space();
                // Only "]" closes an array; a stray ">>" inside one is read as a value and fails
                // as an empty token.
                if (At(position_) == ']') {
                    ++position_;
                    return array;
                }
                array.push_back(Value(depth + 1));
            }
        }
        if (b == '(') {
            ++position_;
            // The opening parenthesis is consumed here; String reads through the closing one.
            return String();
        }
        if (b == '/') {
            ++position_;
            // Names come back with their slash prepended, so /Font is stored as the string
            // "/Font".
            return "/" + Token();
        }
        // If the byte is itself a delimiter out of place, such as ")" or "]", the token is empty
        // and the message shows ''.
        std::string token = Token();
        if (token == "true") return true;
        if (token == "false") return false;
        if (auto number = ParseNumber(token)) return *number;
        throw FormatError("unexpected '" + token + "'");
    }

private:
    // The byte at i; reading past the end is a fault of the input.
    uint8_t At(size_t i) const {
        if (i >= bytes_.size()) throw FormatError("ran past the end");
        return bytes_[i];
    }
    // Peeks relative to position_ and answers -1 past the end, so a comparison with a byte simply
    // fails instead of throwing.
    int Next(size_t offset) const {
        return position_ + offset < bytes_.size() ? bytes_[position_ + offset] : -1;
    }
    void Space() {
        while (position_ < bytes_.size() && IsSpace(bytes_[position_])) ++position_;
    }
    // Stops at the next delimiter or at the end; bytes above 127 turn into "?" so keys and tokens
    // are always ASCII.
    std::string Token() {
        std::string token;
        while (position_ < bytes_.size() && !EndsToken(bytes_[position_])) {
            const uint8_t b = bytes_[position_++];
            token += b < 128 ? static_cast<char>(b) : '?';
        }
        return token;
    }
    // Raw bytes are collected first because only the first two bytes tell whether the string is
    // UTF-16.
    std::string String() {
        std::vector<uint8_t> collected;
        for (;;) {
            // Input that ends before ")" throws "ran past the end" from At.
            uint8_t b = At(position_++);
            if (b == ')') break;
            // A backslash takes the next byte literally, whatever it is, so "\)" gives ")" and
            // "\n" gives "n"; no other escape is interpreted.
            if (b == '\\') b = At(position_++);
            collected.push_back(b);
        }
        // Each following byte pair forms one big-endian unit; an odd final byte is dropped by the
        // i + 1 bound.
        if (collected.size() >= 2 && collected[0] == 0xFE && collected[1] == 0xFF) {
            std::u16string units;
            for (size_t i = 2; i + 1 < collected.size(); i += 2)
                units.push_back(static_cast<char16_t>((collected[i] << 8) | collected[i + 1]));
            return Utf16ToUtf8(units);
        }
        std::string text;
        // Without that mark each byte goes to AppendUtf8 as a character of its own.
        for (uint8_t b : collected) AppendUtf8(text, b);
        return text;
    }

    std::span<const uint8_t> bytes_;
    // Index of the next unread byte; it equals bytes_.size() once everything is consumed.
    size_t position_ = 0;
};

}  // namespace

void EngineDataWriter::Ascii(std::string_view text) {
    // Each decoded character, not each UTF-8 byte, yields one output byte, so "é" becomes a single
    // "?".
    for (char32_t c : DecodeUtf8(text)) bytes_.push_back(c < 128 ? static_cast<uint8_t>(c) : uint8_t{'?'});
}

void EngineDataWriter::Utf16(std::string_view text) {
    // Every byte goes through Escaped because a unit such as 0x0028 has "(" as its low byte; that
    // unit is written 00 5C 28.
    bytes_.push_back('(');
    Escaped(0xFE);
    Escaped(0xFF);
    for (char16_t unit : Utf8ToUtf16(text)) {
        Escaped(static_cast<uint8_t>(unit >> 8));
        Escaped(static_cast<uint8_t>(unit));
    }
    bytes_.push_back(')');
}

void EngineDataWriter::Escaped(uint8_t byte) {
    if (byte == '(' || byte == ')' || byte == '\\') bytes_.push_back('\\');
    bytes_.push_back(byte);
}

namespace EngineData {

std::optional<EngineValue> Parse(std::span<const uint8_t> bytes) {
    // Only FormatError becomes none; any other exception raised during the parse still propagates.
    try {
        return ParseOrThrow(bytes);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

// Only the first value is read; bytes after it are ignored.
EngineValue ParseOrThrow(std::span<const uint8_t> bytes) { return Parser(bytes).Value(0); }

std::string Real(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    double x = value;
    // Magnitudes of 1e16 and above are left unrounded; below that the value snaps to the nearest
    // multiple of 0.00001, ties to even.
    if (std::fabs(x) < 1e16) x = RoundHalfEven(x * 100000) / 100000;
    if (x == 0) x = 0;  // negative zero becomes zero
    // Fifteen significant digits, as a library formatter of doubles keeps, then at most five decimals.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", x);
    x = std::strtod(buffer, nullptr);
    // Five fixed decimals: 12 prints "12.00000", 0.5 prints "0.50000".
    std::snprintf(buffer, sizeof buffer, "%.5f", x);
    std::string text = buffer;
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    if (text == "-0.0") text = "0.0";
    // The leading zero is dropped except for zero itself, so "0.5" becomes ".5"; the next line
    // does the same after a minus sign, turning "-0.5" into "-.5".
    if (text != "0.0" && text.rfind("0.", 0) == 0) text.erase(0, 1);
    if (text.rfind("-0.", 0) == 0) text.erase(1, 1);
    return text;
}

// Writes only the property entries, without the enclosing "<<" and ">>", which callers supply;
// justification and autoLeading are inserted verbatim, so they must already be engine-data text
// such as "0" or a Real result.
void WriteParagraphProperties(EngineDataWriter& out, std::string_view justification, std::string_view autoLeading,
                              bool autoHyphenate, int leadingType) {
    out.Ascii("/Justification " + std::string(justification) +
              " /FirstLineIndent 0.0 /StartIndent 0.0 /EndIndent 0.0 /SpaceBefore 0.0 /SpaceAfter 0.0 ");
    out.Ascii(std::string("/AutoHyphenate ") + (autoHyphenate ? "true" : "false") +
              " /HyphenatedWordSize 6 /PreHyphen 2 /PostHyphen 2 ");
    out.Ascii("/ConsecutiveHyphens 8 /Zone 36.0 /WordSpacing [ .8 1.0 1.33 ] /LetterSpacing [ 0.0 0.0 0.0 ] "
              "/GlyphSpacing [ 1.0 1.0 1.0 ] ");
    out.Ascii("/AutoLeading " + std::string(autoLeading) + " /LeadingType " + std::to_string(leadingType) +
              " /Hanging false /Burasagari false /KinsokuOrder 0 /EveryLineComposer false ");
}

// Emits one complete RunArray entry, closed by the final ">> >> >>". Size and colour come from the
// run's style. Leading is the style's size times the layer's Leading, and tracking is the layer's
// value rounded to an integer. FauxBold is on from weight 600, so 600 gives true and 500 false.
void WriteCharacterRun(EngineDataWriter& out, const LayerText& text, const LayerText& style, int fontIndex) {
    out.Ascii("<< /StyleSheet << /StyleSheetData << ");
    out.Ascii("/Font " + std::to_string(fontIndex) + " /FontSize " + Real(style.Size) + " ");
    out.Ascii(std::string("/FauxBold ") + (style.Weight >= 600 ? "true" : "false") + " /FauxItalic " +
              (style.Italic ? "true" : "false") + " ");
    out.Ascii("/AutoLeading false /Leading " + Real(style.Size * text.Leading) + " ");
    out.Ascii("/HorizontalScale 1.0 /VerticalScale 1.0 /Tracking " +
              std::to_string(ToInt32(RoundHalfEven(text.Tracking))) + " /AutoKerning true /Kerning 0 ");
    out.Ascii("/BaselineShift 0.0 /FontCaps 0 /FontBaseline 0 /Underline false /Strikethrough false ");
    out.Ascii("/Ligatures true /DLigatures false /BaselineDirection 2 /Tsume 0.0 /StyleRunAlignment 2 /Language 0 "
              "/NoBreak false ");
    out.Ascii("/FillColor << /Type 1 /Values [ 1.0 " + Real(style.Red) + " " + Real(style.Green) + " " +
              Real(style.Blue) + " ] >> ");
    out.Ascii("/StrokeColor << /Type 1 /Values [ 1.0 0.0 0.0 0.0 ] >> /YUnderline 1 /HindiNumbers false /Kashida 1 "
              ">> >> >> ");
}

// Fonts are listed in the given order so the indices Write computed stay valid, and one further
// fixed font entry follows them.
void WriteResources(EngineDataWriter& out, const std::vector<std::string>& fonts) {
    out.Ascii("<< /KinsokuSet [ ] /MojiKumiSet [ ] /TheNormalStyleSheet 0 /TheNormalParagraphSheet 0 ");
    out.Ascii("/ParagraphSheetSet [ << /Name ");
    out.Utf16("Normal RGB");
    out.Ascii(" /DefaultStyleSheet 0 /Properties << ");
    WriteParagraphProperties(out, "0", "1.2", true, 0);
    out.Ascii(">> >> ] /StyleSheetSet [ << /Name ");
    out.Utf16("Normal RGB");
    out.Ascii(" /StyleSheetData << /Font 0 /FontSize 12.0 /FauxBold false /FauxItalic false /AutoLeading true "
              "/Leading 0.0 ");
    out.Ascii("/HorizontalScale 1.0 /VerticalScale 1.0 /Tracking 0 /AutoKerning true /Kerning 0 /BaselineShift 0.0 ");
    out.Ascii("/FontCaps 0 /FontBaseline 0 /Underline false /Strikethrough false /Ligatures true /DLigatures false ");
    out.Ascii("/BaselineDirection 2 /Tsume 0.0 /StyleRunAlignment 2 /Language 0 /NoBreak false ");
    out.Ascii("/FillColor << /Type 1 /Values [ 1.0 0.0 0.0 0.0 ] >> /StrokeColor << /Type 1 /Values [ 1.0 0.0 0.0 0.0 "
              "] >> ");
    out.Ascii("/FillFlag true /StrokeFlag false /FillFirst true /YUnderline 1 /OutlineWidth 1.0 /CharacterDirection 0 ");
    out.Ascii("/HindiNumbers false /Kashida 1 /DiacriticPos 2 >> >> ] /FontSet [ ");
    for (const auto& font : fonts) {
        out.Ascii("<< /Name ");
        out.Utf16(font);
        out.Ascii(" /Script 0 /FontType 1 /Synthetic 0 >> ");
    }
    out.Ascii("<< /Name ");
    out.Utf16("AdobeInvisFont");
    out.Ascii(" /Script 0 /FontType 0 /Synthetic 0 >> ] /SuperscriptSize .583 /SuperscriptPosition .333 ");
    out.Ascii("/SubscriptSize .583 /SubscriptPosition .333 /SmallCapSize .7 >>");
}

std::vector<uint8_t> Write(const LayerText& text, std::string_view editorText, const std::vector<StyleRun>& runs,
                           const FontNameOf& fontOf) {
    // The base font is taken from a copy with its runs cleared, so fontOf sees only the
    // layer-level style; that font is always index 0.
    LayerText plain = text;
    plain.Runs = nullptr;
    std::vector<std::string> fonts{fontOf(plain)};
    std::vector<int> fontIndex;
    for (const auto& run : runs) {
        const std::string name = fontOf(run.Style);
        // Linear lookup keeps first-appearance order without duplicates; with base font A and run
        // fonts A, B, A, fonts becomes [A, B] and the indices 0, 1, 0.
        size_t index = 0;
        while (index < fonts.size() && fonts[index] != name) ++index;
        if (index == fonts.size()) fonts.push_back(name);
        fontIndex.push_back(static_cast<int>(index));
    }
    // Center maps to "2", Right to "1", and every other alignment to "0".
    const char* justification = text.Align == TextAlign::Center ? "2" : text.Align == TextAlign::Right ? "1" : "0";

    EngineDataWriter out;
    out.Ascii("<< /EngineDict << /Editor << /Text ");
    out.Utf16(editorText);
    out.Ascii(" >> /ParagraphRun << /DefaultRunData << /ParagraphSheet << /DefaultStyleSheet 0 /Properties << >> >> ");
    out.Ascii("/Adjustments << /Axis [ 1.0 0.0 1.0 ] /XY [ 0.0 0.0 ] >>");
    out.Ascii(" >> /RunArray [ << /ParagraphSheet << /DefaultStyleSheet 0 /Properties << ");
    // Unlike the resource defaults, the run uses the layer's Leading formatted by Real for auto
    // leading, with hyphenation off and leading type 1.
    WriteParagraphProperties(out, justification, Real(text.Leading), false, 1);
    out.Ascii(">> >> ");
    out.Ascii("/Adjustments << /Axis [ 1.0 0.0 1.0 ] /XY [ 0.0 0.0 ] >>");
    out.Ascii(" >> ] /RunLengthArray [ ");
    // The single paragraph run covers the whole text, counted in UTF-16 units to match the style
    // run lengths.
    out.Ascii(std::to_string(Utf16Length(editorText)));
    out.Ascii(" ] /IsJoinable 1 >> /StyleRun << /DefaultRunData << /StyleSheet << /StyleSheetData << >> >> >> ");
    out.Ascii("/RunArray [ ");
    // fontIndex runs parallel to runs, so entry i uses the index found for run i above.
    for (size_t i = 0; i < runs.size(); ++i) WriteCharacterRun(out, text, runs[i].Style, fontIndex[i]);
    out.Ascii("] /RunLengthArray [ ");
    // Lengths are written as given; nothing here checks that they add up to the text length.
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) out.Ascii(" ");
        out.Ascii(std::to_string(runs[i].Length));
    }
    out.Ascii(" ] /IsJoinable 2 >> /GridInfo << /GridIsOn false /ShowGrid false /GridSize 18.0 /GridLeading 22.0 ");
    out.Ascii("/GridColor << /Type 1 /Values [ 0.0 0.0 0.0 1.0 ] >> /GridLeadingFillColor << /Type 1 /Values [ 0.0 "
              "0.0 0.0 1.0 ] >> ");
    out.Ascii("/AlignLineHeightToGridFlags false >> /AntiAlias 1 ");
    out.Ascii("/UseFractionalGlyphWidths true /Rendered << /Version 1 /Shapes << /WritingDirection 0 /Children [ ");
    out.Ascii("<< /ShapeType 0 /Procession 0 /Lines << /WritingDirection 0 /Children [ ] >> /Cookie << /Photoshop << "
              "/ShapeType 0 ");
    out.Ascii("/PointBase [ 0.0 0.0 ] /Base << /ShapeType 0 /TransformPoint0 [ 1.0 0.0 ] /TransformPoint1 [ 0.0 1.0 ] ");
    out.Ascii("/TransformPoint2 [ 0.0 0.0 ] >> >> >> >> ] >> >> >> ");
    out.Ascii("/ResourceDict ");
    // The same resources are written twice, once under each key, so both list identical fonts.
    WriteResources(out, fonts);
    out.Ascii(" /DocumentResources ");
    WriteResources(out, fonts);
    out.Ascii(" >>");
    return out.Take();
}

}  // namespace EngineData

}  // namespace ormolite
