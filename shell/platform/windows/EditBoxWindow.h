#pragma once
// The two in-place edit boxes as native "EDIT" controls: the rename box laid over a layer row, and the
// multi-line text box beside the pointer while a text layer is typed. Each is a bordered popup owned by
// the main window, with a GDI font of its own that lives exactly as long as the box; closing a box
// always gives the keyboard focus back to the main window.
//
// The main window offers every message to RenameKey and TextBoxKey before dispatching it (a taken key
// is not dispatched), passes its WM_COMMAND to Command (the text box's EN_CHANGE), commits a rename on
// any press of its own and closes the text box on a press that KeepsTextBox refuses.
//
// The Korean input mode is one flag of the process (the main window's): copied into each box when it
// opens and read back when it closes, so switching to Hangul in one box carries over to the next.
//
// The boxes reach the document only through EditBoxCalls: the rename through the view's Rename (one
// "Rename Layer" step; the view trims and ignores an empty or unchanged name), the text through the
// view's text-edit operations. UI thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <windows.h>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"

namespace ormolite::shell {

class CanvasView;

struct EditBoxCalls {
    // The layer's name; none when no document is open or it has no such layer.
    std::function<std::optional<std::string>(const Guid& layer)> LayerName;
    std::function<void(const Guid& layer, const std::string& name)> Rename;
    // The text being edited, in the view's form ("\n" between lines).
    std::function<std::string()> EditedText;
    // Re-renders the edited text layer with new text.
    std::function<void(const std::string& text)> UpdateEditedText;
    // Closes the text edit's history step; false puts back the document from before the edit.
    std::function<void(bool commit)> EndTextEdit;

    // Every call over a canvas view (which must outlive the calls): the window's boxes, where none may
    // be left out. Tests give their own.
    static EditBoxCalls Through(CanvasView& view);
};

class EditBoxWindow {
public:
    // `window` is the main window (owner of the boxes); `hangulMode` its input-mode flag. Both outlive
    // this object.
    EditBoxWindow(HWND window, EditBoxCalls calls, bool& hangulMode);
    // Closes the boxes without calling the view (Dispose first to commit or cancel properly).
    ~EditBoxWindow();
    EditBoxWindow(const EditBoxWindow&) = delete;
    EditBoxWindow& operator=(const EditBoxWindow&) = delete;

    // ---- Rename box ----
    // Commits an open rename, then opens a box over the row (client pixels) showing the layer's name,
    // all of it selected. Nothing opens when the layer is not in the document.
    void StartRename(const Guid& layer, const Rect& row, double scale);
    // Closes the rename box, renaming the layer when committing.
    void FinishRename(bool commit);
    // Enter (commit) and Escape (cancel) pressed in the rename box; true when the key was taken.
    bool RenameKey(const MSG& message);

    // ---- Text box ----
    // Commits an open rename, then opens the text box at the pointer with the edited text, all of it
    // selected; an open text box stays as it is.
    void StartTextBox(double scale);
    // The box's text in the view's form; empty without a box.
    std::string TextBoxWords() const;
    // The box's selection in the view's form, start <= end; none without a box. Read as two full
    // 32-bit positions, so selections past 65,535 characters keep their place.
    std::optional<std::pair<int32_t, int32_t>> TextBoxSelection() const;
    // The box's text changed: the view re-renders the layer with it and the window repaints.
    void TextBoxChanged();
    // Escape (cancel) and Ctrl+Enter (commit) pressed in the text box; true when the key was taken.
    bool TextBoxKey(const MSG& message);
    // Closes the text box (handing the final text to the view when committing) and ends the view's text
    // edit; false when none was open.
    bool FinishTextBox(bool commit);
    // Whether a press at a window point leaves the text box open (false without one).
    bool KeepsTextBox(const Point& point, double scale, bool sheetsOpen, std::span<const Rect> sheetRects) const;

    // The main window's WM_COMMAND: true when it was the text box's EN_CHANGE (then handled).
    bool Command(WPARAM wParam, LPARAM lParam);
    // Cancels a rename and commits the text box, as the chrome does when it goes away.
    void Dispose();

    HWND RenameBox() const noexcept { return renameBox_; }
    HWND TextBox() const noexcept { return textBox_; }
    const std::optional<Guid>& RenamedLayer() const noexcept { return renamedLayer_; }

private:
    HWND CreateBox(const std::wstring& text, DWORD style, int32_t x, int32_t y, int32_t width, int32_t height,
                   HFONT font);
    void ReadHangulFrom(HWND box);
    void CloseFocus();

    HWND window_;
    EditBoxCalls calls_;
    bool& hangul_;
    HWND renameBox_ = nullptr;
    HFONT renameFont_ = nullptr;
    std::optional<Guid> renamedLayer_;
    HWND textBox_ = nullptr;
    HFONT textFont_ = nullptr;
};

}  // namespace ormolite::shell
