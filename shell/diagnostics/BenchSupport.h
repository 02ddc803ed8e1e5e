#pragma once
// What the self-test's benchmarks share: the stopwatch, the one-layer square document they draw, the
// view they draw it into, and a guard that disposes the backend however a run ends.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/base/Errors.h"
#include "core/model/CanvasDocument.h"
#include "core/render/CanvasViewport.h"
#include "core/render/RenderBackend.h"

namespace ormolite::shell {

// The high-resolution counter (QueryPerformanceCounter under Windows).
using BenchClock = std::chrono::steady_clock;

inline double MillisecondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// A visible layer of `side` x `side` showing `image` at (0, 0) with high-quality sampling, alone in a
// document of that size at 72 pixels per inch; both with new ids. The document borrows the image.
inline ImageLayer SquareLayer(int32_t side, std::string name, const PixelBufferPtr& image) {
    ImageLayer layer;
    layer.Name = std::move(name);
    layer.Image = image;
    layer.Transform = LayerTransform{Point{0, 0}, Size{double(side), double(side)}}.WithSampling(LayerSampling::High);
    return layer;
}

inline CanvasDocument SquareDocument(int32_t side, std::string name, const PixelBufferPtr& image) {
    CanvasDocument document;
    document.Width = document.Height = side;
    document.Resolution = 72;
    document.Layers = EquatableList<ImageLayerPtr>{std::make_shared<const ImageLayer>(SquareLayer(side, std::move(name), image))};
    return document;
}

// A view of width x height at backing scale 1 and zoom 1, unpanned and following fit.
inline CanvasViewport ViewOf(int32_t width, int32_t height) {
    return CanvasViewport{}.WithViewSize(Size{double(width), double(height)}).WithBackingScale(1).WithZoom(1).WithPan(Point{0, 0}).WithFollowsFit(true);
}

// Disposes the backend, after the surfaces made from it, however the scope ends.
class BackendGuard {
public:
    // A device that hands out no backend is an invalid-operation error.
    explicit BackendGuard(std::unique_ptr<IRenderBackend> backend) : backend_(std::move(backend)) {
        if (!backend_) throw InvalidOperationError("the device has no render backend");
    }
    BackendGuard(const BackendGuard&) = delete;
    BackendGuard& operator=(const BackendGuard&) = delete;
    ~BackendGuard() {
        try {
            backend_->Dispose();
        } catch (...) {
            // Best effort on the way out of a failure: the first error is the one reported.
        }
    }
    IRenderBackend& operator*() const noexcept { return *backend_; }
    IRenderBackend* operator->() const noexcept { return backend_.get(); }

private:
    std::unique_ptr<IRenderBackend> backend_;
};

}  // namespace ormolite::shell
