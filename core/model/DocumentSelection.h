#pragma once
// The selection: which part of the canvas an edit may touch. A vector description, not a mask: an
// ordered list of shapes, each adding or subtracting a set of closed polygons, rasterised to one
// coverage byte per pixel on demand. Like the document it is an immutable value that lives beside the
// document; every operation returns a new selection.
//
// Rules shared by everything below:
//  - Loops close implicitly (last point to first) and need no orientation. A loop of fewer than 3
//    points is degenerate: ignored by hit tests and rasterisation, counted in Bounds.
//  - The loops of one shape are filled together under the non-zero winding rule, so an inner loop of
//    the opposite orientation cuts a hole. Shapes apply in order; for every pixel and every point the
//    last shape that covers it decides, Add selecting and Subtract deselecting.
//  - Contains and rasterisation agree: a point is inside a shape exactly when the winding of all the
//    shape's loops together is not zero, which is what the scanline fill uses, and on a span's ends
//    both count the left end in and the right end out.
//  - Lists compare by identity (the same list object), so two selections built separately from equal
//    points are not equal. Lists are never changed after a selection is made; derived selections share
//    them (Adding and Subtracting keep the shape objects, Lasso keeps the caller's point list).
//  - Crossings whose x is not a number (points made NaN by a mapping) are left out of the fill, as the
//    hit test leaves them out; nothing here raises for ordinary input.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Record.h"
#include "core/base/EnumNames.h"

namespace ormolite {

ORMOLITE_ENUM(SelectionOperation, int32_t, Add = 0, Subtract = 1)

using PointList = std::shared_ptr<const std::vector<Point>>;

struct SelectionLoop;
struct SelectionShape;
template <>
struct PrintedTypeName<std::vector<Point>> {
    static constexpr std::string_view value = "Point[]";
};
template <>
struct PrintedTypeName<std::vector<SelectionLoop>> {
    static constexpr std::string_view value = "SelectionLoop[]";
};
template <>
struct PrintedTypeName<std::vector<SelectionShape>> {
    static constexpr std::string_view value = "SelectionShape[]";
};

// One closed polygon in document pixels, y downwards.
struct SelectionLoop {
    PointList Points{};  // null reads as no points

    size_t Count() const noexcept { return Points ? Points->size() : 0; }
    bool IsDegenerate() const noexcept { return Count() < 3; }
    Rect Bounds() const;

    SelectionLoop WithPoints(PointList v) const { return {std::move(v)}; }
    static constexpr std::string_view TypeName = "SelectionLoop";
    static constexpr auto Members() { return std::tuple{RecordMember("Points", &SelectionLoop::Points)}; }
    friend bool operator==(const SelectionLoop& a, const SelectionLoop& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    // The points, then IsDegenerate and Bounds.
    std::string ToString() const;
};

using SelectionLoopList = std::shared_ptr<const std::vector<SelectionLoop>>;

struct SelectionShape {
    SelectionOperation Operation = SelectionOperation::Add;
    SelectionLoopList Loops{};  // null reads as no loops

    SelectionShape WithOperation(SelectionOperation v) const { return {v, Loops}; }
    SelectionShape WithLoops(SelectionLoopList v) const { return {Operation, std::move(v)}; }
    static constexpr std::string_view TypeName = "SelectionShape";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Operation", &SelectionShape::Operation),
                          RecordMember("Loops", &SelectionShape::Loops)};
    }
    friend bool operator==(const SelectionShape& a, const SelectionShape& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

using SelectionShapeList = std::shared_ptr<const std::vector<SelectionShape>>;

// What Clip hands back: the coverage over the selection's neighbourhood and the canvas rectangle it covers.
struct SelectionClip {
    std::vector<uint8_t> Levels;
    PixelRect Area;
};

struct DocumentSelection {
    SelectionShapeList Shapes{};  // null reads as no shapes
    bool IsAntialiased = true;    // four sub-rows with exact horizontal coverage, else one centre sample

    static DocumentSelection Empty();
    static DocumentSelection Rectangle(const Rect& r);
    static DocumentSelection Ellipse(const Rect& r, int32_t segments);
    // Keeps `points` itself as the loop's list; the caller must not change it afterwards.
    static DocumentSelection Lasso(PointList points);
    // (X, Y), (X + Width, Y), (X + Width, Y + Height), (X, Y + Height).
    static SelectionLoop RectangleLoop(const Rect& r);
    // max(segments, 8) points clockwise on screen from the right end of the horizontal axis.
    static SelectionLoop EllipseLoop(const Rect& r, int32_t segments);

    // This selection's shapes followed by the other's; this selection's anti-aliasing.
    DocumentSelection Adding(const DocumentSelection& other) const;
    // This selection's shapes followed by every shape of the other as a Subtract shape.
    DocumentSelection Subtracting(const DocumentSelection& other) const;
    // Every point mapped, into new lists; operations and anti-aliasing kept.
    DocumentSelection Transformed(const std::function<Point(const Point&)>& map) const;

    // No shapes, or only Subtract shapes and shapes of degenerate loops. Subtractions that cancel
    // additions do not make a selection empty.
    bool IsEmpty() const;
    // Rect::Around of every point of the Add shapes' loops (degenerate loops too).
    Rect Bounds() const;
    bool Contains(const Point& p) const;
    // area.Width x area.Height coverage bytes, row by row; empty when the area is.
    std::vector<uint8_t> Levels(const PixelRect& area) const;
    // The coverage over Bounds grown by one pixel, enclosed in whole pixels and kept within the canvas;
    // (empty, all-zero rectangle) when nothing of it lies on the canvas.
    SelectionClip Clip(int32_t width, int32_t height) const;

    // The winding number of one loop at p: edges crossing the horizontal through p to the right of p,
    // +1 running downwards, -1 upwards; 0 for a degenerate loop.
    static int32_t Winding(const SelectionLoop& loop, const Point& p);

    DocumentSelection WithShapes(SelectionShapeList v) const { return {std::move(v), IsAntialiased}; }
    DocumentSelection WithIsAntialiased(bool v) const { return {Shapes, v}; }
    static constexpr std::string_view TypeName = "DocumentSelection";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Shapes", &DocumentSelection::Shapes),
                          RecordMember("IsAntialiased", &DocumentSelection::IsAntialiased)};
    }
    friend bool operator==(const DocumentSelection& a, const DocumentSelection& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    // The two fields, then IsEmpty and Bounds.
    std::string ToString() const;
};

}  // namespace ormolite
