#include "core/render/SoftwareSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/model/LayerTransform.h"
#include "core/render/SoftwareComposite.h"
#include "core/render/SoftwareMaskedComposite.h"
#include "core/render/SoftwareCoverage.h"
#include "core/render/SoftwareSampling.h"

namespace ormolite {

namespace {

using namespace SoftwareSampling;
using SoftwareComposite::SpanFunction;
using SoftwareComposite::SpanFor;

// How far (in image pixels, along each axis) a smooth sample may lie from an image pixel centre and
// still be read as that pixel. The bilinear weight of the nearest of the four pixels is then at least
// (1 - e)^2 >= 1 - 2e and the other three share at most 2e, so the mix differs from that pixel's byte
// by at most 255 * 2e (plus a few ulps of rounding) = 5.1e-4, far below the 0.5 that RoundSampleByte
// needs to move: the byte is the pixel's byte, exactly. (A pixel past the image's edge is 0 in the mix
// as well, so the same holds there.) A layer drawn 1:1 at a whole-pixel offset lands within about
// 1e-13 of the grid when its size is not a power of two (su = u / W + 0.5 and back does not cancel
// exactly), and is read directly all the same.
constexpr double kOnGrid = 1e-6;

// Whether a smooth sample at x0 + f (f in 0..1) is within kOnGrid of a pixel centre, and which.
inline bool OnGrid(int32_t x0, double f, int64_t& index) noexcept {
    index = f > 0.5 ? int64_t(x0) + 1 : int64_t(x0);
    return f < kOnGrid || f > 1 - kOnGrid;
}

// Everything one draw needs, computed once and shared read-only by the row workers.
struct DrawPlan {
    PixelRect Region;
    BoxMap Box;
    bool Nearest = false;
    double Opacity = 1;

    // The sampled buffer and how unit points map into it.
    Raster Source;
    double SourceW = 0, SourceH = 0, OffsetX = 0, OffsetY = 0, F = 1;
    bool Scaled = false;  // level > 0: positions are divided by F

    bool HasMask = false;
    Raster Mask;
    std::vector<ClipData> Clips;
    bool NeedsCoverage = false;  // a mask or clips: coverage varies per pixel

    // Unrotated draws (sin exactly 0): per-column and per-row parts of the mapping, computed once.
    bool AxisAligned = false;
    std::vector<uint8_t> ColInside;
    std::vector<double> ColSu;
    std::vector<int32_t> ColIndex;  // nearest: sample column; smooth: x0
    std::vector<double> ColFx;      // smooth only
    int32_t InsideFirst = 0, InsideEnd = 0;  // the inside columns, relative to Region.X
    // The inside columns read consecutive image columns from DirectFirst on, all within the image (and,
    // smooth, each within kOnGrid of an image pixel centre): a row can then be read straight from the image.
    bool Direct = false;
    int32_t DirectFirst = 0;
    // Smooth: every column in [InsideFirst, InsideEnd) is inside, so a row of samples is one BilinearColumns;
    // SmoothRun, their x0 are consecutive as well (a 1:1 draw at a fractional offset), one BilinearRow.
    bool SmoothInside = false, SmoothRun = false;
    // The mask's columns: nearest, the clamped column; smooth, the clamped i0 and i0 + 1 and fx.
    std::vector<int32_t> MaskI0, MaskI1;
    std::vector<double> MaskFx;
    bool MaskColumnsOnGrid = false;  // smooth: every inside column's fx is exactly 0
    bool MaskColumnsInRow = false;   // the inside columns read consecutive mask columns (MaskI0)
    // Per clip of an unrotated draw: the column parts of an unrotated clip's mapping (Ready), computed once.
    struct ClipColumns {
        bool Ready = false;
        std::vector<uint8_t> Inside;
        std::vector<int32_t> I0, I1;  // clamped columns of the coverage; nearest uses I0 alone
        std::vector<double> Fx;
        // The inside columns are [RunFirst, RunEnd) (an unrotated box's columns lie in one run).
        bool OneRun = false;
        int32_t RunFirst = 0, RunEnd = 0;
    };
    std::vector<ClipColumns> ClipCols;

    SpanFunction Span = nullptr;
    // The mode's span under a mask read on its pixels, when it has one (no clips).
    SoftwareComposite::MaskedSpanFunction MaskedSpan = nullptr;

    double PositionX(double su) const { return Scaled ? (su * SourceW - OffsetX) / F : su * SourceW - OffsetX; }
    double PositionY(double sv) const { return Scaled ? (sv * SourceH - OffsetY) / F : sv * SourceH - OffsetY; }
};

// Takes the memory PlanColumns fills, on the thread that records the draw. The columns are planned on the
// workers and the plan is freed on the caller: made on a worker, each plan's arrays came from that worker's
// heap arena and went back to it from another thread, and the arenas crept forward a page or two a render
// (a system call to map each page and a fault to touch it, in the middle of a render). From the caller's
// heap they are the same few blocks render after render.
void ReserveColumns(DrawPlan& plan) {
    const size_t n = size_t(plan.Region.Width);
    plan.ColInside.reserve(n);
    plan.ColSu.reserve(n);
    plan.ColIndex.reserve(n);
    if (!plan.Nearest) plan.ColFx.reserve(n);
    plan.ClipCols.resize(plan.Clips.size());
    for (size_t c = 0; c < plan.Clips.size(); ++c) {
        if (plan.Clips[c].Map.S != 0) continue;
        DrawPlan::ClipColumns& cols = plan.ClipCols[c];
        cols.Inside.reserve(n);
        cols.I0.reserve(n);
        cols.I1.reserve(n);
        cols.Fx.reserve(n);
    }
    if (!plan.HasMask) return;
    plan.MaskI0.reserve(n);
    plan.MaskI1.reserve(n);
    plan.MaskFx.reserve(n);
}

void PlanColumns(DrawPlan& plan) {
    const int32_t n = plan.Region.Width;
    plan.ColInside.assign(n, 0);
    plan.ColSu.assign(n, 0);
    plan.ColIndex.assign(n, 0);
    if (!plan.Nearest) plan.ColFx.assign(n, 0);
    const BoxMap& b = plan.Box;
    int32_t first = -1, end = -1;
    for (int32_t i = 0; i < n; ++i) {
        const double dx = (static_cast<double>(plan.Region.X + i) + 0.5) - b.Cx;
        // With S exactly 0, dy * S is a zero and adding it changes nothing: u = dx * C.
        double u = dx * b.C;
        if (b.FlipX) u = -u;
        if (std::fabs(u) > b.W * 0.5) continue;
        plan.ColInside[i] = 1;
        if (first < 0) first = i;
        end = i + 1;
        const double su = u / b.W + 0.5;
        plan.ColSu[i] = su;
        const double x = plan.PositionX(su);
        if (plan.Nearest) {
            plan.ColIndex[i] = FloorInt(x);
        } else {
            const double xp = x - 0.5;
            const int32_t x0 = FloorInt(xp);
            plan.ColIndex[i] = x0;
            plan.ColFx[i] = xp - x0;
        }
    }
    if (first < 0) {
        plan.InsideFirst = plan.InsideEnd = 0;
        return;
    }
    plan.InsideFirst = first;
    plan.InsideEnd = end;
    bool direct = true;
    // The image column a direct read takes for region column i; false when it has none.
    auto column = [&](int32_t i, int64_t& index) {
        index = plan.ColIndex[i];
        return plan.Nearest || OnGrid(plan.ColIndex[i], plan.ColFx[i], index);
    };
    int64_t base = 0, index = 0;
    direct = column(first, base);
    for (int32_t i = first; i < end && direct; ++i)
        if (!plan.ColInside[i] || !column(i, index) || index != base + (i - first)) direct = false;
    if (base < 0 || base + (end - first) > plan.Source.Width) direct = false;
    plan.Direct = direct;
    plan.DirectFirst = direct ? int32_t(base) : 0;
    if (!plan.Nearest) {
        bool inside = true, run = true;
        for (int32_t i = first; i < end; ++i) {
            inside = inside && plan.ColInside[i];
            run = run && int64_t(plan.ColIndex[i]) == int64_t(plan.ColIndex[first]) + (i - first);
        }
        plan.SmoothInside = inside;
        plan.SmoothRun = inside && run;
    }

    // An unrotated clip (sin exactly 0) splits like the draw: u = dx C + dy S, and dy S is a zero, so u
    // (up to the sign of a zero, which neither |u| nor u / W + 0.5 sees) depends on the column alone.
    plan.ClipCols.resize(plan.Clips.size());  // as ReserveColumns left them: nothing planned yet
    for (size_t c = 0; c < plan.Clips.size(); ++c) {
        const ClipData& clip = plan.Clips[c];
        if (clip.Map.S != 0) continue;
        DrawPlan::ClipColumns& cols = plan.ClipCols[c];
        cols.Ready = true;
        cols.Inside.assign(n, 0);
        cols.I0.assign(n, 0);
        cols.I1.assign(n, 0);
        cols.Fx.assign(n, 0);
        const Raster& r = clip.Coverage;
        for (int32_t i = first; i < end; ++i) {
            const double dx = (static_cast<double>(plan.Region.X + i) + 0.5) - clip.Map.Cx;
            double u = dx * clip.Map.C;
            if (clip.Map.FlipX) u = -u;
            if (std::fabs(u) > clip.Map.W * 0.5) continue;
            cols.Inside[i] = 1;
            const double x = (u / clip.Map.W + 0.5) * r.Width;
            if (plan.Nearest) {
                cols.I0[i] = std::clamp(FloorInt(x), 0, r.Width - 1);
            } else {
                const double xp = x - 0.5;
                const int32_t i0 = FloorInt(xp);
                cols.Fx[i] = xp - i0;
                cols.I0[i] = std::clamp(i0, 0, r.Width - 1);
                cols.I1[i] = std::clamp(i0 + 1, 0, r.Width - 1);
            }
        }
        const auto inside = std::find(cols.Inside.begin() + first, cols.Inside.begin() + end, 1);
        cols.RunFirst = int32_t(inside - cols.Inside.begin());
        cols.RunEnd = int32_t(std::find(inside, cols.Inside.begin() + end, 0) - cols.Inside.begin());
        cols.OneRun = std::find(cols.Inside.begin() + cols.RunEnd, cols.Inside.begin() + end, 1) ==
                      cols.Inside.begin() + end;
    }

    if (!plan.HasMask) return;
    const Raster& m = plan.Mask;
    plan.MaskI0.assign(n, 0);
    plan.MaskI1.assign(n, 0);
    plan.MaskFx.assign(n, 0);
    plan.MaskColumnsOnGrid = true;
    for (int32_t i = first; i < end; ++i) {
        const double x = plan.ColSu[i] * m.Width;
        if (plan.Nearest) {
            plan.MaskI0[i] = std::clamp(FloorInt(x), 0, m.Width - 1);
        } else {
            const double xp = x - 0.5;
            const int32_t i0 = FloorInt(xp);
            plan.MaskFx[i] = xp - i0;
            plan.MaskColumnsOnGrid = plan.MaskColumnsOnGrid && plan.MaskFx[i] == 0;
            plan.MaskI0[i] = std::clamp(i0, 0, m.Width - 1);
            plan.MaskI1[i] = std::clamp(i0 + 1, 0, m.Width - 1);
        }
    }
    plan.MaskColumnsInRow = true;
    for (int32_t i = first + 1; i < end; ++i)
        plan.MaskColumnsInRow = plan.MaskColumnsInRow && plan.MaskI0[i] == plan.MaskI0[i - 1] + 1;
}

// Byte m as m / 255.0, the mask level of an on-grid sample (see MaskRow).
struct LevelTable {
    double v[256];
    LevelTable() {
        for (int i = 0; i < 256; ++i) v[i] = double(i) / 255;
    }
};
const LevelTable kLevel;

// The row parts of an unrotated clip's mapping on one target row.
struct ClipRow {
    bool Inside = false;
    const uint8_t *Line0 = nullptr, *Line1 = nullptr;  // nearest reads Line0
    double Fy = 0;
};

// A clip's two coverage rows between their pixels along the draw's columns, kept while the rows below
// read the same two coverage rows (a clip drawn larger than its coverage).
struct ClipLines {
    const void* Plan = nullptr;
    const uint8_t *Line0 = nullptr, *Line1 = nullptr;
    std::vector<double> Top, Bottom;
};

struct RowScratch {
    std::vector<uint8_t> Samples;
    std::vector<double> Su, Sv, K;
    std::vector<ClipRow> Clips;
    std::vector<ClipLines> Lines;

    // Ready for rows of up to n pixels under `clips` clips. A thread keeps its scratch from flush to
    // flush: made afresh for every band, it was allocated and zeroed 128 times a 2048 x 2048 render.
    void Prepare(int32_t n, size_t clips) {
        if (K.size() < size_t(n)) {
            Samples.resize(size_t(n) * 4);
            Su.resize(size_t(n));
            Sv.resize(size_t(n));
            K.resize(size_t(n));
        }
        Clips.assign(clips, ClipRow{});
        if (Lines.size() < clips) Lines.resize(clips);
        // A plan of an earlier flush may have been made at the same address as one of this flush.
        for (ClipLines& lines : Lines) lines.Plan = nullptr;
    }
};

// Fills the row parts of the unrotated clips for target row y: v = dy C (the column's dx S is a zero).
void PlanClipRows(const DrawPlan& plan, int32_t y, RowScratch& s) {
    for (size_t c = 0; c < plan.ClipCols.size(); ++c) {
        if (!plan.ClipCols[c].Ready) continue;
        const ClipData& clip = plan.Clips[c];
        ClipRow& row = s.Clips[c];
        const double dy = (static_cast<double>(y) + 0.5) - clip.Map.Cy;
        double v = dy * clip.Map.C;
        if (clip.Map.FlipY) v = -v;
        row.Inside = !(std::fabs(v) > clip.Map.H * 0.5);
        if (!row.Inside) continue;
        const Raster& r = clip.Coverage;
        const double yv = (v / clip.Map.H + 0.5) * r.Height;
        if (plan.Nearest) {
            row.Line0 = r.Data + int64_t(std::clamp(FloorInt(yv), 0, r.Height - 1)) * r.Stride;
        } else {
            const double yp = yv - 0.5;
            const int32_t j0 = FloorInt(yp);
            row.Fy = yp - j0;
            row.Line0 = r.Data + int64_t(std::clamp(j0, 0, r.Height - 1)) * r.Stride;
            row.Line1 = r.Data + int64_t(std::clamp(j0 + 1, 0, r.Height - 1)) * r.Stride;
        }
    }
}

// The clip's coverage at region column i of the row PlanClipRows prepared: ClipData::At's arithmetic with
// its column and row parts taken from the plan.
inline double ClipLevel(const DrawPlan& plan, const RowScratch& s, size_t c, int32_t i, double cx, double cy) {
    if (c >= plan.ClipCols.size() || !plan.ClipCols[c].Ready) return plan.Clips[c].At(cx, cy, plan.Nearest);
    const DrawPlan::ClipColumns& cols = plan.ClipCols[c];
    const ClipRow& row = s.Clips[c];
    if (!row.Inside || !cols.Inside[i]) return plan.Clips[c].Outside;
    if (plan.Nearest) return double(row.Line0[int64_t(cols.I0[i]) * 4]) / 255;
    const int64_t i0 = int64_t(cols.I0[i]) * 4, i1 = int64_t(cols.I1[i]) * 4;
    const double fx = cols.Fx[i], fy = row.Fy;
    const double top = double(row.Line0[i0]) * (1 - fx) + double(row.Line0[i1]) * fx;
    const double bottom = double(row.Line1[i0]) * (1 - fx) + double(row.Line1[i1]) * fx;
    return (bottom * fy + (1 - fy) * top) / 255;
}

// Per-pixel coverage for draws with a mask or clips; 0 (or NaN) where nothing is to be drawn.
// maskAt(i) gives the mask's level for region column i.
template <class MaskAt>
void CoverageRow(const DrawPlan& plan, int32_t y, int32_t from, int32_t count, const uint8_t* samples, RowScratch& s,
                 MaskAt&& maskAt) {
    const double cy = static_cast<double>(y) + 0.5;
    for (int32_t i = 0; i < count; ++i) {
        double& k = s.K[from + i];
        k = 0;
        if (samples[size_t(i) * 4 + 3] == 0) continue;
        double kk = plan.Opacity;
        if (plan.HasMask) {
            kk = maskAt(from + i) * kk;
            if (kk <= 0) continue;
        }
        const double cx = static_cast<double>(plan.Region.X + from + i) + 0.5;
        for (size_t c = 0; c < plan.Clips.size(); ++c) {
            kk = ClipLevel(plan, s, c, from + i, cx, cy) * kk;
            if (kk <= 0) break;
        }
        k = kk;
    }
}

// Coverage of a draw with a mask and no clips: the mask level times the opacity for every pixel, without
// CoverageRow's per-pixel tests. Where the sample is clear every span skips the pixel whatever its
// coverage, and where the product is not above 0 it skips it too, as it skips CoverageRow's 0.
template <class MaskAt>
void MaskOnlyRow(const DrawPlan& plan, int32_t from, int32_t count, RowScratch& s, MaskAt&& maskAt) {
    const double opacity = plan.Opacity;
    double* k = s.K.data() + from;
    for (int32_t i = 0; i < count; ++i) k[i] = maskAt(from + i) * opacity;
}

// Each clip's level laid over the coverage of region columns [first, first + n) on row y (PlanClipRows
// done), in CoverageRow's order of products: k = level * k, clip after clip. CoverageRow stops at a product
// not above 0, where the later factors (levels, never below 0) keep it not above 0, and every span skips a
// pixel whose coverage is not above 0 as it skips CoverageRow's 0; clear samples are skipped by every span
// whatever their coverage.
// opacityOnly: the coverage is not written yet and stands for the opacity everywhere (no mask); the first
// clip's usual row (one run, smooth) then writes its products with the opacity directly, the same
// doubles, and any other row fills it first.
void TimesClips(const DrawPlan& plan, int32_t y, int32_t first, int32_t n, RowScratch& s, bool opacityOnly) {
    double* k = s.K.data();
    const int32_t end = first + n;
    for (size_t c = 0; c < plan.Clips.size(); ++c) {
        const ClipData& clip = plan.Clips[c];
        const DrawPlan::ClipColumns& cols = plan.ClipCols[c];
        const bool direct = opacityOnly && c == 0 && cols.Ready && s.Clips[c].Inside && cols.OneRun && !plan.Nearest;
        if (opacityOnly && c == 0 && !direct) std::fill(k + first, k + end, plan.Opacity);
        if (!cols.Ready) {
            const double cy = static_cast<double>(y) + 0.5;
            for (int32_t i = first; i < end; ++i)
                if (k[i] > 0) k[i] = clip.At(static_cast<double>(plan.Region.X + i) + 0.5, cy, plan.Nearest) * k[i];
            continue;
        }
        const ClipRow& row = s.Clips[c];
        auto inside = [&](int32_t i, int32_t j) {
            if (plan.Nearest) {
                for (int32_t q = i; q < j; ++q) k[q] = (double(row.Line0[int64_t(cols.I0[q]) * 4]) / 255) * k[q];
            } else {
                SoftwareCoverage::InterpolatedLevelsTimes(row.Line0, row.Line1, cols.I0.data() + i, cols.I1.data() + i,
                                                          cols.Fx.data() + i, row.Fy, k + i, j - i);
            }
        };
        if (row.Inside && cols.OneRun) {
            const int32_t runFirst = std::clamp(cols.RunFirst, first, end);
            const int32_t runEnd = std::clamp(cols.RunEnd, runFirst, end);
            if (direct) {
                // The run is written below without reading the coverage; only the columns around it need it.
                std::fill(k + first, k + runFirst, plan.Opacity);
                std::fill(k + runEnd, k + end, plan.Opacity);
            }
            for (int32_t i = first; i < runFirst; ++i) k[i] = clip.Outside * k[i];
            if (runFirst < runEnd && !plan.Nearest) {
                ClipLines& lines = s.Lines[c];
                if (lines.Plan != &plan || lines.Line0 != row.Line0 || lines.Line1 != row.Line1) {
                    lines.Top.resize(s.K.size());
                    lines.Bottom.resize(s.K.size());
                    SoftwareCoverage::InterpolatedRows(row.Line0, row.Line1, clip.Coverage.Width,
                                                       cols.I0.data() + runFirst, cols.I1.data() + runFirst,
                                                       cols.Fx.data() + runFirst, lines.Top.data() + runFirst,
                                                       lines.Bottom.data() + runFirst, runEnd - runFirst);
                    lines.Plan = &plan;
                    lines.Line0 = row.Line0;
                    lines.Line1 = row.Line1;
                }
                if (direct)
                    SoftwareCoverage::RowLevels(lines.Top.data() + runFirst, lines.Bottom.data() + runFirst, row.Fy,
                                                plan.Opacity, k + runFirst, runEnd - runFirst);
                else
                    SoftwareCoverage::RowLevelsTimes(lines.Top.data() + runFirst, lines.Bottom.data() + runFirst,
                                                     row.Fy, k + runFirst, runEnd - runFirst);
            } else if (runFirst < runEnd) {
                inside(runFirst, runEnd);
            }
            for (int32_t i = runEnd; i < end; ++i) k[i] = clip.Outside * k[i];
            continue;
        }
        for (int32_t i = first; i < end;) {
            if (!row.Inside || !cols.Inside[i]) {
                k[i] = clip.Outside * k[i];
                ++i;
                continue;
            }
            int32_t j = i + 1;
            while (j < end && cols.Inside[j]) ++j;
            inside(i, j);
            i = j;
        }
    }
}

void DrawRowAxisAligned(const DrawPlan& plan, int32_t y, uint8_t* targetRow, RowScratch& s) {
    const int32_t first = plan.InsideFirst, end = plan.InsideEnd;
    if (first >= end) return;
    const BoxMap& b = plan.Box;
    const double dy = (static_cast<double>(y) + 0.5) - b.Cy;
    // With S exactly 0, (-dx) * S is a zero and adding it changes nothing: v = dy * C.
    double v = dy * b.C;
    if (b.FlipY) v = -v;
    if (std::fabs(v) > b.H * 0.5) return;
    const double sv = v / b.H + 0.5;
    const double yPos = plan.PositionY(sv);
    const Raster& src = plan.Source;
    const int32_t n = end - first;
    uint8_t* target = targetRow + size_t(first) * 4;

    const uint8_t* samples = nullptr;
    bool lower = false;
    int32_t rowIndex;
    double fy = 0;
    if (plan.Nearest) {
        rowIndex = FloorInt(yPos);
    } else {
        const double yp = yPos - 0.5;
        rowIndex = FloorInt(yp);
        fy = yp - rowIndex;
    }
    int64_t directRow = rowIndex;
    if (plan.Direct && (plan.Nearest || OnGrid(rowIndex, fy, directRow))) {
        // Pixel centres fall on image pixel centres (kOnGrid) or nearest sampling reads consecutive
        // pixels: the row is read where it lies, and a smooth sample is that pixel with its colour
        // lowered to alpha. A row off the image samples transparent black, which draws nothing.
        if (directRow < 0 || directRow >= src.Height) return;
        samples = src.Data + directRow * src.Stride + int64_t(plan.DirectFirst) * 4;
        lower = !plan.Nearest;
    } else {
        uint8_t* out = s.Samples.data() + size_t(first) * 4;
        if (plan.Nearest) {
            const bool rowIn = rowIndex >= 0 && rowIndex < src.Height;
            const uint8_t* line = rowIn ? src.Data + rowIndex * src.Stride : nullptr;
            for (int32_t i = first; i < end; ++i) {
                uint8_t* o = out + size_t(i - first) * 4;
                const int32_t xi = plan.ColIndex[i];
                if (line && plan.ColInside[i] && xi >= 0 && xi < src.Width)
                    std::memcpy(o, line + int64_t(xi) * 4, 4);
                else
                    std::memset(o, 0, 4);
            }
        } else {
            static const uint8_t zero[4] = {0, 0, 0, 0};
            const uint8_t* line0 = rowIndex >= 0 && rowIndex < src.Height ? src.Data + rowIndex * src.Stride : nullptr;
            const uint8_t* line1 =
                rowIndex + 1 >= 0 && rowIndex + 1 < src.Height ? src.Data + (rowIndex + 1) * src.Stride : nullptr;
            if (plan.SmoothRun) {
                BilinearRow(line0, line1, src.Width, plan.ColIndex[first], plan.ColFx.data() + first, fy, out, n);
            } else if (plan.SmoothInside) {
                BilinearColumns(line0, line1, src.Width, plan.ColIndex.data() + first, plan.ColFx.data() + first, fy,
                                out, n);
            } else {
                for (int32_t i = first; i < end; ++i) {
                    uint8_t* o = out + size_t(i - first) * 4;
                    if (!plan.ColInside[i]) {
                        std::memset(o, 0, 4);
                        continue;
                    }
                    const int32_t x0 = plan.ColIndex[i];
                    const bool in0 = x0 >= 0 && x0 < src.Width, in1 = x0 + 1 >= 0 && x0 + 1 < src.Width;
                    const uint8_t* p00 = line0 && in0 ? line0 + int64_t(x0) * 4 : zero;
                    const uint8_t* p10 = line0 && in1 ? line0 + int64_t(x0 + 1) * 4 : zero;
                    const uint8_t* p01 = line1 && in0 ? line1 + int64_t(x0) * 4 : zero;
                    const uint8_t* p11 = line1 && in1 ? line1 + int64_t(x0 + 1) * 4 : zero;
                    Bilinear(p00, p10, p01, p11, plan.ColFx[i], fy, o);
                }
            }
        }
        samples = out;
    }

    if (!plan.NeedsCoverage) {
        plan.Span(target, samples, nullptr, plan.Opacity, n, lower);
        return;
    }
    PlanClipRows(plan, y, s);
    double* k = s.K.data() + first;
    // The mask's level times the opacity (or the opacity), then each clip's level times that.
    const Raster& m = plan.Mask;
    if (!plan.HasMask) {
        // The opacity, laid into the row by TimesClips.
    } else if (plan.Nearest) {
        // The mask's sampling position splits like the image's: x from su alone, y from sv alone.
        const uint8_t* line = m.Data + std::clamp(FloorInt(sv * m.Height), 0, m.Height - 1) * m.Stride;
        if (plan.MaskColumnsInRow && plan.MaskedSpan) {
            plan.MaskedSpan(target, samples, line + int64_t(plan.MaskI0[first]) * 4, plan.Opacity, n, lower);
            return;
        }
        if (plan.MaskColumnsInRow)
            SoftwareCoverage::MaskLevelsRow(line + int64_t(plan.MaskI0[first]) * 4, plan.Opacity, k, n);
        else
            MaskOnlyRow(plan, first, n, s, [&](int32_t i) { return kLevel.v[line[plan.MaskI0[i] * 4]]; });
    } else {
        const double yp = sv * m.Height - 0.5;
        const int32_t j0 = FloorInt(yp);
        const double fy = yp - j0;
        const uint8_t* line0 = m.Data + std::clamp(j0, 0, m.Height - 1) * m.Stride;
        const uint8_t* line1 = m.Data + std::clamp(j0 + 1, 0, m.Height - 1) * m.Stride;
        // A mask on the grid (fx and fy exactly 0) reads one byte: top = m0 (1 - 0) + m1 0 = m0 and
        // (bottom 0 + (1 - 0) top) / 255 = m0 / 255, each step exact.
        if (plan.MaskColumnsOnGrid && fy == 0 && plan.MaskColumnsInRow && plan.MaskedSpan) {
            plan.MaskedSpan(target, samples, line0 + int64_t(plan.MaskI0[first]) * 4, plan.Opacity, n, lower);
            return;
        }
        if (plan.MaskColumnsOnGrid && fy == 0 && plan.MaskColumnsInRow)
            SoftwareCoverage::MaskLevelsRow(line0 + int64_t(plan.MaskI0[first]) * 4, plan.Opacity, k, n);
        else if (plan.MaskColumnsOnGrid && fy == 0)
            MaskOnlyRow(plan, first, n, s, [&](int32_t i) { return kLevel.v[line0[int64_t(plan.MaskI0[i]) * 4]]; });
        else
            SoftwareCoverage::InterpolatedMaskRow(line0, line1, plan.MaskI0.data() + first, plan.MaskI1.data() + first,
                                                  plan.MaskFx.data() + first, fy, plan.Opacity, k, n);
    }
    TimesClips(plan, y, first, n, s, !plan.HasMask);
    plan.Span(target, samples, k, 0, n, lower);
}

// Columns [from, to) of the region on row y.
void DrawRowRotated(const DrawPlan& plan, int32_t y, int32_t from, int32_t to, uint8_t* targetRow, RowScratch& s) {
    const double py = static_cast<double>(y) + 0.5;
    uint8_t* out = s.Samples.data();
    int32_t first = to, end = from;
    for (int32_t i = from; i < to; ++i) {
        uint8_t* o = out + size_t(i) * 4;
        double su, sv;
        if (!plan.Box.Map(static_cast<double>(plan.Region.X + i) + 0.5, py, su, sv)) {
            std::memset(o, 0, 4);
            continue;
        }
        first = std::min(first, i);
        end = i + 1;
        s.Su[i] = su;
        s.Sv[i] = sv;
        SampleRaster(plan.Source, plan.PositionX(su), plan.PositionY(sv), plan.Nearest, o);
    }
    if (first >= end) return;
    uint8_t* target = targetRow + size_t(first) * 4;
    const uint8_t* samples = out + size_t(first) * 4;
    if (!plan.NeedsCoverage) {
        plan.Span(target, samples, nullptr, plan.Opacity, end - first, false);
        return;
    }
    CoverageRow(plan, y, first, end - first, samples, s, [&](int32_t i) {
        return MaskLevelOf(plan.Mask, s.Su[i] * plan.Mask.Width, s.Sv[i] * plan.Mask.Height, plan.Nearest);
    });
    plan.Span(target, samples, s.K.data() + first, 0, end - first, false);
}

// Rows [y0, y1) of the surface, as far as the draw's region reaches: unrotated draws a row at a time; a
// turned image is read along slanted lines, where walking whole target rows would touch a new image row
// every pixel or two and image rows a power of two apart compete for the same cache sets, so rows go in
// bands walked in short column stretches, and the few image rows one stretch reads are still cached for
// the next row. Pixels are independent, so the order changes no byte.
// `base` holds the pixels of `part` (pixel (0, 0) is the part's corner), which takes in the draw's region.
void DrawRows(const DrawPlan& plan, int32_t y0, int32_t y1, uint8_t* base, int64_t stride, const PixelRect& part,
              RowScratch& scratch) {
    const PixelRect& region = plan.Region;
    const int32_t from = std::max(y0, region.Y), to = std::min(y1, region.Bottom());
    if (from >= to) return;
    // Row y of the surface is row y - part.Y of the buffer.
    auto row = [&](int32_t y) { return base + int64_t(y - part.Y) * stride + int64_t(region.X - part.X) * 4; };
    if (plan.AxisAligned) {
        for (int32_t y = from; y < to; ++y) DrawRowAxisAligned(plan, y, row(y), scratch);
        return;
    }
    constexpr int32_t kBand = 16, kStretch = 32;
    for (int32_t b0 = from; b0 < to; b0 += kBand) {
        const int32_t b1 = std::min(to, b0 + kBand);
        for (int32_t x0 = 0; x0 < region.Width; x0 += kStretch) {
            const int32_t x1 = std::min(region.Width, x0 + kStretch);
            for (int32_t y = b0; y < b1; ++y) DrawRowRotated(plan, y, x0, x1, row(y), scratch);
        }
    }
}

// Pixels of target rows one band of a flush holds: an eighth of a megabyte, which stays in a core's
// cache while every waiting draw runs over it.
constexpr int32_t kBandPixels = 1 << 15;
// Draws that may wait at once.
constexpr size_t kMostPending = 64;

}  // namespace

struct SoftwareSurface::Pending {
    // A row pass instead of a draw when set: run over Plan.Region's rows (surface coordinates).
    RowPass Pass;
    DrawPlan Plan;
    std::unique_ptr<SampledSource> Sampled;
    std::vector<PixelBufferRef> Held;  // the mask and the clips' coverages
};

SoftwareSurface::SoftwareSurface(int32_t width, int32_t height, DownsamplePyramid& pyramid)
    : width_(width),
      height_(height),
      part_{0, 0, width, height},
      pyramid_(&pyramid),
      pixels_(PixelBuffer::AllocateUncleared(width, height)),
      clips_(width, height) {}

namespace {

const PixelRect& RequirePart(int32_t width, int32_t height, const PixelRect& part) {
    if (part.Width <= 0 || part.Height <= 0 || part.X < 0 || part.Y < 0 || int64_t(part.X) + part.Width > width ||
        int64_t(part.Y) + part.Height > height)
        throw ArgumentError("the part is not inside the surface", "part");
    return part;
}

}  // namespace

SoftwareSurface::SoftwareSurface(int32_t width, int32_t height, const PixelRect& part, DownsamplePyramid& pyramid)
    : width_(width),
      height_(height),
      part_(RequirePart(width, height, part)),
      pyramid_(&pyramid),
      pixels_(PixelBuffer::AllocateUncleared(part.Width, part.Height)),
      clips_(part) {}

SoftwareSurface::~SoftwareSurface() { Dispose(); }

const PixelBufferPtr& SoftwareSurface::Live() const {
    if (!pixels_) throw ObjectDisposedError("SoftwareRenderBackend.Surface");
    return pixels_.Get();
}

const PixelBufferPtr& SoftwareSurface::Pixels() {
    Flush();
    return Live();
}

namespace {

// Rows of a few hundred kilobytes a piece, so that large copies and clears use every worker.
template <class F>
void ForRowBands(int32_t height, int64_t rowBytes, F&& body) {
    const int64_t grain = std::max<int64_t>(1, (int64_t(1) << 18) / std::max<int64_t>(1, rowBytes));
    ParallelForRange(0, height, grain, [&](int64_t lo, int64_t hi) { body(lo, hi); });
}

}  // namespace

PixelBuffer& SoftwareSurface::Writable(bool keep) {
    const PixelBufferPtr& live = Live();
    if (live->ReferenceCount() > 1) {
        // A buffer handed out by Read is never changed: the surface moves to a buffer of its own, a copy
        // when the pixels are to be kept; otherwise whoever asked writes or clears every byte.
        PixelBufferRef own = PixelBuffer::AllocateUncleared(part_.Width, part_.Height);
        if (keep) {
            const PixelBuffer& from = *live;
            PixelBuffer& to = *own;
            ForRowBands(part_.Height, from.Stride(), [&](int64_t lo, int64_t hi) {
                std::memcpy(to.Data() + lo * to.Stride(), from.Data() + lo * from.Stride(),
                            size_t(hi - lo) * size_t(from.Stride()));
            });
        }
        pixels_ = std::move(own);
    }
    return *pixels_;
}

void SoftwareSurface::Clear() {
    Live();
    pending_.clear();
    if (clear_) return;  // nothing drawn since the last clear
    clearing_ = true;
}

PixelBufferRef SoftwareSurface::Read() {
    Live();
    Flush();
    return pixels_.Share();
}

void SoftwareSurface::Write(const PixelBufferPtr& pixels) {
    Live();
    if (!pixels || pixels->Width() != part_.Width || pixels->Height() != part_.Height) ThrowNotSurfaceSize();
    pending_.clear();  // every pixel they would change is replaced
    if (pixels == pixels_.Get()) {
        // The surface's own pixels (a Read changed in place and written back): they are there already.
        clear_ = clearing_ = false;
        return;
    }
    pixels->EnsureMaterialized();
    PixelBuffer& target = Writable(false);
    const PixelBuffer& from = *pixels;
    ForRowBands(part_.Height, target.Stride(), [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y)
            std::memcpy(target.Data() + y * target.Stride(), from.Data() + y * from.Stride(), size_t(part_.Width) * 4);
    });
    clear_ = clearing_ = false;
}

void SoftwareSurface::Dispose() {
    pending_.clear();
    pixels_.Reset();
}

void SoftwareSurface::Draw(const LayerDraw& d) {
    Live();
    if (!d.Source) throw ArgumentNullError("draw", "A draw command needs a source.");
    const LayerTransform& placement = d.Placement;
    if (!placement.IsDrawable() || !(d.Opacity > 0)) return;
    if (d.Source->Width() < 1 || d.Source->Height() < 1) return;
    const PixelRect region = LayerGeometry::Bounds(placement).Intersect(Clip());
    if (region.Width <= 0 || region.Height <= 0) return;
    for (const MaskClip& clip : d.ClipList())
        if (!clip.Coverage) throw ArgumentNullError("draw", "A clip of a draw command needs a coverage.");

    const int32_t level = LayerGeometry::LevelFor(placement, d.Source->Width());
    auto pending = std::make_unique<Pending>();
    // Whatever the source raises reaches the caller before the draw is recorded; what the draw reads is
    // held until it has run.
    pending->Sampled = std::make_unique<SampledSource>(*d.Source, *pyramid_, level, region, placement);
    const SampledSource& sampled = *pending->Sampled;

    DrawPlan& plan = pending->Plan;
    plan.Region = region;
    plan.Box = BoxMap::Of(placement);
    plan.Nearest = placement.Sampling == LayerSampling::Nearest;
    plan.Opacity = d.Opacity;
    plan.Source = sampled.Pixels();
    plan.SourceW = sampled.SourceWidth();
    plan.SourceH = sampled.SourceHeight();
    plan.OffsetX = sampled.OffsetX();
    plan.OffsetY = sampled.OffsetY();
    plan.Scaled = sampled.Level() > 0;
    plan.F = double(int64_t(1) << sampled.Level());
    if (d.Mask) {
        Materialised(d.Mask, plan.Mask);
        pending->Held.push_back(PixelBufferRef::RetainOf(d.Mask));
        plan.HasMask = true;
    }
    for (const MaskClip& clip : d.ClipList()) {
        ClipData data{BoxMap::Of(clip.Placement), {}, clip.Outside / 255.0};
        Materialised(clip.Coverage, data.Coverage);
        pending->Held.push_back(PixelBufferRef::RetainOf(clip.Coverage));
        plan.Clips.push_back(data);
    }
    plan.NeedsCoverage = plan.HasMask || !plan.Clips.empty();
    plan.Span = SpanFor(d.Blend);
    if (plan.HasMask && plan.Clips.empty()) plan.MaskedSpan = SoftwareComposite::MaskedSpanFor(d.Blend, d.Opacity);
    plan.AxisAligned = plan.Box.S == 0;  // its columns are planned when the draws run
    if (plan.AxisAligned) ReserveColumns(plan);

    clear_ = false;
    pending_.push_back(std::move(pending));
    // A bound on what waiting draws hold on to.
    if (pending_.size() >= kMostPending) Flush();
}

bool SoftwareSurface::DeferRows(const PixelRect& rows, RowPass pass) {
    Live();
    if (!pass) throw ArgumentNullError("pass");
    if (rows.X < 0 || rows.Y < 0 || rows.Width < 0 || rows.Height < 0 || int64_t(rows.X) + rows.Width > part_.Width ||
        int64_t(rows.Y) + rows.Height > part_.Height)
        throw ArgumentError("the rows are not inside the pixels", "rows");
    if (rows.Width == 0 || rows.Height == 0) return true;
    auto pending = std::make_unique<Pending>();
    pending->Pass = std::move(pass);
    pending->Plan.Region = PixelRect{rows.X + part_.X, rows.Y + part_.Y, rows.Width, rows.Height};
    clear_ = false;
    pending_.push_back(std::move(pending));
    if (pending_.size() >= kMostPending) Flush();
    return true;
}

void SoftwareSurface::Flush() {
    if (pending_.empty() && !clearing_) return;
    const std::vector<std::unique_ptr<Pending>> draws = std::move(pending_);
    pending_.clear();
    const bool clearing = clearing_;
    PixelBuffer& target = Writable(!clearing);
    uint8_t* const base = target.Data();
    const int64_t stride = target.Stride();
    // A clear covers every row; draws and passes only their regions.
    int32_t top = clearing ? part_.Y : part_.Bottom(), bottom = clearing ? part_.Bottom() : part_.Y, widest = 1;
    size_t clips = 0;
    for (const auto& p : draws) {
        top = std::min(top, p->Plan.Region.Y);
        bottom = std::max(bottom, p->Plan.Region.Bottom());
        if (p->Pass) continue;
        widest = std::max(widest, p->Plan.Region.Width);
        clips = std::max(clips, p->Plan.Clips.size());
    }
    // Each unrotated draw's columns (a few divisions per column of its region: planned one draw at a
    // time as the draws came, a render's worth took a tenth of its time at eight threads).
    ParallelForChunks(0, int64_t(draws.size()), 1, [&](int64_t lo, int64_t hi) {
        for (int64_t k = lo; k < hi; ++k)
            if (draws[size_t(k)]->Plan.AxisAligned) PlanColumns(draws[size_t(k)]->Plan);
    });
    const int32_t rows = std::max<int32_t>(1, kBandPixels / std::max(1, part_.Width));
    const int64_t bands = (int64_t(bottom) - top + rows - 1) / rows;
    // A band at a time: bands differ a lot in cost (how many layers reach them), and small pieces let
    // the threads finish together.
    ParallelForChunks(0, bands, 1, [&](int64_t lo, int64_t hi) {
        thread_local RowScratch scratch;
        scratch.Prepare(widest, clips);
        for (int64_t band = lo; band < hi; ++band) {
            const int32_t y0 = top + int32_t(band) * rows;
            const int32_t y1 = std::min(bottom, y0 + rows);
            if (clearing)
                std::memset(base + int64_t(y0 - part_.Y) * stride, 0, size_t(y1 - y0) * size_t(stride));
            for (const auto& p : draws) {
                if (!p->Pass) {
                    DrawRows(p->Plan, y0, y1, base, stride, part_, scratch);
                    continue;
                }
                const PixelRect& r = p->Plan.Region;
                const int32_t from = std::max(y0, r.Y), to = std::min(y1, r.Bottom());
                if (from < to)
                    p->Pass(from - r.Y, to - from,
                            base + int64_t(from - part_.Y) * stride + int64_t(r.X - part_.X) * 4, stride);
            }
        }
    });
    clearing_ = false;
    clear_ = draws.empty() && clearing;
}

}  // namespace ormolite
