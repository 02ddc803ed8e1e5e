#pragma once
// The canvas frame as a list of drawing primitives in device (window) pixels, and the overlays that show
// the state of the tools, each built from plain values.
//
// Why a list: the frame's geometry (where the grid lines, handles, shades and outlines fall) is the part
// worth testing, and it is the same on every platform; only painting differs. The view builds the list
// from its state; a platform painter (Direct2D in the window) draws it in order, and a test reads it.
//
// Common rules, stated once:
//  - Points are document points projected with the frame's projection unless a function says otherwise.
//  - w is the line width (the backing scale), h the handle half-size (4 x the backing scale).
//  - Outlines (selections, drafts, the mesh, the liquify circle, the clone crosshair) are drawn twice:
//    in shadow at 3w, then in white at w. A closed outline of fewer than two points draws nothing.
//  - Every function refuses nothing: empty input simply adds nothing.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/Geometry.h"
#include "core/edit/WarpMesh.h"
#include "core/model/LayerTransform.h"
#include "core/render/CanvasViewport.h"

namespace ormolite::shell {

// A colour with floating-point channels in 0..1, straight alpha.
struct OverlayColour {
    float R = 0, G = 0, B = 0, A = 1;
    friend bool operator==(const OverlayColour&, const OverlayColour&) = default;
    static OverlayColour Opaque(const Rgba& c) { return {c.R / 255.0f, c.G / 255.0f, c.B / 255.0f, 1.0f}; }
};

namespace OverlayColours {
inline constexpr OverlayColour Background{0.12f, 0.12f, 0.125f, 1};
inline constexpr OverlayColour Accent{0.16f, 0.55f, 1.0f, 1.0f};
inline constexpr OverlayColour White{1, 1, 1, 1};
inline constexpr OverlayColour Guide{1.0f, 0.25f, 0.5f, 0.9f};
inline constexpr OverlayColour Shadow{0, 0, 0, 0.65f};
inline constexpr OverlayColour CropShade{0, 0, 0, 0.5f};
inline constexpr OverlayColour PixelGrid{0.5f, 0.5f, 0.5f, 0.35f};
inline constexpr OverlayColour RingGrey{0.45f, 0.45f, 0.45f, 1};
// The checkerboard's cells: 8 x 8 device pixels, light where (column + row) is even.
inline constexpr Rgba CheckerLight{204, 204, 204, 255};
inline constexpr Rgba CheckerDark{153, 153, 153, 255};
inline constexpr int32_t CheckerCell = 8;
}  // namespace OverlayColours

enum class OverlayKind {
    Fill,      // Area filled with Colour
    Checker,   // Area filled with the checkerboard whose cell (0, 0) starts at Anchor
    Polyline,  // Points stroked segment by segment (and back to the first when Closed) in Colour at Width
    Square,    // the square Centre +- Half filled with Colour, then outlined with Outline at Width
    Ellipse,   // centred at Centre with radii RadiusX, RadiusY: filled with Colour when Filled, else stroked
    PushClip,  // an aliased axis-aligned clip of Area
    PopClip,
};

struct OverlayPrimitive {
    OverlayKind Kind = OverlayKind::Fill;
    Rect Area{};
    Point Anchor{};
    std::vector<Point> Points;
    bool Closed = false;
    Point Centre{};
    double Half = 0;
    double RadiusX = 0, RadiusY = 0;
    bool Filled = false;
    OverlayColour Colour{};
    OverlayColour Outline{};
    double Width = 1;

    friend bool operator==(const OverlayPrimitive&, const OverlayPrimitive&) = default;
    // "Polyline 33 points" and the like, for test failures.
    std::string ToString() const;
};

class OverlayList {
public:
    std::vector<OverlayPrimitive> Items;

    void Fill(const Rect& area, OverlayColour colour);
    void Checker(const Rect& area, const Point& anchor);
    void Polyline(std::vector<Point> points, bool closed, OverlayColour colour, double width);
    void Line(const Point& a, const Point& b, OverlayColour colour, double width);
    void Square(const Point& centre, double half, OverlayColour fill, OverlayColour outline, double width);
    void Ellipse(const Point& centre, double rx, double ry, OverlayColour colour, double width, bool filled);
    void PushClip(const Rect& area);
    void PopClip();
    // The outline convention: each polyline in shadow at 3w, then each in white at w.
    void Outlines(const std::vector<std::vector<Point>>& polylines, bool closed, double w);
    void Outline(std::vector<Point> points, bool closed, double w);

    size_t Count(OverlayKind kind) const;
};

// Paints a list in order. The window's painter draws with Direct2D on the frame's device context.
class IOverlayPainter {
public:
    virtual ~IOverlayPainter() = default;
    virtual void Paint(const OverlayList& list) = 0;
};

namespace CanvasOverlays {

// Projects each point.
std::vector<Point> Project(const CanvasProjection& projection, std::span<const Point> points);

// The background of the canvas area and, with a document, the checkerboard under the document's device
// rectangle, anchored at its rounded top-left corner (halves to even) so the pattern keeps its place and
// size at every zoom. Clipped to the canvas area.
void Background(OverlayList& list, const Rect& canvasArea, const std::optional<Rect>& documentDevice);

// Lines on every visible pixel boundary (the document's outer edges included) at device x (y) =
// round(projected) + 0.5, only when shown and the zoom is at least 8.
void PixelGrid(OverlayList& list, const CanvasProjection& projection, const ormolite::Size& document,
               const Rect& canvasArea, double zoom, bool shown);

// Closed outlines of document-point loops, each point moved by `shift` (selected pixels being dragged).
void Loops(OverlayList& list, const CanvasProjection& projection, std::span<const std::vector<Point>> loops,
           const Point& shift, double w);

// The polygon lasso's corners, closing segment included; nothing below two corners.
void PolygonCorners(OverlayList& list, const CanvasProjection& projection, std::span<const Point> corners, double w);

// The 24-point brush footprint around the pointer (layer pixels) of a layer placed by `transform` over
// `pixels`, radius max(0.5, diameter / 2) layer pixels, so a scaled layer shows an ellipse.
void BrushFootprint(OverlayList& list, const CanvasProjection& projection, const LayerTransform& transform,
                    const ormolite::Size& pixels, const Point& pointer, double diameter, double w);

// The outline of a marquee being dragged: the lasso's own points, or the rectangle spanned by start and
// current (an ellipse of 96 segments for the elliptical marquee).
std::vector<Point> InProgress(const Point& start, const Point& current, bool ellipse);

// A gradient being placed: its line and a square handle at each end.
void GradientLine(OverlayList& list, const CanvasProjection& projection, const Point& start, const Point& end,
                  double w, double h);

// The box of a layer placed by `transform` (the text being edited).
void Box(OverlayList& list, const CanvasProjection& projection, const LayerTransform& transform, double w);

// The clone source crosshair at a device point, arms of 7 view points.
void CloneCrosshair(OverlayList& list, const Point& centre, double scale, double w);

// The mesh-warp grid: 8 curves of 32 segments, 8 handle lines, 4 corner squares and 12 round points.
void Mesh(OverlayList& list, const CanvasProjection& projection, const WarpMesh& mesh, double w, double h);

// The liquify brush: a 32-segment circle of `radius` layer pixels around the pointer (layer pixels).
void LiquifyCircle(OverlayList& list, const CanvasProjection& projection, const LayerTransform& transform,
                   const ormolite::Size& pixels, const Point& pointer, double radius, double w);

// The crop frame (document pixels): the four shade bands of the canvas area outside it, its outline and
// its eight handles.
void Crop(OverlayList& list, const CanvasProjection& projection, const Rect& frame, const Rect& canvasArea, double w,
          double h);

// The eyedropper's sample ring at a device point: the grey base, the new colour above and the colour
// before the sample below.
void SampleRing(OverlayList& list, const Point& centre, double scale, const Rgba& newColour, const Rgba& oldColour);

// Snap guides of a transform drag across the document's device rectangle.
void Guides(OverlayList& list, const CanvasProjection& projection, const ormolite::Size& document,
            std::optional<double> vertical, std::optional<double> horizontal, double w);

// The Move tool's transform frame: the box's edges and handles, or the dragged corners with a handle at
// each corner and side middle. The rotation handle stands 28 view points beyond the top edge.
void TransformFrame(OverlayList& list, const CanvasProjection& projection, const LayerTransform& box,
                    const std::optional<std::array<Point, 4>>& dragCorners, double scale);

// Where the rotation handle stands in device pixels.
Point RotationHandle(const CanvasProjection& projection, const LayerTransform& box, double scale);

}  // namespace CanvasOverlays

}  // namespace ormolite::shell
