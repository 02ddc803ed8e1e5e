#pragma once
// SizeDraft: a width and height being chosen, typed in pixels or in percent of the starting size,
// absolutely or as a change of it, with an optional lock of the starting aspect ratio.
//
// The chosen size is kept in pixels, unrounded; the unit and the relative flag change only what the
// fields show. The lock keeps the starting proportions, not the current ones. A size is valid when its
// rounded sides pass the document size rule (1 to 30,000 a side, at most 100,000,000 pixels).
#include <cstdint>

namespace ormolite::shell {

class SheetLayout;

class SizeDraft {
public:
    enum : int32_t { Pixels = 0, Percent = 1 };

    SizeDraft(int32_t width, int32_t height);

    int32_t StartWidth, StartHeight;
    double Width, Height;
    int32_t Unit = Pixels;
    bool Relative = false;
    bool LockAspect = false;

    // Nearest integer, ties to even; beyond the int32 range the nearest end.
    static int32_t RoundSize(double side);
    bool Valid() const;
    // What the width (true) or height field shows.
    double Shown(bool width) const;
    // Takes a typed value for the width (true) or the height; a value that is not finite changes nothing.
    void Set(double typed, bool width);
    // The rows of the size editor: unit, width, height, [relative], lock, and the note.
    void Rows(SheetLayout& layout, bool withRelative);
};

}  // namespace ormolite::shell
