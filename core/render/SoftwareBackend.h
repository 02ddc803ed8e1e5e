#pragma once
// The CPU render backend: the reference for every pixel the layer renderer produces. Every render that
// does not go to the window makes one, renders through it and disposes it. Its parts, one to a file:
// SoftwareSampling (where a pixel centre lands in a source and how it is read there), SoftwareComposite
// (a row of samples blended in one mode, with its proven fast paths) and SoftwareSurface (the buffer
// that draw commands composite into, and the draw's plan of columns and rows).
#include <cstdint>
#include <memory>
#include <string>

#include "core/render/DownsamplePyramid.h"
#include "core/render/RenderBackend.h"
#include "core/render/SoftwareSampling.h"
#include "core/render/SoftwareSurface.h"

namespace ormolite {

class SoftwareRenderBackend final : public IRenderBackend {
public:
    using Surface = SoftwareSurface;

    SoftwareRenderBackend();
    ~SoftwareRenderBackend() override;

    // "software".
    std::string Name() const override;
    // A new transparent surface over this backend's pyramid; the caller disposes it before the backend.
    std::unique_ptr<IRenderSurface> CreateSurface(int32_t width, int32_t height) override;
    // A transparent surface holding `part` alone; a part not inside the surface or empty is an argument
    // error naming "part".
    std::unique_ptr<IRenderSurface> CreatePartSurface(int32_t width, int32_t height, const PixelRect& part) override;
    // The software backend has no window: an invalid-operation error "no window has been bound".
    std::unique_ptr<IRenderSurface> CreateWindowSurface(int32_t width, int32_t height) override;
    // Empties the pyramid (it stays usable, so a backend disposed twice is harmless).
    void Dispose() override;
    // Empties the pyramid's entries of released sources.
    void ReleaseUnheld() override;

    DownsamplePyramid& Pyramid() noexcept { return pyramid_; }

private:
    DownsamplePyramid pyramid_;
};

}  // namespace ormolite
