#pragma once
// CanvasView: the interactive view of one window's open documents, and the one place through which the
// window side changes a document. Menu commands, panels and sheets, the file flows, the clipboard, drops
// and the automation pipe all call it; it runs on the UI thread only.
//
// State. What every part shares (the seams, the tool and its settings, the frame's geometry, the redraw
// request) is the context's (CanvasContext.h). The shown document, its history, the gate and the commands
// that change the document are CanvasEdits' (CanvasEdits.h: the edit pattern, the gate and who owns which
// pixels are documented there); the other tabs keep theirs in DocumentTab records.
//
// Parts. The view is a facade over one object per part, each owning its state: the shown document and its
// commands (CanvasEdits), the settings that something follows (CanvasSettings), the input (CanvasInput),
// the frame (CanvasFrame), the tab set (CanvasTabs), and one per long interaction (CanvasInteraction):
// strokes, transform handles, crop, floating pixels, the pending gradient, mesh warp, liquify, text and the
// filter sessions with background removal. A part is given CanvasEdits and the parts below it that it
// uses; one it must end without knowing it (floating pixels ending a drag on them) it reaches through
// CanvasEdits' list of interactions. The view makes them, keeps the hooks where closing and disposal end
// the interactions, and forwards the operations the window, the chrome and the pipe use.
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
#include "shell/canvas/CanvasContext.h"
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
#include "shell/canvas/CanvasTabs.h"
#include "shell/canvas/CanvasSettings.h"
#include "shell/canvas/CanvasSelectionDrags.h"
#include "shell/canvas/CanvasFrame.h"
#include "shell/canvas/CanvasInput.h"
#include "shell/canvas/CanvasTools.h"
#include "shell/canvas/CanvasWork.h"
#include "shell/canvas/ChosenLayers.h"
#include "shell/canvas/DocumentTab.h"
#include "shell/canvas/FilterCommand.h"

namespace ormolite::shell {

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
    IRenderBackend& Backend() const noexcept { return context_.Backend(); }
    IGlyphSource& Glyphs() const noexcept { return context_.Glyphs(); }
    ICanvasPlatform& Platform() const noexcept { return context_.Platform(); }

    // ---- Live state of the active tab (CanvasEdits.h) ----
    const CanvasDocumentPtr& Document() const noexcept { return edits_.Document(); }
    DocumentHistory& History() const noexcept { return edits_.History(); }
    const std::optional<std::string>& Path() const noexcept { return edits_.Path(); }
    bool OpenedAsPsd() const noexcept { return edits_.OpenedAsPsd(); }
    const CanvasViewport& Viewport() const noexcept { return edits_.Viewport(); }
    const DocumentSelectionPtr& Selection() const noexcept { return edits_.Selection(); }
    const ChosenLayers& Chosen() const noexcept { return edits_.Chosen(); }
    std::optional<Guid> Primary() const { return edits_.Primary(); }
    ImageLayerPtr ActiveLayer() const { return edits_.ActiveLayer(); }
    const std::optional<Guid>& MaskEditLayer() const noexcept { return edits_.MaskEditLayer(); }

    // ---- Tool and settings ----
    CanvasTool Tool() const noexcept { return context_.Tool(); }
    const ToolSettings& Settings() const noexcept { return context_.Settings(); }
    // Changes settings through `change` and redraws. The gradient, colours and tool have their own
    // operations (SetGradient, ForegroundColor, SetTool), which keep what depends on them in step.
    void ChangeSettings(const std::function<void(ToolSettings&)>& change) { settingsPart_.ChangeSettings(change); }
    void SetGradient(const GradientSettings& gradient) { settingsPart_.SetGradient(gradient); }
    bool TogglePixelGrid();
    bool ToggleTransformControls();
    // The pointer entered (true) or left the canvas; redraws for the brush-cursor tools.
    void PointerOverCanvas(bool inside);
    bool DrawsAtPointer() const { return input_.DrawsAtPointer(); }
    // Changes the tool, first committing floating pixels and a placed gradient and dropping the crop
    // frame as the new tool requires; ignored while a filter preview or a brush stroke is open.
    void SetTool(CanvasTool tool) { edits_.SetTool(tool); }
    std::optional<ormolite::shell::PaintRefusal> PaintNotice() const { return strokes_.PaintNotice(); }

    // ---- Frame state ----
    // Set by everything that changes what is shown; the window asks for a frame while it is set.
    bool NeedsRedraw() const noexcept { return context_.NeedsRedraw(); }
    // A frame was drawn.
    void FrameDrawn() noexcept { context_.FrameDrawn(); }
    // Has the window draw a frame now, before the caller goes on: a question about the shown tab must not
    // appear over the tab shown before it (marking the view for drawing is not enough while a modal box
    // runs inside the handler that switched tabs).
    void DrawNow() { context_.Platform().DrawNow(); }
    double BackingScale() const noexcept { return context_.Geometry().BackingScale; }
    int32_t SurfaceWidth() const noexcept { return context_.Geometry().SurfaceWidth; }
    int32_t SurfaceHeight() const noexcept { return context_.Geometry().SurfaceHeight; }
    const Rect& CanvasArea() const noexcept { return context_.Geometry().CanvasArea; }
    void Resize(const Rect& canvasArea, int32_t width, int32_t height, double scale) {
        return frame_.Resize(canvasArea, width, height, scale);
    }
    void Resize(int32_t width, int32_t height, double scale) { return frame_.Resize(width, height, scale); }
    Point ToView(double x, double y) const { return context_.Geometry().ToView(x, y); }
    CanvasProjection Projection(const CanvasDocument& document) const { return edits_.Projection(document); }

    // ---- The gate, the edit pattern and the history (CanvasEdits.h) ----
    bool CanEdit() const noexcept { return edits_.CanEdit(); }
    bool HoldsShownTab() const noexcept { return edits_.HoldsShownTab(); }
    // The shown document's part: its live state, the gate and the list of interactions.
    CanvasEdits& Edits() noexcept { return edits_; }
    const CanvasEdits& Edits() const noexcept { return edits_; }
    // The open interactions' own state: the edited text layer, the filter preview, the liquify field, a
    // brush stroke and a smudge or push stroke in progress.
    const std::optional<Guid>& EditingText() const noexcept { return text_.EditingText(); }
    const std::shared_ptr<FilterPreview>& ActiveFilterPreview() const noexcept { return filters_.Preview(); }
    const std::shared_ptr<LiquifyField>& LiquifySession() const noexcept { return liquify_.Field(); }
    bool Stroking() const noexcept { return strokes_.BrushStroking(); }
    bool Warping() const noexcept { return strokes_.Warping(); }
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
    void BeginSession(const HistoryName& name) { return edits_.BeginSession(name); }
    void EndSession(bool keep) { return edits_.EndSession(keep); }
    bool SessionOpen() const noexcept { return edits_.SessionOpen(); }

    // ---- Choosing layers and the view ----
    void Choose(const Guid& id) { return edits_.Choose(id); }
    void ChooseTopImageLayer() { return edits_.ChooseTopImageLayer(); }
    void FitOnScreen() { return edits_.FitOnScreen(); }
    void ActualPixels() { return edits_.ActualPixels(); }
    void Zoom(bool zoomIn) { return edits_.Zoom(zoomIn); }

    // ---- Tabs (CanvasTabs.h) ----
    const std::vector<DocumentTabPtr>& Tabs() { return tabSet_.Tabs(); }
    int32_t ActiveTab() const noexcept { return tabSet_.ActiveTab(); }
    std::string Title() const { return tabSet_.Title(); }
    std::string TabTitle(const DocumentTab& tab) const { return tabSet_.TabTitle(tab); }
    bool Open(CanvasDocumentPtr document, std::optional<std::string> path, std::optional<std::string> name, bool psd,
              std::optional<FileStamp> stamp = std::nullopt) {
        return tabSet_.Open(std::move(document), std::move(path), std::move(name), psd, std::move(stamp));
    }
    void SwitchTo(int32_t index) { return tabSet_.SwitchTo(index); }
    void CycleTabs(int32_t step) { return tabSet_.CycleTabs(step); }
    // Ends the interactions on the shown tab and closes it without asking.
    void Close();
    void CloseAllTabs() { return tabSet_.CloseAllTabs(); }
    void SetSelection(DocumentTab& tab, DocumentSelectionPtr selection) {
        return tabSet_.SetSelection(tab, std::move(selection));
    }
    void Stash() { return tabSet_.Stash(); }
    void ForgetDocumentState() { return tabSet_.ForgetDocumentState(); }
    void MarkSaved(const std::string& path, std::optional<FileStamp> stamp = std::nullopt) {
        return tabSet_.MarkSaved(path, std::move(stamp));
    }
    bool FileReplaced() const { return tabSet_.FileReplaced(); }
    std::optional<FileStamp> Stamp() const { return tabSet_.Stamp(); }
    void NoteRewritten(const FileStamp& was, const std::optional<FileStamp>& now) {
        return tabSet_.NoteRewritten(was, now);
    }
    void NoteReplaced(DocumentTab& tab) { return tabSet_.NoteReplaced(tab); }
    void NoteSaved(DocumentTab& tab, const std::string& path, bool unchanged) {
        return tabSet_.NoteSaved(tab, path, unchanged);
    }
    void NoteWritten(const std::function<bool(const std::string& path)>& namesFile, const CanvasDocumentPtr& holds,
                     bool byShown) {
        return tabSet_.NoteWritten(namesFile, holds, byShown);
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
    void ContentAwareFill() { return work_.ContentAwareFill(); }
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
    Rgba ForegroundColor() const noexcept { return context_.Settings().Brush.Color; }
    void SetForegroundColor(Rgba colour) { settingsPart_.SetForegroundColor(colour); }
    void SetBackgroundColor(Rgba colour) { settingsPart_.SetBackgroundColor(colour); }
    void SwapColors() { settingsPart_.SwapColors(); }
    void DefaultColors() { settingsPart_.DefaultColors(); }
    Rgba ShownForeground() const { return settingsPart_.ShownForeground(); }
    Rgba ShownBackground() const { return settingsPart_.ShownBackground(); }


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
    void Sample(Point document, Point view) { return input_.Sample(document, view); }
    ImageLayerPtr Topmost(Point document) const { return input_.Topmost(document); }
    void TypeOpacityDigit(int32_t digit, int64_t milliseconds) { return input_.TypeOpacityDigit(digit, milliseconds); }
    static double SteppedDiameter(double diameter, bool up) { return CanvasInput::SteppedDiameter(diameter, up); }
    static double SteppedHardness(double hardness, bool up) { return CanvasInput::SteppedHardness(hardness, up); }
    Point AutoScrollDelta(Point view) const { return input_.AutoScrollDelta(view); }
    static TextKey Name(CanvasTool tool) noexcept { return CanvasTools::Name(tool); }
    // The pointer gestures in progress (read by the frame's overlays and by tests).
    const CanvasGestures& Gestures() const noexcept { return input_.Gestures(); }

    // ---- Strokes (CanvasStrokes.h), selections and shapes (CanvasSelectionDrags.h) ----
    void BeginStroke(Point document, bool alt, bool shift) { return strokes_.BeginStroke(document, alt, shift); }
    Point Straightened(Point document) const { return strokes_.Straightened(document); }
    void CancelStroke() { return strokes_.CancelStroke(); }
    void BeginWarp(const ImageLayer& layer, Point document) { return strokes_.BeginWarp(layer, document); }
    std::optional<LiveEdit> Warped() const { return strokes_.Warped(); }
    std::optional<LiveEdit> StrokeLive() const { return strokes_.StrokeLive(); }
    std::optional<DocumentSelection> Restricted(const LayerTransform& transform) const {
        return strokes_.Restricted(transform);
    }
    bool MaskStrokeActive() const noexcept { return strokes_.Gesture().MaskActive; }
    static Point Squared(Point anchor, Point point) { return CanvasSelectionDrags::Squared(anchor, point); }
    static std::pair<Point, Point> ShapeCorners(Point start, Point point, bool square, bool fromCentre) {
        return CanvasSelectionDrags::ShapeCorners(start, point, square, fromCentre);
    }

    // ---- Transform handles (CanvasTransform.h), crop (CanvasCrop.h), floating pixels (CanvasFloating.h)
    // and the pending gradient (CanvasGradient.h) ----
    static constexpr int32_t RotationHandle = CanvasTransform::RotationHandle;
    TransformHandleMode HandleMode() const { return transform_.HandleMode(); }
    bool CanChangeShape() const { return edits_.CanChangeShape(); }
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
    // The corners a corner-moving drag has reached, and the guides the last snapped move caught.
    const std::optional<TransformCorners>& DragCorners() const noexcept { return transform_.DragCorners(); }
    const std::optional<SnapResult>& ActiveGuides() const noexcept { return transform_.ActiveGuides(); }
    std::optional<LiveEdit> Distorted(int32_t width, int32_t height) { return transform_.Distorted(width, height); }
    std::optional<LiveEdit> Live(int32_t width, int32_t height) { return frame_.Live(width, height); }
    std::optional<Rect> CropFrame() const { return crop_.CropFrame(); }
    ormolite::CropRatio CropRatio() const noexcept { return context_.Settings().CropRatio; }
    void SetCropRatio(ormolite::CropRatio ratio) { return crop_.SetCropRatio(ratio); }
    bool CropDragging() const { return crop_.CropDragging(); }
    bool CanApplyCrop() const { return crop_.CanApplyCrop(); }
    void BeginCrop(Point document, Point view, bool alt) { return crop_.BeginCrop(document, view, alt); }
    void DragCrop(Point document, bool alt) { return crop_.DragCrop(document, alt); }
    void EndCropDrag() { return crop_.EndCropDrag(); }
    void ApplyCrop() { return crop_.ApplyCrop(); }
    void CancelCrop() { return crop_.CancelCrop(); }
    bool IsFloating() const { return floating_.IsFloating(); }
    const std::optional<Floating>& FloatingPixels() const noexcept { return floating_.FloatingPixels(); }
    bool CanTransformSelection() const { return floating_.CanTransformSelection(); }
    void Transform() { return floating_.Transform(); }
    void LiftSelection() { return floating_.LiftSelection(); }
    void CommitFloating() { return floating_.CommitFloating(); }
    void CancelFloating() { return floating_.CancelFloating(); }
    bool HasPendingGradient() const { return gradient_.HasPendingGradient(); }
    // The placed gradient's line (also while it is being dragged out), for the overlays.
    const std::optional<GradientLine>& PendingGradient() const noexcept { return gradient_.PendingGradient(); }
    // A gradient press has not been released yet: the pointer release goes to EndGradientDrag.
    bool GradientDragging() const noexcept {
        return gradient_.PendingGradient().has_value() && selectionDrags_.Drafts().TwoPointDrag.has_value();
    }
    void BeginGradient(Point document) { return gradient_.BeginGradient(document); }
    void DragGradient(Point document, bool shift) { return gradient_.DragGradient(document, shift); }
    void EndGradientDrag() { return gradient_.EndGradientDrag(); }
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
    const std::optional<Histogram>& SourceHistogram() const noexcept { return filters_.SourceHistogram(); }
    static PixelBufferRef Below(const CanvasDocument& document, const Guid& id) {
        return CanvasFilters::Below(document, id);
    }
    // The settings last accepted for each filter.
    const std::map<FilterCommand, ormolite::FilterSettings>& RememberedFilters() const noexcept {
        return filters_.RememberedFilters();
    }

    // ---- Background removal (CanvasBackground.h) ----
    using BackgroundResult = shell::BackgroundResult;
    using BackgroundModel = shell::BackgroundModel;
    static void SetBackgroundModel(BackgroundModel model) { CanvasBackground::SetBackgroundModel(std::move(model)); }
    static void WaitForBackgroundTasks() {
        CanvasBackground::WaitForBackgroundTasks();
        CanvasWork::WaitForWorkTasks();
    }
    bool BackgroundWorking() const { return filters_.Background().BackgroundWorking(); }
    bool BackgroundReady() const { return filters_.Background().BackgroundReady(); }
    std::optional<std::string> BackgroundFailure() const { return filters_.Background().BackgroundFailure(); }
    // The per-frame step: lays pending liquify dabs and takes a finished background result.
    void Tick() {
        liquify_.FlushLiquifyPointer();
        filters_.Background().Poll();
        work_.Poll();
    }

    // ---- Background jobs of long filters and fills (CanvasWork.h) ----
    const CanvasWork& Work() const noexcept { return work_; }
    CanvasWork& Work() noexcept { return work_; }

    // ---- Mesh warp (CanvasMesh.h) ----
    bool MeshWarping() const { return mesh_.MeshWarping(); }
    // The open mesh's control points (document points, row by row); none when closed.
    const std::optional<WarpMesh>& Mesh() const noexcept { return mesh_.Mesh(); }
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
    double LiquifyRadius() const { return liquify_.LiquifyRadius(); }
    bool LiquifyPointerDown(Point view) { return liquify_.LiquifyPointerDown(view); }
    bool LiquifyPointerMoved(Point view) { return liquify_.LiquifyPointerMoved(view); }
    bool LiquifyPointerUp() { return liquify_.LiquifyPointerUp(); }
    bool LiquifyKey(int32_t key) { return liquify_.LiquifyKey(key); }
    bool LiquifyHolding() const { return liquify_.LiquifyHolding(); }
    void LiquifyTick() { return liquify_.LiquifyTick(); }
    std::optional<LiveEdit> Liquified(int32_t width, int32_t height) { return liquify_.Liquified(width, height); }

    // ---- Text editing (CanvasText.h) ----
    // Character positions count UTF-16 code units.
    using TextRange = std::pair<int32_t, int32_t>;
    // The chrome installs these: open its text box over a layer; the box's selection (start = end for a
    // caret).
    void SetTextEditRequested(std::function<void(const Guid&)> callback) { text_.SetTextEditRequested(std::move(callback)); }
    void SetTextSelection(std::function<std::optional<TextRange>()> callback) { text_.SetTextSelection(std::move(callback)); }
    std::optional<Guid> TextLayerAt(Point document) const { return text_.TextLayerAt(document); }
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

    // ---- The frame (CanvasFrame.h) ----
    void Render(IOverlayPainter& painter, IRenderSurface* target = nullptr) { return frame_.Render(painter, target); }
    OverlayList FrameOverlays() const { return frame_.FrameOverlays(); }
    void DropWindowSurface() noexcept { return frame_.DropWindowSurface(); }

private:
    // The hooks where closing and disposal end the long interactions.
    void CancelInteractionsForClose();
    static IRenderBackend& Required(const std::unique_ptr<IRenderBackend>& backend);

    std::unique_ptr<IRenderBackend> backend_;
    bool disposed_ = false;
    CanvasContext context_;
    CanvasEdits edits_{context_};

    // The parts, each made after the parts it uses. The interactions among them join CanvasEdits' list in
    // this order, which is the order the tool change and another document shown reach them.
    CanvasWork work_{edits_};
    CanvasFilters filters_{edits_, work_};
    CanvasText text_{edits_};
    CanvasFloating floating_{edits_};
    CanvasMesh mesh_{edits_, floating_};
    CanvasLiquify liquify_{edits_, filters_, mesh_};
    CanvasSelectionDrags selectionDrags_{edits_};
    CanvasGradient gradient_{edits_, selectionDrags_};
    CanvasTransform transform_{edits_, floating_, mesh_};
    CanvasStrokes strokes_{edits_};
    CanvasCrop crop_{edits_, transform_};
    CanvasSettings settingsPart_{edits_, gradient_};
    CanvasInput input_{edits_, InputParts{settingsPart_, filters_, text_, floating_, mesh_, liquify_, transform_,
                                          selectionDrags_, gradient_, strokes_, crop_, work_}};
    CanvasFrame frame_{edits_, FrameParts{input_, filters_, text_, floating_, mesh_, liquify_, transform_, gradient_,
                                          strokes_, crop_}};
    CanvasTabs tabSet_{edits_, input_, frame_, gradient_};
};

}  // namespace ormolite::shell
