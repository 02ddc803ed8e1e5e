#pragma once
// PathData: the outline syntax of SVG (the text of a "d" attribute: M L H V C S Q T A Z, absolute and
// relative, numbers repeating their command) read into polygons. Curves and arcs become straight pieces
// here, about 3 pixels long on a large curve (at least 2 pieces per cubic and 4 per arc, never more than
// 256 for one segment), so whoever draws the result deals with polygons only.
//
// Outside input: every refusal is a FormatError with one English sentence that says where the text went
// wrong; positions count UTF-16 code units from 0, as the rest of the editor counts characters. Nothing
// here grows without bound but the figures themselves (at most 256 points per segment of the text).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Record.h"
#include "core/model/DocumentSelection.h"

namespace ormolite {

class PathData {
public:
    // One subpath: its points in document pixels (never empty) and whether it ended with Z.
    struct Figure {
        PointList Points;  // compared by identity
        bool Closed = false;

        static constexpr std::string_view TypeName = "Figure";
        static constexpr auto Members() {
            return std::tuple{RecordMember("Points", &Figure::Points), RecordMember("Closed", &Figure::Closed)};
        }
        friend bool operator==(const Figure& a, const Figure& b) { return MembersEqual(a, b); }
        uint64_t Hash() const { return MembersHash(*this); }
        std::string ToString() const { return PrintMembers(*this).Finish(); }
    };

    using Sink = std::function<void(const Point&)>;

    // The figures in the order they were finished. A FormatError for malformed text.
    static std::vector<Figure> Parse(std::string_view text);
    // One cubic Bezier segment as n = clamp(ceil(control polygon length / 3), 2, 256) points at
    // t = i / n, i = 1..n (the last is p3 exactly).
    static void Cubic(const Point& p0, const Point& p1, const Point& p2, const Point& p3, const Sink& add);
    // One elliptical arc by the endpoint-to-centre conversion of SVG (radii made positive and scaled up
    // until the arc reaches `to`); zero radii or equal ends give `to` alone.
    static void Arc(const Point& from, double rx, double ry, double rotation, bool largeArc, bool sweep,
                    const Point& to, const Sink& add);
    static double Distance(const Point& a, const Point& b);

    // The token readers over one text, as UTF-16 code units.
    class Reader {
    public:
        explicit Reader(std::string_view text);
        // Past white space (Unicode) and commas, any number and order.
        void Skip();
        bool AtEnd() const noexcept { return position_ >= text_.size(); }
        size_t Position() const noexcept { return position_; }
        // After Skip: an ASCII letter other than e and E, consumed; none otherwise (nothing consumed).
        std::optional<char> Letter();
        // After Skip: sign, digits with at most one point, then an exponent only when digits were read
        // and one follows in full. A FormatError naming the place when no digit was read.
        double Number();
        // After Skip: one character, 0 or 1 (so flags need no separators).
        bool Flag();
        // Up to 12 characters of the text from `index`.
        std::string Near(size_t index) const;

    private:
        std::u16string text_;
        size_t position_ = 0;
    };
};

}  // namespace ormolite
