#pragma once
// Turns a text layer's settings into pixels. Layout sets the text line by line through a glyph source:
// it measures each line from the metrics of the characters on it, places every glyph at its pen
// position with that character's size, colour and face, kerns like-styled neighbours, adds the layer's
// tracking, flattens the outlines into polygons and aligns the lines. Render then warps the outline,
// finds its ink and rasterises it into a new buffer with a 2-pixel transparent margin.
//
// Layout space: pixels, x to the right, y downwards. The first line's pen starts at x = 0 and its
// baseline lies at y = the line's ascent, so the text's box starts at (0, 0).
//
// Everything here is a pure function of the settings and the glyph source's answers; it runs on the
// caller's thread and asks the glyph source from that thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Limits.h"
#include "core/base/PixelBuffer.h"
#include "core/base/Record.h"
#include "core/text/GlyphSource.h"
#include "core/model/LayerText.h"

namespace ormolite {

// Closed polygons (each implicitly closed from its last point to its first) and their colours. Both are
// read-only lists that records compare by identity.
using TextLoopList = std::shared_ptr<const std::vector<std::vector<Point>>>;
using TextColourList = std::shared_ptr<const std::vector<Rgba>>;

template <>
struct PrintedTypeName<std::vector<std::vector<Point>>> {
    static constexpr std::string_view value = "Point[][]";
};
template <>
struct PrintedTypeName<std::vector<Rgba>> {
    static constexpr std::string_view value = "Rgba[]";
};

struct TextOutline {
    // Every loop has at least 3 points.
    TextLoopList Loops = EmptyLoops();
    // (0, 0, width, height) of the unwarped text, each at least 1.
    Rect Box;
    // Where the first baseline meets the alignment edge (left end, centre or right end of the widest line).
    Point Anchor;
    // One colour per loop, present only when some run of the layer overrides the colour; absent, every
    // loop has the layer's colour.
    TextColourList Colours;

    static const TextLoopList& EmptyLoops();

    TextOutline WithLoops(TextLoopList v) const { return {std::move(v), Box, Anchor, Colours}; }
    TextOutline WithBox(const Rect& v) const { return {Loops, v, Anchor, Colours}; }
    TextOutline WithAnchor(Point v) const { return {Loops, Box, v, Colours}; }
    TextOutline WithColours(TextColourList v) const { return {Loops, Box, Anchor, std::move(v)}; }

    static constexpr std::string_view TypeName = "TextOutline";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Loops", &TextOutline::Loops), RecordMember("Box", &TextOutline::Box),
                          RecordMember("Anchor", &TextOutline::Anchor), RecordMember("Colours", &TextOutline::Colours)};
    }
    friend bool operator==(const TextOutline& a, const TextOutline& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

struct RenderedText {
    PixelBufferRef Pixels;
    // The outline's anchor in the buffer's pixels.
    Point Anchor;

    // The pixels by identity.
    static constexpr std::string_view TypeName = "RenderedText";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Pixels", &RenderedText::Pixels), RecordMember("Anchor", &RenderedText::Anchor)};
    }
    friend bool operator==(const RenderedText& a, const RenderedText& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

class TextRendering {
public:
    // Sample lines per pixel row of the rasteriser; the margin of transparent pixels around the ink.
    static constexpr int32_t SubRows = 16;
    static constexpr int32_t Margin = 2;
    // The largest rendering: a side is cut to MaxSide pixels starting at the ink's top-left, and a
    // rendering of more than MaxPixels pixels (the project's limit on one image) is refused.
    static constexpr int32_t MaxSide = Limits::MaxSide;
    static constexpr int64_t MaxPixels = Limits::MaxPixels;
    // The most points a laid-out or warped outline may hold (256 MB of them; a 10,000-character text
    // that fits in MaxPixels needs a few million). Layout and Warped refuse more with an
    // argument-out-of-range error naming "text" before making them.
    static constexpr int64_t MaxOutlinePoints = 16'000'000;
    // The most crossings of an edge with a sample line the rasteriser may meet in one rendering. Text laid
    // side by side stays far below it even at the largest image; characters piled on one another (tracking
    // that nearly cancels the advance) reach it, and Render refuses them before rasterising.
    static constexpr double MaxCrossings = 5e8;
    // The most pixels the colours of a many-coloured text may rasterise and paint in one rendering, summed
    // over the colours. Each colour works only on the columns its characters span, in each band of rows they
    // reach, so text laid side by side stays near the image's own size (at most MaxPixels); characters of
    // different colours piled on one another multiply it without adding pixels, and Render refuses them
    // before rasterising.
    static constexpr double MaxColourPixels = 1e9;

    // The text set through the glyph source. Lines break at a line feed, a carriage return, or the pair
    // of both; a text ending in a break has an empty last line, an empty text one empty line. A tab is
    // asked for as a space and advances four of them. The metrics' LineGap is not used. Raises an
    // argument error for an unpaired surrogate (which UTF-8 text, whose malformed bytes decode as
    // U+FFFD, cannot hold), and refuses an outline of more than MaxOutlinePoints points.
    static TextOutline Layout(const LayerText& text, IGlyphSource& glyphs);

    // One glyph figure placed at pen x on the baseline at `size` pixels per em, its curves flattened
    // into 1 to 64 pieces by the length of their control polygon. A closing point equal to the start is
    // dropped.
    static std::vector<Point> Flatten(const GlyphFigure& figure, double x, double baseline, double size);

    // The outline with every loop densified to 2-pixel steps and mapped through the warp, the anchor
    // mapped too; an absent or identity warp returns the outline itself. Refuses to make more than
    // MaxOutlinePoints points.
    static TextOutline Warped(const TextOutline& outline, const std::optional<TextWarp>& warp);

    // The bounds of all points whose coordinates are both finite; none when there is no such point.
    static std::optional<Rect> Bounds(std::span<const std::vector<Point>> loops);

    // The text laid out, warped and rasterised into a new buffer (owned by the caller) holding the ink
    // with a 2-pixel margin, and where the anchor lies in it. Without ink the image is the 1 x 1 square
    // at the anchor plus the margin. Each side is cut to MaxSide pixels; a rendering that would still
    // exceed MaxPixels is refused with an argument-out-of-range error naming "text", before anything is
    // allocated; so is a text whose characters overlap so deeply that rasterising would meet more than
    // MaxCrossings crossings (copies of a glyph in exactly the same place count once), and a text whose
    // colours would rasterise more than MaxColourPixels pixels.
    static RenderedText Render(const LayerText& text, IGlyphSource& glyphs);
};

}  // namespace ormolite
