#pragma once
// Panels: the chrome's panels over one canvas view, wired into the chrome frame.
//
// It owns the options bar, the tool rail, the document tabs, the layers panel with its drags and
// context menu, and the thumbnail caches, and hands the frame the callbacks that draw them. The window
// calls Scroll (the wheel), ContextMenu (a right-click over the chrome) and DropDestinationAt (its drop
// target) here; FrameEnded must follow every frame of the chrome, so the thumbnails the frame did not
// show are dropped.
#include <cstdint>
#include <functional>
#include <memory>

#include "core/base/Geometry.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/DocumentTabs.h"
#include "shell/chrome/LayerDrags.h"
#include "shell/chrome/LayersPanel.h"
#include "shell/chrome/OptionsBar.h"
#include "shell/chrome/Thumbnails.h"
#include "shell/chrome/ToolRail.h"

namespace ormolite::shell {

class CanvasView;

class Panels {
public:
    Panels(CanvasView& view, Chrome& chrome);
    Panels(const Panels&) = delete;
    Panels& operator=(const Panels&) = delete;

    // The drawing callbacks for the chrome, and the maker of the sheet that follows the view's filter session.
    ChromePanels Callbacks();
    // After each frame of the chrome.
    void FrameEnded() { thumbnails_.EndFrame(); }

    // The mouse wheel over the chrome: the options bar when its row runs past the window, the rail, else the
    // layer list; false over none.
    bool Scroll(const Point& p, double notches);
    bool ContextMenu(const Point& p) { return drags_.ContextMenu(p); }
    DropDestination DropDestinationAt(const Point& p) const { return tabs_.DropDestinationAt(p); }

    OptionsBar& Options() { return options_; }
    ToolRail& Rail() { return rail_; }
    TabStrip& Tabs() { return tabs_; }
    LayersPanel& Layers() { return layers_; }
    LayerDrags& Drags() { return drags_; }
    Thumbnails& Pictures() { return thumbnails_; }

private:
    CanvasView& view_;
    Chrome& chrome_;
    Thumbnails thumbnails_;
    LayerRowsFrame rows_;
    TabStrip tabs_;
    LayerDrags drags_;
    LayersPanel layers_;
    ToolRail rail_;
    OptionsBar options_;
};

}  // namespace ormolite::shell
