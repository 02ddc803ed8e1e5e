#pragma once
// The view state of one document view and the linear mapping it yields.
//
// Units: document pixels; view points (device-independent units of the window: ViewSize, Pan and view
// points); device pixels (view points x the backing scale). A backing scale below 1 (or NaN) counts as 1
// everywhere.
#include <cstdint>
#include <optional>
#include <string>

#include "core/base/Geometry.h"
#include "core/model/LayerTransform.h"
#include "core/render/RenderBackend.h"

namespace ormolite {

// p -> p x Scale + Offset: document to view (or device) coordinates.
struct CanvasProjection {
    double Scale = 1;
    Point Offset{};

    static constexpr CanvasProjection Identity() { return {1, {0, 0}}; }
    // Exact comparison: Scale 1 and Offset (0, 0).
    bool IsIdentity() const noexcept { return Scale == 1 && Offset.X == 0 && Offset.Y == 0; }

    Point Apply(const Point& p) const { return {p.X * Scale + Offset.X, p.Y * Scale + Offset.Y}; }
    Point Invert(const Point& p) const { return {(p.X - Offset.X) / Scale, (p.Y - Offset.Y) / Scale}; }
    Rect Apply(const Rect& r) const {
        return {r.X * Scale + Offset.X, r.Y * Scale + Offset.Y, r.Width * Scale, r.Height * Scale};
    }
    // The transform itself when this is the identity; else its origin projected and its size scaled
    // (rotation, flips and sampling unchanged).
    LayerTransform Apply(const LayerTransform& t) const;
    // The same coverage and outside value with the placement projected.
    MaskClip Apply(const MaskClip& clip) const;

    static constexpr std::string_view TypeName = "CanvasProjection";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Scale", &CanvasProjection::Scale),
                          RecordMember("Offset", &CanvasProjection::Offset)};
    }
    friend bool operator==(const CanvasProjection& a, const CanvasProjection& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    // The two fields, then IsIdentity.
    std::string ToString() const;
};

// Immutable view state: every zoom, pan and resize returns a new viewport.
struct CanvasViewport {
    ormolite::Size ViewSize{};  // view points
    double BackingScale = 1;    // device pixels per view point
    double Zoom = 1;            // device pixels per document pixel; 0.001..32 when set by the operations
    Point Pan{};                // view points from the view's centre to the document's centre
    bool FollowsFit = true;     // refit whenever the view is resized

    // max(1, BackingScale), with NaN counting as 1.
    double EffectiveBackingScale() const noexcept { return BackingScale > 1 ? BackingScale : 1; }
    // View points per document pixel.
    double PointsPerPixel() const noexcept { return Zoom / EffectiveBackingScale(); }
    Point Center() const noexcept { return {ViewSize.Width * 0.5, 0.5 * ViewSize.Height}; }
    ormolite::Size DeviceViewSize() const noexcept {
        return {ViewSize.Width * EffectiveBackingScale(), EffectiveBackingScale() * ViewSize.Height};
    }

    // Where the whole document lies in view points: centred, shifted by Pan.
    Rect DocumentRect(const ormolite::Size& doc) const;
    Point DocumentPoint(const Point& viewPoint, const ormolite::Size& doc) const;
    Point ViewPoint(const Point& documentPoint, const ormolite::Size& doc) const;
    // Document to view points.
    CanvasProjection Projection(const ormolite::Size& doc) const;
    // Document to device pixels.
    CanvasProjection DeviceProjection(const ormolite::Size& doc) const;

    // Fits the document with a margin of 96 view points (48 each side of the tighter axis), pan reset and
    // FollowsFit set. Before the view is laid out (or for an empty document) it only sets FollowsFit.
    CanvasViewport Fit(const ormolite::Size& doc) const;
    // A new view size and backing scale. A following viewport refits when the document size is given;
    // otherwise the zoom stays (the document keeps its size in device pixels) and the pan is rescaled to
    // the new view-point size.
    CanvasViewport Resized(const ormolite::Size& viewSize, double backingScale,
                           const std::optional<ormolite::Size>& doc) const;
    // A new zoom that keeps the document point under viewPoint where it is. A zoom that is not finite
    // changes nothing.
    CanvasViewport ZoomedTo(double zoom, const Point& viewPoint, const ormolite::Size& doc) const;
    CanvasViewport Translated(const Point& delta) const;
    // The document pixels the view shows.
    Rect VisibleDocumentRect(const ormolite::Size& doc) const;
    // How many source pixels a frame of this view reads from the downsample pyramid.
    int64_t PixelsToRead(const ormolite::Size& doc) const;

    // Zoom limited to 0.001..32; NaN and anything below 0.001 give 0.001.
    static double Clamp(double zoom) noexcept;

    CanvasViewport WithViewSize(const ormolite::Size& v) const { auto c = *this; c.ViewSize = v; return c; }
    CanvasViewport WithBackingScale(double v) const { auto c = *this; c.BackingScale = v; return c; }
    CanvasViewport WithZoom(double v) const { auto c = *this; c.Zoom = v; return c; }
    CanvasViewport WithPan(const Point& v) const { auto c = *this; c.Pan = v; return c; }
    CanvasViewport WithFollowsFit(bool v) const { auto c = *this; c.FollowsFit = v; return c; }

    static constexpr std::string_view TypeName = "CanvasViewport";
    static constexpr auto Members() {
        return std::tuple{RecordMember("ViewSize", &CanvasViewport::ViewSize),
                          RecordMember("BackingScale", &CanvasViewport::BackingScale),
                          RecordMember("Zoom", &CanvasViewport::Zoom), RecordMember("Pan", &CanvasViewport::Pan),
                          RecordMember("FollowsFit", &CanvasViewport::FollowsFit)};
    }
    friend bool operator==(const CanvasViewport& a, const CanvasViewport& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    // The five fields, then PointsPerPixel, Center, DeviceViewSize.
    std::string ToString() const;
};

}  // namespace ormolite
