#include "core/text/TextRendering.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/base/RecordKind.h"
#include "core/base/Utf16.h"
#include "core/text/OutlineRaster.h"
#include "core/text/TextWarping.h"

namespace ormolite {

const TextLoopList& TextOutline::EmptyLoops() {
    static const TextLoopList empty = std::make_shared<const std::vector<std::vector<Point>>>();
    return empty;
}

namespace {

constexpr char16_t LineFeed = u'\n', CarriageReturn = u'\r';
constexpr int32_t Tab = 0x09, Space = 0x20;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

struct LineRange {
    size_t Start = 0, End = 0;  // UTF-16 units, breaks excluded
};

std::vector<LineRange> SplitLines(const std::u16string& text) {
    std::vector<LineRange> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != LineFeed && text[i] != CarriageReturn) continue;
        lines.push_back({start, i});
        if (text[i] == CarriageReturn && i + 1 < text.size() && text[i + 1] == LineFeed) ++i;
        start = i + 1;
    }
    lines.push_back({start, text.size()});
    return lines;
}

bool SameFace(const LayerText& a, const LayerText& b) {
    return a.Font == b.Font && a.Weight == b.Weight && a.Italic == b.Italic;
}

// Characters share style objects (all characters outside runs one, each run's characters one), so the
// face, metrics and colour of the previous style object are kept instead of being asked for again. The
// glyph source gives equal answers to equal questions, so this changes nothing but the time taken.
class StyleCache {
public:
    explicit StyleCache(IGlyphSource& glyphs) : glyphs_(glyphs) {}

    void Use(const LayerText* style) {
        if (style == style_) return;
        style_ = style;
        face_ = style->Face();
        haveMetrics_ = haveColour_ = false;
    }
    const TextFace& Face() const { return face_; }
    const FontMetricsEm& Metrics() {
        if (!haveMetrics_) metrics_ = glyphs_.Metrics(face_), haveMetrics_ = true;
        return metrics_;
    }
    Rgba Colour() {
        if (!haveColour_) colour_ = style_->Colour(), haveColour_ = true;
        return colour_;
    }

private:
    IGlyphSource& glyphs_;
    const LayerText* style_ = nullptr;
    TextFace face_;
    FontMetricsEm metrics_;
    Rgba colour_{};
    bool haveMetrics_ = false, haveColour_ = false;
};

struct SetLine {
    size_t LoopBegin = 0, LoopEnd = 0;
    double Width = 0;
};

double AlignShift(TextAlign align, double maxWidth, double width) {
    switch (align) {
        case TextAlign::Center: return (maxWidth - width) * 0.5;
        case TextAlign::Right: return maxWidth - width;
        default: return 0;
    }
}

double AnchorX(TextAlign align, double maxWidth) {
    switch (align) {
        case TextAlign::Center: return maxWidth * 0.5;
        case TextAlign::Right: return maxWidth;
        default: return 0;
    }
}

double Distance(Point a, Point b) {
    double dx = a.X - b.X, dy = a.Y - b.Y;
    return std::sqrt(dx * dx + dy * dy);
}

// Pieces grow with the square root of the control polygon's length: 0.2 px gives 1, 20 px gives 5,
// about 3,200 px and more 64. A NaN length (a non-finite outline) gives 1.
int32_t CurvePieces(Point previous, Point c1, Point c2, Point end) {
    double length = Distance(previous, c1) + Distance(c1, c2) + Distance(c2, end);
    double pieces = std::ceil(std::sqrt(length / 0.2) * 0.5);
    return pieces >= 64 ? 64 : (pieces >= 1 ? int32_t(pieces) : 1);
}

[[noreturn]] void TooComplex() {
    throw ArgumentOutOfRangeError("text",
                                  "The text is too complex to render: its outline would have more than 16,000,000 points.");
}

// The points Flatten makes of a figure (before it drops a closing point equal to the start).
int64_t FlattenedSize(const GlyphFigure& figure, double x, double baseline, double size) {
    auto place = [&](Point p) { return Point{x + p.X * size, baseline + p.Y * size}; };
    int64_t count = 1;
    Point previous = place(figure.Start);
    for (const GlyphSegment& segment : *figure.Segments) {
        Point end = place(segment.End);
        count += segment.IsCurve ? CurvePieces(previous, place(segment.Control1), place(segment.Control2), end) : 1;
        previous = end;
    }
    return count;
}

// The points TextWarping::Densify makes of a loop.
int64_t DensifiedSize(const std::vector<Point>& loop, double step) {
    int64_t count = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        Point a = loop[i], b = loop[(i + 1) % loop.size()];
        double dx = b.X - a.X, dy = b.Y - a.Y;
        double k = std::ceil(std::sqrt(dx * dx + dy * dy) / step);
        count += k >= TextWarping::MaxPiecesPerEdge ? TextWarping::MaxPiecesPerEdge : std::max(ToInt32(k), 1);
    }
    return count;
}

bool SamePoint(Point a, Point b) { return DoubleEquals(a.X, b.X) && DoubleEquals(a.Y, b.Y); }

uint32_t ColourKey(Rgba c) {
    return uint32_t(c.R) | uint32_t(c.G) << 8 | uint32_t(c.B) << 16 | uint32_t(c.A) << 24;
}

// Rows of a band of the rasteriser. Each band's edges are moved by the band's own top-left corner, so the
// bands are part of the bytes: every path that rasterises a text uses these.
constexpr int32_t BandRows = 32;

// The coverage of a large image computed in bands of rows on the worker pool. The bands are fixed
// (BandRows rows from the image's top), never chosen by the thread count, so the bytes are the same at
// any thread count; an image of one band is exactly one rasteriser call. Each band sees only the loops
// that can reach it: loops are ordered by their top once, and a band takes the run of loops from the
// first that still reaches below its top to the last that starts above its bottom.
std::vector<uint8_t> Coverage(std::vector<std::vector<Point>> loops, std::vector<int32_t> counts, const PixelRect& rect,
                              int32_t subRows) {
    if (rect.Height <= BandRows) return OutlineRaster::Coverage(loops, rect, subRows, counts);

    struct Extent {
        double Top, Bottom;
        size_t Index;
    };
    std::vector<Extent> extents;
    extents.reserve(loops.size());
    for (size_t k = 0; k < loops.size(); ++k) {
        // Loops the rasteriser skips, and points it drops (non-finite), need no place.
        if (loops[k].size() < 3) continue;
        std::optional<Rect> bounds = TextRendering::Bounds(std::span<const std::vector<Point>>(&loops[k], 1));
        if (bounds) extents.push_back({bounds->Y, bounds->MaxY(), k});
    }
    std::stable_sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.Top < b.Top; });
    std::vector<std::vector<Point>> sorted;
    std::vector<int32_t> sortedCounts;
    std::vector<double> tops, reach{-INFINITY};  // reach[i]: the lowest bottom among loops before i
    sorted.reserve(extents.size());
    sortedCounts.reserve(extents.size());
    tops.reserve(extents.size());
    reach.reserve(extents.size() + 1);
    for (const Extent& e : extents) {
        sorted.push_back(std::move(loops[e.Index]));
        sortedCounts.push_back(counts[e.Index]);
        tops.push_back(e.Top);
        reach.push_back(std::max(reach.back(), e.Bottom));
    }

    const size_t width = size_t(rect.Width);
    std::vector<uint8_t> mask(width * size_t(rect.Height), 0);
    const int64_t bands = (int64_t(rect.Height) + BandRows - 1) / BandRows;
    ParallelFor(0, bands, [&](int64_t band) {
        const int32_t first = int32_t(band * BandRows);
        const int32_t rows = std::min(BandRows, rect.Height - first);
        const double top = double(rect.Y) + first, bottom = top + rows;
        const size_t end = size_t(std::lower_bound(tops.begin(), tops.end(), bottom) - tops.begin());
        // Loops before `begin` all end at or above the band's top and cover none of its sample lines.
        const size_t begin = size_t(std::upper_bound(reach.begin(), reach.end(), top) - reach.begin()) - 1;
        if (begin >= end) return;
        const PixelRect part{rect.X, rect.Y + first, rect.Width, rows};
        std::vector<uint8_t> piece =
            OutlineRaster::Coverage(std::span<const std::vector<Point>>(sorted.data() + begin, end - begin), part, subRows,
                                    std::span<const int32_t>(sortedCounts.data() + begin, end - begin));
        std::copy(piece.begin(), piece.end(), mask.begin() + ptrdiff_t(size_t(first) * width));
    });
    return mask;
}

// A text of several colours, painted band by band. The image is the one of filling each colour's loops
// over the whole image (in Coverage's bands) and painting the colours one after another in their order, but
// each colour is rasterised and painted only in windows around its own loops, so the work follows the
// letters, not the colours times the image.
//
// Why the bytes are the same: within a band, a colour's loops fall into clusters whose windows (the columns
// of their bounds and a pixel more on each side) do not overlap. Every crossing of a cluster's edges with a
// sample line lies inside its window, and so does every span between them. The signed crossings of a closed
// loop along any line sum to zero, so the winding is zero between clusters and no span runs from one to the
// next: each column of a window gets the same additions in the same order from the cluster alone as from
// all the colour's loops, and the rasteriser (given the band's corner and whole width, and the window) sums
// only those. Pixels outside every window have no coverage, and painting skips them anyway. A loop that is
// not closed to the rasteriser (it drops edges with non-finite points, which a far-flung warp can make) or
// lies so far away that its crossings could stray a pixel makes no such promise: its colour is rasterised
// across the whole band, as one call would. Bands never share rows, and within a band the colours paint
// in order, so every pixel sees the colours in the same order as before.
class ColourBands {
public:
    struct Loop {
        double MinX, MinY, MaxX, MaxY;  // the bounds of its finite points
        uint32_t Group;                 // its colour's place in the painting order
        bool Finite;                    // every point finite
    };

    ColourBands(const PixelRect& rect, std::span<const Loop> loops, size_t groups)
        : rect_(rect), bands_((int64_t(rect.Height) + BandRows - 1) / BandRows), open_(groups, false) {
        c0_.resize(loops.size());
        c1_.resize(loops.size());
        group_.resize(loops.size());
        std::vector<int64_t> first(loops.size(), 0), last(loops.size(), -1);
        std::vector<size_t> perBand(size_t(bands_) + 1, 0);
        const auto clamped = [](double v, double lo, double hi) { return v >= hi ? hi : (v >= lo ? v : lo); };
        for (size_t k = 0; k < loops.size(); ++k) {
            const Loop& l = loops[k];
            group_[k] = l.Group;
            // Far enough for any text; a crossing computed this near the image is off by far less than a pixel.
            constexpr double Near = 0x1p40;
            const bool closed = l.Finite && l.MinX - rect.X >= -Near && l.MaxX - rect.X <= Near && l.MinY - rect.Y >= -Near &&
                                l.MaxY - rect.Y <= Near;
            if (!closed) open_[l.Group] = true;
            // Columns and bands a pixel wider than the bounds, so that rounding cannot put a crossing or an edge
            // the rasteriser keeps outside them.
            c0_[k] = int32_t(clamped(std::floor(l.MinX - rect.X) - 1, 0, rect.Width));
            c1_[k] = int32_t(clamped(std::ceil(l.MaxX - rect.X) + 1, 0, rect.Width));
            const double top = std::floor((l.MinY - rect.Y - 1) / BandRows), bottom = std::floor((l.MaxY - rect.Y + 1) / BandRows);
            if (!(bottom >= 0) || !(top < double(bands_))) continue;
            first[k] = int64_t(clamped(top, 0, double(bands_ - 1)));
            last[k] = int64_t(clamped(bottom, 0, double(bands_ - 1)));
            for (int64_t b = first[k]; b <= last[k]; ++b) ++perBand[size_t(b) + 1];
        }
        for (size_t b = 1; b < perBand.size(); ++b) perBand[b] += perBand[b - 1];
        bandLoops_.resize(perBand.back());
        bandStart_ = perBand;
        for (size_t k = 0; k < loops.size(); ++k)
            for (int64_t b = first[k]; b <= last[k]; ++b) bandLoops_[perBand[size_t(b)]++] = uint32_t(k);
        // Every band's windows, planned once: weighed now, painted later.
        plans_.resize(size_t(bands_));
        std::vector<int64_t> work(size_t(bands_), 0);
        ParallelForChunks(0, bands_, 4, [&](int64_t lo, int64_t hi) {
            for (int64_t b = lo; b < hi; ++b) {
                Plan(b, plans_[size_t(b)].Windows, plans_[size_t(b)].Chosen);
                for (const Window& w : plans_[size_t(b)].Windows) work[size_t(b)] += int64_t(w.C1 - w.C0) * Rows(b);
            }
        });
        for (int64_t w : work) work_ += double(w);
    }

    // The pixels of all the windows, summed over the bands: what rasterising and painting will touch.
    double Work() const { return work_; }

    // Rasterises and paints every window; the bands run on the worker pool.
    void Paint(PixelBuffer& pixels, std::span<const std::vector<Point>> loops, std::span<const int32_t> counts,
               std::span<const Rgba> colours) const {
        pixels.EnsureMaterialized();
        ParallelForChunks(0, bands_, 1, [&](int64_t lo, int64_t hi) {
            for (int64_t b = lo; b < hi; ++b) {
                const std::vector<Window>& windows = plans_[size_t(b)].Windows;
                const std::vector<uint32_t>& chosen = plans_[size_t(b)].Chosen;
                const int32_t top = int32_t(b * BandRows), rows = Rows(b);
                const PixelRect band{rect_.X, rect_.Y + top, rect_.Width, rows};
                for (const Window& w : windows) {
                    const std::span<const uint32_t> which(chosen.data() + w.Begin, w.End - w.Begin);
                    const std::vector<uint8_t> mask = OutlineRaster::CoverageWindow(
                        loops, counts, which, band, {w.C0, 0, w.C1 - w.C0, rows}, TextRendering::SubRows);
                    OutlineRaster::PaintOver(pixels, {w.C0, top, w.C1 - w.C0, rows}, mask, colours[w.Group]);
                }
            }
        });
    }

private:
    // Columns [C0, C1) of a band, for the loops chosen[Begin, End) of one colour.
    struct Window {
        uint32_t Group;
        int32_t C0, C1;
        size_t Begin, End;
    };

    int32_t Rows(int64_t band) const { return std::min(BandRows, rect_.Height - int32_t(band * BandRows)); }

    // The windows of a band in painting order: colour by colour, and a colour's clusters left to right.
    void Plan(int64_t band, std::vector<Window>& windows, std::vector<uint32_t>& chosen) const {
        windows.clear();
        chosen.clear();
        struct Item {
            uint32_t Group;
            int32_t C0, C1;
            uint32_t Loop;
        };
        std::vector<Item> items;
        for (size_t i = bandStart_[size_t(band)]; i < bandStart_[size_t(band) + 1]; ++i) {
            const uint32_t k = bandLoops_[i], g = group_[k];
            if (open_[g])
                items.push_back({g, 0, rect_.Width, k});
            else if (c0_[k] < c1_[k])  // a loop wholly past the image's right edge adds nothing inside it
                items.push_back({g, c0_[k], c1_[k], k});
        }
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return std::tie(a.Group, a.C0, a.Loop) < std::tie(b.Group, b.C0, b.Loop);
        });
        for (const Item& item : items) {
            Window* last = windows.empty() ? nullptr : &windows.back();
            if (last && last->Group == item.Group && item.C0 < last->C1) {
                last->C1 = std::max(last->C1, item.C1);
            } else {
                windows.push_back({item.Group, item.C0, item.C1, chosen.size(), chosen.size()});
                last = &windows.back();
            }
            chosen.push_back(item.Loop);
            last->End = chosen.size();
        }
    }

    struct BandPlan {
        std::vector<Window> Windows;
        std::vector<uint32_t> Chosen;  // the loops of the windows, each window's a run of them
    };

    PixelRect rect_;
    int64_t bands_;
    std::vector<BandPlan> plans_;  // per band
    double work_ = 0;
    std::vector<bool> open_;         // per colour: a loop of it is not closed to the rasteriser
    std::vector<int32_t> c0_, c1_;   // per loop: its window's columns
    std::vector<uint32_t> group_;    // per loop: its colour
    std::vector<size_t> bandStart_;  // the loops reaching band b are bandLoops_[bandStart_[b], bandStart_[b + 1])
    std::vector<uint32_t> bandLoops_;
};

}  // namespace

std::vector<Point> TextRendering::Flatten(const GlyphFigure& figure, double x, double baseline, double size) {
    auto place = [&](Point p) { return Point{x + p.X * size, baseline + p.Y * size}; };
    std::vector<Point> points;
    const std::vector<GlyphSegment>& segments = *figure.Segments;
    points.reserve(segments.size() + 1);
    Point previous = place(figure.Start);
    points.push_back(previous);
    for (const GlyphSegment& segment : segments) {
        Point end = place(segment.End);
        if (segment.IsCurve) {
            Point c1 = place(segment.Control1), c2 = place(segment.Control2);
            const int32_t n = CurvePieces(previous, c1, c2, end);
            for (int32_t i = 1; i <= n; ++i) {
                double t = double(i) / n, u = 1 - t;
                double a = u * u * u, b = 3 * (u * u) * t, c = 3 * u * (t * t), d = t * t * t;
                points.push_back({a * previous.X + b * c1.X + c * c2.X + d * end.X,
                                  a * previous.Y + b * c1.Y + c * c2.Y + d * end.Y});
            }
        } else {
            points.push_back(end);
        }
        previous = end;
    }
    if (points.size() > 1 && SamePoint(points.back(), points.front())) points.pop_back();
    return points;
}

namespace {

// One glyph figure where the layout sets it: flattened at pen x on the baseline at its size, then moved by
// its line's alignment shift.
struct PlacedFigure {
    const GlyphFigure* Figure = nullptr;
    double X = 0, Baseline = 0, Size = 0, Shift = 0;
    Rgba Colour{};
};

// The layout before any outline is flattened: every figure's place, the box and the anchor. The glyph
// shapes are held here, so the figures stay alive as long as this does.
struct GlyphPlacement {
    std::vector<GlyphFigureList> Shapes;
    std::vector<PlacedFigure> Figures;
    Rect Box;
    Point Anchor;
    bool WithColours = false;
};

// For each extent, the index of the first extent whose figure is the same figure at the same place, size and
// colour (itself when there is none before it).
template <typename Extent, typename FigureOf>
std::vector<size_t> SameFigures(const std::vector<PlacedFigure>& figures, const std::vector<Extent>& extents, FigureOf figureOf) {
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    struct Key {
        const GlyphFigure* Figure;
        uint64_t X, Baseline, Size, Shift;
        uint32_t Colour;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(k.Figure));
            for (uint64_t v : {k.X, k.Baseline, k.Size, k.Shift, uint64_t(k.Colour)}) h = (h ^ v) * 0x100000001B3ull + (h >> 29);
            return size_t(h);
        }
    };
    std::unordered_map<Key, size_t, KeyHash> seen;
    std::vector<size_t> firstOf(extents.size());
    for (size_t i = 0; i < extents.size(); ++i) {
        const PlacedFigure& f = figures[figureOf(extents[i])];
        const Key key{f.Figure, bits(f.X), bits(f.Baseline), bits(f.Size), bits(f.Shift), ColourKey(f.Colour)};
        firstOf[i] = seen.try_emplace(key, i).first->second;
    }
    return firstOf;
}

GlyphPlacement PlaceGlyphs(const LayerText& text, IGlyphSource& glyphs) {
    const std::u16string units = Utf8ToUtf16(text.Text);
    const std::vector<TextStyle> styles = TextRuns::PerCharacter(text);
    const TextStyle base = std::make_shared<const LayerText>(text.WithRuns(nullptr));
    GlyphPlacement placed;
    if (text.Runs)
        for (const TextRun& run : *text.Runs) placed.WithColours = placed.WithColours || run.Red || run.Green || run.Blue;

    StyleCache cache(glyphs);
    std::unordered_map<int32_t, GlyphShape> shapes;  // of the face of shapesFace
    const LayerText* shapesFace = nullptr;
    std::vector<SetLine> set;
    const std::vector<LineRange> lines = SplitLines(units);
    set.reserve(lines.size());
    double baseline = 0, firstBaseline = 0, lastDescent = 0, maxWidth = 0;

    for (size_t l = 0; l < lines.size(); ++l) {
        const LineRange line = lines[l];

        // Measure: the largest ascent, descent and size of the characters on the line.
        double ascent = 0, descent = 0, size = 0;
        auto measure = [&](const LayerText& style) {
            cache.Use(&style);
            const FontMetricsEm& metrics = cache.Metrics();
            ascent = std::max(ascent, metrics.Ascent * style.Size);
            descent = std::max(descent, metrics.Descent * style.Size);
            size = std::max(size, style.Size);
        };
        if (line.Start < line.End) {
            for (size_t i = line.Start; i < line.End; ++i) measure(*styles[i]);
        } else if (line.Start < styles.size()) {
            measure(*styles[line.Start]);
        } else if (line.Start > 0) {
            measure(*styles[line.Start - 1]);
        } else {
            measure(*base);
        }
        if (l == 0) {
            baseline = ascent;
            firstBaseline = baseline;
        } else {
            baseline += text.Leading * size;
        }
        lastDescent = descent;

        // Set the glyphs.
        SetLine out;
        out.LoopBegin = placed.Figures.size();
        double x = 0, lastTracking = 0;
        int32_t previousCode = 0;
        const LayerText* previous = nullptr;
        for (size_t i = line.Start; i < line.End;) {
            int32_t code = units[i];
            size_t step = 1;
            if (IsHighSurrogate(units[i]) && i + 1 < line.End && IsLowSurrogate(units[i + 1])) {
                code = 0x10000 + ((int32_t(units[i]) - 0xD800) << 10) + (int32_t(units[i + 1]) - 0xDC00);
                step = 2;
            } else if (IsHighSurrogate(units[i]) || IsLowSurrogate(units[i])) {
                throw ArgumentError("The text holds an unpaired surrogate and cannot be laid out.", "text");
            }
            const LayerText& style = *styles[i];
            cache.Use(&style);
            const double size = style.Size;
            const double tracking = text.Tracking / 1000 * size;
            const int32_t asked = code == Tab ? Space : code;
            // A character met before in the same face takes the shape asked for then: the glyph source gives
            // equal answers to equal questions, and repeated glyphs then share their figures, which the
            // rasteriser counts instead of laying each copy again.
            if (!shapesFace || !SameFace(*shapesFace, style)) shapes.clear(), shapesFace = &style;
            auto known = shapes.find(asked);
            if (known == shapes.end()) known = shapes.emplace(asked, glyphs.Glyph(cache.Face(), asked)).first;
            const GlyphShape& shape = known->second;
            if (previous && (previous == &style || SameFace(*previous, style)) && previous->Size == size)
                x += glyphs.Kerning(cache.Face(), previousCode, asked) * size;
            previousCode = asked;
            previous = &style;
            if (!shape.Figures->empty()) {
                placed.Shapes.push_back(shape.Figures);
                for (const GlyphFigure& figure : *shape.Figures)
                    placed.Figures.push_back({&figure, x, baseline, size, 0, placed.WithColours ? cache.Colour() : Rgba{}});
            }
            const double n = code == Tab ? 4 : 1;
            x += n * (size * shape.Advance + tracking);
            lastTracking = tracking;
            i += step;
        }
        // Trailing tracking does not widen a line; trailing spaces do.
        out.Width = line.Start < line.End ? std::max(0.0, x - lastTracking) : 0;
        out.LoopEnd = placed.Figures.size();
        maxWidth = std::max(maxWidth, out.Width);
        set.push_back(out);
    }

    for (const SetLine& line : set) {
        const double shift = AlignShift(text.Align, maxWidth, line.Width);
        for (size_t k = line.LoopBegin; k < line.LoopEnd; ++k) placed.Figures[k].Shift = shift;
    }
    placed.Box = {0, 0, std::max(1.0, maxWidth), std::max(1.0, baseline + lastDescent)};
    placed.Anchor = {AnchorX(text.Align, maxWidth), firstBaseline};
    return placed;
}

// The loops of a placement one by one, flattened and moved as Layout makes them and warped as Warped makes
// them, and Layout's and Warped's limits on the points. Each loop is made in a buffer of the caller's, so
// that a text need not hold all its points at once.
class LoopMaker {
public:
    LoopMaker(const GlyphPlacement& placed, const std::optional<TextWarp>& warp)
        : placed_(placed), warp_(warp && !warp->IsIdentity() ? warp : std::nullopt) {}

    // Counts figure k's points towards the limits, refusing the text once they are passed, and leaves its
    // loop, flattened and moved (not warped), in `loop`. False (and nothing counted) when the loop has fewer
    // than 3 points and the layout drops it.
    bool Count(size_t k, std::vector<Point>& loop) {
        const PlacedFigure& f = placed_.Figures[k];
        // Counted before flattening when a figure could pass the limit, so that no text makes the layout hold
        // more points than the limit.
        const int64_t most = 1 + 64 * int64_t(f.Figure->Segments->size());
        if (laid_ + most > TextRendering::MaxOutlinePoints &&
            laid_ + FlattenedSize(*f.Figure, f.X, f.Baseline, f.Size) > TextRendering::MaxOutlinePoints)
            TooComplex();
        if (!Flattened(f, loop)) return false;
        laid_ += int64_t(loop.size());
        if (warp_ && (warped_ += DensifiedSize(loop, 2)) > TextRendering::MaxOutlinePoints) TooComplex();
        return true;
    }

    // Figure k's finished loop (of a figure Count kept) into `loop`. Safe on any thread.
    void Make(size_t k, std::vector<Point>& loop) const {
        Flattened(placed_.Figures[k], loop);
        if (!warp_) return;
        loop = TextWarping::Densify(loop, 2);
        for (Point& p : loop) p = TextWarping::Map(p, placed_.Box, *warp_);
    }

    Point Anchor() const { return warp_ ? TextWarping::Map(placed_.Anchor, placed_.Box, *warp_) : placed_.Anchor; }

private:
    static bool Flattened(const PlacedFigure& f, std::vector<Point>& loop) {
        loop = TextRendering::Flatten(*f.Figure, f.X, f.Baseline, f.Size);
        if (loop.size() < 3) return false;
        if (f.Shift != 0)
            for (Point& p : loop) p.X = p.X + f.Shift;
        return true;
    }

    const GlyphPlacement& placed_;
    std::optional<TextWarp> warp_;
    int64_t laid_ = 0, warped_ = 0;
};

}  // namespace

TextOutline TextRendering::Layout(const LayerText& text, IGlyphSource& glyphs) {
    const GlyphPlacement placed = PlaceGlyphs(text, glyphs);
    LoopMaker maker(placed, std::nullopt);
    std::vector<std::vector<Point>> loops;
    std::vector<Rgba> colours;
    std::vector<Point> loop;
    for (size_t k = 0; k < placed.Figures.size(); ++k) {
        if (!maker.Count(k, loop)) continue;
        loops.push_back(std::move(loop));
        if (placed.WithColours) colours.push_back(placed.Figures[k].Colour);
    }

    TextOutline outline;
    outline.Loops = std::make_shared<const std::vector<std::vector<Point>>>(std::move(loops));
    outline.Box = placed.Box;
    outline.Anchor = placed.Anchor;
    if (placed.WithColours) outline.Colours = std::make_shared<const std::vector<Rgba>>(std::move(colours));
    return outline;
}

TextOutline TextRendering::Warped(const TextOutline& outline, const std::optional<TextWarp>& warp) {
    if (!warp || warp->IsIdentity()) return outline;
    int64_t points = 0;
    for (const std::vector<Point>& loop : *outline.Loops)
        if ((points += DensifiedSize(loop, 2)) > MaxOutlinePoints) TooComplex();
    std::vector<std::vector<Point>> loops;
    loops.reserve(outline.Loops->size());
    for (const std::vector<Point>& loop : *outline.Loops) {
        std::vector<Point> dense = TextWarping::Densify(loop, 2);
        for (Point& p : dense) p = TextWarping::Map(p, outline.Box, *warp);
        loops.push_back(std::move(dense));
    }
    return {std::make_shared<const std::vector<std::vector<Point>>>(std::move(loops)), outline.Box,
            TextWarping::Map(outline.Anchor, outline.Box, *warp), outline.Colours};
}

std::optional<Rect> TextRendering::Bounds(std::span<const std::vector<Point>> loops) {
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const std::vector<Point>& loop : loops) {
        for (const Point& p : loop) {
            if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
            if (!any) {
                minX = maxX = p.X;
                minY = maxY = p.Y;
                any = true;
                continue;
            }
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
    }
    if (!any) return std::nullopt;
    return Rect{minX, minY, std::max(0.0, maxX - minX), std::max(0.0, maxY - minY)};
}

RenderedText TextRendering::Render(const LayerText& text, IGlyphSource& glyphs) {
    // The outline is made loop by loop and never held whole: once for the ink's bounds (the image's place and
    // size), and again only for the loops that reach into the image. A long text is cut to MaxSide pixels,
    // and its loops beyond the cut would otherwise be held and handed to every band of the rasteriser. Loops
    // are made from the same numbers each time, so they are the same.
    const GlyphPlacement placed = PlaceGlyphs(text, glyphs);
    LoopMaker maker(placed, text.Warp);
    struct Extent {
        size_t Figure;
        double MinX, MinY, MaxX, MaxY;
        double Height = 0;  // the sum of the heights of the loop's edges: the sample lines they meet, per row
        bool Finite = true;  // every point finite
    };
    // The limits are counted first, loop by loop, so that a text past them is refused before any loop is
    // warped; then the loops are made on the worker pool, each for its bounds alone.
    std::vector<Extent> extents;
    std::vector<Point> loop;
    for (size_t k = 0; k < placed.Figures.size(); ++k)
        if (maker.Count(k, loop)) extents.push_back({k, NAN, NAN, NAN, NAN});
    // Figures of the same shape at the same place (glyphs piled up by tracking, or repeated in one spot) make
    // the same loop: each is made once, and the rasteriser counts its copies.
    const std::vector<size_t> firstOf = SameFigures(placed.Figures, extents, [](const Extent& e) { return e.Figure; });
    ParallelForRange(0, int64_t(extents.size()), 16, [&](int64_t lo, int64_t hi) {
        std::vector<Point> made;
        for (int64_t i = lo; i < hi; ++i) {
            Extent& e = extents[size_t(i)];
            if (firstOf[size_t(i)] != size_t(i)) continue;
            maker.Make(e.Figure, made);
            for (size_t j = 0; j < made.size(); ++j) {
                const double dy = std::fabs(made[(j + 1) % made.size()].Y - made[j].Y);
                if (std::isfinite(dy)) e.Height += dy;
            }
            // The least and greatest finite coordinates, as Bounds finds them; a loop with no finite point
            // has no edge the rasteriser keeps.
            for (const Point& p : made) {
                if (!std::isfinite(p.X) || !std::isfinite(p.Y)) {
                    e.Finite = false;
                    continue;
                }
                if (!(e.MinX == e.MinX)) {
                    e.MinX = e.MaxX = p.X;
                    e.MinY = e.MaxY = p.Y;
                    continue;
                }
                e.MinX = std::min(e.MinX, p.X);
                e.MaxX = std::max(e.MaxX, p.X);
                e.MinY = std::min(e.MinY, p.Y);
                e.MaxY = std::max(e.MaxY, p.Y);
            }
        }
    });
    for (size_t i = 0; i < extents.size(); ++i) {
        const Extent& first = extents[firstOf[i]];
        extents[i] = {extents[i].Figure, first.MinX, first.MinY, first.MaxX, first.MaxY, first.Height, first.Finite};
    }
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Extent& e : extents) {
        if (!(e.MinX == e.MinX)) continue;
        minX = any ? std::min(minX, e.MinX) : e.MinX;
        minY = any ? std::min(minY, e.MinY) : e.MinY;
        maxX = any ? std::max(maxX, e.MaxX) : e.MaxX;
        maxY = any ? std::max(maxY, e.MaxY) : e.MaxY;
        any = true;
    }
    const Point anchorAt = maker.Anchor();
    const Rect ink = any ? Rect{minX, minY, std::max(0.0, maxX - minX), std::max(0.0, maxY - minY)}
                         : Rect{anchorAt.X, anchorAt.Y, 1, 1};

    // In doubles first: a far-flung outline must not overflow the integer arithmetic.
    // The image's corner is kept inside the int32 range with room for its largest size.
    constexpr double Far = double(INT32_MAX) - 2.0 * MaxSide;
    const double left = std::clamp(std::floor(ink.X) - Margin, -Far, Far);
    const double top = std::clamp(std::floor(ink.Y) - Margin, -Far, Far);
    auto side = [](double v) { return v >= MaxSide ? MaxSide : (v >= 1 ? int32_t(v) : 1); };
    const int32_t width = side((std::ceil(ink.X + ink.Width) + Margin) - left);
    const int32_t height = side((std::ceil(ink.Y + ink.Height) + Margin) - top);
    if (int64_t(width) * height > MaxPixels)
        throw ArgumentOutOfRangeError("text", "The text would render larger than " + FormatGrouped(MaxPixels) + " pixels.");
    const PixelRect rect{ToInt32(left), ToInt32(top), width, height};

    // Only loops that reach into the image can cover a pixel of it: none lies left of or above it (it starts
    // at the ink's corner), and a loop starting a pixel or more past its right or bottom edge adds nothing to
    // the winding of any span inside.
    const double rightEdge = double(rect.X) + width + 1, bottomEdge = double(rect.Y) + height + 1;
    std::vector<size_t> reaching;
    std::vector<int32_t> counts;
    std::vector<Rgba> keptColours;
    std::vector<size_t> keptAt(extents.size()), keptExtent;
    for (size_t i = 0; i < extents.size(); ++i) {
        const Extent& e = extents[i];
        if (!(e.MinX == e.MinX) || e.MinX >= rightEdge || e.MinY >= bottomEdge) continue;
        if (firstOf[i] != i) {
            ++counts[keptAt[firstOf[i]]];
            continue;
        }
        keptAt[i] = reaching.size();
        keptExtent.push_back(i);
        reaching.push_back(e.Figure);
        counts.push_back(1);
        if (placed.WithColours) keptColours.push_back(placed.Figures[e.Figure].Colour);
    }
    // The rasteriser meets each edge on every sample line it spans (copies in one place count once, and the
    // loops past the image's cut not at all); characters piled on one another multiply that without adding
    // pixels, so it is weighed before any loop is made again.
    double crossings = 0;
    for (size_t i = 0; i < extents.size(); ++i)
        if (firstOf[i] == i && (extents[i].MinX < rightEdge && extents[i].MinY < bottomEdge)) crossings += extents[i].Height;
    if (crossings * SubRows > MaxCrossings)
        throw ArgumentOutOfRangeError("text", "The text's characters overlap too much to render in one piece: make the text "
                                              "shorter or smaller, or spread its characters with less negative tracking.");
    // Colours paint in order of first appearance over the whole text, as the loops a cut leaves out would
    // have set it. Each colour works only around its own loops (ColourBands), so what a many-coloured text
    // costs beyond its crossings is the pixels of those windows: text laid side by side stays near the image's
    // size, and characters of different colours piled on one another are weighed here, before any loop is made
    // again.
    std::vector<Rgba> colourOrder;
    std::optional<ColourBands> colourBands;
    if (placed.WithColours) {
        std::unordered_map<uint32_t, uint32_t> groupOf;
        for (const Extent& e : extents)
            if (groupOf.try_emplace(ColourKey(placed.Figures[e.Figure].Colour), uint32_t(colourOrder.size())).second)
                colourOrder.push_back(placed.Figures[e.Figure].Colour);
        std::vector<ColourBands::Loop> bounds;
        bounds.reserve(reaching.size());
        for (size_t k = 0; k < reaching.size(); ++k) {
            const Extent& e = extents[keptExtent[k]];
            bounds.push_back({e.MinX, e.MinY, e.MaxX, e.MaxY, groupOf.at(ColourKey(keptColours[k])), e.Finite});
        }
        colourBands.emplace(rect, bounds, colourOrder.size());
        if (colourBands->Work() > MaxColourPixels)
            throw ArgumentOutOfRangeError("text", "The text's characters of different colours overlap too much to render: give "
                                                  "the overlapping characters fewer colours, make the text smaller, or spread "
                                                  "its characters with less negative tracking.");
    }
    std::vector<std::vector<Point>> kept(reaching.size());
    ParallelForRange(0, int64_t(reaching.size()), 16, [&](int64_t lo, int64_t hi) {
        for (int64_t i = lo; i < hi; ++i) maker.Make(reaching[size_t(i)], kept[size_t(i)]);
    });
    PixelBufferRef pixels;
    if (!colourBands) {
        std::vector<uint8_t> mask = Coverage(std::move(kept), std::move(counts), rect, SubRows);
        pixels = OutlineRaster::Paint(mask, width, height, text.Colour());
    } else {
        pixels = PixelBuffer::Allocate(width, height);
        colourBands->Paint(*pixels, kept, counts, colourOrder);
    }
    const Point anchor{anchorAt.X - rect.X, anchorAt.Y - rect.Y};
    return {std::move(pixels), anchor};
}

}  // namespace ormolite
