/*
 * Runs smudge and push strokes on a materialized copy of the source, writing each step back into
 * that copy so the next step reads it. The constructor clamps the brush settings, retains the
 * source as Before and copies it into Result. Append splits each move from the last point into
 * evenly spaced steps and runs Smudge or Push for each; both record the brush square they covered
 * through Touch. Commit returns a fresh copy of Result blended back toward Before by the
 * selection's coverage. After Dispose, both Append and Commit throw.
 */
#include "core/edit/WarpStroke.h"

#include <algorithm>
#include <cmath>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/render/PixelFilters.h"

namespace ormolite {

namespace {

// Half to even in single precision, clamped to 0..255 (NaN gives 0).
inline uint8_t ByteOfFloat(float v) noexcept {
    // Written as !(v > 0) so that NaN fails the comparison and gives 0 along with negatives; under
    // the default rounding mode nearbyint rounds halves to even.
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(std::nearbyint(v));
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int64_t Nearest(double v) { return ToInt64(RoundHalfEven(v)); }

}  // namespace


WarpStroke::WarpStroke(const PixelBufferPtr& source, BlurToolMode mode, const BrushSettings& settings) : mode_(mode) {
    if (mode == BlurToolMode::Blur) throw ArgumentError("Blur is a brush stroke, not a warp", "mode");
    if (!source) throw ArgumentNullError("source");
    const double d = settings.Diameter;
    // The NaN checks come first because std::clamp passes NaN through unchanged. The 0.98 cap on
    // hardness keeps 1 - hardness at 0.02 or more in Weight.
    diameter_ = std::isnan(d) ? 2 : std::clamp(d, 2.0, MaxDiameter);
    hardness_ = std::isnan(settings.Hardness) ? 0 : std::clamp(settings.Hardness, 0.0, 0.98);
    strength_ = std::isnan(settings.Opacity) ? 0.01 : std::clamp(settings.Opacity, 0.01, 1.0);
    // For example, a diameter of 5 gives a radius of ceil(2.5) = 3.
    radius_ = ToInt32(std::ceil(diameter_ / 2));
    before_ = PixelBufferRef::RetainOf(source);
    result_ = PixelFilters::Copy(source);
    // Smudge and Push write straight through Data(), so Result must hold real pixels.
    result_->EnsureMaterialized();
}

WarpStroke::~WarpStroke() { Dispose(); }

float WarpStroke::Weight(float d) const noexcept {
    const float hard = static_cast<float>(hardness_);
    // The d <= hard test comes second, so with hardness 0 the centre (d = 0) still gets weight 1.
    // For example, with hardness 0.5 and d = 0.75, x is 0.5 and the weight is 0.25 * 2 = 0.5.
    if (d >= 1) return 0;
    if (d <= hard) return 1;
    const float x = (1 - d) / (1 - hard);
    return x * x * (3 - 2 * x);
}

void WarpStroke::Append(const Point& point) {
    if (!result_) throw ObjectDisposedError("WarpStroke");
    // A rejected point leaves last_ unchanged.
    if (!std::isfinite(point.X) || !std::isfinite(point.Y)) return;
    const Point p{std::clamp(point.X, -FarAway, FarAway), std::clamp(point.Y, -FarAway, FarAway)};
    if (!last_) {
        last_ = p;
        if (mode_ == BlurToolMode::Smudge) PickUp(p);
        return;
    }
    const bool smudge = mode_ == BlurToolMode::Smudge;
    // For a 100-pixel brush the spacing is 8 pixels when smudging and 2.5 when pushing; it is
    // never below 1.
    const double spacing = std::max(1.0, diameter_ * (smudge ? 0.08 : 0.025));
    const Point from = *last_;
    const double dx = p.X - from.X, dy = p.Y - from.Y;
    const double distance = std::sqrt(dx * dx + dy * dy);
    // Returning before last_ is updated keeps measuring from the last accepted point, so small
    // moves add up until they reach one spacing.
    if (distance < spacing) return;
    // For example, a distance of 20 with spacing 8 gives 3 steps, placed at 1/3, 2/3 and 3/3 of
    // the segment.
    const int64_t n = ToInt64(std::ceil(distance / spacing));
    auto at = [&](int64_t i) { return Point{from.X + dx * double(i) / double(n), from.Y + dy * double(i) / double(n)}; };
    // Steps whose centre lies farther from the image than the brush and the step can reach change nothing;
    // a move long enough to matter is cut to the others.
    int64_t first = 1, last = n;
    // Clips the segment's parameter t to the image box grown by the reach: one interval per axis,
    // intersected into lo..hi.
    if (n > (int64_t(1) << 20)) {
        const double reach = radius_ + spacing + 4;
        const Rect box{-reach, -reach, result_->Width() + 2 * reach, result_->Height() + 2 * reach};
        double lo = 0, hi = 1;
        auto clip = [&](double start, double delta, double low, double high) {
            if (delta == 0) {
                // A motionless axis outside the box sets hi below lo, so no steps run.
                if (start < low || start > high) hi = -1;
                return;
            }
            double t0 = (low - start) / delta, t1 = (high - start) / delta;
            if (t0 > t1) std::swap(t0, t1);
            lo = std::max(lo, t0);
            hi = std::min(hi, t1);
        };
        clip(from.X, dx, box.MinX(), box.MaxX());
        clip(from.Y, dy, box.MinY(), box.MaxY());
        if (lo > hi) {
            first = 1;
            last = 0;
        } else {
            // The range is widened by one step on each side so that rounding of t * n cannot drop
            // a step that reaches the image.
            first = std::max<int64_t>(1, ToInt64(std::floor(lo * double(n))) - 1);
            last = std::min<int64_t>(n, ToInt64(std::ceil(hi * double(n))) + 1);
        }
    }
    for (int64_t i = first; i <= last; ++i) {
        if (smudge) {
            Smudge(at(i));
        } else {
            // Each push runs from the previous step's point to this one; the first step starts
            // exactly at the last point.
            Push(i == 1 ? from : at(i - 1), at(i));
        }
    }
    // The whole move is consumed even when the clipped range ran no steps.
    last_ = p;
}

void WarpStroke::PickUp(const Point& p) {
    const int64_t r = radius_, side = 2 * r + 1;
    // Pixels outside the image stay zero here, so the brush picks up transparent black there.
    carried_.assign(size_t(side * side * 4), 0.0f);
    const int64_t cx = Nearest(p.X), cy = Nearest(p.Y);
    PixelBuffer& image = *result_;
    for (int64_t dy = -r; dy <= r; ++dy) {
        const int64_t y = cy + dy;
        if (y < 0 || y >= image.Height()) continue;
        const uint8_t* row = image.Data() + y * image.Stride();
        for (int64_t dx = -r; dx <= r; ++dx) {
            const int64_t x = cx + dx;
            if (x < 0 || x >= image.Width()) continue;
            float* c = carried_.data() + ((dy + r) * side + (dx + r)) * 4;
            for (int ch = 0; ch < 4; ++ch) c[ch] = row[x * 4 + ch];
        }
    }
}

void WarpStroke::Smudge(const Point& p) {
    const int64_t r = radius_, side = 2 * r + 1;
    const int64_t cx = Nearest(p.X), cy = Nearest(p.Y);
    PixelBuffer& image = *result_;
    const double half = diameter_ / 2;
    const float keep = static_cast<float>(strength_);
    // The loop bounds are cut so that cx + dx and cy + dy stay inside the image.
    const int64_t y0 = std::max<int64_t>(-r, -cy), y1 = std::min<int64_t>(r, image.Height() - 1 - cy);
    const int64_t x0 = std::max<int64_t>(-r, -cx), x1 = std::min<int64_t>(r, image.Width() - 1 - cx);
    for (int64_t dy = y0; dy <= y1; ++dy) {
        uint8_t* row = image.Data() + (cy + dy) * image.Stride();
        for (int64_t dx = x0; dx <= x1; ++dx) {
            const float w = Weight(static_cast<float>(std::sqrt(double(dx * dx + dy * dy)) / half));
            if (!(w > 0)) continue;
            uint8_t* px = row + (cx + dx) * 4;
            float* c = carried_.data() + ((dy + r) * side + (dx + r)) * 4;
            for (int ch = 0; ch < 4; ++ch) {
                const float v = px[ch];
                // The pixel moves toward the carried colour by w; the carried colour then moves
                // toward the result by 1 - strength. For example, with carried 200, pixel 100, w =
                // 0.5 and strength 0.5, m is 150 and the carried value becomes 175.
                const float m = v + (c[ch] - v) * w;
                px[ch] = ByteOfFloat(m);
                c[ch] = m + (c[ch] - m) * keep;
            }
        }
    }
    Touch(cx, cy, r);
}

void WarpStroke::Push(const Point& from, const Point& to) {
    const float strength = static_cast<float>(strength_);
    const float dx = static_cast<float>(to.X - from.X) * strength, dy = static_cast<float>(to.Y - from.Y) * strength;
    const int64_t reach = static_cast<int64_t>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    // The margin t covers the farthest a sample can be displaced, plus two pixels for bilinear
    // neighbours.
    const int64_t cx = Nearest(to.X), cy = Nearest(to.Y), r = radius_, t = reach + 2;
    PixelBuffer& image = *result_;
    const int64_t x0 = std::max<int64_t>(0, cx - r - t), x1 = std::min<int64_t>(image.Width() - 1, cx + r + t);
    const int64_t y0 = std::max<int64_t>(0, cy - r - t), y1 = std::min<int64_t>(image.Height() - 1, cy + r + t);
    if (x1 < x0 || y1 < y0) return;
    const int64_t sw = x1 - x0 + 1, sh = y1 - y0 + 1;
    // Bilinear sampling needs at least two columns and two rows.
    if (sw < 2 || sh < 2) return;
    const size_t need = size_t(sw * sh * 4);
    // The scratch array only grows, so later steps with the same or smaller extent reuse it.
    if (scratch_.size() < need) scratch_.assign(need, 0.0f);
    // The region is first copied into a snapshot, so every sample reads pixels from before this
    // step rather than ones it has already rewritten.
    for (int64_t y = y0; y <= y1; ++y) {
        const uint8_t* row = image.Data() + y * image.Stride() + x0 * 4;
        float* s = scratch_.data() + (y - y0) * sw * 4;
        for (int64_t k = 0; k < sw * 4; ++k) s[k] = row[k];
    }
    const double half = diameter_ / 2;
    const float maxX = static_cast<float>(sw - 1), maxY = static_cast<float>(sh - 1);
    const float* snap = scratch_.data();
    auto at = [&](int64_t ix, int64_t iy) { return snap + (iy * sw + ix) * 4; };
    for (int64_t oy = -r; oy <= r; ++oy) {
        const int64_t y = cy + oy;
        if (y < y0 || y > y1) continue;
        uint8_t* row = image.Data() + y * image.Stride();
        for (int64_t ox = -r; ox <= r; ++ox) {
            const int64_t x = cx + ox;
            if (x < x0 || x > x1) continue;
            const float w = Weight(static_cast<float>(std::sqrt(double(ox * ox + oy * oy)) / half));
            if (!(w > 0)) continue;
            // Works backwards: each destination pixel fetches from its position moved against the
            // weighted motion, clamped to the snapshot.
            const float sx = std::clamp(static_cast<float>(x - x0) - dx * w, 0.0f, maxX);
            const float sy = std::clamp(static_cast<float>(y - y0) - dy * w, 0.0f, maxY);
            // Capping the index at the second-to-last column and row keeps ix + 1 and iy + 1 in
            // range; at the far edge the fraction then becomes 1.
            const int64_t ix = std::min<int64_t>(static_cast<int64_t>(std::floor(sx)), sw - 2);
            const int64_t iy = std::min<int64_t>(static_cast<int64_t>(std::floor(sy)), sh - 2);
            const float fx = sx - static_cast<float>(ix), fy = sy - static_cast<float>(iy);
            const float *p00 = at(ix, iy), *p10 = at(ix + 1, iy), *p01 = at(ix, iy + 1), *p11 = at(ix + 1, iy + 1);
            uint8_t* px = row + x * 4;
            for (int ch = 0; ch < 4; ++ch) {
                const float top = p00[ch] + (p10[ch] - p00[ch]) * fx;
                const float bottom = p01[ch] + (p11[ch] - p01[ch]) * fx;
                px[ch] = ByteOfFloat(top + (bottom - top) * fy);
            }
        }
    }
    Touch(cx, cy, r);
}

void WarpStroke::Touch(int64_t x, int64_t y, int64_t r) {
    const int64_t w = result_->Width(), h = result_->Height();
    const int64_t x0 = std::max<int64_t>(0, x - r), y0 = std::max<int64_t>(0, y - r);
    const int64_t x1 = std::min<int64_t>(w, x + r + 1), y1 = std::min<int64_t>(h, y + r + 1);
    if (x1 <= x0 || y1 <= y0) return;
    // Touched grows to the union of every step's square, clipped to the image.
    touched_ = touched_.Union({int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)});
}

PixelBufferRef WarpStroke::Commit(const std::optional<DocumentSelection>& selection) const {
    if (!result_) throw ObjectDisposedError("WarpStroke");
    PixelBufferRef copy = PixelFilters::Copy(result_.Get());
    if (!selection) return copy;
    const int32_t width = copy->Width(), height = copy->Height();
    const SelectionClip clip = selection->Clip(width, height);
    // With no coverage levels the area is empty, every d is 0, and the result is wholly Before.
    const PixelRect area = clip.Levels.empty() ? PixelRect{} : clip.Area;
    // Before is read through a plain copy when it is deferred, so the layer's buffer is never made whole.
    PixelBufferRef plainBefore;
    PixelBuffer* before = before_.Get().get();
    if (before->IsDeferred()) {
        plainBefore = PixelFilters::Copy(before_.Get());
        before = plainBefore.Get().get();
    }
    before->EnsureMaterialized();
    // Out is written through Data(), so the copy must be materialized.
    copy->EnsureMaterialized();
    PixelBuffer& out = *copy;
    ParallelFor(0, height, [&](int64_t row) {
        const int32_t y = static_cast<int32_t>(row);
        uint8_t* target = out.Data() + int64_t(y) * out.Stride();
        const uint8_t* kept = before->Data() + int64_t(y) * before->Stride();
        const bool inRows = y >= area.Y && y < area.Bottom();
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t d = (inRows && x >= area.X && x < area.Right())
                                   ? clip.Levels[size_t(y - area.Y) * size_t(area.Width) + size_t(x - area.X)]
                                   : 0;
            // Full coverage keeps the stroke's pixel unchanged.
            if (d == 255) continue;
            for (int ch = 0; ch < 4; ++ch) {
                // A weighted mean, rounded to the nearest value by adding 127. For example, with d
                // = 128, Before 0 and Result 255, (128 * 255 + 127) / 255 = 128.
                const uint32_t v = ((255 - d) * kept[x * 4 + ch] + target[x * 4 + ch] * d + 127) / 255;
                target[x * 4 + ch] = static_cast<uint8_t>(v);
            }
        }
    });
    return copy;
}

void WarpStroke::Dispose() noexcept {
    // Once result_ is empty, Append and Commit throw; the destructor calls this too.
    result_.Reset();
    before_.Reset();
}

}  // namespace ormolite
