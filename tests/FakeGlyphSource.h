#pragma once
// A deterministic glyph source for unit tests of the text engine: every face has the metrics
// (Ascent 0.9, Descent 0.25, LineGap 0), so layouts come out in round numbers.
//  - a space (and a tab, should anything ask for one) advances 0.25 em and has no figures;
//  - every other code point advances 0.5 em and is one box from (0.05, -0.7) to (0.45, 0) em, except
//    "O", "o" and U+3147 (ㅇ), whose box has a square hole (an inner figure wound the other way);
//  - code points listed in Missing, and the private-use planes, have no glyph: advance 0.5, no figures;
//  - Kerning answers from the Pairs table (in em) for any face, 0 for pairs not listed or with a
//    missing code point;
//  - every family is installed except those in NotInstalled, whose DrawnWith answer it holds.
// Equal questions give equal answers (the same figure list object), and every question is counted.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <set>
#include <utility>
#include <vector>

#include "core/text/GlyphSource.h"

namespace ormolite::testing {

class FakeGlyphSource : public IGlyphSource {
public:
    std::map<std::pair<int32_t, int32_t>, double> Pairs{{{'A', 'V'}, -0.1}, {{'T', 'o'}, -0.05}};
    std::set<int32_t> Missing;
    std::map<std::string, std::string> NotInstalled;
    int MetricsCalls = 0, GlyphCalls = 0, KerningCalls = 0;

    static constexpr FontMetricsEm FakeMetrics() { return {0.9, 0.25, 0}; }

    FontMetricsEm Metrics(const TextFace&) override {
        ++MetricsCalls;
        return FakeMetrics();
    }

    GlyphShape Glyph(const TextFace&, int32_t codePoint) override {
        ++GlyphCalls;
        if (IsMissing(codePoint)) return GlyphShape::Missing();
        if (codePoint == ' ' || codePoint == '\t') return {0.25, GlyphShape::EmptyFigures()};
        bool holed = codePoint == 'O' || codePoint == 'o' || codePoint == 0x3147;
        return {0.5, holed ? Holed() : Box()};
    }

    double Kerning(const TextFace&, int32_t left, int32_t right) override {
        ++KerningCalls;
        if (IsMissing(left) || IsMissing(right)) return 0;
        auto found = Pairs.find({left, right});
        return found == Pairs.end() ? 0 : found->second;
    }

    std::optional<std::string> DrawnWith(const TextFace& face, std::string_view) override {
        const auto found = NotInstalled.find(face.Family);
        if (found == NotInstalled.end()) return std::nullopt;
        return found->second;
    }

private:
    bool IsMissing(int32_t c) const { return Missing.count(c) != 0 || c >= 0xF0000; }

    static GlyphFigure Square(double left, double top, double right, double bottom, bool clockwise) {
        std::vector<GlyphSegment> segments;
        if (clockwise) {
            segments = {GlyphSegment::Line({right, top}), GlyphSegment::Line({right, bottom}),
                        GlyphSegment::Line({left, bottom})};
        } else {
            segments = {GlyphSegment::Line({left, bottom}), GlyphSegment::Line({right, bottom}),
                        GlyphSegment::Line({right, top})};
        }
        return {{left, top}, std::make_shared<const std::vector<GlyphSegment>>(std::move(segments))};
    }
    const GlyphFigureList& Box() {
        if (!box_)
            box_ = std::make_shared<const std::vector<GlyphFigure>>(
                std::vector<GlyphFigure>{Square(0.05, -0.7, 0.45, 0, true)});
        return box_;
    }
    const GlyphFigureList& Holed() {
        if (!holed_)
            holed_ = std::make_shared<const std::vector<GlyphFigure>>(std::vector<GlyphFigure>{
                Square(0.05, -0.7, 0.45, 0, true), Square(0.15, -0.55, 0.35, -0.15, false)});
        return holed_;
    }

    GlyphFigureList box_, holed_;
};

}  // namespace ormolite::testing
