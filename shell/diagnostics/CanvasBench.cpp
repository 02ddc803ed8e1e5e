/*
 * Measures how a very large ramp-filled square document draws into a view-sized surface, once
 * fitted and once at 100 %. Run fills the image, wraps it in a one-layer document and takes a
 * backend and surface under guards. It times Time for the fitted view and for the full-size view,
 * then records the peak working set and the pixels the fitted view reads. Failure turns an
 * over-budget Result into text, and ToString prints the fields followed by the budget verdict.
 */
#include "shell/diagnostics/CanvasBench.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "core/base/ParallelFor.h"
#include "core/render/LayerOrmolite.h"
#include "shell/diagnostics/BenchSupport.h"
#include "shell/diagnostics/SelfTestDevice.h"

namespace ormolite::shell {

std::string CanvasBench::Result::ToString() const {
    return RecordPrinter(TypeName)
        .Field("DocumentPixels", DocumentPixels)
        .Field("ViewPixels", ViewPixels)
        .Field("PixelsRead", PixelsRead)
        .Field("FittedMs", FittedMs)
        .Field("FullSizeMs", FullSizeMs)
        .Field("PeakWorkingSetBytes", PeakWorkingSetBytes)
        .Field("WithinBudget", WithinBudget())
        .Finish();
}

// Only row 0 is computed; EnsureMaterialized gives the buffer real rows before any write. Worked:
// width 3 gives red 0, 127 and 255.
PixelBufferRef CanvasBench::Fill(int32_t width, int32_t height) {
    PixelBufferRef image = PixelBuffer::Allocate(width, height);
    image->EnsureMaterialized();
    uint8_t* first = image->Row(0).data();
    for (int32_t x = 0; x < width; ++x) {
        const int red = x * 255 / std::max(1, width - 1);
        uint8_t* p = first + size_t(x) * 4;
        p[0] = uint8_t(red);
        p[1] = uint8_t(255 - red);
        p[2] = 128;
        p[3] = 255;
    }
    // A 10,000-pixel square is 400 MB: the copies run on the pool, each worker its own rows.
    const size_t bytes = size_t(width) * 4;
    PixelBuffer& target = *image;
    // Rows 1 to height - 1, in chunks of 64, copy row 0; row 0 is only read, so no worker reads a
    // row another is writing.
    ParallelForRange(1, height, 64, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) std::memcpy(target.Row(int32_t(y)).data(), first, bytes);
    });
    return image;
}

double CanvasBench::Time(const CanvasDocument& document, const CanvasViewport& viewport, IRenderSurface& surface,
                         IRenderBackend& backend) {
    auto frame = [&](const CanvasViewport& shown) {
        // Clearing first keeps each timed frame a full redraw rather than drawing over the last.
        surface.Clear();
        LayerOrmolite::DrawView(document, shown, surface, backend, std::nullopt, Point{0, 0}, std::nullopt);
    };
    // Three warm-up frames fill caches and the pyramid outside the stopwatch.
    for (int i = 0; i < 3; ++i) frame(viewport);
    const BenchClock::time_point start = BenchClock::now();
    CanvasViewport shown = viewport;
    for (int i = 0; i < 12; ++i) {
        // Shifting one pixel right each frame gives twelve distinct viewports, so no frame can
        // reuse the previous one.
        shown = shown.Translated(Point{1, 0});
        frame(shown);
    }
    // The read-back waits for every queued frame; its buffer is released at once, since only the
    // wait matters.
    surface.Read().Reset();
    return MillisecondsSince(start) / 12;
}

CanvasBench::Result CanvasBench::Run(ISelfTestDevice& device, int32_t side, int32_t viewWidth, int32_t viewHeight) {
    PixelBufferRef image = Fill(side, side);
    const CanvasDocument document = SquareDocument(side, "bench", image.Get());
    // Declared before the surface guard, so the surface is destroyed first and the backend
    // disposed after it.
    BackendGuard backend(device.MakeRenderBackend());
    SurfaceGuard surface(backend->CreateSurface(viewWidth, viewHeight));

    const CanvasViewport fitted = ViewOf(viewWidth, viewHeight).Fit(document.Size());
    Result result;
    result.FittedMs = Time(document, fitted, *surface, *backend);
    // Full size is zoom 1 about the fitted view's centre, so both timings look at the same middle
    // of the document.
    const CanvasViewport fullSize = fitted.ZoomedTo(1, fitted.Center(), document.Size());
    result.FullSizeMs = Time(document, fullSize, *surface, *backend);
    // Read after both timings, so the peak covers the pyramid and caches each view built.
    result.PeakWorkingSetBytes = device.PeakWorkingSet();
    result.DocumentPixels = int64_t(side) * side;
    result.ViewPixels = int64_t(viewWidth) * viewHeight;
    result.PixelsRead = fitted.PixelsToRead(document.Size());
    return result;
}

std::optional<std::string> CanvasBench::Failure(const Result& result) {
    if (result.WithinBudget()) return std::nullopt;
    return "a frame reads " + std::to_string(result.PixelsRead) + " pixels for a window of " +
           std::to_string(result.ViewPixels) + ": the cost is following the document";
}

}  // namespace ormolite::shell
