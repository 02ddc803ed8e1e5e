#pragma once
// CanvasView: the interactive view of one window's open documents, and the one place through which the
// window side changes a document. Menu commands, panels and sheets, the file flows, the clipboard, drops
// and the automation pipe all call it; it runs on the UI thread only.
//
// State. The shown document, its history, the gate and the commands that change the document are the
// document part's (CanvasEdits.h: the edit pattern, the gate and who owns which pixels are documented
// there); the other tabs keep theirs in DocumentTab records. The tool and every tool setting belong to the
// view and survive tab switches.
//
// Parts. The view is a facade over one object per part, each owning its state: the shown document and its
// commands (CanvasEdits), the input (CanvasInput), the frame (CanvasFrame), the tab set (CanvasTabs), the
// dialog-sheet session (CanvasSheets), and one per long interaction: strokes, transform handles, crop,
// floating pixels, the pending gradient, mesh warp, liquify, text, filters and background removal. The
// view keeps its seams, the tool and settings and the hooks where tool changes, closing and disposal end
// the interactions; its public operations forward to the parts, whose headers document them. A part
// reaches the document and the other parts through the view.
//
// Seams. The view is portable: it draws through the IRenderBackend it is given (the Direct2D backend in
// the window, the software backend in tests), text layout gets the glyph source given here, and keys,
// time, chance and repaint requests come through ICanvasPlatform. The clipboard, dialogs and message boxes
// are interfaces a command takes as an argument (CanvasServices.h).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/base/PixelBuffer.h"
#include "core/edit/BrushSettings.h"
#include "core/edit/CropGeometry.h"
#include "core/edit/FilterPreview.h"
#include "core/edit/LayerCommands.h"
#include "core/edit/LiquifyField.h"
#include "core/edit/MagicWand.h"
#include "core/edit/QuadWarp.h"
#include "core/edit/TransformDrag.h"
#include "core/edit/TransformSnap.h"
#include "core/edit/WarpMesh.h"
#include "core/edit/WarpStroke.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentHistory.h"
#include "core/model/DocumentSelection.h"
#include "core/model/FilterSettings.h"
#include "core/model/GradientSettings.h"
#include "core/model/LayerEffects.h"
#include "core/model/LayerText.h"
#include "core/model/ShapeSettings.h"
#include "core/render/CanvasViewport.h"
#include "core/render/Histogram.h"
#include "core/render/RenderBackend.h"
#include "core/text/GlyphSource.h"
#include "shell/canvas/CanvasGestures.h"
#include "shell/canvas/CanvasOverlays.h"
#include "shell/canvas/CanvasPlatform.h"
#include "shell/canvas/CanvasEditState.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/CanvasServices.h"
#include "shell/canvas/CanvasTool.h"
#include "shell/canvas/CanvasCrop.h"
#include "shell/canvas/CanvasGradient.h"
#include "shell/canvas/CanvasFloating.h"
#include "shell/canvas/CanvasTransform.h"
#include "shell/canvas/CanvasStrokes.h"
#include "shell/canvas/CanvasText.h"
#include "shell/canvas/CanvasMesh.h"
#include "shell/canvas/CanvasLiquify.h"
#include "shell/canvas/CanvasFilters.h"
#include "shell/canvas/CanvasBackground.h"
#include "shell/canvas/CanvasWork.h"
#include "shell/canvas/CanvasTabs.h"
#include "shell/canvas/CanvasSheets.h"
#include "shell/canvas/CanvasSelectionDrags.h"
#include "shell/canvas/CanvasFrame.h"
#include "shell/canvas/CanvasInput.h"
#include "shell/canvas/CanvasTools.h"
#include "shell/canvas/ChosenLayers.h"
#include "shell/canvas/DocumentTab.h"
#include "shell/canvas/FilterCommand.h"

namespace ormolite::shell {

// The tool settings. They belong to the view, not to a tab. Brush.Color is the foreground colour.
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

class CanvasView {
public:
    // The view takes over the backend (disposed with the view); the glyph source and the platform are
    // borrowed and must outlive it.
    CanvasView(std::unique_ptr<IRenderBackend> backend, IGlyphSource& glyphs, ICanvasPlatform& platform);
    ~CanvasView();
    CanvasView(const CanvasView&) = delete;
    CanvasView& operator=(const CanvasView&) = delete;
    // Releases everything the view holds: closes every tab (releasing each history's buffers) and disposes
    // the backend. Safe to call twice.
    void Dispose();

    // ---- Seams ----
    IRenderBackend& Backend() const noexcept { return *backend_; }
    IGlyphSource& Glyphs() const noexcept { return *glyphs_; }
    ICanvasPlatform& Platform() const noexcept { return *platform_; }

    // ---- Live state of the active tab (CanvasEdits.h) ----
    const CanvasDocumentPtr& Document() const noexcept { return edits_.document_; }
    DocumentHistory& History() const noexcept { return *edits_.history_; }
    const std::optional<std::string>& Path() const noexcept { return edits_.path_; }
    const std::optional<std::string>& DisplayName() const noexcept { return edits_.displayName_; }
    bool OpenedAsPsd() const noexcept { return edits_.openedAsPsd_; }
    const CanvasViewport& Viewport() const noexcept { return edits_.viewport_; }
    const DocumentSelectionPtr& Selection() const noexcept { return edits_.selection_; }
    const ChosenLayers& Chosen() const noexcept { return edits_.chosen_; }
    std::optional<Guid> Primary() const { return edits_.Primary(); }
    ImageLayerPtr ActiveLayer() const { return edits_.ActiveLayer(); }
    const std::optional<Guid>& MaskEditLayer() const noexcept { return edits_.maskEditLayer_; }

    // ---- Tool and settings ----
    CanvasTool Tool() const noexcept { return tool_; }
    const ToolSettings& Settings() const noexcept { return settings_; }
    // Changes settings through `change` and redraws. The gradient, colours and tool have their own
    // operations (SetGradient, ForegroundColor, SetTool), which keep what depends on them in step.
    void ChangeSettings(const std::function<void(ToolSettings&)>& change);
    void SetGradient(const GradientSettings& gradient);
    bool TogglePixelGrid();
    bool ToggleTransformControls();
    // The pointer entered (true) or left the canvas; redraws for the brush-cursor tools.
    void PointerOverCanvas(bool inside);
    bool PointerInside() const noexcept { return pointerInside_; }
    bool DrawsAtPointer() const { return input_.DrawsAtPointer(); }
    // Changes the tool, first committing floating pixels and a placed gradient and dropping the crop
    // frame as the new tool requires; ignored while a filter preview or a brush stroke is open.
    void SetTool(CanvasTool tool);
    std::optional<ormolite::shell::PaintRefusal> PaintRefused(bool alt) const { return strokes_.PaintRefused(alt); }
    std::optional<ormolite::shell::PaintRefusal> PaintNotice() const { return strokes_.PaintNotice(); }

    // ---- Frame state ----
    // Set by everything that changes what is shown; the window asks for a frame while it is set.
    bool NeedsRedraw() const noexcept { return needsRedraw_; }
    // A frame was drawn.
    void FrameDrawn() noexcept { needsRedraw_ = false; }
    double BackingScale() const noexcept { return frame_.backingScale_; }
    int32_t SurfaceWidth() const noexcept { return frame_.surfaceWidth_; }
    int32_t SurfaceHeight() const noexcept { return frame_.surfaceHeight_; }
    const Rect& CanvasArea() const noexcept { return frame_.canvasArea_; }
    void Resize(const Rect& canvasArea, int32_t width, int32_t height, double scale) {
        return frame_.Resize(canvasArea, width, height, scale);
    }
    void Resize(int32_t width, int32_t height, double scale) { return frame_.Resize(width, height, scale); }
    Point ToView(double x, double y) const { return frame_.ToView(x, y); }
    CanvasProjection Projection(const CanvasDocument& document) const { return frame_.Projection(document); }

    // ---- The gate, the edit pattern and the history (CanvasEdits.h) ----
    bool CanEdit() const noexcept { return edits_.CanEdit(); }
    bool HoldsShownTab() const noexcept { return edits_.HoldsShownTab(); }
    // The gate's view of the interactions (HeldInteractions).
    HeldInteractions& Held() noexcept { return edits_.held_; }
    const HeldInteractions& Held() const noexcept { return edits_.held_; }
    bool Edit(const HistoryName& name, const EditFunction& f) { return edits_.Edit(name, f); }
    bool PixelEdit(const HistoryName& name, const LayerFunction& g) { return edits_.PixelEdit(name, g); }
    bool ApplyAutomation(const std::string& name, CanvasDocumentPtr document, std::optional<Guid> layer) {
        return edits_.ApplyAutomation(name, std::move(document), std::move(layer));
    }
    bool CanUndo() const { return edits_.CanUndo(); }
    bool CanRedo() const { return edits_.CanRedo(); }
    std::string UndoName() const { return edits_.UndoName(); }
    void Undo() { return edits_.Undo(); }
    void Redo() { return edits_.Redo(); }
    void Restore(const std::optional<HistorySnapshot>& snapshot) { return edits_.Restore(snapshot); }
    void BeginSession(const HistoryName& name) { return sheets_.BeginSession(name); }
    void EndSession(bool keep) { return sheets_.EndSession(keep); }
    bool SessionOpen() const noexcept { return sheets_.sessionStart_ != nullptr; }

    // ---- Choosing layers and the view ----
    void Choose(const Guid& id) { return edits_.Choose(id); }
    void ChooseTopImageLayer() { return edits_.ChooseTopImageLayer(); }
    void FitOnScreen() { return frame_.FitOnScreen(); }
    void ActualPixels() { return frame_.ActualPixels(); }
    void Zoom(bool zoomIn) { return frame_.Zoom(zoomIn); }

    // ---- Tabs (CanvasTabs.h) ----
    const std::vector<DocumentTabPtr>& Tabs() { return tabSet_.Tabs(); }
    int32_t ActiveTab() const noexcept { return tabSet_.activeTab_; }
    std::string Title() const { return tabSet_.Title(); }
    std::string TabTitle(const DocumentTab& tab) const { return tabSet_.TabTitle(tab); }
    bool Open(CanvasDocumentPtr document, std::optional<std::string> path, std::optional<std::string> name, bool psd) {
        return tabSet_.Open(std::move(document), std::move(path), std::move(name), psd);
    }
    void SwitchTo(int32_t index) { return tabSet_.SwitchTo(index); }
    void CycleTabs(int32_t step) { return tabSet_.CycleTabs(step); }
    void Close() { return tabSet_.Close(); }
    void CloseAllTabs() { return tabSet_.CloseAllTabs(); }
    void SetSelection(DocumentTab& tab, DocumentSelectionPtr selection) {
        return tabSet_.SetSelection(tab, std::move(selection));
    }
    void Stash() { return tabSet_.Stash(); }
    void Bring(int32_t index) { return tabSet_.Bring(index); }
    void ForgetDocumentState() { return tabSet_.ForgetDocumentState(); }
    void MarkSaved(const std::string& path) { return tabSet_.MarkSaved(path); }
    void NoteSaved(DocumentTab& tab, const std::string& path, bool unchanged) {
        return tabSet_.NoteSaved(tab, path, unchanged);
    }
    bool IsPristineBlankCanvas(const CanvasDocument& document) const { return tabSet_.IsPristineBlankCanvas(document); }
    bool AddImages(std::vector<NamedImage> images) { return tabSet_.AddImages(std::move(images)); }
    bool CopyLayersToTab(const Guid& id, int32_t index) { return tabSet_.CopyLayersToTab(id, index); }
    bool CopyLayersToNewTab(const Guid& id) { return tabSet_.CopyLayersToNewTab(id); }
    void PlaceLayers(const Guid& id, const Guid& target, LayerDrop drop, bool copy) {
        return tabSet_.PlaceLayers(id, target, drop, copy);
    }

    // ---- The document commands (CanvasEdits.h) ----
    // Layer commands.
    void AddLayer() { return edits_.AddLayer(); }
    void DeleteLayers() { return edits_.DeleteLayers(); }
    bool CanMoveLayer(int32_t step) const { return edits_.CanMoveLayer(step); }
    void MoveLayer(int32_t step) { return edits_.MoveLayer(step); }
    void GroupLayers() { return edits_.GroupLayers(); }
    bool CanMoveOutOfGroup() const { return edits_.CanMoveOutOfGroup(); }
    void MoveOutOfGroup() { return edits_.MoveOutOfGroup(); }
    bool CanToggleVisibility() const { return edits_.CanToggleVisibility(); }
    void ToggleVisibility() { return edits_.ToggleVisibility(); }
    void ToggleVisibility(const Guid& id) { return edits_.ToggleVisibility(id); }
    bool ActiveLayerClipped() const { return edits_.ActiveLayerClipped(); }
    bool CanToggleClipping() const { return edits_.CanToggleClipping(); }
    void ToggleClipping() { return edits_.ToggleClipping(); }
    std::optional<LayerCommands::MergePlan> MergePlan() const { return edits_.MergePlan(); }
    void Merge() { return edits_.Merge(); }
    bool CanFlipLayers() const { return edits_.CanFlipLayers(); }
    void FlipLayers(bool horizontal) { return edits_.FlipLayers(horizontal); }
    void Rename(const Guid& id, const std::string& name) { return edits_.Rename(id, name); }
    void SetBlendMode(LayerBlendMode mode) { return edits_.SetBlendMode(mode); }
    bool CanDuplicateLayer() const { return edits_.CanDuplicateLayer(); }
    void Duplicate() { return edits_.Duplicate(); }
    std::vector<ImageLayerPtr> Styleable() const { return edits_.Styleable(); }
    bool CanStyleLayers() const { return edits_.CanStyleLayers(); }
    void SetEffects(std::optional<LayerEffects> effects) { return edits_.SetEffects(std::move(effects)); }

    // ---- Canvas and image ----
    void FlipCanvas(bool horizontal) { return edits_.FlipCanvas(horizontal); }
    void ResizeCanvas(int32_t width, int32_t height, int32_t anchor, std::optional<Rgba> fill) {
        return edits_.ResizeCanvas(width, height, anchor, std::move(fill));
    }
    void ResizeImage(int32_t width, int32_t height, double resolution) {
        return edits_.ResizeImage(width, height, resolution);
    }
    void SetResolution(double resolution) { return edits_.SetResolution(resolution); }

    // ---- Choosing with the mouse, opacity, transform ----
    void ClickLayer(const Guid& id, bool toggle, bool range, std::span<const Guid> panelOrder) {
        return edits_.ClickLayer(id, toggle, range, panelOrder);
    }
    void BeginOpacity() { return edits_.BeginOpacity(); }
    void SetOpacity(double value) { return edits_.SetOpacity(value); }
    void EndOpacity() { return edits_.EndOpacity(); }
    bool OpacityDragOpen() const noexcept { return edits_.opacityDragOpen_; }
    std::optional<LayerTransform> TransformTarget() const { return edits_.TransformTarget(); }
    ormolite::Size TransformTargetPixels() const { return edits_.TransformTargetPixels(); }
    void ChangeTransform(const std::function<LayerTransform(const LayerTransform&)>& f) {
        return edits_.ChangeTransform(f);
    }

    // ---- Selections (no history steps) ----
    void SelectAll() { return edits_.SelectAll(); }
    void Deselect() { return edits_.Deselect(); }
    void Inverse() { return edits_.Inverse(); }
    void SelectLayerPixels() { return edits_.SelectLayerPixels(); }
    void GrowSelection(bool expand) { return edits_.GrowSelection(expand); }
    void SelectMask() { return edits_.SelectMask(); }
    void LoadLayerSelection(const Guid& id, bool add, bool subtract) {
        return edits_.LoadLayerSelection(id, add, subtract);
    }
    void LoadMaskSelection(const Guid& id, bool add, bool subtract) {
        return edits_.LoadMaskSelection(id, add, subtract);
    }
    void Combine(DocumentSelectionPtr selection, bool add, bool subtract) {
        return edits_.Combine(std::move(selection), add, subtract);
    }

    // ---- Mask editing and pixel tests ----
    bool EditingMask() const { return edits_.EditingMask(); }
    bool TransformsMask() const { return edits_.TransformsMask(); }
    bool CanEditMask() const { return edits_.CanEditMask(); }
    bool MaskLinked() const { return edits_.MaskLinked(); }
    bool MaskEnabled() const { return edits_.MaskEnabled(); }
    bool CanToggleMaskLink() const { return edits_.CanToggleMaskLink(); }
    bool CanAddMask() const { return edits_.CanAddMask(); }
    bool CanEditPixels() const { return edits_.CanEditPixels(); }
    bool CanEditExistingPixels() const { return edits_.CanEditExistingPixels(); }
    bool CanCopyPixels() const { return edits_.CanCopyPixels(); }
    bool CanCutPixels() const { return edits_.CanCutPixels(); }
    bool CanSelectLayerPixels() const { return edits_.CanSelectLayerPixels(); }
    bool CanCopyMaskTo(const Guid& from, const Guid& to) const { return edits_.CanCopyMaskTo(from, to); }

    // ---- Pixel and mask commands ----
    void Invert() { return edits_.Invert(); }
    void Fill(bool foreground) { return edits_.Fill(foreground); }
    void Clear() { return edits_.Clear(); }
    void ClearAfterCut() { return edits_.ClearAfterCut(); }
    void ContentAwareFill() { return edits_.ContentAwareFill(); }
    void AddMask() { return edits_.AddMask(); }
    void AddHideMask() { return edits_.AddHideMask(); }
    void DeleteMask() { return edits_.DeleteMask(); }
    void ToggleMask() { return edits_.ToggleMask(); }
    void ToggleMaskOf(const Guid& id) { return edits_.ToggleMaskOf(id); }
    void ToggleMaskLink(std::optional<Guid> id = std::nullopt) { return edits_.ToggleMaskLink(std::move(id)); }
    void CopyMask(const Guid& from, const Guid& to) { return edits_.CopyMask(from, to); }
    void ClickMask(const Guid& id) { return edits_.ClickMask(id); }

    // ---- Layers from pixels, copy and paste ----
    void LayerViaCopy() { return edits_.LayerViaCopy(); }
    void LayerViaCut() { return edits_.LayerViaCut(); }
    std::optional<CopiedImage> CopyPixels(bool merged) const { return edits_.CopyPixels(merged); }
    bool Paste(PixelBufferRef pixels, std::optional<LayerTransform> placement) {
        return edits_.Paste(std::move(pixels), std::move(placement));
    }
    bool CopyToClipboard(ICanvasClipboard& clipboard, bool merged) { return edits_.CopyToClipboard(clipboard, merged); }
    bool CutToClipboard(ICanvasClipboard& clipboard) { return edits_.CutToClipboard(clipboard); }
    bool PasteFromClipboard(ICanvasClipboard& clipboard) { return edits_.PasteFromClipboard(clipboard); }

    // ---- Colours ----
    Rgba ForegroundColor() const noexcept { return settings_.Brush.Color; }
    void SetForegroundColor(Rgba colour);
    void SetBackgroundColor(Rgba colour);
    void SwapColors();
    void DefaultColors();
    Rgba ShownForeground() const;
    Rgba ShownBackground() const;


    // ---- Pointer, wheel and keys (CanvasInput.h; the window turns its messages into these calls) ----
    void PointerDown(Point view, bool pan, bool doubleClick) { return input_.PointerDown(view, pan, doubleClick); }
    void PointerMoved(Point view, bool shift, bool alt, bool ctrl) {
        return input_.PointerMoved(view, shift, alt, ctrl);
    }
    void PointerUp() { return input_.PointerUp(); }
    void Wheel(Point view, double notches, bool shift, bool ctrl) { return input_.Wheel(view, notches, shift, ctrl); }
    bool DraftKey(int32_t key) { return input_.DraftKey(key); }
    bool Key(int32_t key, bool ctrl, bool shift, bool alt) { return input_.Key(key, ctrl, shift, alt); }
    void BeginZoomClick(Point view, bool zoomOut) { return input_.BeginZoomClick(view, zoomOut); }
    bool BeginBrushAdjust(Point view) { return input_.BeginBrushAdjust(view); }
    void DragBrushAdjust(Point view, bool shift) { return input_.DragBrushAdjust(view, shift); }
    void EndBrushAdjust() { return input_.EndBrushAdjust(); }
    void CancelBrushAdjust() { return input_.CancelBrushAdjust(); }
    bool WantsAutoScroll() const { return input_.WantsAutoScroll(); }
    bool AutoScrollTick(bool shift, bool alt, bool ctrl) { return input_.AutoScrollTick(shift, alt, ctrl); }
    void SetZoomPercent(double percent) { return input_.SetZoomPercent(percent); }
    bool BeginNavigation(Point view, Point document, bool alt) { return input_.BeginNavigation(view, document, alt); }
    bool DragNavigation(Point view, Point document) { return input_.DragNavigation(view, document); }
    bool EndNavigation() { return input_.EndNavigation(); }
    void Sample(Point document, Point view) { return input_.Sample(document, view); }
    ImageLayerPtr Topmost(Point document) const { return input_.Topmost(document); }
    std::pair<bool, bool> SelectionOperationForHeldKeys() const {
        return selectionDrags_.SelectionOperationForHeldKeys();
    }
    bool UsesOpacityKeys() const noexcept { return input_.UsesOpacityKeys(); }
    bool PicksWithAlt() const noexcept { return input_.PicksWithAlt(); }
    void TypeOpacityDigit(int32_t digit, int64_t milliseconds) { return input_.TypeOpacityDigit(digit, milliseconds); }
    void SetChosenOpacity(double opacity) { return input_.SetChosenOpacity(opacity); }
    static double SteppedDiameter(double diameter, bool up) { return CanvasInput::SteppedDiameter(diameter, up); }
    static double SteppedHardness(double hardness, bool up) { return CanvasInput::SteppedHardness(hardness, up); }
    void CycleBlendMode(int32_t step) { return input_.CycleBlendMode(step); }
    Point AutoScrollDelta(Point view) const { return input_.AutoScrollDelta(view); }
    bool AutoScrolls() const { return input_.AutoScrolls(); }
    void Nudge(int32_t key, double step) { return input_.Nudge(key, step); }
    static TextKey Name(CanvasTool tool) noexcept { return CanvasInput::Name(tool); }
    // The pointer gestures in progress (read by the frame's overlays and by tests).
    const CanvasGestures& Gestures() const noexcept { return gestures_; }

    // ---- Strokes (CanvasStrokes.h), selections and shapes (CanvasSelectionDrags.h) ----
    void BeginStroke(Point document, bool alt, bool shift) { return strokes_.BeginStroke(document, alt, shift); }
    void ContinueLastStroke(BrushStroke& stroke, bool shift, const Guid& layer, bool onMask, const LayerTransform& transform) {
        return strokes_.ContinueLastStroke(stroke, shift, layer, onMask, transform);
    }
    Point Straightened(Point document) const { return strokes_.Straightened(document); }
    void EndStroke() { return strokes_.EndStroke(); }
    void CancelStroke() { return strokes_.CancelStroke(); }
    void BeginMaskStroke(const ImageLayer& layer, Point document, bool shift) {
        return strokes_.BeginMaskStroke(layer, document, shift);
    }
    void ShowMaskStroke() { return strokes_.ShowMaskStroke(); }
    void EndMaskStroke(BrushStroke& stroke) { return strokes_.EndMaskStroke(stroke); }
    void BeginWarp(const ImageLayer& layer, Point document) { return strokes_.BeginWarp(layer, document); }
    void EndWarp() { return strokes_.EndWarp(); }
    std::optional<LiveEdit> Warped() const { return strokes_.Warped(); }
    std::optional<LiveEdit> StrokeLive() const { return strokes_.StrokeLive(); }
    bool MaskStrokeActive() const noexcept { return gestures_.Stroke.MaskActive; }
    std::optional<DocumentSelection> Restricted(const LayerTransform& transform) const {
        return strokes_.Restricted(transform);
    }
    void AddCorner(Point document) { return selectionDrags_.AddCorner(document); }
    void ClosePolygon() { return selectionDrags_.ClosePolygon(); }
    bool BeginSelectionDrag(Point document) { return selectionDrags_.BeginSelectionDrag(document); }
    void Commit(Point start) { return selectionDrags_.Commit(start); }
    static Point Squared(Point anchor, Point point) { return CanvasSelectionDrags::Squared(anchor, point); }
    static std::pair<Point, Point> ShapeCorners(Point start, Point point, bool square, bool fromCentre) {
        return CanvasSelectionDrags::ShapeCorners(start, point, square, fromCentre);
    }
    void MoveSelected(Point start) { return selectionDrags_.MoveSelected(start); }
    bool NudgeSelection(int32_t key, bool ctrl, double step) { return selectionDrags_.NudgeSelection(key, ctrl, step); }
    void EndShape(Point first) { return selectionDrags_.EndShape(first); }
    void Wave(Point document, bool add, bool subtract) { return selectionDrags_.Wave(document, add, subtract); }

    // ---- Transform handles (CanvasTransform.h), crop (CanvasCrop.h), floating pixels (CanvasFloating.h)
    // and the pending gradient (CanvasGradient.h) ----
    // The handle numbers: 0..7 clockwise from the box's top-left corner (even numbers are corners, odd
    // ones the middles of sides, at TransformDrag::HandlePositions), 8 the rotation handle.
    static constexpr int32_t RotationHandle = 8;
    TransformHandleMode HandleMode() const { return transform_.HandleMode(); }
    bool CanChangeShape() const { return transform_.CanChangeShape(); }
    void StartFreeTransform() { return transform_.StartFreeTransform(); }
    void StartTransformMode(TransformHandleMode mode) { return transform_.StartTransformMode(mode); }
    bool CanRotateChosen() const { return transform_.CanRotateChosen(); }
    void RotateChosen(double degrees) { return transform_.RotateChosen(degrees); }
    std::optional<LayerTransform> Box() const { return transform_.Box(); }
    std::optional<TransformDragMode> CornerDrag(int32_t handle, bool ctrl) const {
        return transform_.CornerDrag(handle, ctrl);
    }
    std::pair<bool, int32_t> HitHandle(const LayerTransform& box, Point view) const {
        return transform_.HitHandle(box, view);
    }
    static Point RotationPoint(const LayerTransform& box, const CanvasProjection& projection) {
        return CanvasTransform::RotationPoint(box, projection);
    }
    void Begin(const LayerTransform& box, TransformDragMode mode, Point document) {
        return transform_.Begin(box, mode, document);
    }
    bool TransformDragging() const { return transform_.TransformDragging(); }
    void DragTransform(Point document, bool shift, bool alt, bool ctrl) {
        return transform_.DragTransform(document, shift, alt, ctrl);
    }
    void EndTransformDrag() { return transform_.EndTransformDrag(); }
    void Apply(const std::map<Guid, LayerTransform>& transforms) { return transform_.Apply(transforms); }
    void ApplyDistortion() { return transform_.ApplyDistortion(); }
    // The corners a corner-moving drag has reached, and the guides the last snapped move caught.
    const std::optional<TransformCorners>& DragCorners() const noexcept { return transform_.dragCorners_; }
    const std::optional<SnapResult>& ActiveGuides() const noexcept { return transform_.activeGuides_; }
    std::optional<LiveEdit> Distorted(int32_t width, int32_t height) { return transform_.Distorted(width, height); }
    std::optional<LiveEdit> Live(int32_t width, int32_t height) { return frame_.Live(width, height); }
    Rect CanvasRect(const CanvasDocument& document) const { return frame_.CanvasRect(document); }
    std::optional<Rect> CropFrame() const { return crop_.CropFrame(); }
    ormolite::CropRatio CropRatio() const noexcept { return settings_.CropRatio; }
    void SetCropRatio(ormolite::CropRatio ratio) { return crop_.SetCropRatio(ratio); }
    std::optional<double> Proportion() const { return crop_.Proportion(); }
    bool CropDragging() const { return crop_.CropDragging(); }
    bool CanApplyCrop() const { return crop_.CanApplyCrop(); }
    void BeginCrop(Point document, Point view, bool alt) { return crop_.BeginCrop(document, view, alt); }
    void DragCrop(Point document, bool alt) { return crop_.DragCrop(document, alt); }
    void EndCropDrag() { return crop_.EndCropDrag(); }
    void ApplyCrop() { return crop_.ApplyCrop(); }
    void CancelCrop() { return crop_.CancelCrop(); }
    bool IsFloating() const { return floating_.IsFloating(); }
    const std::optional<Floating>& FloatingPixels() const noexcept { return floating_.floatingPixels_; }
    bool CanTransformSelection() const { return floating_.CanTransformSelection(); }
    void Transform() { return floating_.Transform(); }
    void LiftSelection() { return floating_.LiftSelection(); }
    void CommitFloating() { return floating_.CommitFloating(); }
    void CancelFloating() { return floating_.CancelFloating(); }
    bool HasPendingGradient() const { return gradient_.HasPendingGradient(); }
    // The placed gradient's line (also while it is being dragged out), for the overlays.
    const std::optional<GradientLine>& PendingGradient() const noexcept { return gradient_.pendingGradient_; }
    // A gradient press has not been released yet: the pointer release goes to EndGradientDrag.
    bool GradientDragging() const noexcept {
        return gradient_.pendingGradient_.has_value() && gestures_.Selection.TwoPointDrag.has_value();
    }
    void BeginGradient(Point document) { return gradient_.BeginGradient(document); }
    void DragGradient(Point document, bool shift) { return gradient_.DragGradient(document, shift); }
    void EndGradientDrag() { return gradient_.EndGradientDrag(); }
    void RefreshGradient() { return gradient_.RefreshGradient(); }
    std::optional<LiveEdit> GradientLive() const { return gradient_.GradientLive(); }
    void CommitGradient() { return gradient_.CommitGradient(); }
    void CancelGradient() { return gradient_.CancelGradient(); }
    static bool NearDocument(Point a, Point b, double tolerance) {
        return CanvasGradient::NearDocument(a, b, tolerance);
    }
    static Point SnappedToEighths(Point point, Point origin) { return CanvasGradient::SnappedToEighths(point, origin); }

    // ---- Filter and adjustment previews (CanvasFilters.h) ----
    bool IsFiltering() const { return filters_.IsFiltering(); }
    std::optional<FilterCommand> OpenFilter() const { return filters_.OpenFilter(); }
    bool FilteringLayer() const { return filters_.FilteringLayer(); }
    bool FilterLimitedToSelection() const { return filters_.FilterLimitedToSelection(); }
    LayerAdjustment FilterAdjustment() const { return filters_.FilterAdjustment(); }
    void SetFilterAdjustment(const LayerAdjustment& adjustment) { return filters_.SetFilterAdjustment(adjustment); }
    bool CanFilter() const { return filters_.CanFilter(); }
    bool CanAddAdjustmentLayer() const { return filters_.CanAddAdjustmentLayer(); }
    void StartFilter(FilterCommand command, bool asLayer) { return filters_.StartFilter(command, asLayer); }
    void EditAdjustmentLayer(const Guid& id) { return filters_.EditAdjustmentLayer(id); }
    void ShowFilter() { return filters_.ShowFilter(); }
    void FinishFilter(bool accept) { return filters_.FinishFilter(accept); }
    bool FilterKey(int32_t key, bool ctrl) { return filters_.FilterKey(key, ctrl); }
    std::optional<LiveEdit> Previewing(int32_t width, int32_t height) { return filters_.Previewing(width, height); }
    std::optional<Point> DocumentAt(Point window) const { return filters_.DocumentAt(window); }
    std::optional<std::array<double, 3>> CompositeColour(Point document) { return filters_.CompositeColour(document); }
    void ReleaseComposite() { return filters_.ReleaseComposite(); }
    std::optional<std::array<double, 3>> FilterSourceColour(Point document) {
        return filters_.FilterSourceColour(document);
    }
    void PrepareSource() { return filters_.PrepareSource(); }
    void ReleaseSource() { return filters_.ReleaseSource(); }
    const std::optional<Histogram>& SourceHistogram() const noexcept { return filters_.sourceHistogram_; }
    static PixelBufferRef Below(const CanvasDocument& document, const Guid& id) {
        return CanvasFilters::Below(document, id);
    }
    FilterCommand CurrentFilter() const noexcept { return filters_.currentFilter_; }
    // The settings last accepted for each filter.
    const std::map<FilterCommand, ormolite::FilterSettings>& RememberedFilters() const noexcept {
        return filters_.rememberedFilters_;
    }

    // ---- Background removal (CanvasBackground.h) ----
    using BackgroundResult = shell::BackgroundResult;
    using BackgroundModel = shell::BackgroundModel;
    static void SetBackgroundModel(BackgroundModel model) { CanvasBackground::SetBackgroundModel(std::move(model)); }
    static void WaitForBackgroundTasks() {
        CanvasBackground::WaitForBackgroundTasks();
        CanvasWork::WaitForWorkTasks();
    }
    bool BackgroundWorking() const { return background_.BackgroundWorking(); }
    bool BackgroundReady() const { return background_.BackgroundReady(); }
    std::optional<std::string> BackgroundFailure() const { return background_.BackgroundFailure(); }
    // The per-frame step: lays pending liquify dabs and takes a finished background result.
    void Tick() {
        liquify_.FlushLiquifyPointer();
        background_.Poll();
        work_.Poll();
    }

    // ---- Background jobs of long filters and fills (CanvasWork.h) ----
    const CanvasWork& Work() const noexcept { return work_; }
    CanvasWork& Work() noexcept { return work_; }

    // ---- Mesh warp (CanvasMesh.h) ----
    bool MeshWarping() const { return mesh_.MeshWarping(); }
    // The open mesh's control points (document points, row by row); none when closed.
    const std::optional<WarpMesh>& Mesh() const noexcept { return mesh_.meshWarp_; }
    void BeginMeshWarp() { return mesh_.BeginMeshWarp(); }
    void SetMeshStyle(const TextWarp& style) { return mesh_.SetMeshStyle(style); }
    void CommitMeshWarp() { return mesh_.CommitMeshWarp(); }
    void CancelMeshWarp() { return mesh_.CancelMeshWarp(); }
    bool MeshPointerDown(Point view, Point document) { return mesh_.MeshPointerDown(view, document); }
    bool MeshPointerMoved(Point document) { return mesh_.MeshPointerMoved(document); }
    bool MeshPointerUp() { return mesh_.MeshPointerUp(); }
    std::optional<LiveEdit> MeshWarped(int32_t width, int32_t height) { return mesh_.MeshWarped(width, height); }
    bool MeshKey(int32_t key) { return mesh_.MeshKey(key); }

    // ---- Liquify (CanvasLiquify.h) ----
    bool Liquifying() const { return liquify_.Liquifying(); }
    void SetLiquifyBrush(LiquifyTool brush) { return liquify_.SetLiquifyBrush(brush); }
    void SetLiquifySize(double size) { return liquify_.SetLiquifySize(size); }
    void SetLiquifyPressure(double pressure) { return liquify_.SetLiquifyPressure(pressure); }
    bool CanLiquify() const { return liquify_.CanLiquify(); }
    void StartLiquify() { return liquify_.StartLiquify(); }
    void FinishLiquify(bool apply) { return liquify_.FinishLiquify(apply); }
    void ResetLiquify() { return liquify_.ResetLiquify(); }
    std::optional<Point> LiquifyPoint(Point view) const { return liquify_.LiquifyPoint(view); }
    double LiquifyRadius() const { return liquify_.LiquifyRadius(); }
    bool LiquifyPointerDown(Point view) { return liquify_.LiquifyPointerDown(view); }
    bool LiquifyPointerMoved(Point view) { return liquify_.LiquifyPointerMoved(view); }
    bool LiquifyPointerUp() { return liquify_.LiquifyPointerUp(); }
    void FlushLiquifyPointer() { return liquify_.FlushLiquifyPointer(); }
    void Dab(LiquifyField& field, Point pixels, Point motion) { return liquify_.Dab(field, pixels, motion); }
    bool LiquifyKey(int32_t key) { return liquify_.LiquifyKey(key); }
    bool LiquifyHolding() const { return liquify_.LiquifyHolding(); }
    void LiquifyTick() { return liquify_.LiquifyTick(); }
    std::optional<LiveEdit> Liquified(int32_t width, int32_t height) { return liquify_.Liquified(width, height); }

    // ---- Text editing (CanvasText.h) ----
    // Character positions count UTF-16 code units.
    using TextRange = std::pair<int32_t, int32_t>;
    // The chrome installs these: open its text box over a layer; the box's selection (start = end for a
    // caret).
    void SetTextEditRequested(std::function<void(const Guid&)> callback) { text_.textEditRequested_ = std::move(callback); }
    void SetTextSelection(std::function<std::optional<TextRange>()> callback) { text_.textSelection_ = std::move(callback); }
    std::optional<Guid> TextLayerAt(Point document) const { return text_.TextLayerAt(document); }
    bool OpenTextAt(Point document) { return text_.OpenTextAt(document); }
    void TextClick(Point document) { return text_.TextClick(document); }
    std::optional<Guid> AddTextLayer(Point document, const std::string& text) {
        return text_.AddTextLayer(document, text);
    }
    bool BeginTextEdit(const Guid& id) { return text_.BeginTextEdit(id); }
    std::string EditedText() const { return text_.EditedText(); }
    void UpdateEditedText(const std::string& text) { return text_.UpdateEditedText(text); }
    void EndTextEdit(bool keep) { return text_.EndTextEdit(keep); }
    void ChangeTextStyle(const std::function<LayerText(const LayerText&)>& f) { return text_.ChangeTextStyle(f); }
    LayerText ShownTextStyle() const { return text_.ShownTextStyle(); }
    bool ChosenLiveText() const { return text_.ChosenLiveText(); }
    bool CanRasterizeText() const { return text_.CanRasterizeText(); }
    void RasterizeText() { return text_.RasterizeText(); }
    std::optional<Guid> PlaceText(Point document, const std::string& text, std::optional<LayerText> style = std::nullopt) {
        return text_.PlaceText(document, text, std::move(style));
    }
    static std::string NameFor(const std::string& text, const std::string& current, bool isNew) {
        return CanvasText::NameFor(text, current, isNew);
    }
    void ReplaceEdited(ImageLayer layer) { return text_.ReplaceEdited(std::move(layer)); }
    void ReleaseInterim() { return text_.ReleaseInterim(); }

    // ---- The frame (CanvasFrame.h) ----
    void Render(IOverlayPainter& painter, IRenderSurface* target = nullptr) { return frame_.Render(painter, target); }
    OverlayList FrameBackground() const { return frame_.FrameBackground(); }
    OverlayList FrameOverlays() const { return frame_.FrameOverlays(); }
    void DropWindowSurface() noexcept { return frame_.DropWindowSurface(); }

private:
    void Redraw() noexcept { needsRedraw_ = true; }
    // The hooks where SetTool, Choose, tab switches and Close end the long interactions.
    void CancelInteractionsForClose();

    std::unique_ptr<IRenderBackend> backend_;
    IGlyphSource* glyphs_;
    ICanvasPlatform* platform_;
    bool disposed_ = false;

    // Tool and settings.
    CanvasTool tool_ = CanvasTool::Move;
    ToolSettings settings_;

    // The parts of the view, one object each: the input, the frame, the tab set, the dialog-sheet session,
    // the long interactions and (below) the shown document. Each owns its state and reaches the document
    // through the view, which forwards its public operations to them (their headers document them).
    friend class CanvasInput;
    CanvasInput input_{*this};
    friend class CanvasFrame;
    CanvasFrame frame_{*this};
    friend class CanvasSelectionDrags;
    CanvasSelectionDrags selectionDrags_{*this};
    friend class CanvasSheets;
    CanvasSheets sheets_{*this};
    friend class CanvasTabs;
    CanvasTabs tabSet_{*this};
    friend class CanvasBackground;
    CanvasBackground background_{*this};
    friend class CanvasFilters;
    CanvasFilters filters_{*this};
    friend class CanvasLiquify;
    CanvasLiquify liquify_{*this};
    friend class CanvasMesh;
    CanvasMesh mesh_{*this};
    friend class CanvasText;
    CanvasText text_{*this};
    friend class CanvasStrokes;
    CanvasStrokes strokes_{*this};
    friend class CanvasTransform;
    CanvasTransform transform_{*this};
    friend class CanvasFloating;
    CanvasFloating floating_{*this};
    friend class CanvasGradient;
    CanvasGradient gradient_{*this};
    friend class CanvasCrop;
    CanvasCrop crop_{*this};
    friend class CanvasWork;
    CanvasWork work_{*this};

    // The pointer gestures, each the state of the part that runs it (input, strokes, selection drags).
    CanvasGestures gestures_{input_.navigation_, strokes_.gesture_, selectionDrags_.drafts_};

    // The shown document, its history and the gate, whose slots are the parts' state above (wired in the
    // constructor).
    friend class CanvasEdits;
    CanvasEdits edits_;

    // What the frame needs from the view.
    bool pointerInside_ = false;
    bool needsRedraw_ = true;
};

}  // namespace ormolite::shell
