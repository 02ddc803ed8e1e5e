/*
 * Each Start call creates a bordered EDIT popup owned by the main window, with a GDI font of its
 * own; it fills the popup with text, selects all of it, gives it the focus and copies the shared
 * Hangul flag into it. Each Finish call reads the flag and the text back, destroys the box and its
 * font and returns the focus to the main window. Only after that does it reach the view through
 * EditBoxCalls. While the text box is open, each EN_CHANGE hands the box's text to the view, so
 * the text layer re-renders as it is typed. Either Start call first commits an open rename, so at
 * most one rename box exists.
 */
#include "shell/platform/windows/EditBoxWindow.h"

#include <vector>

#include "core/base/Utf16.h"
#include "core/model/Localizer.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/EditBoxes.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

namespace {

// The height is negative, so GDI matches the character height rather than the cell height, in
// pixels that EditBoxes derives from the dips and the scale; the face follows the current
// language.
HFONT MakeFont(int32_t dips, double scale) {
    const std::wstring face = Win32::Utf8ToWide(EditBoxes::FontFace(Localizer::Current()));
    return CreateFontW(-EditBoxes::FontPixels(dips, scale), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face.c_str());
}

// Every character of a box, as the control holds it.
std::u16string BoxText(HWND box) {
    // One slot more than the length holds the terminating null, and only the count that
    // GetWindowTextW reports is copied; for "Layer", length 5 gives a buffer of 6 and a read of 5,
    // while an empty box or a failed call gives an empty string.
    const int length = GetWindowTextLengthW(box);
    std::vector<wchar_t> buffer(static_cast<size_t>(std::max(0, length)) + 1, L'\0');
    const int read = GetWindowTextW(box, buffer.data(), static_cast<int>(buffer.size()));
    if (read <= 0) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<size_t>(read));
}

// Both handles are taken by reference so the caller's members end up null; either may already be
// null.
void DestroyBox(HWND& box, HFONT& font) {
    // Forgotten before destruction: destroying moves the focus, and whatever that sets off must find
    // the box closed already.
    HWND closing = std::exchange(box, nullptr);
    HFONT unused = std::exchange(font, nullptr);
    if (closing) DestroyWindow(closing);
    if (unused) DeleteObject(unused);
}

// Only key-downs aimed at the box itself count; a null box matches no message.
bool IsKeyDownTo(const MSG& message, HWND box) { return box && message.hwnd == box && message.message == WM_KEYDOWN; }

}  // namespace

EditBoxCalls EditBoxCalls::Through(CanvasView& view) {
    EditBoxCalls calls;
    // The document is looked up on every call, so a document opened or closed after the calls were
    // made is the one asked.
    calls.LayerName = [&view](const Guid& layer) -> std::optional<std::string> {
        const CanvasDocumentPtr& document = view.Document();
        if (!document) return std::nullopt;
        const ImageLayerPtr found = document->Layer(layer);
        if (!found) return std::nullopt;
        return found->Name;
    };
    calls.Rename = [&view](const Guid& layer, const std::string& name) { view.Rename(layer, name); };
    calls.EditedText = [&view] { return view.EditedText(); };
    calls.UpdateEditedText = [&view](const std::string& text) { view.UpdateEditedText(text); };
    calls.EndTextEdit = [&view](bool commit) { view.EndTextEdit(commit); };
    return calls;
}

EditBoxWindow::EditBoxWindow(HWND window, EditBoxCalls calls, bool& hangulMode)
    : window_(window), calls_(std::move(calls)), hangul_(hangulMode) {}

// Destroys any open box without reading its text or calling the view.
EditBoxWindow::~EditBoxWindow() {
    DestroyBox(renameBox_, renameFont_);
    DestroyBox(textBox_, textFont_);
}

HWND EditBoxWindow::CreateBox(const std::wstring& text, DWORD style, int32_t x, int32_t y, int32_t width,
                              int32_t height, HFONT font) {
    // WS_EX_TOOLWINDOW keeps the popup off the taskbar; a null result leaves the font for the
    // caller to delete.
    HWND box = CreateWindowExW(WS_EX_TOOLWINDOW, L"EDIT", text.c_str(), style, x, y, width, height, window_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!box) return nullptr;
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageW(box, EM_SETSEL, 0, -1);
    SetFocus(box);
    Win32::WriteHangul(box, hangul_);
    return box;
}

void EditBoxWindow::ReadHangulFrom(HWND box) {
    // A box whose mode cannot be read leaves the shared flag as it was.
    if (const std::optional<bool> mode = Win32::ReadHangul(box)) hangul_ = *mode;
}

void EditBoxWindow::CloseFocus() {
    SetFocus(window_);
    // The whole client area is invalidated without erasing, so the next frame is drawn with the
    // box gone.
    InvalidateRect(window_, nullptr, FALSE);
}

// ---- Rename box ----

void EditBoxWindow::StartRename(const Guid& layer, const Rect& row, double scale) {
    FinishRename(true);
    const std::optional<std::string> name = calls_.LayerName ? calls_.LayerName(layer) : std::nullopt;
    if (!name) return;
    HFONT font = MakeFont(EditBoxes::RenameFontHeight, scale);
    const PixelRect place = EditBoxes::RenameBoxPlace(row, scale);
    POINT at{place.X, place.Y};
    // RenameBoxPlace works in client pixels, but a popup is placed in screen coordinates.
    ClientToScreen(window_, &at);
    HWND box = CreateBox(Win32::Utf8ToWide(*name), WS_POPUP | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, at.x, at.y,
                         place.Width, place.Height, font);
    if (!box) {
        // No box: it counts as closed, and its font goes with it.
        if (font) DeleteObject(font);
        return;
    }
    renameBox_ = box;
    renameFont_ = font;
    renamedLayer_ = layer;
}

void EditBoxWindow::FinishRename(bool commit) {
    if (!renameBox_) return;
    ReadHangulFrom(renameBox_);
    const std::string name = EditBoxes::NameFromBox(BoxText(renameBox_));
    // The layer and the box are both cleared before Rename runs, so a FinishRename reached from
    // within the rename returns at once instead of renaming twice.
    const std::optional<Guid> layer = std::exchange(renamedLayer_, std::nullopt);
    DestroyBox(renameBox_, renameFont_);
    CloseFocus();
    if (commit && layer && calls_.Rename) calls_.Rename(*layer, name);
}

bool EditBoxWindow::RenameKey(const MSG& message) {
    if (!IsKeyDownTo(message, renameBox_)) return false;
    switch (EditBoxes::RenameKey(static_cast<int32_t>(message.wParam))) {
        case EditBoxes::KeyAction::Commit: FinishRename(true); return true;
        case EditBoxes::KeyAction::Cancel: FinishRename(false); return true;
        case EditBoxes::KeyAction::Pass: break;
    }
    return false;
}

// ---- Text box ----

void EditBoxWindow::StartTextBox(double scale) {
    FinishRename(true);
    if (textBox_) return;
    HFONT font = MakeFont(EditBoxes::TextFontHeight, scale);
    POINT cursor{};
    // GetCursorPos already gives screen coordinates, which the popup uses directly.
    GetCursorPos(&cursor);
    const std::u16string text = EditBoxes::ToBox(calls_.EditedText ? calls_.EditedText() : std::string());
    const PixelRect place = EditBoxes::TextBoxPlace(cursor.x, cursor.y, scale);
    // Each UTF-16 unit is copied into a wchar_t, which is 16 bits on Windows.
    HWND box = CreateBox(std::wstring(text.begin(), text.end()),
                         WS_POPUP | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                             ES_NOHIDESEL | ES_WANTRETURN,
                         place.X, place.Y, place.Width, place.Height, font);
    if (!box) {
        if (font) DeleteObject(font);
        return;
    }
    textBox_ = box;
    textFont_ = font;
}

std::string EditBoxWindow::TextBoxWords() const {
    if (!textBox_) return {};
    return EditBoxes::FromBox(BoxText(textBox_));
}

std::optional<std::pair<int32_t, int32_t>> EditBoxWindow::TextBoxSelection() const {
    if (!textBox_) return std::nullopt;
    // The pointer form: the packed answer holds only 16 bits per end.
    DWORD start = 0, end = 0;
    SendMessageW(textBox_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The positions count the control's UTF-16 units; ViewSelection converts them against the
    // box's current text.
    return EditBoxes::ViewSelection(BoxText(textBox_), static_cast<int64_t>(start), static_cast<int64_t>(end));
}

void EditBoxWindow::TextBoxChanged() {
    if (!textBox_) return;
    if (calls_.UpdateEditedText) calls_.UpdateEditedText(TextBoxWords());
    InvalidateRect(window_, nullptr, FALSE);
}

bool EditBoxWindow::TextBoxKey(const MSG& message) {
    if (!IsKeyDownTo(message, textBox_)) return false;
    // A negative GetKeyState means the high bit is set, so Ctrl is down as the thread's input
    // stood for this message.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (EditBoxes::TextBoxKey(static_cast<int32_t>(message.wParam), ctrl)) {
        case EditBoxes::KeyAction::Commit: FinishTextBox(true); return true;
        case EditBoxes::KeyAction::Cancel: FinishTextBox(false); return true;
        case EditBoxes::KeyAction::Pass: break;
    }
    return false;
}

bool EditBoxWindow::FinishTextBox(bool commit) {
    if (!textBox_) return false;
    ReadHangulFrom(textBox_);
    // The final text goes to the view while the box still exists; EndTextEdit runs only after the
    // box is gone, so its history step holds that text.
    if (commit && calls_.UpdateEditedText) calls_.UpdateEditedText(TextBoxWords());
    DestroyBox(textBox_, textFont_);
    if (calls_.EndTextEdit) calls_.EndTextEdit(commit);
    CloseFocus();
    return true;
}

bool EditBoxWindow::KeepsTextBox(const Point& point, double scale, bool sheetsOpen,
                                 std::span<const Rect> sheetRects) const {
    return textBox_ && EditBoxes::KeepsTextBox(point, scale, sheetsOpen, sheetRects);
}

bool EditBoxWindow::Command(WPARAM wParam, LPARAM lParam) {
    // The control arrives in lParam and the notification code in the high word of wParam, the pair
    // that Attachments builds with MAKEWPARAM.
    if (!textBox_ || reinterpret_cast<HWND>(lParam) != textBox_ || HIWORD(wParam) != EN_CHANGE) return false;
    TextBoxChanged();
    return true;
}

void EditBoxWindow::Dispose() {
    // The rename is cancelled before the text box is committed; FinishTextBox does nothing when no
    // text box is open.
    FinishRename(false);
    FinishTextBox(true);
}

}  // namespace ormolite::shell
