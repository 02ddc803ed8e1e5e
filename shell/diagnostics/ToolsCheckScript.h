#pragma once
// The tools check's run state and its script, split over a few files by group. Internal to ToolsCheck.
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"
#include "shell/diagnostics/ToolsCheck.h"

namespace ormolite::shell {

class CanvasView;
class MenuBar;

class ToolsScript {
public:
    ToolsScript(CanvasView& view, MenuBar& bar);

    void Expect(bool condition, const std::string& message);
    // An expectation on the pixels of a text layer: where no font draws text layers it is counted and
    // set apart with the reason instead of failing.
    void ExpectDrawnText(bool condition, const std::string& message);
    void Threw(const std::exception& error, std::ostream& err);
    ToolsCheck::Result Finish();

    void OpenPhoto(const PixelBufferPtr& image);
    // Masks, the Blur tool's modes, crop, floating pixels, tool options and layer rows.
    void MaskGroups();
    // Navigation, sampling, tabs and drops, keys and zoom, on the photo document and then on a dropped one.
    void NavigationGroups(const PixelBufferPtr& image, const ToolsCheck::ImageDrop& drop);
    // Selections, text, styles, shapes, warps and liquify on the dropped document.
    void EditingGroups();
    // The buffers the script made besides the documents' are released here.
    PixelBufferRef Target;

private:
    void Masks();
    void BlurModes();
    void Crop();
    void FloatingPixels();
    void ToolOptions();
    void LayerRows();
    void Navigation();
    void Eyedropper();
    void TabsAndDrops(const PixelBufferPtr& image, const ToolsCheck::ImageDrop& drop);
    void BrushKeys();
    void ZoomAndScroll();
    void SelectionKeys();
    void TypeTool();
    void LayerStyle();
    void ShapesAndWarps();
    void Liquify();

    // A document point as a view point, with the document shown now.
    Point At(double x, double y) const;
    Point Corner(double fx, double fy) const;
    void Click(Point document);
    void PressMoveRelease(Point from, Point to);
    void Drag(double x0, double x1, double y);
    bool Key(int32_t key);
    bool ShiftKey(int32_t key);
    void Command(int32_t id);
    ImageLayerPtr Photo() const;
    int32_t LevelAt(double fx, double fy) const;
    void ClickAlone(const Guid& id);
    void SetBrush(double diameter, double hardness, double opacity);

    CanvasView& view_;
    MenuBar& bar_;
    int32_t checks_ = 0;
    std::vector<std::string> errors_;
    std::vector<std::string> unmeasured_;
    std::optional<std::string> missingTextFont_;

public:
    Guid PhotoId;
    int32_t W = 0;
    int32_t H = 0;
    PixelBufferPtr Starting;
    PixelBufferPtr Warped;  // the shapes group's line layer, as the liquify group compares against it
};

}  // namespace ormolite::shell
