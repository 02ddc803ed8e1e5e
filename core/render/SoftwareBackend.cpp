/*
 * Implements the CPU backend: every surface it creates, whole or part, is built over this
 * backend's single downsample pyramid, and Dispose, ReleaseUnheld and destruction act only on that
 * pyramid.
 */
#include "core/render/SoftwareBackend.h"

#include "core/base/Errors.h"

namespace ormolite {

SoftwareRenderBackend::SoftwareRenderBackend() = default;
// Empties the pyramid as Dispose does, so surfaces created from this backend must be disposed
// first.
SoftwareRenderBackend::~SoftwareRenderBackend() { pyramid_.Dispose(); }

std::string SoftwareRenderBackend::Name() const { return "software"; }

std::unique_ptr<IRenderSurface> SoftwareRenderBackend::CreateSurface(int32_t width, int32_t height) {
    return std::make_unique<Surface>(width, height, pyramid_);
}

std::unique_ptr<IRenderSurface> SoftwareRenderBackend::CreatePartSurface(int32_t width, int32_t height,
                                                                         const PixelRect& part) {
    return std::make_unique<Surface>(width, height, part, pyramid_);
}

std::unique_ptr<IRenderSurface> SoftwareRenderBackend::CreateWindowSurface(int32_t, int32_t) {
    // Throws whatever size is asked, since this backend never binds a window.
    throw InvalidOperationError("no window has been bound");
}

void SoftwareRenderBackend::Dispose() { pyramid_.Dispose(); }

void SoftwareRenderBackend::ReleaseUnheld() { pyramid_.ReleaseUnheld(); }

}  // namespace ormolite
