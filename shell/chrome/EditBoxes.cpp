/*
 * Implements the edit boxes' text conversions, key decisions and placements as plain functions
 * over text, key codes and rectangles. ToBox and FromBox move text between the view's "\n" form
 * and the box's "\r\n" form, and ViewPosition and ViewSelection map box indices back to view
 * positions by the same pairing rule. The remaining functions size and place the boxes from DIP
 * values times the backing scale.
 */
#include "shell/chrome/EditBoxes.h"
#include "shell/canvas/VirtualKeys.h"

#include <algorithm>

#include "core/base/Numeric.h"
#include "core/base/Utf16.h"

namespace ormolite::shell::EditBoxes {

namespace {


// The leading half of a UTF-16 surrogate pair.
bool IsHighSurrogate(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

// Only "\n" triggers an insert, so "a\nb" becomes "a\r\nb", and a "\r\n" already in the view text
// becomes "\r\r\n", which FromBox turns back into "\r\n". The reserve allows one extra unit per
// eight.
std::u16string ToBox(std::string_view viewText) {
    const std::u16string units = Utf8ToUtf16(viewText);
    std::u16string box;
    box.reserve(units.size() + units.size() / 8);
    for (const char16_t c : units) {
        if (c == u'\n') box.push_back(u'\r');
        box.push_back(c);
    }
    return box;
}

std::string FromBox(std::u16string_view boxText) {
    std::u16string view;
    view.reserve(boxText.size());
    for (size_t i = 0; i < boxText.size(); ++i) {
        // A "\r" is dropped only when the next unit is "\n": "a\r\nb" reads back as "a\nb", while
        // "a\rb" keeps its "\r".
        if (boxText[i] == u'\r' && i + 1 < boxText.size() && boxText[i + 1] == u'\n') continue;
        view.push_back(boxText[i]);
    }
    return Utf16ToUtf8(view);
}

int32_t ViewPosition(std::u16string_view boxText, int64_t index) {
    const size_t end = static_cast<size_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(boxText.size())));
    int32_t position = 0;
    // In "a\r\nb", index 3 (before "b") gives 2, and index 2 (between "\r" and "\n") gives 1, the
    // same as index 1. The look-ahead checks the whole text, not just the part before the index.
    for (size_t i = 0; i < end; ++i)
        if (!(boxText[i] == u'\r' && i + 1 < boxText.size() && boxText[i + 1] == u'\n')) ++position;
    return position;
}

std::pair<int32_t, int32_t> ViewSelection(std::u16string_view boxText, int64_t start, int64_t end) {
    return {ViewPosition(boxText, std::min(start, end)), ViewPosition(boxText, std::max(start, end))};
}

std::string NameFromBox(std::u16string_view boxText) {
    // With 256 units whose last two form a pair, the cut keeps 255 ending on a high surrogate;
    // that unit is dropped, leaving 254.
    std::u16string_view name = boxText.substr(0, std::min<size_t>(boxText.size(), MaxNameLength));
    // A cut between the halves of a pair would leave half a character, which reads back as U+FFFD.
    if (name.size() < boxText.size() && !name.empty() && IsHighSurrogate(name.back())) name.remove_suffix(1);
    return Utf16ToUtf8(name);
}

std::string_view ToString(KeyAction action) noexcept {
    switch (action) {
        case KeyAction::Commit: return "Commit";
        case KeyAction::Cancel: return "Cancel";
        case KeyAction::Pass: break;
    }
    return "Pass";
}

KeyAction RenameKey(int32_t virtualKey) noexcept {
    if (virtualKey == VirtualKey::Enter) return KeyAction::Commit;
    if (virtualKey == VirtualKey::Escape) return KeyAction::Cancel;
    return KeyAction::Pass;
}

KeyAction TextBoxKey(int32_t virtualKey, bool ctrl) noexcept {
    if (virtualKey == VirtualKey::Escape) return KeyAction::Cancel;
    if (virtualKey == VirtualKey::Enter && ctrl) return KeyAction::Commit;
    return KeyAction::Pass;
}

bool KeepsTextBox(const Point& point, double scale, bool sheetsOpen, std::span<const Rect> sheetRects) {
    // At scale 1.5 the band is 0 <= y < 63 pixels. While sheets are open the band no longer
    // counts; only the sheet rectangles do.
    if (!sheetsOpen) return point.Y >= 0 && point.Y < static_cast<float>(OptionsBarHeight * scale);
    return std::any_of(sheetRects.begin(), sheetRects.end(), [&](const Rect& r) {
        return r.X <= point.X && point.X < r.X + r.Width && r.Y <= point.Y && point.Y < r.Y + r.Height;
    });
}

PixelRect RenameBoxPlace(const Rect& row, double scale) {
    // For a row at (10, 20) sized 300 x 40 at scale 1, this gives (74, 26) sized 228 x 28.
    const int32_t x = ToInt32(row.X + static_cast<float>(64 * scale));
    const int32_t y = ToInt32(row.Y + static_cast<float>(6 * scale));
    const int32_t width = ToInt32(row.Width - static_cast<float>(64 * scale) - static_cast<float>(8 * scale));
    const int32_t height = ToInt32(row.Height - static_cast<float>(12 * scale));
    return {x, y, std::max(0, width), std::max(0, height)};
}

PixelRect TextBoxPlace(int32_t cursorX, int32_t cursorY, double scale) {
    // At scale 2 the box sits 28 pixels right of and 36 below the cursor, sized 760 x 208.
    return {cursorX + ToInt32(static_cast<float>(14 * scale)), cursorY + ToInt32(static_cast<float>(18 * scale)),
            ToInt32(static_cast<float>(380 * scale)), ToInt32(static_cast<float>(104 * scale))};
}

// 13 DIPs at scale 1.25 are 16.25, truncated to 16.
int32_t FontPixels(int32_t dips, double scale) { return std::max(1, ToInt32(static_cast<float>(dips * scale))); }

std::string_view FontFace(Language language) noexcept {
    return language == Language::Korean ? "Malgun Gothic" : "Segoe UI";
}

}  // namespace ormolite::shell::EditBoxes
