/*
 * Draws the window chrome around the canvas each frame and routes pointer, key and timer input to
 * it. LayoutOf splits the window into the options bar, tool rail, layers panel, tabs, canvas and
 * status bar. Draw runs the panel callbacks, the status bar and welcome prompt, then the sheets,
 * all through the immediate-mode Ui between Begin and End. Sheets form a stack of shared pointers
 * whose top takes keys. The filter sheet is added and dropped to follow the view's filtering
 * state. A removed sheet waits in retired_ until the frame ends, so callbacks still running on it
 * keep a live object.
 */
#include "shell/chrome/Chrome.h"

#include <algorithm>
#include <cmath>

#include "core/model/Localizer.h"
#include "shell/chrome/SheetLayout.h"
#include "shell/canvas/VirtualKeys.h"

namespace ormolite::shell {

Chrome::Chrome(IChromeView& view, IChromeHost& host, ITextMeasure& measure, std::function<void()> open,
               std::function<bool(int32_t)> run, ChromePanels panels)
    : view_(view), host_(host), open_(std::move(open)), run_(std::move(run)), panels_(std::move(panels)),
      ui_(measure, host) {}

// The fixed lengths add up: 312 is the rail (48) plus the layers panel (264), 98 is the options
// bar (42), tabs (30) and status bar (26), and 68 is the options and status bars. At w=1280,
// h=800, s=1 the canvas is (48, 72, 968, 702) and the rail and panel are 732 tall.
Chrome::Layout Chrome::LayoutOf(int32_t w, int32_t h, double s) {
    // Lengths are DIPs times the scale, each product in single precision like every chrome length.
    const auto p = [s](double dips) { return static_cast<double>(static_cast<float>(dips * s)); };
    // A window smaller than the chrome still leaves a canvas at least one pixel wide and tall.
    const double canvasWidth = std::max(1.0, w - p(312));
    const double canvasHeight = std::max(1.0, h - p(98));
    Layout layout;
    layout.OptionsBar = {0, 0, double(w), p(42)};
    layout.ToolRail = {0, p(42), p(48), h - p(68)};
    layout.LayersPanel = {w - p(264), p(42), p(264), h - p(68)};
    layout.StatusBar = {0, h - p(26), double(w), p(26)};
    layout.Tabs = {p(48), p(42), canvasWidth, p(30)};
    layout.Canvas = {p(48), p(72), canvasWidth, canvasHeight};
    return layout;
}

// Sheets are drawn last so they paint over the panels and the canvas. canvasArea_ keeps this
// frame's canvas rectangle for OverPanels between frames.
void Chrome::Draw(IChromePainter& painter, int32_t w, int32_t h, double s) {
    // After Dispose nothing is drawn or hit-tested again.
    if (disposed_) return;
    scale_ = s;
    ui_.Begin(painter, s);
    const Layout layout = LayoutOf(w, h, s);
    canvasArea_ = layout.Canvas;
    if (panels_.OptionsBar) panels_.OptionsBar(ui_, layout.OptionsBar);
    if (panels_.ToolRail) panels_.ToolRail(ui_, layout.ToolRail);
    if (panels_.LayersPanel) panels_.LayersPanel(ui_, layout.LayersPanel);
    Status(layout.StatusBar);
    if (panels_.Tabs) panels_.Tabs(ui_, layout.Tabs);
    if (!view_.Document()) Welcome(layout.Canvas);
    Sheets(layout.Canvas, w, h);
    ui_.End();
    if (panels_.FrameEnded) panels_.FrameEnded();
    // Sheets removed during the frame were kept alive only until here, after every callback of
    // this frame has run.
    retired_.clear();
}

// ---- Sheets ----

int64_t Chrome::GroupOf(const Sheet& sheet) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(&sheet)); }

// Syncing first means a filter preview opened since the last frame already counts as a sheet for
// key routing.
bool Chrome::HasSheet() {
    SyncFilterSheet();
    return !sheets_.empty();
}

void Chrome::Open(std::shared_ptr<Sheet> sheet) {
    if (!sheet) return;
    // A sheet opening is a press elsewhere for a field being edited behind it.
    ui_.CommitFocus();
    sheets_.push_back(std::move(sheet));
    host_.Invalidate();
}

// The filter sheet goes to the bottom of the stack so sheets opened over it stay on top. Focus is
// committed only when the focused field is outside every sheet's group, or when there is no group.
// When filtering stops, the filter sheet goes to retired_ rather than being destroyed at once.
void Chrome::SyncFilterSheet() {
    const auto found = std::find_if(sheets_.begin(), sheets_.end(), [](const auto& s) { return s->FollowsFilterSession(); });
    const bool filtering = view_.IsFiltering();
    if (filtering && found == sheets_.end() && panels_.MakeFilterSheet) {
        if (auto sheet = panels_.MakeFilterSheet()) {
            if (ui_.FocusedGroup().value_or(0) == 0) ui_.CommitFocus();
            sheets_.insert(sheets_.begin(), std::move(sheet));
        }
    } else if (!filtering && found != sheets_.end()) {
        retired_.push_back(*found);
        sheets_.erase(found);
    }
}

// A sheet not on the stack is ignored. The removed pointer goes to retired_ so a sheet removing
// itself from its own button callback is not destroyed mid-call.
void Chrome::Remove(const Sheet& sheet) {
    const auto found = std::find_if(sheets_.begin(), sheets_.end(), [&](const auto& s) { return s.get() == &sheet; });
    if (found != sheets_.end()) {
        retired_.push_back(*found);
        sheets_.erase(found);
    }
}

// When CanAccept is false the sheet stays open, though its focused field has already been
// committed. alive holds a reference across sheet.Accept() and Remove, so the sheet outlives this
// call even if its Accept changes the stack.
void Chrome::Accept(Sheet& sheet) {
    // Only the sheet's own field is committed: Enter in a sheet never reaches a field behind it.
    if (ui_.FocusedId() && ui_.FocusedGroup() == GroupOf(sheet)) ui_.CommitFocus();
    if (!sheet.CanAccept()) return;
    const auto keep = std::find_if(sheets_.begin(), sheets_.end(), [&](const auto& s) { return s.get() == &sheet; });
    const std::shared_ptr<Sheet> alive = keep != sheets_.end() ? *keep : nullptr;
    sheet.Accept();
    if (!sheet.StaysOpen()) Remove(sheet);
    host_.Invalidate();
}

// Focus is dropped, not committed, so a half-typed value is discarded. A cancelled sheet is always
// removed, whatever StaysOpen says.
void Chrome::Cancel(Sheet& sheet) {
    ui_.DropFocus();
    const auto keep = std::find_if(sheets_.begin(), sheets_.end(), [&](const auto& s) { return s.get() == &sheet; });
    const std::shared_ptr<Sheet> alive = keep != sheets_.end() ? *keep : nullptr;
    sheet.Cancel();
    Remove(sheet);
    host_.Invalidate();
}

// Only the top sheet takes keys. Escape first leaves a focused field and only a second Escape
// cancels the sheet. Key 0x50 with Alt and no Ctrl toggles the preview, but only for sheets that
// offer one.
bool Chrome::SheetKey(int32_t key, bool ctrl, bool shift, bool alt) {
    if (!HasSheet()) return false;
    const std::shared_ptr<Sheet> top = sheets_.back();
    if (key == VirtualKey::Enter) {
        Accept(*top);
        return true;
    }
    if (key == VirtualKey::Escape) {
        if (ui_.FocusedId())
            ui_.DropFocus();
        else
            Cancel(*top);
        return true;
    }
    if (key == 0x50 && alt && !ctrl) {
        if (const auto preview = top->Preview()) {
            top->SetPreview(!*preview);
            return true;
        }
    }
    if (ui_.Key(key, shift)) return true;
    // Tab with no field focused enters the sheet's fields (Shift+Tab from the end), so that typing after
    // it lands in a field instead of nowhere.
    if (key == VirtualKey::Tab && !ctrl && !alt) {
        ui_.FocusEdgeField(GroupOf(*top), shift);
        return true;
    }
    // Plain keys the sheet did not use are swallowed so they never reach the document behind it.
    // With Ctrl held, only the zoom keys (0, 1, plus, minus, equals) return false and pass
    // through. Every other Ctrl key is swallowed.
    if (!ctrl) return true;
    switch (key) {
        case VirtualKey::Digit0: case VirtualKey::Digit1: case VirtualKey::KeypadPlus: case VirtualKey::KeypadMinus:
        case VirtualKey::Equals: case VirtualKey::Minus: return false;
        default: return true;
    }
}

// The four blockers are hits without actions covering the window outside the canvas: a full-width
// strip above it, then the left, right and bottom strips. They keep the panels dead while any
// sheet is open.
void Chrome::Sheets(const Rect& area, int32_t w, int32_t h) {
    SyncFilterSheet();
    sheetRects_.clear();
    if (sheets_.empty()) return;
    const auto block = [this](const Rect& r) { ui_.AddHit({r, nullptr, nullptr, std::nullopt, nullptr, std::nullopt}); };
    const double right = area.X + area.Width, bottom = area.Y + area.Height;
    block({0, 0, double(w), area.Y});
    block({0, area.Y, area.X, h - area.Y});
    block({right, area.Y, w - right, h - area.Y});
    block({area.X, bottom, area.Width, h - bottom});
    const std::shared_ptr<Sheet> top = sheets_.back();
    // A sheet that uses the canvas gets presses there instead of the view. The first point over
    // the document starts the press and later points report the horizontal offset in DIPs. A press
    // at x=100 dragged to x=160 at scale 2 gives 30. The weak pointer makes the handler do nothing
    // once the sheet is gone. Release always fires on finish, even if no point landed on the
    // document.
    if (top->UsesCanvas()) {
        std::weak_ptr<Sheet> weak = top;
        ui_.AddHit({area, nullptr,
                    [this, weak](Point p, bool finished) {
                        const auto sheet = weak.lock();
                        if (!sheet) return;
                        const bool ctrl = host_.ControlHeld();
                        if (const auto document = view_.DocumentAt(p)) {
                            if (!canvasPress_) {
                                canvasPress_ = p;
                                sheet->CanvasPress(*document, ctrl);
                            } else {
                                sheet->CanvasDrag(*document, (p.X - canvasPress_->X) / scale_, ctrl);
                            }
                        }
                        if (finished) {
                            canvasPress_.reset();
                            sheet->CanvasRelease();
                        }
                    },
                    std::nullopt, nullptr, std::nullopt});
    } else {
        block(area);
    }
    // A copy: a sheet's content may open another sheet while it is drawn.
    const std::vector<std::shared_ptr<Sheet>> stack = sheets_;
    for (size_t i = 0; i < stack.size(); ++i) {
        const Rect r = DrawSheet(*stack[i], area, static_cast<int32_t>(i), h);
        sheetRects_.push_back(r);
        // Each lower sheet's frame gets a blocker so only the top sheet's controls respond.
        if (i + 1 < stack.size()) block(r);
    }
}

// Content runs twice: first into a measuring layout of zero height to learn the content height c
// and label width, then for real. H stacks the pad, title (22), gap (12), content, a 22 gap when
// there is content, the button row (30) and the pad. With s=1 and c=100 that is 222.
Rect Chrome::DrawSheet(Sheet& sheet, const Rect& area, int32_t index, int32_t windowHeight) {
    const double W = ui_.P(sheet.Width());
    const double pad = ui_.P(18);
    const double inner = W - 2 * pad;

    SheetLayout measuring(ui_, {0, 0, inner, 0}, true, 0);
    sheet.Content(measuring);
    const double c = measuring.Height();
    const double H = pad + ui_.P(22) + ui_.P(12) + c + (c > 0 ? ui_.P(22) : 0.0) + ui_.P(30) + pad;

    double x, y;
    // With a document open, sheets stack from the canvas's top-right corner, each one 24 further
    // left and down. Without one, they are centred and offset 24 right and down per index.
    if (view_.Document()) {
        x = area.X + area.Width - W - ui_.P(24.0 * index + 16);
        y = area.Y + ui_.P(24.0 * index + 16);
    } else {
        x = area.X + (area.Width - W) / 2 + ui_.P(24.0 * index);
        y = area.Y + std::max<double>(ui_.P(16), (area.Height - H) / 2) + ui_.P(24.0 * index);
    }
    if (x < 0) x = 0;
    // The buttons are at the bottom: a sheet that would run past the window is lifted until they show.
    if (y + H > windowHeight) y = windowHeight - H;
    const Rect frame{x, y, W, H};

    ui_.Sheet(frame);
    ui_.Text(sheet.Title(), {x + pad, y + pad, inner, ui_.P(22)}, Ui::Ink, Ui::TextSize::Strong);

    // Fields drawn by the content join this sheet's focus group, which Accept and SheetKey's Tab
    // rely on. RestoreGroup puts the outer group back when the scope ends, even if Content throws.
    const int64_t outer = ui_.FieldGroup();
    ui_.SetFieldGroup(GroupOf(sheet));
    struct RestoreGroup {
        Ui& ui;
        int64_t group;
        ~RestoreGroup() { ui.SetFieldGroup(group); }
    } restore{ui_, outer};

    // The content starts 34 below the top pad, the title plus its gap. It reuses the measured
    // label width so labels line up as they were measured.
    SheetLayout drawing(ui_, {x + pad, y + pad + ui_.P(34), inner, c}, false, measuring.LabelWidth());
    sheet.Content(drawing);

    const double lineY = y + H - pad - ui_.P(30) - ui_.P(11);
    ui_.Line({x, lineY}, {x + W, lineY}, Ui::Deep, 1);

    // Actions find the sheet on the stack when they run, so a press after it closed does nothing.
    const auto find = [this](const Sheet* s) -> std::shared_ptr<Sheet> {
        for (const auto& open : sheets_)
            if (open.get() == s) return open;
        return nullptr;
    };
    // The button row sits 30 above the bottom pad. Preview and Reset run from the left edge, while
    // Accept, at least 76 wide, is at the right with Cancel 8 to its left.
    const double b = y + H - pad - ui_.P(30);
    double left = x + pad;
    if (const auto preview = sheet.Preview()) {
        const std::string label(Localizer::Text(TextKey::LabelPreview));
        const double m = ui_.Measure(label, Ui::TextSize::Normal);
        const bool v = *preview;
        // v is the state shown when drawn, so a press sets the opposite of what the person saw.
        ui_.Check({left, b, m + ui_.P(26), ui_.P(30)}, label, v, [find, s = &sheet, v] {
            if (const auto open = find(s)) open->SetPreview(!v);
        });
        left += m + ui_.P(26) + ui_.P(14);
    }
    if (auto reset = sheet.Reset()) {
        const std::string label(Localizer::Text(TextKey::DialogReset));
        const Rect r{left, b, ui_.Measure(label, Ui::TextSize::Normal) + ui_.P(24), ui_.P(30)};
        ui_.Fill(r, Ui::Control);
        ui_.Button(r, std::move(reset), std::nullopt, false, true, nullptr, label, false);
    }
    const std::string acceptLabel(Localizer::Text(sheet.AcceptLabel()));
    const double a = std::max<double>(ui_.P(76), ui_.Measure(acceptLabel, Ui::TextSize::Normal) + ui_.P(28));
    const double acceptX = x + W - pad - a;
    if (sheet.Cancellable()) {
        const std::string label(Localizer::Text(TextKey::DialogCancel));
        const double cw = std::max<double>(ui_.P(76), ui_.Measure(label, Ui::TextSize::Normal) + ui_.P(28));
        const Rect r{acceptX - ui_.P(8) - cw, b, cw, ui_.P(30)};
        ui_.Fill(r, Ui::Control);
        ui_.Button(r, [this, find, s = &sheet] {
            if (const auto open = find(s)) Cancel(*open);
        }, std::nullopt, false, true, nullptr, label, false);
    }
    ui_.Button({acceptX, b, a, ui_.P(30)}, [this, find, s = &sheet] {
        if (const auto open = find(s)) Accept(*open);
    }, std::nullopt, false, sheet.CanAccept(), nullptr, acceptLabel, true);
    return frame;
}

// The status bar is one blocking hit, so presses on it never reach the canvas. After the zoom
// field and size, the slot at 290 shows the first of background work, notice or title, in that
// order.
void Chrome::Status(const Rect& r) {
    ui_.Fill(r, Ui::Panel);
    ui_.AddHit({r, nullptr, nullptr, std::nullopt, nullptr, std::nullopt});
    ui_.Line({0, r.Y + 0.5}, {r.X + r.Width, r.Y + 0.5}, Ui::Deep, 1);
    const double inset = ui_.P(12);
    const auto document = view_.Document();
    if (!document) {
        ui_.Text(Localizer::Text(TextKey::StatusNoDocument), {inset, r.Y, ui_.P(300), r.Height}, Ui::Muted,
                 Ui::TextSize::Small);
        return;
    }
    const double zoom = document->Zoom;
    ui_.Field({inset, r.Y + ui_.P(2), ui_.P(62), r.Height - ui_.P(4)}, "status-zoom", zoom * 100, zoom < 0.1 ? 1 : 0,
              [this](double percent) { view_.SetZoomPercent(percent); });
    ui_.Text("%", {inset + ui_.P(62) + ui_.P(2), r.Y, ui_.P(12), r.Height}, Ui::Muted, Ui::TextSize::Small);
    ui_.Text(Localizer::Format(TextKey::StatusDocumentSize, document->Width, document->Height),
             {inset + ui_.P(80), r.Y, ui_.P(200), r.Height}, Ui::Muted, Ui::TextSize::Small);
    // A background job stands where the title would: what runs, its share done and a way out.
    if (!document->Work.empty()) {
        WorkStatus(*document, {inset + ui_.P(290), r.Y, std::max(0.0, r.X + r.Width - inset - ui_.P(290) - inset), r.Height});
        return;
    }
    // Why the last action did nothing stands where the title would, which the tabs show anyway.
    if (!document->Notice.empty()) {
        ui_.Text(document->Notice, {inset + ui_.P(290), r.Y, std::max(0.0, r.Width - inset - ui_.P(290) - inset), r.Height},
                 Ui::Warning, Ui::TextSize::Small);
        return;
    }
    // A document's own title is the person's text, not the interface's; only the placeholder is tracked.
    const bool untitled = document->Title == Localizer::Text(TextKey::DocumentUntitled);
    ui_.Text(document->Title, {inset + ui_.P(290), r.Y, ui_.P(400), r.Height}, Ui::Muted, Ui::TextSize::Small, false,
             !untitled);
    if (!document->MissingFonts.empty()) {
        // "Not installed: Malgun Gothic → NanumGothic": what draws the chosen text layer instead.
        std::string names;
        // Entries join with commas and an arrow only where a replacement font is known. ("A","B")
        // and ("C","") give "A → B, C".
        for (const auto& [family, drawnWith] : document->MissingFonts)
            names += (names.empty() ? "" : ", ") + family + (drawnWith.empty() ? "" : " \u2192 " + drawnWith);
        const double x = inset + ui_.P(700);
        ui_.Text(Localizer::Format(TextKey::PsdMissingFontNames, names),
                 {x, r.Y, std::max(0.0, r.X + r.Width - inset - x), r.Height}, Ui::Warning, Ui::TextSize::Small);
    }
}

// The job text is capped at the available width. The share done is clamped to 0..1 for both the
// 160-wide bar and the percent, which is floored, so 0.999 shows 99%. The Cancel button stops the
// job through the view.
void Chrome::WorkStatus(const DocumentFacts& document, const Rect& r) {
    const double textWidth = std::min<double>(r.Width, ui_.Measure(document.Work, Ui::TextSize::Small) + ui_.P(12));
    ui_.Text(document.Work, {r.X, r.Y, textWidth, r.Height}, Ui::Ink, Ui::TextSize::Small);
    double x = r.X + textWidth;
    const double done = std::clamp(document.WorkDone, 0.0, 1.0);
    const Rect bar{x, r.Y + (r.Height - ui_.P(6)) / 2, ui_.P(160), ui_.P(6)};
    ui_.Fill(bar, Ui::Deep);
    ui_.Fill({bar.X, bar.Y, bar.Width * done, bar.Height}, Ui::Accent);
    x += bar.Width + ui_.P(8);
    ui_.Text(std::to_string(static_cast<int>(std::floor(done * 100))) + "%", {x, r.Y, ui_.P(40), r.Height}, Ui::Muted,
             Ui::TextSize::Small);
    x += ui_.P(40);
    const std::string label(Localizer::Text(TextKey::DialogCancel));
    const Rect button{x, r.Y + ui_.P(3), ui_.Measure(label, Ui::TextSize::Small) + ui_.P(20), r.Height - ui_.P(6)};
    ui_.Fill(button, Ui::Control);
    ui_.Button(button, [this] { view_.CancelWork(); }, std::nullopt, false, true, nullptr, label, false);
}

// The title sits just above the canvas's middle, with the Open button centred 8 below it running
// the open_ callback.
void Chrome::Welcome(const Rect& area) {
    const Rect textBox{area.X, area.Y + area.Height / 2 - ui_.P(40), area.Width, ui_.P(30)};
    ui_.Text(Localizer::Text(TextKey::WelcomeTitle), textBox, Ui::Muted, Ui::TextSize::Normal, true);
    const std::string label = Localizer::Plain(Localizer::Text(TextKey::CommandOpen)) + "\u2026";
    const double width = ui_.Measure(label, Ui::TextSize::Normal) + ui_.P(32);
    const Rect button{area.X + (area.Width - width) / 2, textBox.Y + textBox.Height + ui_.P(8), width, ui_.P(30)};
    ui_.Fill(button, Ui::Control);
    ui_.Button(button, open_, std::nullopt, false, true, nullptr, label, false);
}

// ---- Input ----

bool Chrome::PointerDown(const Point& p, bool doubleClick) {
    const bool taken = ui_.PointerDown(p, doubleClick);
    if (taken) host_.Invalidate();
    return taken;
}

// The tooltip timer is started only when a move changed something and the Ui has a tooltip
// waiting.
bool Chrome::PointerMoved(const Point& p) {
    const bool changed = ui_.PointerMoved(p);
    if (changed) {
        host_.Invalidate();
        if (ui_.TooltipPending()) host_.StartTimer(TooltipTimer, TooltipTimerMs);
    }
    return changed;
}

bool Chrome::PointerUp(const Point& p) {
    const bool ended = ui_.PointerUp(p);
    if (ended) host_.Invalidate();
    return ended;
}

// While any sheet is open, every key goes through SheetKey. Otherwise it goes straight to the Ui.
bool Chrome::KeyDown(int32_t key, bool ctrl, bool shift, bool alt) {
    const bool taken = HasSheet() ? SheetKey(key, ctrl, shift, alt) : ui_.Key(key, shift);
    if (taken) host_.Invalidate();
    return taken;
}

bool Chrome::Char(char16_t c) {
    const bool taken = ui_.Char(c);
    if (taken) host_.Invalidate();
    return taken;
}

// The tooltip timer is one-shot: it is stopped, and the redraw lets the pending tooltip show.
void Chrome::Timer(int32_t id) {
    if (id != TooltipTimer) return;
    host_.StopTimer(id);
    host_.Invalidate();
}

// A point outside the canvas always counts as over the panels. Inside it, a point counts only over
// a sheet frame drawn in the last frame.
bool Chrome::OverPanels(const Point& p) const {
    if (!Contains(canvasArea_, p)) return true;
    if (sheets_.empty()) return false;
    return std::any_of(sheetRects_.begin(), sheetRects_.end(), [&](const Rect& r) { return Contains(r, p); });
}

// ---- Formatting ----

TextKey Chrome::BlendName(LayerBlendMode mode) {
    // The blend names must follow TextKey::BlendNormal in the same order as LayerBlendMode. Mode 3
    // gives BlendNormal + 3, while mode 0 and any out-of-range value give BlendNormal.
    const int32_t value = static_cast<int32_t>(mode);
    if (value < 1 || value >= LayerBlendModeCount) return TextKey::BlendNormal;
    return static_cast<TextKey>(static_cast<int32_t>(TextKey::BlendNormal) + value);
}

std::string Chrome::Percent(double fraction) {
    // Ties round to even: a fraction of 0.125 gives 12.5 and then 12.
    double v = RoundHalfEven(fraction * 100);
    if (v == 0) v = 0;  // no "-0"
    return Localizer::Format(TextKey::UnitPercent, v);
}

std::string Chrome::Pixels(double length) {
    // Lengths round to a tenth, so 2.25 gives 22.5, then 22, then 2.2. Magnitudes of 1e16 and
    // above are left unrounded.
    double v = std::fabs(length) < 1e16 ? RoundHalfEven(length * 10) / 10 : length;
    if (v == 0) v = 0;
    return Localizer::Format(TextKey::UnitPixels, v);
}

// The rectangle shrinks about its centre: width 100 with f=0.5 moves X by 25 and leaves a width of
// 50.
Rect Chrome::Shrink(const Rect& r, double f) {
    return {r.X + r.Width * (1 - f) / 2, r.Y + r.Height * (1 - f) / 2, r.Width * f, r.Height * f};
}

// The host's popup is placed at the Ui's current anchor area.
int32_t Chrome::Popup(std::span<const PopupItem> items, std::span<const int32_t> separatorsAfter) {
    return host_.Popup(items, separatorsAfter, ui_.AnchorArea());
}

// A repeated call does nothing. Focus is dropped without committing, and Draw stops after this.
void Chrome::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    ui_.DropFocus();
}

}  // namespace ormolite::shell
