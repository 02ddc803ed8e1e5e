#pragma once
// CanvasContext: what every part of a canvas view shares and no part owns: the seams the view was given,
// the tool and its settings, the frame's geometry and the redraw request. The view owns it; each part gets
// a reference when it is made. The tool and every setting belong to the view, not to a tab, and survive
// tab switches; the shown document lives in CanvasEdits.
#include <cstdint>

#include "core/base/Geometry.h"
#include "core/edit/BrushSettings.h"
#include "core/edit/CropGeometry.h"
#include "core/edit/LiquifyField.h"
#include "core/edit/MagicWand.h"
#include "core/edit/WarpStroke.h"
#include "core/model/FilterSettings.h"
#include "core/model/GradientSettings.h"
#include "core/model/LayerText.h"
#include "core/model/ShapeSettings.h"
#include "core/render/RenderBackend.h"
#include "core/text/GlyphSource.h"
#include "shell/canvas/CanvasPlatform.h"
#include "shell/canvas/CanvasTool.h"

namespace ormolite::shell {

// The tool settings. Brush.Color is the foreground colour.
struct ToolSettings {
    BrushSettings Brush =
        BrushSettings{}.WithDiameter(40).WithHardness(1).WithOpacity(1).WithBlurRadius(4).WithColor(Rgba::Black());
    ShapeSettings Shape{};
    GradientSettings Gradient{};
    WandSettings Wand = WandSettings{}.WithTolerance(32).WithContiguous(true);
    Rgba BackgroundColor = Rgba::White();
    // While a mask is edited the shown foreground and background are white and black instead of black
    // and white.
    bool MaskColorsSwapped = false;
    // The style new text gets (the record's defaults: "Malgun Gothic" at 72); never holds text, runs or a
    // rendering.
    LayerText TextStyle{};
    // The filter sheets' settings; the settings last accepted per filter arrive with the filter sheets.
    ormolite::FilterSettings Filters{};
    bool PreviewOn = true;
    TextWarp MeshStyle = TextWarp{}.WithBend(50);
    LiquifyTool LiquifyBrush = LiquifyTool::Forward;
    double LiquifySize = 100;
    double LiquifyPressure = 0.5;
    BlurToolMode BlurMode = BlurToolMode::Blur;
    bool CloneSampleAll = false;
    bool CloneAligned = true;
    bool ShowSampleRing = true;
    SelectionModeChoice SelectionMode = SelectionModeChoice::New;
    bool SelectionAntialiased = true;
    bool AutoSelect = true;
    int32_t SelectionStep = 2;  // pixels by which Expand and Contract Selection grow or shrink
    TransformHandleMode HandleMode = TransformHandleMode::Free;
    // Width and height are linked (the options bar's chain): typed sizes and handle drags keep the
    // placement's aspect ratio, and Shift on a handle frees it.
    bool KeepProportions = true;
    ormolite::CropRatio CropRatio = ormolite::CropRatio::Free;
    bool ShowPixelGrid = true;
    bool ShowTransformControls = true;
};

// Where the canvas stands in the window: its rectangle in window pixels, the surface's size and the device
// pixels per view point.
struct CanvasGeometry {
    double BackingScale = 1;
    int32_t SurfaceWidth = 1;
    int32_t SurfaceHeight = 1;
    Rect CanvasArea{0, 0, 1, 1};

    // A window pixel as a view point.
    Point ToView(double x, double y) const noexcept {
        return {(x - CanvasArea.X) / BackingScale, (y - CanvasArea.Y) / BackingScale};
    }
};

class CanvasContext {
public:
    // The glyph source and the platform are borrowed and must outlive the context; so must the backend,
    // which the view owns.
    CanvasContext(IRenderBackend& backend, IGlyphSource& glyphs, ICanvasPlatform& platform) noexcept
        : backend_(&backend), glyphs_(&glyphs), platform_(&platform) {}
    CanvasContext(const CanvasContext&) = delete;
    CanvasContext& operator=(const CanvasContext&) = delete;

    IRenderBackend& Backend() const noexcept { return *backend_; }
    IGlyphSource& Glyphs() const noexcept { return *glyphs_; }
    ICanvasPlatform& Platform() const noexcept { return *platform_; }

    // Everything that changes what is shown asks for a frame; the window draws one while it is asked.
    void Redraw() noexcept { needsRedraw_ = true; }
    bool NeedsRedraw() const noexcept { return needsRedraw_; }
    void FrameDrawn() noexcept { needsRedraw_ = false; }

    // The pointer is over the canvas (the brush-cursor tools draw their outline only then).
    bool PointerInside() const noexcept { return pointerInside_; }
    void SetPointerInside(bool inside) noexcept { pointerInside_ = inside; }

    const CanvasGeometry& Geometry() const noexcept { return geometry_; }
    void SetGeometry(const CanvasGeometry& geometry) noexcept { geometry_ = geometry; }

    // The tool changes only through CanvasEdits::SetTool, which ends what the change ends first.
    CanvasTool Tool() const noexcept { return tool_; }
    void SetToolValue(CanvasTool tool) noexcept { tool_ = tool; }
    ToolSettings& Settings() noexcept { return settings_; }
    const ToolSettings& Settings() const noexcept { return settings_; }

private:
    IRenderBackend* backend_;
    IGlyphSource* glyphs_;
    ICanvasPlatform* platform_;
    bool needsRedraw_ = true;
    bool pointerInside_ = false;
    CanvasGeometry geometry_;
    CanvasTool tool_ = CanvasTool::Move;
    ToolSettings settings_;
};

}  // namespace ormolite::shell
