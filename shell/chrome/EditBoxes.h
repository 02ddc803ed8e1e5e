#pragma once
// EditBoxes: the portable rules of the two in-place edit boxes, the rename box over a layer row and the
// text box beside the pointer while a text layer is being typed.
//
// The boxes themselves are native edit controls (so that the platform's caret, selection, clipboard and
// Korean input method apply); what they hold and how keys, presses and places are decided is here, so it
// is tested without a window.
//
// Two forms of the same text: the view's form breaks lines with "\n"; the box holds "\r\n". Positions in
// the view's form count a "\r\n" pair as one character, and every position counts UTF-16 code units, as
// everywhere else in the program. Box indices are unbounded 32-bit values: a box's text can run past
// 65,535 characters, where a packed 16-bit selection would wrap.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/Geometry.h"
#include "core/model/TextTable.h"

namespace ormolite::shell::EditBoxes {

// The rename box keeps at most this many UTF-16 code units of a name.
inline constexpr int32_t MaxNameLength = 255;
// Character heights (DIPs) of the boxes' fonts.
inline constexpr int32_t RenameFontHeight = 13;
inline constexpr int32_t TextFontHeight = 15;
// The options bar's height (DIPs): a press on it leaves the text box open while no sheet is.
inline constexpr double OptionsBarHeight = 42;

// The view's text as the box holds it: every "\n" becomes "\r\n".
std::u16string ToBox(std::string_view viewText);
// The box's text in the view's form: every "\r\n" becomes "\n"; a lone "\r" stays.
std::string FromBox(std::u16string_view boxText);
// The view position of a box index: the characters before it (the index limited to the text), where a
// "\r" immediately followed by "\n" does not count and every other character, a lone "\r" included,
// counts once.
int32_t ViewPosition(std::u16string_view boxText, int64_t index);
// A box selection (either order) as (start, end) view positions, start <= end.
std::pair<int32_t, int32_t> ViewSelection(std::u16string_view boxText, int64_t start, int64_t end);
// The name a rename box commits: its first 255 code units, without the first half of a character the
// cut would split, as UTF-8 (the view trims it and ignores an empty or unchanged one).
std::string NameFromBox(std::u16string_view boxText);

// What a key pressed in a box does.
enum class KeyAction : int32_t { Pass = 0, Commit = 1, Cancel = 2 };
std::string_view ToString(KeyAction action) noexcept;
// Rename box: Enter commits, Escape cancels; every other key is the box's own.
KeyAction RenameKey(int32_t virtualKey) noexcept;
// Text box: Escape cancels, Ctrl+Enter commits; plain Enter is a line break in the box.
KeyAction TextBoxKey(int32_t virtualKey, bool ctrl) noexcept;

// Whether a press at a window point leaves an open text box open: on the options bar band while no
// sheet is open (its controls style the text being typed), or inside an open sheet's rectangle (left
// and top edges included) while sheets are open. `scale` is the backing scale, so the band is the bar's
// height at any DPI.
bool KeepsTextBox(const Point& point, double scale, bool sheetsOpen, std::span<const Rect> sheetRects);

// Where the rename box goes over a layer row (client pixels): from where the row draws the name,
// (x + 64, y + 6) to 8 short of the row's right end and 6 above its bottom, DIPs times the scale,
// truncated toward zero; sizes never below 0.
PixelRect RenameBoxPlace(const Rect& row, double scale);
// Where the text box goes (screen pixels): 14 right of and 18 below the pointer, 380 x 104 DIPs.
PixelRect TextBoxPlace(int32_t cursorX, int32_t cursorY, double scale);
// The font's character height in pixels for a height in DIPs (truncated, at least 1).
int32_t FontPixels(int32_t dips, double scale);
// The font family of the boxes in a language: "Malgun Gothic" in Korean, else "Segoe UI".
std::string_view FontFace(Language language) noexcept;

}  // namespace ormolite::shell::EditBoxes
