#pragma once
// A glyph source's answers for a few faces and characters as text, so that the Linux (FreeType) and the
// Windows (DirectWrite) glyph sources can be held to one stored description of the same font files:
// tests/shell/platform/glyph-outlines.txt. Numbers print with 9 significant digits (every em coordinate
// is a float widened to double).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/GlyphSource.h"

namespace ormolite::testing {

struct OutlineCase {
    TextFace Face;
    std::u32string Characters;  // each one's glyph
    std::u32string Pairs;       // kerning of each two neighbours
};

inline const std::vector<OutlineCase>& OutlineCases() {
    static const std::vector<OutlineCase> cases = {
        {{"DejaVu Sans", 400, false}, U"AVTo gjQ&%@1.", U"AVAToVaWAYoT."},
        {{"DejaVu Sans", 700, false}, U"Rg", U"AVTo"},
        {{"NanumGothic", 400, false}, U"한글 가나다Ag", U"가나AVTo"},
    };
    return cases;
}

inline std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v == 0 ? 0.0 : v);
    return text;
}

// The description of every case's metrics, glyphs and kerning.
inline std::string DescribeOutlines(IGlyphSource& glyphs) {
    std::string out;
    auto point = [&](const Point& p) { out += " " + Number(p.X) + " " + Number(p.Y); };
    for (const OutlineCase& c : OutlineCases()) {
        const FontMetricsEm m = glyphs.Metrics(c.Face);
        out += "face " + c.Face.Family + " " + std::to_string(c.Face.Weight) + "\n";
        out += "metrics " + Number(m.Ascent) + " " + Number(m.Descent) + " " + Number(m.LineGap) + "\n";
        for (char32_t ch : c.Characters) {
            const GlyphShape g = glyphs.Glyph(c.Face, int32_t(ch));
            out += "glyph " + std::to_string(uint32_t(ch)) + " advance " + Number(g.Advance) + " figures " +
                   std::to_string(g.Figures->size()) + "\n";
            for (const GlyphFigure& f : *g.Figures) {
                out += "figure";
                point(f.Start);
                out += "\n";
                for (const GlyphSegment& s : *f.Segments) {
                    out += s.IsCurve ? "C" : "L";
                    if (s.IsCurve) {
                        point(s.Control1);
                        point(s.Control2);
                    }
                    point(s.End);
                    out += "\n";
                }
            }
        }
        for (size_t i = 0; i + 1 < c.Pairs.size(); ++i)
            out += "kern " + std::to_string(uint32_t(c.Pairs[i])) + " " + std::to_string(uint32_t(c.Pairs[i + 1])) + " " +
                   Number(glyphs.Kerning(c.Face, int32_t(c.Pairs[i]), int32_t(c.Pairs[i + 1]))) + "\n";
    }
    return out;
}

// Expects the two descriptions to have the same words and the same numbers, except that outline points
// ("figure", "L" and "C" lines) may differ by `tolerance` em. Reports the first few differing lines.
inline void ExpectSameOutlines(const std::string& expected, const std::string& actual, double tolerance) {
    std::istringstream a(expected), b(actual);
    std::string lineA, lineB;
    int line = 0, reported = 0;
    while (true) {
        const bool moreA = bool(std::getline(a, lineA)), moreB = bool(std::getline(b, lineB));
        ++line;
        if (!moreA || !moreB) {
            EXPECT_EQ(moreA, moreB) << "the descriptions end at different lines (" << line << ")";
            return;
        }
        std::istringstream wa(lineA), wb(lineB);
        std::string x, y;
        bool same = true;
        const bool points = lineA.rfind("figure", 0) == 0 || lineA.rfind("L ", 0) == 0 || lineA.rfind("C ", 0) == 0;
        const double allowed = points ? tolerance : 0;
        while (same) {
            const bool more = bool(wa >> x);
            if (more != bool(wb >> y)) same = false;
            if (!more || !same) break;
            if (x == y) continue;
            char* endX = nullptr;
            char* endY = nullptr;
            const double dx = std::strtod(x.c_str(), &endX), dy = std::strtod(y.c_str(), &endY);
            same = *endX == 0 && *endY == 0 && std::fabs(dx - dy) <= allowed;
        }
        if (!same && reported++ < 5) ADD_FAILURE() << "line " << line << ":\n  expected " << lineA << "\n  actual   " << lineB;
    }
}

}  // namespace ormolite::testing
