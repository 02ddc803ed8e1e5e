#include "core/render/RenderBackend.h"

#include "core/base/Errors.h"
#include "core/base/Record.h"

namespace ormolite {

void AppendClipList(std::string& out, const MaskClipList& clips) {
    out += "[";
    bool first = true;
    if (clips) {
        for (const MaskClip& clip : *clips) {
            if (!first) out += ", ";
            first = false;
            out += clip.ToString();
        }
    }
    out += "]";
}

SurfaceGuard::SurfaceGuard(std::unique_ptr<IRenderSurface> surface) : surface_(std::move(surface)) {
    if (!surface_) throw InvalidOperationError("The render backend made no surface.");
}

SurfaceGuard::~SurfaceGuard() {
    try {
        surface_->Dispose();
    } catch (...) {
        // Disposal is best effort on the way out of a failure; the first error is the one reported.
    }
}

void ThrowNotSurfaceSize() { throw ArgumentError("not the surface's size", "pixels"); }

}  // namespace ormolite
