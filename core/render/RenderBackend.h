#pragma once
// The render interfaces. The layer renderer never writes the pixels of its target itself: it issues draw
// commands (LayerDraw) to a surface (IRenderSurface) that a backend (IRenderBackend) made for it, and it
// reads and writes whole surfaces where adjustment layers and clipping groups need the pixels below.
// The software backend is the reference for every pixel; the Direct2D backend must match it within the
// self-test's tolerances.
//
// What the layer renderer requires of every backend:
//  - Draw maps each target pixel centre back through Placement, samples nearest for Nearest and smoothly
//    otherwise, takes coverage = Opacity x mask x each clip, and blends with Blending::Composite in the
//    command's mode. A placement that is not drawable, or an opacity <= 0, draws nothing.
//  - Any number of surfaces of one backend may be alive at once; they are drawn onto one another with a
//    whole-surface placement (origin 0, 0, the surface's size, no rotation, Nearest). A 1 x 1 source drawn
//    that way gives every pixel of the surface that one pixel, the last row and column included.
//  - Read after Draw sees every earlier draw; Write followed by Draw draws over the written pixels.
//  - Sources are read only through IPixelSource, except that the buffer of a BufferSource may be taken
//    directly; only Cacheable sources may be cached between draws.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <span>
#include <string>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/model/LayerTransform.h"
#include "core/base/PixelBuffer.h"
#include "core/base/PixelSource.h"
#include "core/base/Record.h"
#include "core/model/LayerBlendMode.h"

namespace ormolite {

// A clip by coverage: the red channel of Coverage (0 hides, 255 shows) stretched over Placement's box on
// the surface, and Outside (0..255) everywhere beyond the box. Outside exists because a mask with its own
// placement need not cover the whole layer (LayerMask::Beyond decides 0 or 255). Equality: the coverage
// by identity, the rest by value.
struct MaskClip {
    PixelBufferPtr Coverage{};
    LayerTransform Placement{};
    uint8_t Outside = 0;

    MaskClip WithCoverage(PixelBufferPtr v) const { auto c = *this; c.Coverage = std::move(v); return c; }
    MaskClip WithPlacement(const LayerTransform& v) const { auto c = *this; c.Placement = v; return c; }
    MaskClip WithOutside(uint8_t v) const { auto c = *this; c.Outside = v; return c; }

    static constexpr std::string_view TypeName = "MaskClip";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Coverage", &MaskClip::Coverage), RecordMember("Placement", &MaskClip::Placement),
                          RecordMember("Outside", &MaskClip::Outside)};
    }
    friend bool operator==(const MaskClip& a, const MaskClip& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

// A read-only list of clips, shared between commands and compared by identity (the same list object);
// null is the empty list.
using MaskClipList = std::shared_ptr<const std::vector<MaskClip>>;

// "[clip, clip]": a draw prints its clips item by item.
void AppendClipList(std::string& out, const MaskClipList& clips);

// One draw command. Equality: the source, the mask and the clip list by identity, the rest by value.
struct LayerDraw {
    PixelSourcePtr Source{};         // required: the pixels to draw
    LayerTransform Placement{};      // required: where the source's box stands, in surface pixels
    double Opacity = 1.0;            // multiplies the coverage of every pixel
    LayerBlendMode Blend = LayerBlendMode::Normal;
    PixelBufferPtr Mask{};           // optional: red channel stretched over the source's own box
    MaskClipList Clips{};            // optional: further coverages with placements of their own

    std::span<const MaskClip> ClipList() const noexcept {
        return Clips ? std::span<const MaskClip>(*Clips) : std::span<const MaskClip>();
    }

    LayerDraw WithSource(PixelSourcePtr v) const { auto d = *this; d.Source = std::move(v); return d; }
    LayerDraw WithPlacement(const LayerTransform& v) const { auto d = *this; d.Placement = v; return d; }
    LayerDraw WithOpacity(double v) const { auto d = *this; d.Opacity = v; return d; }
    LayerDraw WithBlend(LayerBlendMode v) const { auto d = *this; d.Blend = v; return d; }
    LayerDraw WithMask(PixelBufferPtr v) const { auto d = *this; d.Mask = std::move(v); return d; }
    LayerDraw WithClips(MaskClipList v) const { auto d = *this; d.Clips = std::move(v); return d; }

    static constexpr std::string_view TypeName = "LayerDraw";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Source", &LayerDraw::Source), RecordMember("Placement", &LayerDraw::Placement),
                          RecordMember("Opacity", &LayerDraw::Opacity), RecordMember("Blend", &LayerDraw::Blend),
                          RecordMember("Mask", &LayerDraw::Mask),
                          RecordMember("Clips", &LayerDraw::Clips).PrintedBy(AppendClipList)};
    }
    friend bool operator==(const LayerDraw& a, const LayerDraw& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

// A tool's pending change of one layer, drawn in place of the document's without changing the document.
// Equality: the id and placement by value, the source and mask by identity.
struct LiveEdit {
    Guid LayerId{};
    PixelSourcePtr Source{};                 // optional: pixels drawn instead of the layer's image
    std::optional<LayerTransform> Placement{};  // optional: placement used instead of the layer's transform
    PixelBufferPtr Mask{};                   // optional: coverage used instead of the layer's mask coverage

    LiveEdit WithLayerId(const Guid& v) const { auto e = *this; e.LayerId = v; return e; }
    LiveEdit WithSource(PixelSourcePtr v) const { auto e = *this; e.Source = std::move(v); return e; }
    LiveEdit WithPlacement(std::optional<LayerTransform> v) const { auto e = *this; e.Placement = v; return e; }
    LiveEdit WithMask(PixelBufferPtr v) const { auto e = *this; e.Mask = std::move(v); return e; }

    static constexpr std::string_view TypeName = "LiveEdit";
    static constexpr auto Members() {
        return std::tuple{RecordMember("LayerId", &LiveEdit::LayerId), RecordMember("Source", &LiveEdit::Source),
                          RecordMember("Placement", &LiveEdit::Placement), RecordMember("Mask", &LiveEdit::Mask)};
    }
    friend bool operator==(const LiveEdit& a, const LiveEdit& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

// A render target. Surfaces are disposed before their backend; Dispose releases the pixels and may be
// called more than once.
class IRenderSurface {
public:
    virtual ~IRenderSurface() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // Every pixel becomes transparent black, clips notwithstanding.
    virtual void Clear() = 0;
    // Composites one command into the pixels inside the current clip.
    virtual void Draw(const LayerDraw& draw) = 0;
    // Pushes Rect::Rounded(rect) intersected with the current clip, so nested clips only narrow.
    virtual void PushClip(const Rect& rect) = 0;
    // Removes the top clip; nothing on an empty stack.
    virtual void PopClip() = 0;
    // A buffer of the surface's size holding its premultiplied pixels. Later changes of the surface never
    // show in it; it may be the surface's own buffer until then (no copy), so a caller that changes it in
    // place and goes on drawing on the surface writes it back with Write first.
    virtual PixelBufferRef Read() = 0;
    // Replaces every pixel, clips notwithstanding. A buffer of another size is an argument error
    // "not the surface's size" naming "pixels", and the surface is unchanged.
    virtual void Write(const PixelBufferPtr& pixels) = 0;
    // Finishes every draw made so far, so that the pixels no longer depend on the draws' sources: a
    // backend may keep draws waiting until its pixels are read, and a draw's sources must stay unchanged
    // until then. Nothing to do for a backend that draws at once.
    virtual void Flush() {}
    // A change of the pixels that goes row by row, for a backend that keeps draws waiting to run it among
    // them band by band while each band is in the cache: `rows` is a part of the buffer Read gives, and
    // pass(y, n, first, stride) changes its rows y to y + n - 1, the first at `first` (its pixel at the
    // part's left edge), the next `stride` bytes on. It reaches no other row, may run on any thread and
    // more than once at a time for different rows, and runs for every row of the part once, in its place
    // among the draws, before the pixels are next read. What it uses must live until then. False when the
    // backend does not take it: the caller reads, changes and writes the pixels itself.
    using RowPass = std::function<void(int32_t y, int32_t n, uint8_t* first, int64_t stride)>;
    virtual bool DeferRows(const PixelRect& /*rows*/, RowPass /*pass*/) { return false; }
    virtual void Dispose() = 0;
};

class IRenderBackend {
public:
    virtual ~IRenderBackend() = default;
    // A short text naming the backend ("direct2d", "direct2d (warp)", ...).
    virtual std::string Name() const = 0;
    // A new offscreen surface sharing the backend's pyramid and caches; content undefined until Clear or
    // Write.
    virtual std::unique_ptr<IRenderSurface> CreateSurface(int32_t width, int32_t height) = 0;
    // A width x height surface that holds and draws only the pixels of `part`, a rectangle inside it:
    // draws keep the whole surface's coordinates (so every pixel of the part comes out as on a whole
    // surface), nothing outside the part is drawn, and Read, Write and Clear deal in buffers of the
    // part's size whose pixel (0, 0) is the part's corner. A backend without such surfaces gives none,
    // and the caller makes a whole surface.
    virtual std::unique_ptr<IRenderSurface> CreatePartSurface(int32_t width, int32_t height, const PixelRect& part) {
        (void)width, (void)height, (void)part;
        return nullptr;
    }
    // A surface that draws into the backend's bound window; backends without a window refuse it.
    virtual std::unique_ptr<IRenderSurface> CreateWindowSurface(int32_t width, int32_t height) = 0;
    // Releases the pyramid and every cache.
    virtual void Dispose() = 0;
    // Releases what the pyramid and the caches keep for buffers that were finally released (the images
    // of a document just closed): nothing can ask for it again. A backend that keeps nothing between
    // draws has nothing to give back.
    virtual void ReleaseUnheld() {}
};

// Disposes a surface however the scope ends.
class SurfaceGuard {
public:
    // A backend that hands out no surface is an invalid-operation error.
    explicit SurfaceGuard(std::unique_ptr<IRenderSurface> surface);
    SurfaceGuard(const SurfaceGuard&) = delete;
    SurfaceGuard& operator=(const SurfaceGuard&) = delete;
    ~SurfaceGuard();
    IRenderSurface& operator*() const noexcept { return *surface_; }
    IRenderSurface* operator->() const noexcept { return surface_.get(); }

private:
    std::unique_ptr<IRenderSurface> surface_;
};

// The clip stack both backends keep: each pushed rectangle is rounded to whole pixels and intersected
// with the current clip (the whole surface when the stack is empty).
class ClipStack {
public:
    ClipStack(int32_t width, int32_t height) : whole_{0, 0, width, height} {}
    // A stack whose widest clip is `whole` rather than the whole surface.
    explicit ClipStack(const PixelRect& whole) : whole_(whole) {}
    void Push(const Rect& rect) { stack_.push_back(rect.Rounded().Intersect(Current())); }
    void Pop() {
        if (!stack_.empty()) stack_.pop_back();
    }
    bool Empty() const noexcept { return stack_.empty(); }
    // The top clip; none when the stack is empty.
    std::optional<PixelRect> Top() const {
        return stack_.empty() ? std::nullopt : std::optional<PixelRect>(stack_.back());
    }
    // The top clip, or the whole surface when the stack is empty.
    PixelRect Current() const { return stack_.empty() ? whole_ : stack_.back(); }

private:
    PixelRect whole_;
    std::vector<PixelRect> stack_;
};

// The message and parameter of Write's size refusal, shared by the backends.
[[noreturn]] void ThrowNotSurfaceSize();

}  // namespace ormolite
