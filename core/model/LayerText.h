#pragma once
// The settings of a live text layer, its style runs and its warp.
//
// Character positions (run starts and lengths, Restyle ranges, the 10,000-character limit) count UTF-16
// code units of the UTF-8 text: a Korean syllable is one unit, an emoji two (core/model/Utf16.h).
//
// A text layer is an ordinary ImageLayer whose Text holds a LayerText; the layer's image is the last
// rendering of these settings, and while the image is that very buffer (Rendered) the layer counts as
// live text. Nothing here validates on construction: IsValid / AreValid are the tests that callers
// accepting outside data (project loading, automation, the PSD reader) apply.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/PixelBuffer.h"
#include "core/base/Record.h"
#include "core/model/TextFace.h"
#include "core/base/EnumNames.h"

namespace ormolite {

ORMOLITE_ENUM(TextAlign, int32_t, Left = 0, Center = 1, Right = 2)

ORMOLITE_ENUM(TextWarpStyle, int32_t,
              None = 0,
              Arc = 1,
              ArcLower = 2,
              ArcUpper = 3,
              Arch = 4,
              Bulge = 5,
              ShellLower = 6,
              ShellUpper = 7,
              Flag = 8,
              Wave = 9,
              Fish = 10,
              Rise = 11,
              Fisheye = 12,
              Inflate = 13,
              Squeeze = 14,
              Twist = 15)

struct TextWarp {
    TextWarpStyle Style = TextWarpStyle::None;
    double Bend = 50;       // percent, -100..100
    double Horizontal = 0;  // horizontal distortion, percent, -100..100
    double Vertical = 0;    // vertical distortion, percent, -100..100

    // Style is a member of TextWarpStyle; Bend, Horizontal and Vertical finite and within -100..100.
    bool IsValid() const;
    // Style None, or all three amounts exactly 0 (NaN is not 0): the text is left as it is.
    bool IsIdentity() const;

    TextWarp WithStyle(TextWarpStyle v) const { return {v, Bend, Horizontal, Vertical}; }
    TextWarp WithBend(double v) const { return {Style, v, Horizontal, Vertical}; }
    TextWarp WithHorizontal(double v) const { return {Style, Bend, v, Vertical}; }
    TextWarp WithVertical(double v) const { return {Style, Bend, Horizontal, v}; }

    static constexpr std::string_view TypeName = "TextWarp";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Style", &TextWarp::Style, "style"),
                          RecordMember("Bend", &TextWarp::Bend, "bend"),
                          RecordMember("Horizontal", &TextWarp::Horizontal, "horizontal"),
                          RecordMember("Vertical", &TextWarp::Vertical, "vertical")};
    }
    friend bool operator==(const TextWarp& a, const TextWarp& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;  // fields, then IsValid and IsIdentity
};

struct LayerText;

// A style override for a range of characters. Each present value replaces the layer's value for the
// covered characters; an absent one keeps it. The colour is present as all three channels or not at all.
struct TextRun {
    int32_t Start = 0;   // first UTF-16 unit covered
    int32_t Length = 0;  // UTF-16 units covered
    std::optional<std::string> Font;
    std::optional<double> Size;
    std::optional<int32_t> Weight;
    std::optional<bool> Italic;
    std::optional<double> Red;
    std::optional<double> Green;
    std::optional<double> Blue;

    // Start + Length, saturated at the int32 range (runs read from files may hold any numbers).
    int32_t End() const;
    bool ChangesAnything() const { return Font || Size || Weight || Italic || Red; }
    bool IsValid() const;

    // `style` with each present override applied and no runs.
    LayerText Over(const LayerText& style) const;
    // A run (Start = Length = 0) describing how `character` differs from `base` in its character fields.
    static TextRun Difference(const LayerText& base, const LayerText& character);
    // Equal in everything but Start and Length.
    bool SameOverrides(const TextRun& other) const;

    TextRun WithStart(int32_t v) const { auto c = *this; c.Start = v; return c; }
    TextRun WithLength(int32_t v) const { auto c = *this; c.Length = v; return c; }
    TextRun WithFont(std::optional<std::string> v) const { auto c = *this; c.Font = std::move(v); return c; }
    TextRun WithSize(std::optional<double> v) const { auto c = *this; c.Size = v; return c; }
    TextRun WithWeight(std::optional<int32_t> v) const { auto c = *this; c.Weight = v; return c; }
    TextRun WithItalic(std::optional<bool> v) const { auto c = *this; c.Italic = v; return c; }
    TextRun WithRed(std::optional<double> v) const { auto c = *this; c.Red = v; return c; }
    TextRun WithGreen(std::optional<double> v) const { auto c = *this; c.Green = v; return c; }
    TextRun WithBlue(std::optional<double> v) const { auto c = *this; c.Blue = v; return c; }
    // All three channels at once (none clears them).
    TextRun WithColour(std::optional<double> red, std::optional<double> green, std::optional<double> blue) const {
        auto c = *this; c.Red = red; c.Green = green; c.Blue = blue; return c;
    }

    static constexpr std::string_view TypeName = "TextRun";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Start", &TextRun::Start, "start"),
                          RecordMember("Length", &TextRun::Length, "length"),
                          RecordMember("Font", &TextRun::Font, "font"),
                          RecordMember("Size", &TextRun::Size, "size"),
                          RecordMember("Weight", &TextRun::Weight, "weight"),
                          RecordMember("Italic", &TextRun::Italic, "italic"),
                          RecordMember("Red", &TextRun::Red, "red"),
                          RecordMember("Green", &TextRun::Green, "green"),
                          RecordMember("Blue", &TextRun::Blue, "blue")};
    }
    friend bool operator==(const TextRun& a, const TextRun& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;  // fields, then End, ChangesAnything and IsValid
};

// A text layer's style runs: a read-only list that the settings compare by identity (the same list
// object), not by content; none means no runs.
using TextRunList = std::shared_ptr<const std::vector<TextRun>>;

struct LayerText {
    std::string Text;  // a line feed, a carriage return, or the pair breaks a line
    std::string Font = "Malgun Gothic";
    double Size = 72;     // document pixels per em
    int32_t Weight = 400;  // 1..1000
    bool Italic = false;
    double Red = 0, Green = 0, Blue = 0;  // 0..1, straight
    TextAlign Align = TextAlign::Left;
    double Tracking = 0;  // thousandths of an em of each character's size, added after it
    double Leading = 1.2;  // baseline distance as a multiple of the next line's largest size
    std::optional<TextWarp> Warp;
    TextRunList Runs;
    double AnchorX = 0, AnchorY = 0;  // the anchor in the layer image's pixels
    // The buffer last rendered from these settings; compared by identity.
    PixelBufferPtr Rendered;

    // Each channel: v * 255 rounded half away from zero, clamped to 0..255 (NaN gives 0); alpha 255.
    Rgba Colour() const;
    TextFace Face() const { return {Font, Weight, Italic}; }
    bool IsValid() const;

    // Red = R / 255, Green = G / 255, Blue = B / 255; alpha is ignored.
    LayerText WithColour(const Rgba& colour) const;

    LayerText WithText(std::string v) const { auto c = *this; c.Text = std::move(v); return c; }
    LayerText WithFont(std::string v) const { auto c = *this; c.Font = std::move(v); return c; }
    LayerText WithSize(double v) const { auto c = *this; c.Size = v; return c; }
    LayerText WithWeight(int32_t v) const { auto c = *this; c.Weight = v; return c; }
    LayerText WithItalic(bool v) const { auto c = *this; c.Italic = v; return c; }
    LayerText WithRed(double v) const { auto c = *this; c.Red = v; return c; }
    LayerText WithGreen(double v) const { auto c = *this; c.Green = v; return c; }
    LayerText WithBlue(double v) const { auto c = *this; c.Blue = v; return c; }
    LayerText WithAlign(TextAlign v) const { auto c = *this; c.Align = v; return c; }
    LayerText WithTracking(double v) const { auto c = *this; c.Tracking = v; return c; }
    LayerText WithLeading(double v) const { auto c = *this; c.Leading = v; return c; }
    LayerText WithWarp(std::optional<TextWarp> v) const { auto c = *this; c.Warp = v; return c; }
    LayerText WithRuns(TextRunList v) const { auto c = *this; c.Runs = std::move(v); return c; }
    LayerText WithAnchorX(double v) const { auto c = *this; c.AnchorX = v; return c; }
    LayerText WithAnchorY(double v) const { auto c = *this; c.AnchorY = v; return c; }
    LayerText WithRendered(PixelBufferPtr v) const { auto c = *this; c.Rendered = std::move(v); return c; }

    // Runs compare as the same list object; Rendered as the same buffer; Warp by value.
    static constexpr std::string_view TypeName = "LayerText";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Text", &LayerText::Text, "text"),
                          RecordMember("Font", &LayerText::Font, "font"),
                          RecordMember("Size", &LayerText::Size, "size"),
                          RecordMember("Weight", &LayerText::Weight, "weight"),
                          RecordMember("Italic", &LayerText::Italic, "italic"),
                          RecordMember("Red", &LayerText::Red, "red"),
                          RecordMember("Green", &LayerText::Green, "green"),
                          RecordMember("Blue", &LayerText::Blue, "blue"),
                          RecordMember("Align", &LayerText::Align, "align"),
                          RecordMember("Tracking", &LayerText::Tracking, "tracking"),
                          RecordMember("Leading", &LayerText::Leading, "leading"),
                          RecordMember("Warp", &LayerText::Warp, "warp"),
                          RecordMember("Runs", &LayerText::Runs, "runs"),
                          RecordMember("AnchorX", &LayerText::AnchorX, "anchorX"),
                          RecordMember("AnchorY", &LayerText::AnchorY, "anchorY"),
                          RecordMember("Rendered", &LayerText::Rendered)};
    }
    friend bool operator==(const LayerText& a, const LayerText& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;  // fields, then Colour, Face and IsValid
};

// One character's effective style. Characters share style objects: all characters outside runs share
// one, and the characters of one run share that run's.
using TextStyle = std::shared_ptr<const LayerText>;
using StyleChange = std::function<LayerText(const LayerText&)>;

// Run editing for the text tool, the text controls and the automation tools. The paragraph fields
// (Align, Tracking, Leading, Warp) always belong to the layer, never to a run.
namespace TextRuns {

// One style per UTF-16 unit of text.Text; a later run wins where runs overlap (valid runs do not).
std::vector<TextStyle> PerCharacter(const LayerText& text);
// The effective style at a character index: the first run covering it applied, else the layer's own.
LayerText StyleAt(const LayerText& text, int32_t index);
// `change` applied to the characters start (inclusive) to end (exclusive), clamped to the text; an empty
// range restyles the whole layer. Paragraph changes apply to the layer. `change` runs once per distinct
// style.
LayerText Restyle(const LayerText& text, int32_t start, int32_t end, const StyleChange& change);
// `change` applied to the layer and to every run; it never alters the characters.
LayerText RestyleAll(const LayerText& text, const StyleChange& change);
// The text replaced by newText, carrying the styles of the characters that stay over: typing inside a run
// extends it, typing right after a run continues its style, typing at the very start takes the first
// character's style.
LayerText Retype(const LayerText& text, const std::string& newText);
// `base` with runs rebuilt from one style per character; a change covering every character is folded
// into the layer's own fields.
LayerText FromCharacters(const LayerText& base, std::span<const TextStyle> styles);
// No runs, or at most 10,000 valid runs, sorted, not overlapping and inside the text (gaps allowed).
bool AreValid(const LayerText& text);

}  // namespace TextRuns

}  // namespace ormolite
