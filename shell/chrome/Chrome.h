#pragma once
// Chrome: everything in the main window that is not the canvas, and the host of the dialog sheets.
//
// The layout is a fixed table in DIPs times the backing scale s: options bar on top (42), status bar at
// the bottom (26), tool rail on the left (48), layers panel on the right (264), document tabs (30) above
// the canvas, and the canvas area in what is left (at least 1 x 1 pixel).
//
// One frame draws, in this order: options bar, tool rail, layers panel, status bar, tabs, the welcome
// panel (only without a document), the sheet stack, then the toolkit's tooltip. Pointer presses are
// decided by the regions of the last frame, the region drawn last winning; while a sheet is open,
// blocking regions cover everything but the canvas area, and every sheet below the top one is covered,
// so only the top sheet takes input. Its fields form a group of their own: Tab, Enter and Escape reach
// only them, and opening a sheet commits a field being edited behind it, as a press elsewhere would.
//
// The panels drawn by other parts of the chrome (options bar, tool rail, layers panel, tabs) and the
// filter sheet come in as callbacks, so the frame and the sheet host stand on their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/Geometry.h"
#include "core/model/LayerBlendMode.h"
#include "core/model/TextKey.h"
#include "shell/chrome/ChromeHost.h"
#include "shell/chrome/ChromePainter.h"
#include "shell/chrome/ChromeView.h"
#include "shell/chrome/Sheet.h"
#include "shell/chrome/Ui.h"

namespace ormolite::shell {

// The parts of the frame drawn elsewhere; an empty callback draws nothing.
struct ChromePanels {
    std::function<void(Ui&, const Rect&)> OptionsBar;
    std::function<void(Ui&, const Rect&)> ToolRail;
    std::function<void(Ui&, const Rect&)> LayersPanel;
    std::function<void(Ui&, const Rect&)> Tabs;
    // Makes the sheet that follows the view's filter or adjustment preview; none: no such sheet.
    std::function<std::shared_ptr<Sheet>()> MakeFilterSheet;
    // After every frame (the panels drop the thumbnails the frame did not show).
    std::function<void()> FrameEnded;
};

class Chrome {
public:
    // The window's timer that shows a tooltip after the pointer rests, and its delay.
    static constexpr int32_t TooltipTimer = 1;
    static constexpr int32_t TooltipTimerMs = 550;

    struct Layout {
        Rect OptionsBar, ToolRail, LayersPanel, StatusBar, Tabs, Canvas;
    };

    // `open` is the welcome panel's action (the file-open dialog); `run` runs a command by id.
    Chrome(IChromeView& view, IChromeHost& host, ITextMeasure& measure, std::function<void()> open,
           std::function<bool(int32_t)> run, ChromePanels panels = {});
    Chrome(const Chrome&) = delete;
    Chrome& operator=(const Chrome&) = delete;

    static Layout LayoutOf(int32_t w, int32_t h, double s);
    static Rect CanvasArea(int32_t w, int32_t h, double s) { return LayoutOf(w, h, s).Canvas; }

    // One frame of chrome over the canvas the view has drawn. Draws nothing once disposed.
    void Draw(IChromePainter& painter, int32_t w, int32_t h, double s);

    // ---- Sheets ----
    bool HasSheet();
    const std::vector<std::shared_ptr<Sheet>>& OpenSheets() const { return sheets_; }
    // Pushes a sheet on top of the stack.
    void Open(std::shared_ptr<Sheet> sheet);
    void SyncFilterSheet();
    // OK: commits the sheet's field being edited; when CanAccept, runs Accept and removes the sheet unless
    // it stays open.
    void Accept(Sheet& sheet);
    // Cancel: drops the field being edited, runs Cancel and removes the sheet.
    void Cancel(Sheet& sheet);
    // The keys while a sheet is open; false when none is (or for the zoom shortcuts, which go on).
    bool SheetKey(int32_t key, bool ctrl, bool shift, bool alt);
    // The rectangles of the sheets drawn in the last frame, bottom first.
    const std::vector<Rect>& SheetRects() const { return sheetRects_; }
    const Rect& LastCanvasArea() const { return canvasArea_; }
    // The field group of a sheet's fields (nothing outside sheets uses it).
    static int64_t GroupOf(const Sheet& sheet);

    // ---- Input from the window ----
    // A left press or double click; true when the chrome took it (the window then repaints and sends the
    // release here too).
    bool PointerDown(const Point& p, bool doubleClick);
    // A move; asks for a frame when something changed and starts the tooltip timer when one is pending.
    bool PointerMoved(const Point& p);
    bool PointerUp(const Point& p);
    // A key: the open sheet first; with none, the toolkit's focused field. True when consumed.
    bool KeyDown(int32_t key, bool ctrl, bool shift, bool alt);
    bool Char(char16_t c);
    // A timer of the window expired.
    void Timer(int32_t id);
    // True when the window point belongs to the chrome rather than the canvas.
    bool OverPanels(const Point& p) const;
    static bool Contains(const Rect& r, const Point& p) { return Ui::Contains(r, p); }

    // ---- Parts of the frame ----
    void Sheets(const Rect& area, int32_t w, int32_t h);
    // Draws one sheet and returns its rectangle. A sheet taller than the window is lifted so that its
    // bottom (the buttons) stays inside the window.
    Rect DrawSheet(Sheet& sheet, const Rect& area, int32_t index, int32_t windowHeight);
    void Status(const Rect& r);
    // A running background job in the status bar: its text, a bar of its share done, the percentage and
    // a Cancel button.
    void WorkStatus(const DocumentFacts& document, const Rect& r);
    void Welcome(const Rect& area);

    // ---- Shared formatting ----
    static TextKey BlendName(LayerBlendMode mode);
    // "{0}%" with the fraction x 100 rounded to a whole number, halves to even.
    static std::string Percent(double fraction);
    // "{0} px" with the length rounded to one decimal, halves to even.
    static std::string Pixels(double length);
    static Rect Shrink(const Rect& r, double f);

    // The popup list of a drop-down: below the control whose click is running, else at the pointer.
    int32_t Popup(std::span<const PopupItem> items, std::span<const int32_t> separatorsAfter = {});

    void Dispose();
    bool Disposed() const { return disposed_; }
    Ui& Toolkit() { return ui_; }
    // The panels, for owners that need the chrome to exist before they do.
    void SetPanels(ChromePanels panels) { panels_ = std::move(panels); }
    IChromeView& View() { return view_; }
    const IChromeHost& Host() const { return host_; }
    const std::function<bool(int32_t)>& Run() const { return run_; }

private:
    void Remove(const Sheet& sheet);

    IChromeView& view_;
    IChromeHost& host_;
    std::function<void()> open_;
    std::function<bool(int32_t)> run_;
    ChromePanels panels_;
    Ui ui_;
    std::vector<std::shared_ptr<Sheet>> sheets_;
    // Sheets closed since the last frame: the frozen regions of that frame still hold their actions, so
    // they live until a frame without them has ended.
    std::vector<std::shared_ptr<Sheet>> retired_;
    std::vector<Rect> sheetRects_;
    Rect canvasArea_;
    double scale_ = 1;
    std::optional<Point> canvasPress_;
    bool disposed_ = false;
};

}  // namespace ormolite::shell
