/*
 * Turns a viewport's view size, backing scale, zoom and pan into a linear document-to-view
 * mapping, and derives new viewports from old ones. DocumentRect is the hub: it centres the
 * document scaled by PointsPerPixel and shifts it by Pan. DocumentPoint, ViewPoint, both
 * projections and VisibleDocumentRect all read their origin from it. Fit, Resized, ZoomedTo and
 * Translated each change a copy and leave the receiver as it was, so a caller keeps the viewport
 * they return.
 */
#include "core/render/CanvasViewport.h"

#include <algorithm>
#include <cmath>

#include "core/base/Record.h"

namespace ormolite {

namespace {
// NaN fails the comparison, so it gives 1 as well.
double AtLeastOne(double v) { return v > 1 ? v : 1; }

// The downsample pyramid's level for a zoom: halvings until a level is at most twice the shown size.
int32_t PyramidLevel(double zoom) {
    // NaN, infinite or non-positive zooms and every zoom of 0.5 or more use level 0. For zoom 0.2,
    // log2(5) ≈ 2.32 floors to 2, so the level is a quarter of full size, 0.25 ≤ 2 × 0.2; levels
    // stop at 6.
    if (!std::isfinite(zoom) || !(zoom > 0) || zoom >= 0.5) return 0;
    return std::min(6, ToInt32(std::floor(std::log2(1 / zoom))));
}
}  // namespace

PixelPlacement PixelPlacement::For(const CanvasProjection& projection) {
    // The inverse of the projection: the document point under view (0, 0), then document units per
    // view unit. Scale 2 and offset (10, 20) give (-5, -10, 0.5).
    return {-projection.Offset.X / projection.Scale, -projection.Offset.Y / projection.Scale, 1 / projection.Scale};
}

LayerTransform CanvasProjection::Apply(const LayerTransform& t) const {
    // The exact identity returns the transform untouched, so no rounding enters an unprojected
    // draw.
    if (IsIdentity()) return t;
    LayerTransform projected = t;
    projected.Origin = Apply(t.Origin);
    projected.Size = {t.Size.Width * Scale, t.Size.Height * Scale};
    return projected;
}

MaskClip CanvasProjection::Apply(const MaskClip& clip) const {
    return {clip.Coverage, Apply(clip.Placement), clip.Outside};
}

std::string CanvasProjection::ToString() const {
    return PrintMembers(*this).Field("IsIdentity", IsIdentity()).Finish();
}

Rect CanvasViewport::DocumentRect(const ormolite::Size& doc) const {
    const double s = PointsPerPixel();
    // Doc 1000 × 800, zoom 2, backing 2 give s = 1; a 1200 × 900 view with no pan puts the rect at
    // (100, 50, 1000, 800).
    const double w = doc.Width * s, h = s * doc.Height;
    const Point c = Center();
    return {(c.X - 0.5 * w) + Pan.X, (c.Y - 0.5 * h) + Pan.Y, w, h};
}

Point CanvasViewport::DocumentPoint(const Point& viewPoint, const ormolite::Size& doc) const {
    const Point o = DocumentRect(doc).Origin();
    const double s = PointsPerPixel();
    // The exact inverse of ViewPoint for the same viewport and document size.
    return {(viewPoint.X - o.X) / s, (viewPoint.Y - o.Y) / s};
}

Point CanvasViewport::ViewPoint(const Point& documentPoint, const ormolite::Size& doc) const {
    const Point o = DocumentRect(doc).Origin();
    const double s = PointsPerPixel();
    return {s * documentPoint.X + o.X, s * documentPoint.Y + o.Y};
}

CanvasProjection CanvasViewport::Projection(const ormolite::Size& doc) const {
    return {PointsPerPixel(), DocumentRect(doc).Origin()};
}

CanvasProjection CanvasViewport::DeviceProjection(const ormolite::Size& doc) const {
    const Point o = DocumentRect(doc).Origin();
    const double b = EffectiveBackingScale();
    // Zoom is already device pixels per document pixel, so only the origin needs the backing
    // scale.
    return {Zoom, {o.X * b, o.Y * b}};
}

CanvasViewport CanvasViewport::Fit(const ormolite::Size& doc) const {
    CanvasViewport fitted = *this;
    fitted.FollowsFit = true;
    // Before layout, or for an empty document, zoom and pan stay and only FollowsFit is set.
    if (ViewSize.Width > 0 && ViewSize.Height > 0 && doc.Width > 0 && doc.Height > 0) {
        // A 1096 × 896 view and a 2000 × 1000 doc give zx = 0.5, zy = 0.8; the smaller wins.
        // AtLeastOne keeps a view narrower than the margin from giving a zero or negative zoom.
        const double zx = AtLeastOne(ViewSize.Width - 96) / doc.Width;
        const double zy = AtLeastOne(ViewSize.Height - 96) / doc.Height;
        // The fit is found in view points and then turned into device pixels; at backing 2, 0.5
        // becomes zoom 1.
        fitted.Zoom = Clamp(std::min(zx, zy) * EffectiveBackingScale());
        fitted.Pan = {0, 0};
    }
    return fitted;
}

CanvasViewport CanvasViewport::Resized(const ormolite::Size& viewSize, double backingScale,
                                       const std::optional<ormolite::Size>& doc) const {
    const double r0 = Zoom / EffectiveBackingScale();
    CanvasViewport resized = *this;
    resized.ViewSize = viewSize;
    resized.BackingScale = AtLeastOne(backingScale);
    // A following viewport drops its old pan and refits.
    if (FollowsFit && doc) return resized.Fit(*doc);
    // Zoom is unchanged, so the ratio is old backing over new: going from 1 to 2 halves the pan,
    // and the document keeps its device-pixel offset.
    const double ratio = (Zoom / resized.EffectiveBackingScale()) / r0;
    // A zero or infinite r0 makes the ratio NaN, zero or infinite; the pan is then kept as it was.
    if (std::isfinite(ratio) && ratio > 0) resized.Pan = {Pan.X * ratio, Pan.Y * ratio};
    return resized;
}

CanvasViewport CanvasViewport::ZoomedTo(double zoom, const Point& viewPoint, const ormolite::Size& doc) const {
    if (!std::isfinite(zoom)) return *this;
    // The anchor is read through the old zoom, before anything changes.
    const Point d = DocumentPoint(viewPoint, doc);
    CanvasViewport zoomed = *this;
    zoomed.Zoom = Clamp(zoom);
    zoomed.FollowsFit = false;
    const Point v = zoomed.ViewPoint(d, doc);
    // DocumentRect moves one for one with Pan, so adding the anchor's drift puts d back under
    // viewPoint.
    zoomed.Pan = {Pan.X + viewPoint.X - v.X, Pan.Y + viewPoint.Y - v.Y};
    return zoomed;
}

CanvasViewport CanvasViewport::Translated(const Point& delta) const {
    CanvasViewport moved = *this;
    moved.Pan = {Pan.X + delta.X, Pan.Y + delta.Y};
    // A pan by hand stops a later resize from refitting it away.
    moved.FollowsFit = false;
    return moved;
}

Rect CanvasViewport::VisibleDocumentRect(const ormolite::Size& doc) const {
    const double s = PointsPerPixel();
    // A zero or non-finite scale would divide into NaN, so the result is an empty rect.
    if (!(s > 0) || !std::isfinite(s)) return {0, 0, 0, 0};
    const Point o = DocumentRect(doc).Origin();
    // The view's edges, 0 and ViewSize, mapped into document pixels, then cut to the document's
    // bounds.
    const double x0 = (0 - o.X) / s;
    const double w = std::max(0.0, (ViewSize.Width - o.X) / s - x0);
    const double y0 = (0 - o.Y) / s;
    const double h = std::max(0.0, (ViewSize.Height - o.Y) / s - y0);
    return Rect{x0, y0, w, h}.Intersect({0, 0, doc.Width, doc.Height});
}

int64_t CanvasViewport::PixelsToRead(const ormolite::Size& doc) const {
    const PixelRect e = VisibleDocumentRect(doc).Enclosing();
    if (e.Width <= 0 || e.Height <= 0) return 0;
    // Each pyramid level halves both sides, so d = 4^level, and the division rounds up. Example:
    // 1000 × 600 visible pixels at zoom 0.2 is level 2, d = 16, 37500 pixels.
    const int64_t d = int64_t(1) << (2 * PyramidLevel(Zoom));
    return (int64_t(e.Width) * e.Height + d - 1) / d;
}

double CanvasViewport::Clamp(double zoom) noexcept {
    // Written as a negated comparison so that NaN also lands on the floor.
    if (!(zoom >= 0.001)) return 0.001;
    return zoom > 32 ? 32 : zoom;
}

std::string CanvasViewport::ToString() const {
    return PrintMembers(*this)
        .Field("PointsPerPixel", PointsPerPixel())
        .Field("Center", Center())
        .Field("DeviceViewSize", DeviceViewSize())
        .Finish();
}

}  // namespace ormolite
