/*
 * Builds the chrome's panels over one view, routes the frame's draw callbacks to them and offers
 * the mouse wheel to each panel in turn. Every callback captures this, so the Panels must outlive
 * the ChromePanels it hands out.
 */
#include "shell/chrome/Panels.h"

#include "shell/canvas/CanvasView.h"
#include "shell/chrome/FilterSheet.h"

namespace ormolite::shell {

// Members are built in declaration order, so tabs_ and rows_ exist before drags_ takes them, and
// thumbnails_ and drags_ exist before layers_.
Panels::Panels(CanvasView& view, Chrome& chrome)
    : view_(view), chrome_(chrome), tabs_(view), drags_(view, chrome, tabs_, rows_),
      layers_(view, chrome, thumbnails_, drags_, rows_), rail_(chrome, view), options_(chrome, view) {
    tabs_.SetDragPointer([this] { return drags_.RowDropPointer(); });
}

ChromePanels Panels::Callbacks() {
    ChromePanels panels;
    panels.OptionsBar = [this](Ui& ui, const Rect& r) { options_.Draw(ui, r); };
    panels.ToolRail = [this](Ui& ui, const Rect& r) { rail_.Draw(ui, r); };
    panels.LayersPanel = [this](Ui& ui, const Rect& r) { layers_.Draw(ui, r); };
    panels.Tabs = [this](Ui& ui, const Rect& r) { tabs_.Draw(ui, r); };
    panels.MakeFilterSheet = [this] { return std::make_shared<FilterSheet>(view_, chrome_); };
    panels.FrameEnded = [this] { FrameEnded(); };
    return panels;
}

bool Panels::Scroll(const Point& p, double notches) {
    if (options_.Scroll(p, notches)) return true;
    if (rail_.Scroll(p, notches)) return true;
    return layers_.ScrollList(p, notches);
}

}  // namespace ormolite::shell
