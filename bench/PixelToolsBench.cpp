// paint_stroke of 200 points on a 4096 x 4096 layer through the whole tool (reading the points, mapping
// them into the layer, the brush stroke, the commit and the history step) beside the brush engine alone
// over the same pixels with the same settings: the tool's answer time should be the engine's plus little.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/BenchImages.h"

#include "core/workspace/BasicEditorServices.h"
#include "core/automation/McpTools.h"
#include "core/base/Numeric.h"
#include "core/edit/BrushStroke.h"
#include "core/project/JsonValue.h"
#include "core/workspace/SessionFiles.h"

namespace ormolite {
namespace {

constexpr int kSide = 4096;
constexpr int kPoints = 200;

// A wave across the layer.
std::vector<Point> Path() {
    std::vector<Point> points;
    for (int i = 0; i < kPoints; ++i) points.push_back({100 + i * 19.5, 2048 + 800 * std::sin(i / 10.0)});
    return points;
}

std::string Arguments() {
    std::string list;
    for (const Point& p : Path()) list += (list.empty() ? "[" : ", [") + FormatDouble(p.X) + ", " + FormatDouble(p.Y) + "]";
    return R"({"layer": "Photo", "tool": "brush", "color": "#3366CC", "size": 40, "hardness": 0.5, "opacity": 0.8, "points": [)" +
           list + "]}";
}

void BM_PaintStrokeTool200Points4096(benchmark::State& state) {
    BasicEditorServices services;
    EditorSession session(services, true);
    McpTools tools(session);
    PixelBufferRef photo = bench::PhotoLike(kSide, kSide);
    session.Add(SessionFiles::FromImage(photo.Get()->Retain(), "Photo"), "Photo", std::nullopt);
    const JsonValue arguments = JsonValue::Parse(Arguments());
    for (auto _ : state) {
        ToolResult result = tools.Call("paint_stroke", ToolArguments(&arguments));
        benchmark::DoNotOptimize(result.Content.data());
        state.PauseTiming();
        tools.Call("undo", ToolArguments());
        state.ResumeTiming();
    }
    session.Dispose();
}
BENCHMARK(BM_PaintStrokeTool200Points4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrushEngine200Points4096(benchmark::State& state) {
    PixelBufferRef photo = bench::PhotoLike(kSide, kSide);
    BrushSettings brush;
    brush.Diameter = 40;
    brush.Hardness = 0.5;
    brush.Color = Rgba{0x33, 0x66, 0xCC, 255};
    brush.Opacity = 0.8;
    const std::vector<Point> points = Path();
    // The previous result is let go only after the next stroke, as the tool's history lets go of an undone
    // step when the next one is recorded, so both loops reuse memory alike.
    PixelBufferRef previous;
    for (auto _ : state) {
        BrushStroke stroke(photo.Get(), kSide, kSide, brush, std::nullopt);
        for (const Point& p : points) stroke.Append(p);
        PixelBufferRef result = stroke.Commit();
        benchmark::DoNotOptimize(result.Get().get());
        stroke.Dispose();
        previous = std::move(result);
    }
}
BENCHMARK(BM_BrushEngine200Points4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ormolite
