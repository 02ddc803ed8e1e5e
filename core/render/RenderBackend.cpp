#include "core/render/RenderBackend.h"

#include "core/base/Errors.h"
#include "core/base/Record.h"

namespace ormolite {

namespace {
std::string_view SourceName(const PixelSourcePtr& source) { return source ? source->PrintedName() : ""; }
std::string_view BufferName(const PixelBufferPtr& buffer) {
    return buffer ? PrintedTypeName<PixelBuffer>::value : std::string_view();
}
}  // namespace

uint64_t MaskClip::Hash() const { return HashOf(Coverage, Placement, Outside); }

std::string MaskClip::ToString() const {
    return RecordPrinter("MaskClip")
        .Field("Coverage", BufferName(Coverage))
        .Field("Placement", Placement)
        .Field("Outside", Outside)
        .Finish();
}

uint64_t LayerDraw::Hash() const {
    return HashOf(std::hash<const void*>{}(Source.get()), Placement, Opacity, Blend, Mask,
                  std::hash<const void*>{}(Clips.get()));
}

std::string LayerDraw::ToString() const {
    std::string clips = "[";
    for (const MaskClip& clip : ClipList()) {
        if (clips.size() > 1) clips += ", ";
        clips += clip.ToString();
    }
    clips += "]";
    return RecordPrinter("LayerDraw")
        .Field("Source", SourceName(Source))
        .Field("Placement", Placement)
        .Field("Opacity", Opacity)
        .Field("Blend", Blend)
        .Field("Mask", BufferName(Mask))
        .Field("Clips", clips)
        .Finish();
}

uint64_t LiveEdit::Hash() const {
    return HashOf(LayerId, std::hash<const void*>{}(Source.get()), Placement, Mask);
}

std::string LiveEdit::ToString() const {
    return RecordPrinter("LiveEdit")
        .Field("LayerId", LayerId)
        .Field("Source", SourceName(Source))
        .Field("Placement", Placement)
        .Field("Mask", BufferName(Mask))
        .Finish();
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
