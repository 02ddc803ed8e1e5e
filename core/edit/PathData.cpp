/*
 * Turns SVG path text into polygon figures. Reader splits the UTF-16 text into command letters,
 * numbers and arc flags. Parse walks the grammar, keeping the current point, the subpath start,
 * the last control point and the previous command. Cubic and Arc flatten curves into points handed
 * to a Sink that appends to the open figure, and quadratics are first raised to cubics. A figure
 * is pushed when M, Z or the end of the text finishes it; its first point is the current point at
 * the moment drawing began.
 */
#include "core/edit/PathData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/base/Record.h"
#include "core/base/Utf16.h"

namespace ormolite {

namespace {

// Characters quoted after an error position, so a message stays short even on long input.
constexpr size_t kNearLength = 12;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// ASCII-only upper case; Letter hands over only ASCII letters, so no locale is involved.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// ASCII number text (sign, digits, one point, an optional complete exponent) as a double, whatever the
// locale. Magnitudes past the range of a double give infinities, tiny ones zero.
double ToDouble(std::string text) {
    // from_chars rejects a leading plus, which Number lets through, so it is removed here: "+5"
    // reads as 5.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // On out-of-range, from_chars leaves the value untouched, so the number's sign and the
    // exponent's sign pick the result: "1e-400" gives 0 and "-1e400" gives minus infinity.
    if (error == std::errc::result_out_of_range) {
        const size_t e = text.find_first_of("eE");
        const bool tiny = e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-';
        const bool negative = text[0] == '-';
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    (void)end;
    return value;
}

// t = 0 gives `from` and t = 1 gives `toward`; Parse uses t = 2/3 to place cubic controls.
Point Lerp(const Point& from, const Point& toward, double t) {
    return {from.X + t * (toward.X - from.X), from.Y + t * (toward.Y - from.Y)};
}

}  // namespace

double PathData::Distance(const Point& a, const Point& b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

// ---- tokens

PathData::Reader::Reader(std::string_view text) : text_(Utf8ToUtf16(text)) {}

void PathData::Reader::Skip() {
    while (position_ < text_.size() && (text_[position_] == u',' || IsWhiteSpace(text_[position_]))) ++position_;
}

std::optional<char> PathData::Reader::Letter() {
    Skip();
    if (AtEnd()) return std::nullopt;
    const char16_t c = text_[position_];
    // e and E are refused so an exponent is never taken for a command; Parse then reads them as a
    // number, which fails with their position.
    if (!IsAsciiLetter(c) || c == u'e' || c == u'E') return std::nullopt;
    ++position_;
    return static_cast<char>(c);
}

double PathData::Reader::Number() {
    Skip();
    const size_t start = position_;
    size_t at = position_;
    if (at < text_.size() && (text_[at] == u'+' || text_[at] == u'-')) ++at;
    bool point = false;
    size_t digits = 0;
    for (; at < text_.size(); ++at) {
        if (IsDigit(text_[at])) ++digits;
        else if (text_[at] == u'.' && !point) point = true;
        else break;
    }
    // A lone sign or point, such as "-" or ".", has no digit and is refused with its place.
    if (digits == 0)
        throw FormatError("Path data has something that is not a number at character " + std::to_string(start) +
                          ": \"" + Near(start) + "\".");
    // The exponent is taken only when a digit follows the e and its optional sign; in "2e" the e
    // stays unread, and the next token read fails at it.
    if (at < text_.size() && (text_[at] == u'e' || text_[at] == u'E')) {
        size_t exponent = at + 1;
        if (exponent < text_.size() && (text_[exponent] == u'+' || text_[exponent] == u'-')) ++exponent;
        if (exponent < text_.size() && IsDigit(text_[exponent])) {
            while (exponent < text_.size() && IsDigit(text_[exponent])) ++exponent;
            at = exponent;
        }
    }
    position_ = at;
    // Everything read is ASCII.
    return ToDouble(std::string(text_.begin() + static_cast<ptrdiff_t>(start), text_.begin() + static_cast<ptrdiff_t>(at)));
}

bool PathData::Reader::Flag() {
    Skip();
    if (AtEnd() || (text_[position_] != u'0' && text_[position_] != u'1'))
        throw FormatError("An arc's two flags are 0 or 1.");
    // Exactly one character is consumed, so "10" gives two flags, 1 then 0.
    return text_[position_++] == u'1';
}

std::string PathData::Reader::Near(size_t index) const {
    // An index at or past the end gives empty text, as for an error at the end of the input.
    if (index >= text_.size()) return {};
    return Utf16ToUtf8(std::u16string_view(text_).substr(index, kNearLength));
}

// ---- flattening

void PathData::Cubic(const Point& p0, const Point& p1, const Point& p2, const Point& p3, const Sink& add) {
    // The control polygon is at least as long as the curve, so this gives about one piece per 3
    // pixels: a polygon 30 long gives 10 pieces, and one 6 or shorter gives 2.
    const double length = Distance(p0, p1) + Distance(p1, p2) + Distance(p2, p3);
    const int32_t n = std::clamp(ToInt32(std::ceil(length / 3)), 2, 256);
    // i starts at 1 because p0 is already in the figure as the current point; at i = n, t is 1 and
    // the weights leave p3 exactly.
    for (int32_t i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        add({a * p0.X + b * p1.X + c * p2.X + d * p3.X, a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y});
    }
}

void PathData::Arc(const Point& from, double rx, double ry, double rotation, bool largeArc, bool sweep,
                   const Point& to, const Sink& add) {
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // A zero radius or coincident ends make the arc a straight line to `to`.
    if (rx == 0 || ry == 0 || (from.X == to.X && from.Y == to.Y)) {
        add(to);
        return;
    }
    const double phi = rotation * std::numbers::pi / 180;
    const double c = std::cos(phi), s = std::sin(phi);
    // The ends are moved so their midpoint is the origin, then rotated by -rotation so the ellipse
    // axes lie along x and y.
    const double dx = (from.X - to.X) / 2, dy = (from.Y - to.Y) / 2;
    const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    // Above 1 the radii cannot reach both ends; scaling both by sqrt(lambda) makes the ellipse
    // just fit with its centre at the midpoint. For example rx = ry = 1 from (0,0) to (4,0) gives
    // lambda 4, so both radii become 2 and the arc is a half circle.
    if (lambda > 1) {
        const double grow = std::sqrt(lambda);
        rx *= grow;
        ry *= grow;
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    double k = (rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / (rx2 * y1 * y1 + ry2 * x1 * x1);
    // After that scaling, rounding can leave k slightly below zero; clamping keeps the square root
    // real.
    if (k < 0) k = 0;
    double f = std::sqrt(k);
    // Of the two possible centres, the sign picks the one whose arc has the requested size and
    // direction.
    if (largeArc == sweep) f = -f;
    const double cx1 = f * rx * y1 / ry, cy1 = -f * ry * x1 / rx;
    const double cx = c * cx1 - s * cy1 + (from.X + to.X) / 2, cy = s * cx1 + c * cy1 + (from.Y + to.Y) / 2;
    const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
    const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    const double theta = std::atan2(uy, ux);
    // delta is the signed angle from the start vector to the end vector; it is shifted by a full
    // turn when its sign disagrees with the sweep flag.
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    else if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    // Roughly one piece per 3 pixels along the larger radius: rx = 30 over a half turn gives
    // ceil(30 * pi / 3) = 32 pieces, and never fewer than 4.
    const int32_t n = std::clamp(ToInt32(std::ceil(std::max(rx, ry) * std::fabs(delta) / 3)), 4, 256);
    for (int32_t i = 1; i < n; ++i) {
        const double angle = theta + i * delta / n;
        const double ca = std::cos(angle), sa = std::sin(angle);
        add({cx + c * rx * ca - s * ry * sa, cy + s * rx * ca + c * ry * sa});
    }
    // The end is added as `to` itself rather than computed, so rounding never moves the endpoint.
    add(to);
}

// ---- the grammar

std::vector<PathData::Figure> PathData::Parse(std::string_view text) {
    Reader reader(text);
    std::vector<Figure> figures;
    // Empty while no figure is open (after Z or before the first M), which begin uses to start
    // one.
    std::optional<std::vector<Point>> figure;
    Point current{0, 0}, start{0, 0}, lastControl{0, 0};
    std::optional<char> previous;

    auto finish = [&](bool closed) {
        // A lone M still leaves its one point, so "M 1 1 M 2 2" yields a one-point figure before
        // the second starts.
        if (figure && !figure->empty())
            figures.push_back({std::make_shared<const std::vector<Point>>(std::move(*figure)), closed});
        figure.reset();
    };
    // Drawing after Z (or before any M) begins a new figure at the current point.
    auto begin = [&] {
        // Builds a vector holding one copy of the current point, the figure's first vertex.
        if (!figure) figure.emplace(1, current);
    };
    const Sink append = [&](const Point& p) { figure->push_back(p); };
    auto cubic = [&](const Point& c1, const Point& c2, const Point& end) {
        begin();
        Cubic(current, c1, c2, end, append);
        current = figure->back();
    };
    auto quadratic = [&](const Point& control, const Point& end) {
        // A quadratic with control q is the cubic whose controls lie two thirds of the way from
        // each end to q: from (0,0) to (3,0) with q (1.5,3), the controls are (1,2) and (2,2).
        cubic(Lerp(current, control, 2.0 / 3), Lerp(end, control, 2.0 / 3), end);
    };
    auto reflected = [&](char a, char b) {
        // Reflection applies only right after a command of the same family (C or S for S, Q or T
        // for T); otherwise the current point serves as the control.
        const bool follows = previous && (Upper(*previous) == a || Upper(*previous) == b);
        return follows ? Point{2 * current.X - lastControl.X, 2 * current.Y - lastControl.Y} : current;
    };

    for (;;) {
        reader.Skip();
        if (reader.AtEnd()) {
            finish(false);
            return figures;
        }
        char command;
        if (const std::optional<char> letter = reader.Letter()) {
            command = *letter;
        } else if (!previous) {
            throw FormatError("Path data starts with a command, such as M.");
        } else if (Upper(*previous) == 'Z') {
            throw FormatError("Numbers after Z need a command of their own.");
        } else {
            // Numbers without a letter repeat the previous command, and after M or m the repeats
            // are lines, so "M 0 0 10 10" moves and then draws a line.
            command = *previous == 'M' ? 'L' : *previous == 'm' ? 'l' : *previous;
        }
        const bool relative = command >= 'a' && command <= 'z';
        // Every point of one command is offset from the current point as it stood before that
        // command, so in "c" all three points are relative to the same start.
        const Point origin = relative ? current : Point{0, 0};
        auto point = [&] {
            const double x = reader.Number();
            const double y = reader.Number();
            return Point{origin.X + x, origin.Y + y};
        };
        switch (Upper(command)) {
            case 'M': {
                const Point p = point();
                // Any open figure ends unclosed, and the new point becomes both the current point
                // and the start that Z returns to.
                finish(false);
                current = start = p;
                begin();
                break;
            }
            case 'L': {
                const Point p = point();
                begin();
                figure->push_back(p);
                current = p;
                break;
            }
            case 'H': {
                const double x = reader.Number();
                begin();
                current = {relative ? current.X + x : x, current.Y};
                figure->push_back(current);
                break;
            }
            case 'V': {
                const double y = reader.Number();
                begin();
                current = {current.X, relative ? current.Y + y : y};
                figure->push_back(current);
                break;
            }
            case 'C': {
                const Point c1 = point(), c2 = point(), end = point();
                cubic(c1, c2, end);
                // Control points are kept absolute, so a later S or T can reflect them whatever
                // its own case.
                lastControl = c2;
                break;
            }
            case 'S': {
                const Point c1 = reflected('C', 'S');
                const Point c2 = point(), end = point();
                cubic(c1, c2, end);
                lastControl = c2;
                break;
            }
            case 'Q': {
                const Point control = point(), end = point();
                quadratic(control, end);
                lastControl = control;
                break;
            }
            case 'T': {
                const Point control = reflected('Q', 'T');
                const Point end = point();
                quadratic(control, end);
                // The reflected control becomes the last control, so a chain of T keeps
                // reflecting.
                lastControl = control;
                break;
            }
            case 'A': {
                const double rx = reader.Number(), ry = reader.Number(), rotation = reader.Number();
                const bool largeArc = reader.Flag(), sweep = reader.Flag();
                const Point end = point();
                begin();
                Arc(current, rx, ry, rotation, largeArc, sweep, end, append);
                current = figure->back();
                break;
            }
            case 'Z':
                // Z adds no closing point; Closed records the closing, and drawing after it starts
                // a new figure at the returned start point.
                finish(true);
                current = start;
                break;
            default:
                throw FormatError("'" + std::string(1, command) + "' is not a path command (M L H V C S Q T A Z).");
        }
        // The letter is stored with its case, so implicit repeats stay relative or absolute.
        previous = command;
    }
}

}  // namespace ormolite
