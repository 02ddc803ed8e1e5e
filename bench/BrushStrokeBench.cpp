// Brush strokes: dabs per second of a 40-pixel soft round brush along a long stroke, beside libmypaint
// painting the same stroke on its own tiled surface in the same run, and the cost of the same stroke on a
// small and on a very large layer (a stroke's cost must not grow with the layer).
//
// libmypaint runs twice: its whole brush engine (stroke_to, with its dynamics) and its surface alone
// (draw_dab at the centres our stroke dabs at). Both are given the pointer events in the same groups as
// ours, between begin_atomic and end_atomic, as a painting program would.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <mypaint-brush.h>
#include <mypaint-fixed-tiled-surface.h>
}

#include "core/base/ParallelFor.h"
#include "core/base/PixelBuffer.h"
#include "core/edit/BrushStroke.h"

namespace ormolite {
namespace {

constexpr double Diameter = 40;
constexpr double Hardness = 0.5;  // soft: spacing 1 pixel for a 40-pixel brush
constexpr int Canvas = 2048;

// Pointer events 4 pixels apart along a long wavy stroke over most of the canvas.
const std::vector<Point>& Events() {
    static const std::vector<Point> events = [] {
        std::vector<Point> points;
        for (int row = 0; row < 6; ++row) {
            const double y0 = 150 + row * 300;
            for (double x = 100; x <= Canvas - 100; x += 4) {
                const double dir = row % 2 ? Canvas - x : x;
                points.push_back({dir, y0 + 60 * std::sin(x / 90)});
            }
        }
        return points;
    }();
    return events;
}

// The centres our stroke dabs at: every spacing along the polyline, as BrushStroke lays them.
std::vector<std::vector<Point>> DabCentres(double spacing) {
    std::vector<std::vector<Point>> groups;
    const auto& events = Events();
    groups.push_back({events[0]});
    double carry = spacing;
    for (size_t i = 1; i < events.size(); ++i) {
        const Point a = events[i - 1], b = events[i];
        const double dx = b.X - a.X, dy = b.Y - a.Y, d = std::sqrt(dx * dx + dy * dy);
        std::vector<Point> group;
        double f = carry;
        for (; f <= d; f += spacing) group.push_back({a.X + dx * f / d, a.Y + dy * f / d});
        carry = f - d;
        groups.push_back(std::move(group));
    }
    return groups;
}

// An opaque white layer whose memory is really there (fresh pages would make every first read a fault).
PixelBufferRef WhiteLayer(int side) {
    PixelBufferRef layer = PixelBuffer::Allocate(side, side);
    ParallelFor(0, side, [&](int64_t y) {
        auto row = layer->Row(int32_t(y));
        std::fill(row.begin(), row.end(), uint8_t(255));
    });
    return layer;
}

BrushSettings Soft40() {
    BrushSettings s;
    s.Diameter = Diameter;
    s.Hardness = Hardness;
    s.Color = Rgba::Black();
    return s;
}

size_t DabCount() {
    size_t n = 0;
    for (const auto& group : DabCentres(1)) n += group.size();
    return n;
}

void BM_Ormolite_SoftRound40_Stroke(benchmark::State& state) {
    PixelBufferRef target = WhiteLayer(Canvas);
    const auto& events = Events();
    for (auto _ : state) {
        BrushStroke stroke(target.Get(), Canvas, Canvas, Soft40(), std::nullopt);
        for (const Point& p : events) stroke.Append(p);
        PixelBufferRef committed = stroke.Commit();
        benchmark::DoNotOptimize(committed.Get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(DabCount()));
    state.counters["dabs_per_stroke"] = double(DabCount());
    state.SetLabel("items = dabs");
}
BENCHMARK(BM_Ormolite_SoftRound40_Stroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// Counts the dabs libmypaint's engine lays by wrapping the surface's draw_dab.
MyPaintSurfaceDrawDabFunction originalDrawDab = nullptr;
int64_t mypaintDabs = 0;
int CountingDrawDab(MyPaintSurface* self, float x, float y, float radius, float r, float g, float b, float opaque,
                    float hardness, float eraser, float aspect, float angle, float lockAlpha, float colorize) {
    ++mypaintDabs;
    return originalDrawDab(self, x, y, radius, r, g, b, opaque, hardness, eraser, aspect, angle, lockAlpha, colorize);
}

MyPaintBrush* MypaintSoft40() {
    MyPaintBrush* brush = mypaint_brush_new();
    mypaint_brush_from_defaults(brush);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(float(Diameter / 2)));
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_HARDNESS, float(Hardness));
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_OPAQUE, 1.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_OPAQUE_MULTIPLY, 1.0f);
    // One dab per pixel of the path, as ours: radius 20, 20 dabs per radius.
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_ACTUAL_RADIUS, float(Diameter / 2));
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_BASIC_RADIUS, 0.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_SECOND, 0.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_SLOW_TRACKING, 0.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_SLOW_TRACKING_PER_DAB, 0.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_H, 0.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_S, 0.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_V, 0.0f);
    return brush;
}

void BM_Libmypaint_SoftRound40_Stroke(benchmark::State& state) {
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(Canvas, Canvas);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
    originalDrawDab = surface->draw_dab;
    surface->draw_dab = CountingDrawDab;
    MyPaintBrush* brush = MypaintSoft40();
    const auto& events = Events();
    mypaintDabs = 0;
    for (auto _ : state) {
        mypaint_brush_reset(brush);
        mypaint_brush_new_stroke(brush);
        for (const Point& p : events) {
            mypaint_surface_begin_atomic(surface);
            mypaint_brush_stroke_to(brush, surface, float(p.X), float(p.Y), 1.0f, 0.0f, 0.0f, 0.01);
            MyPaintRectangle roi;
            mypaint_surface_end_atomic(surface, &roi);
        }
    }
    state.SetItemsProcessed(mypaintDabs);
    state.counters["dabs_per_stroke"] = double(mypaintDabs) / double(state.iterations());
    state.SetLabel("items = dabs");
    mypaint_brush_unref(brush);
    surface->draw_dab = originalDrawDab;
    mypaint_surface_unref(surface);
}
BENCHMARK(BM_Libmypaint_SoftRound40_Stroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Libmypaint_SoftRound40_Dabs(benchmark::State& state) {
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(Canvas, Canvas);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
    const auto groups = DabCentres(1);
    for (auto _ : state) {
        for (const auto& group : groups) {
            mypaint_surface_begin_atomic(surface);
            for (const Point& c : group)
                mypaint_surface_draw_dab(surface, float(c.X), float(c.Y), float(Diameter / 2), 0, 0, 0, 1.0f,
                                         float(Hardness), 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
            MyPaintRectangle roi;
            mypaint_surface_end_atomic(surface, &roi);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(DabCount()));
    state.SetLabel("items = dabs");
    mypaint_surface_unref(surface);
}
BENCHMARK(BM_Libmypaint_SoftRound40_Dabs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stroke budget: the same stroke (construction, every append, commit and release) on a 1024 x 1024
// and on a 10000 x 10000 layer. Only the tiles the stroke touches may cost anything.
void BM_Ormolite_StrokeOnLayer(benchmark::State& state) {
    const int side = int(state.range(0));
    PixelBufferRef target = WhiteLayer(side);
    std::vector<Point> events;
    for (double x = 60; x <= 960; x += 4) events.push_back({x, 500 + 300 * std::sin(x / 70)});
    for (auto _ : state) {
        BrushStroke stroke(target.Get(), side, side, Soft40(), std::nullopt);
        for (const Point& p : events) stroke.Append(p);
        PixelBufferRef committed = stroke.Commit();
        benchmark::DoNotOptimize(committed.Get());
    }
}
BENCHMARK(BM_Ormolite_StrokeOnLayer)->Arg(1024)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
