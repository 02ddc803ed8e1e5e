#pragma once
// The geometry of the free-transform gesture. From the placement a layer had when the pointer went down
// and the pointer's current document position it computes the new placement (move, resize, rotate) or
// the four new corners of the box (distort, skew, perspective); it also makes one box around several
// placements and carries every member along when that box changes. Pure functions: no pixels, no state.
//
// Nothing here raises. A placement outside LayerTransform::IsValid (non-finite numbers, sides outside
// 1..300,000, origins past +-1,000,000) is never produced: Updated falls back to the original and Follow
// to the member's old placement. Whether corners are usable is the caller's question (QuadWarp::IsUsable).
//
// Modifier rules, stated once:
//  - Shift on a move or a corner-moving drag keeps only the larger axis of the delta (horizontal on a tie).
//  - Shift on a rotation snaps the whole angle (not the change) to multiples of 15 degrees.
//  - Resizing keeps the original aspect when exactly one of the caller's proportional flag and Shift is
//    set; Alt resizes about the centre (both sides move, twice the delta).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/EnumNames.h"
#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/model/DocumentSelection.h"
#include "core/model/LayerTransform.h"

namespace ormolite {

ORMOLITE_ENUM(TransformDragKind, int32_t, Move = 0, Resize = 1, Rotate = 2, Distort = 3, Skew = 4, Perspective = 5)

struct TransformDragMode {
    TransformDragKind Kind = TransformDragKind::Move;
    int32_t Handle = 0;  // index into TransformDrag::HandlePositions; used by Resize and the corner kinds

    bool MovesCorners() const {
        return Kind == TransformDragKind::Distort || Kind == TransformDragKind::Skew ||
               Kind == TransformDragKind::Perspective;
    }
    static constexpr std::string_view TypeName = "TransformDragMode";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Kind", &TransformDragMode::Kind),
                          RecordMember("Handle", &TransformDragMode::Handle)};
    }
    friend bool operator==(const TransformDragMode& a, const TransformDragMode& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

using TransformCorners = std::array<Point, 4>;
using CornerList = PointList;  // read-only corner list, compared by identity

struct TransformDrag {
    LayerTransform Original;    // the placement at the press
    Point Start;                // the press position, document pixels
    TransformDragMode Mode;
    CornerList OriginalCorners;  // CornersOf(Original) for corner-moving kinds, else null; compared by identity

    // Eight unit points of the unrotated, unflipped box, clockwise from the top-left corner: even indices
    // are corners (handle 2k is corner k of CornersOf), odd ones the middles of sides (handle 2k + 1 lies
    // on the side from corner k to corner k + 1).
    static const std::array<Point, 8>& HandlePositions();

    // Top-left, top-right, bottom-right, bottom-left of the unflipped box in document pixels.
    static TransformCorners CornersOf(const LayerTransform& transform);

    // The placement after a Move, Resize or Rotate drag to `point`; Original for other kinds, for a point
    // that is not finite and for any result that is not valid.
    LayerTransform Updated(const Point& point, bool proportional, bool shift, bool alt) const;

    // The corners after a corner-moving drag (Move moves all four); none when the drag carries no four
    // corners or its kind (Resize, Rotate) moves none.
    std::optional<TransformCorners> Corners(const Point& point, bool shift) const;

    TransformDrag WithOriginal(const LayerTransform& v) const { auto c = *this; c.Original = v; return c; }
    TransformDrag WithStart(const Point& v) const { auto c = *this; c.Start = v; return c; }
    TransformDrag WithMode(const TransformDragMode& v) const { auto c = *this; c.Mode = v; return c; }
    TransformDrag WithOriginalCorners(CornerList v) const { auto c = *this; c.OriginalCorners = std::move(v); return c; }

    static constexpr std::string_view TypeName = "TransformDrag";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Original", &TransformDrag::Original),
                          RecordMember("Start", &TransformDrag::Start), RecordMember("Mode", &TransformDrag::Mode),
                          RecordMember("OriginalCorners", &TransformDrag::OriginalCorners)};
    }
    friend bool operator==(const TransformDrag& a, const TransformDrag& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }

private:
    Point Delta(const Point& point, bool shift) const;
    LayerTransform Moved(const Point& point, bool shift) const;
    LayerTransform Resized(const Point& point, bool proportional, bool shift, bool alt) const;
    LayerTransform Rotated(const Point& point, bool shift) const;
    TransformCorners Slid(TransformCorners corners, const Point& delta) const;
};

namespace TransformGroup {

// The axis-aligned box around every corner of the placements: rotation 0, no flips, High sampling,
// sides at least 1 (an empty list gives a 1 x 1 box at the origin).
LayerTransform BoxAround(std::span<const LayerTransform> placements);

// Every member carried along (LayerTransform::Following) as the box changed from `from` to `to`; a
// member whose new placement would not be valid keeps its old one.
std::map<Guid, LayerTransform> Follow(const std::map<Guid, LayerTransform>& members, const LayerTransform& from,
                                      const LayerTransform& to);

}  // namespace TransformGroup

}  // namespace ormolite
