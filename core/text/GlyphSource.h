#pragma once
// What the text engine needs from fonts, and the small records that cross that boundary. The engine never
// touches a font file or font system itself: the platform implements IGlyphSource (DirectWrite on
// Windows, FreeType on Linux) and the engine scales its em-unit answers by each character's size.
//
// Outline coordinates are in em units (1 = the font size) relative to the pen position on the baseline,
// x to the right and y downwards, so the body of a Latin capital lies at negative y.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Record.h"
#include "core/model/TextFace.h"

namespace ormolite {

// Vertical metrics in em. Ascent (baseline up to the top of the line box) and Descent (down to its
// bottom) are positive; LineGap is the face's recommended extra gap, which the layout does not use.
struct FontMetricsEm {
    double Ascent = 0;
    double Descent = 0;
    double LineGap = 0;

    // The answer for a face that cannot be resolved: (0.9, 0.25, 0).
    static constexpr FontMetricsEm Unresolved() { return {0.9, 0.25, 0}; }

    FontMetricsEm WithAscent(double v) const { return {v, Descent, LineGap}; }
    FontMetricsEm WithDescent(double v) const { return {Ascent, v, LineGap}; }
    FontMetricsEm WithLineGap(double v) const { return {Ascent, Descent, v}; }

    static constexpr std::string_view TypeName = "FontMetricsEm";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Ascent", &FontMetricsEm::Ascent),
                          RecordMember("Descent", &FontMetricsEm::Descent),
                          RecordMember("LineGap", &FontMetricsEm::LineGap)};
    }
    friend bool operator==(const FontMetricsEm& a, const FontMetricsEm& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

// One edge of a figure, from the previous point (the figure's Start or the previous segment's End) to
// End: a straight line when IsCurve is false (the controls are then ignored), else a cubic Bezier.
struct GlyphSegment {
    Point Control1;
    Point Control2;
    Point End;
    bool IsCurve = false;

    static GlyphSegment Line(Point end) { return {end, end, end, false}; }
    static GlyphSegment Curve(Point control1, Point control2, Point end) { return {control1, control2, end, true}; }

    GlyphSegment WithControl1(Point v) const { return {v, Control2, End, IsCurve}; }
    GlyphSegment WithControl2(Point v) const { return {Control1, v, End, IsCurve}; }
    GlyphSegment WithEnd(Point v) const { return {Control1, Control2, v, IsCurve}; }
    GlyphSegment WithIsCurve(bool v) const { return {Control1, Control2, End, v}; }

    static constexpr std::string_view TypeName = "GlyphSegment";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Control1", &GlyphSegment::Control1),
                          RecordMember("Control2", &GlyphSegment::Control2), RecordMember("End", &GlyphSegment::End),
                          RecordMember("IsCurve", &GlyphSegment::IsCurve)};
    }
    friend bool operator==(const GlyphSegment& a, const GlyphSegment& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

// Read-only lists inside glyph records. They compare by identity (the same list object), as every plain
// list inside a record does; only EquatableList compares element by element.
using GlyphSegmentList = std::shared_ptr<const std::vector<GlyphSegment>>;

// A closed figure: after the last segment an implied straight edge leads back to Start. The figures of
// one glyph are filled together with the non-zero winding rule.
struct GlyphFigure {
    Point Start;
    GlyphSegmentList Segments = EmptySegments();

    static const GlyphSegmentList& EmptySegments();

    GlyphFigure WithStart(Point v) const { return {v, Segments}; }
    GlyphFigure WithSegments(GlyphSegmentList v) const { return {Start, std::move(v)}; }

    static constexpr std::string_view TypeName = "GlyphFigure";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Start", &GlyphFigure::Start), RecordMember("Segments", &GlyphFigure::Segments)};
    }
    friend bool operator==(const GlyphFigure& a, const GlyphFigure& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

using GlyphFigureList = std::shared_ptr<const std::vector<GlyphFigure>>;

struct GlyphShape {
    double Advance = 0;  // em: how far the pen moves after the glyph
    // Empty for a blank glyph such as a space.
    GlyphFigureList Figures = EmptyFigures();

    static const GlyphFigureList& EmptyFigures();
    // The answer for a code point that no font has: advance 0.5, no figures.
    static GlyphShape Missing() { return {0.5, EmptyFigures()}; }

    GlyphShape WithAdvance(double v) const { return {v, Figures}; }
    GlyphShape WithFigures(GlyphFigureList v) const { return {Advance, std::move(v)}; }

    static constexpr std::string_view TypeName = "GlyphShape";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Advance", &GlyphShape::Advance), RecordMember("Figures", &GlyphShape::Figures)};
    }
    friend bool operator==(const GlyphShape& a, const GlyphShape& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

// Fonts as the text engine sees them. What every implementation (and every test double) must give:
//  - every operation answers for every face and code point and never throws, also for a family that no
//    installed font has or a missing glyph;
//  - Metrics of a face that cannot be resolved is FontMetricsEm::Unresolved();
//  - Glyph of a code point that no font has is GlyphShape::Missing();
//  - Kerning is 0 when either code point has no glyph in the face or the face has no kerning data,
//    otherwise the font's pair adjustment for the two glyph indices, in em;
//  - equal arguments give equal answers, so the layout may ask as often as it likes.
// No thread safety is promised: callers use one source from one thread at a time.
class IGlyphSource {
public:
    virtual ~IGlyphSource() = default;

    virtual FontMetricsEm Metrics(const TextFace& face) = 0;
    // codePoint is a Unicode scalar value, never a surrogate. The layout never asks for a tab; it asks for
    // a space instead.
    virtual GlyphShape Glyph(const TextFace& face, int32_t codePoint) = 0;
    // The adjustment in em to add to the pen position between two code points of the same face;
    // negative moves them closer.
    virtual double Kerning(const TextFace& face, int32_t left, int32_t right) = 0;

    // What a person is told about a face whose family is not installed: none when the family is installed
    // (or the source cannot tell); otherwise the installed families that draw `text` in its place, joined
    // by ", ", empty when none does. The text's stored family is never changed.
    virtual std::optional<std::string> DrawnWith(const TextFace& face, std::string_view text) {
        static_cast<void>(face);
        static_cast<void>(text);
        return std::nullopt;
    }
};

}  // namespace ormolite
