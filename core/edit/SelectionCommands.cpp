#include "core/edit/SelectionCommands.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "core/edit/MagicWand.h"

namespace ormolite {

namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();

// Where the parabolas of samples p < q, each (x - s)^2 + f[s], cross. Single precision throughout, so a
// grid transformed on any machine gives the same floats.
float Intersection(const float* f, int32_t p, int32_t q) {
    const float fq = static_cast<float>(q);
    const float fp = static_cast<float>(p);
    return ((fq * fq + f[q]) - (fp * fp + f[p])) / (static_cast<float>(q - p) * 2.0f);
}

// d[q] = min over p of (q - p)^2 + f[p]: the lower envelope of the parabolas rooted at the finite samples
// (Felzenszwalb and Huttenlocher). v holds the envelope's samples, z the boundaries between them; v needs
// n entries and z n + 1.
void Transform1D(const float* f, int32_t n, float* d, int32_t* v, float* z) {
    int32_t k = -1;
    for (int32_t q = 0; q < n; ++q) {
        if (f[q] == Infinity) continue;
        if (k < 0) {
            v[0] = q;
            z[0] = -Infinity;
            z[1] = Infinity;
            k = 0;
            continue;
        }
        float s = Intersection(f, v[k], q);
        // z[0] is -infinity, so for finite samples the walk stops at 0 by itself; the guard only keeps
        // samples that are not distances (NaN, -infinity) from walking off the array.
        while (k > 0 && s <= z[k]) {
            --k;
            s = Intersection(f, v[k], q);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = Infinity;
    }
    if (k < 0) {
        std::fill(d, d + n, Infinity);
        return;
    }
    k = 0;
    for (int32_t q = 0; q < n; ++q) {
        while (z[k + 1] < static_cast<float>(q)) ++k;
        const float dq = static_cast<float>(q - v[k]);
        d[q] = dq * dq + f[v[k]];
    }
}

// The scratch of one worker, allocated once and reused for every line it transforms.
struct LineScratch {
    explicit LineScratch(int32_t n) : d(size_t(n) + 2), v(size_t(n) + 2), z(size_t(n) + 3) {}
    std::vector<float> d;
    std::vector<int32_t> v;
    std::vector<float> z;
};

// Columns are gathered a few at a time, walking the rows once per block, so the strided reads of a
// column pass touch each cache line once instead of once per column.
constexpr int32_t ColumnBlock = 8;

}  // namespace

void SelectionCommands::DistanceTransform(std::span<float> grid, int32_t width, int32_t height,
                                          const std::function<bool(int32_t, int32_t)>& seedBeyond) {
    if (width <= 0 || height <= 0) return;
    if (static_cast<int64_t>(grid.size()) != int64_t(width) * height)
        throw ArgumentError("the grid does not hold width x height values", "grid");
    const int32_t n = std::max(width, height);
    const size_t stride = size_t(n) + 2;
    const int64_t w = width;
    float* const g = grid.data();

    // Columns: one extra sample above and below each, seeds or not as seedBeyond says.
    const int64_t blocks = (w + ColumnBlock - 1) / ColumnBlock;
    ParallelForRange(0, blocks, 1, [&](int64_t lo, int64_t hi) {
        LineScratch scratch(n);
        std::vector<float> f(stride * ColumnBlock), d(stride * ColumnBlock);
        for (int64_t block = lo; block < hi; ++block) {
            const int32_t x0 = static_cast<int32_t>(block * ColumnBlock);
            const int32_t count = std::min<int32_t>(ColumnBlock, width - x0);
            for (int32_t b = 0; b < count; ++b) {
                f[b * stride] = seedBeyond(x0 + b, -1) ? 0.0f : Infinity;
                f[b * stride + size_t(height) + 1] = seedBeyond(x0 + b, height) ? 0.0f : Infinity;
            }
            for (int32_t y = 0; y < height; ++y) {
                const float* row = g + w * y + x0;
                for (int32_t b = 0; b < count; ++b) f[b * stride + 1 + size_t(y)] = row[b];
            }
            for (int32_t b = 0; b < count; ++b) {
                Transform1D(f.data() + b * stride, height + 2, d.data() + b * stride, scratch.v.data(),
                            scratch.z.data());
            }
            for (int32_t y = 0; y < height; ++y) {
                float* row = g + w * y + x0;
                for (int32_t b = 0; b < count; ++b) row[b] = d[b * stride + 1 + size_t(y)];
            }
        }
    });

    // Rows: one extra sample left and right of each.
    ParallelForRange(0, height, 16, [&](int64_t lo, int64_t hi) {
        LineScratch scratch(n);
        std::vector<float> f(stride);
        for (int64_t y = lo; y < hi; ++y) {
            const int32_t yy = static_cast<int32_t>(y);
            float* row = g + w * y;
            f[0] = seedBeyond(-1, yy) ? 0.0f : Infinity;
            std::copy(row, row + width, f.begin() + 1);
            f[size_t(width) + 1] = seedBeyond(width, yy) ? 0.0f : Infinity;
            Transform1D(f.data(), width + 2, scratch.d.data(), scratch.v.data(), scratch.z.data());
            std::copy(scratch.d.begin() + 1, scratch.d.begin() + 1 + width, row);
        }
    });
}

DocumentSelectionPtr SelectionCommands::Inverse(const DocumentSelectionPtr& selection, int32_t width,
                                                int32_t height) {
    if (!selection) return nullptr;
    const Rect canvas{0, 0, static_cast<double>(width), static_cast<double>(height)};
    return std::make_shared<const DocumentSelection>(DocumentSelection::Rectangle(canvas).Subtracting(*selection));
}

DocumentSelectionPtr SelectionCommands::FromLayer(const CanvasDocument& document, const ImageLayer& layer) {
    if (!layer.Image || layer.IsGroup) return nullptr;
    // The layer alone as the document's only layer: shown, top level, unclipped (a clipped layer is
    // rendered without its base), fully opaque and Normal, with its transform, mask and effects.
    ImageLayer alone = layer;
    alone.IsVisible = true;
    alone.ParentId = std::nullopt;
    alone.MaskSourceId = std::nullopt;
    alone.Opacity = 1.0;
    alone.BlendMode = LayerBlendMode::Normal;
    const CanvasDocument single = document.WithLayers(
        EquatableList<ImageLayerPtr>(std::vector<ImageLayerPtr>{std::make_shared<const ImageLayer>(std::move(alone))}));

    std::vector<uint8_t> map;
    int32_t width = 0, height = 0;
    {
        // The rendered buffer's guard is destroyed before the backend, so the render is released before
        // the pyramid is disposed, also when a step fails.
        SoftwareRenderBackend backend;
        PixelBufferRef rendered = LayerOrmolite::Render(single, backend);
        rendered->EnsureMaterialized();
        width = rendered->Width();
        height = rendered->Height();
        map.assign(size_t(width) * size_t(height), 0);
        ParallelForRange(0, height, 64, [&](int64_t lo, int64_t hi) {
            for (int64_t y = lo; y < hi; ++y) {
                const uint8_t* row = rendered->Row(static_cast<int32_t>(y)).data();
                uint8_t* out = map.data() + size_t(y) * size_t(width);
                for (int32_t x = 0; x < width; ++x) out[x] = row[4 * x + 3] >= 128 ? 1 : 0;
            }
        });
    }
    auto [traced, status] = MagicWand::Outline(map, width, height);
    (void)status;
    if (!traced) return nullptr;
    return std::make_shared<const DocumentSelection>(std::move(*traced));
}

DocumentSelectionPtr SelectionCommands::Grow(const DocumentSelectionPtr& selection, int32_t width, int32_t height,
                                             int32_t amount) {
    if (!selection) return nullptr;
    if (amount == 0) return selection;
    // |amount| in 64 bits: the most negative int32 has no 32-bit absolute value.
    const int64_t m = std::abs(int64_t(amount));
    const double margin = static_cast<double>(m + 2);
    const Rect bounds = selection->Bounds();
    const Rect grown{bounds.X - margin, bounds.Y - margin, bounds.Width + 2 * margin, bounds.Height + 2 * margin};
    // Cut to the canvas before making it whole pixels: the canvas edges are integers, so this is the same
    // area, and a huge amount cannot push the rectangle past what 32-bit pixel rectangles hold.
    const Rect canvas{0, 0, static_cast<double>(width), static_cast<double>(height)};
    const PixelRect area = grown.Intersect(canvas).Enclosing().Intersect(PixelRect{0, 0, width, height});
    if (area.IsEmpty()) return nullptr;
    const int32_t w = area.Width, h = area.Height;
    const size_t count = size_t(w) * size_t(h);

    const bool grow = amount > 0;
    std::vector<uint8_t> levels = selection->Levels(area);
    std::vector<float> grid(count);
    for (size_t i = 0; i < count; ++i) grid[i] = ((levels[i] >= 128) == grow) ? 0.0f : Infinity;

    // Shrinking treats the canvas around the area as unselected, but not what lies beyond the canvas, so
    // the canvas edge does not eat into the selection.
    DistanceTransform(grid, w, h, [&](int32_t x, int32_t y) {
        if (grow) return false;
        const int64_t cx = int64_t(x) + area.X, cy = int64_t(y) + area.Y;
        return cx >= 0 && cx < width && cy >= 0 && cy < height;
    });

    const float a = static_cast<float>(amount);
    const float t = a * a;
    std::vector<uint8_t> map(count);
    for (size_t i = 0; i < count; ++i) {
        const bool selected = levels[i] >= 128;
        map[i] = grow ? uint8_t(selected || grid[i] <= t) : uint8_t(selected && grid[i] > t);
    }
    levels = {};
    grid = {};

    auto [traced, status] = MagicWand::Outline(map, w, h);
    (void)status;
    if (!traced) return nullptr;
    const double dx = area.X, dy = area.Y;
    return std::make_shared<const DocumentSelection>(
        traced->Transformed([dx, dy](const Point& p) { return Point{p.X + dx, p.Y + dy}; }));
}

}  // namespace ormolite
