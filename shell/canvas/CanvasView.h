#pragma once
// CanvasView: the interactive view of one window's open documents, and the one place through which the
// window side changes a document. Menu commands, panels and sheets, the file flows, the clipboard, drops
// and the automation pipe all call it; it runs on the UI thread only.
//
// State. The view holds the live state of the active tab (document, history, path, name, viewport,
// selection, chosen layers, the layer whose mask is edited); the other tabs keep theirs in DocumentTab
// records (Stash and Bring move the state between the two, sharing every object, copying no pixel). The
// tool and every tool setting belong to the view and survive tab switches.
//
// The edit pattern. Every change of a document is a function from the current document to a new one
// (and optionally the layer to choose). Edit computes it before anything else happens, so a function
// that raises leaves history and view untouched; then it opens a history step with the old document,
// makes the new one current, chooses, drops chosen ids the new document lacks and closes the step. The
// history records nothing when the document did not change, so every command records one step or none.
//
// The gate. While a long interaction holds the document (a filter preview, a transform drag, a brush or
// warp stroke, floating pixels, a text edit, a mesh warp, a liquify session) CanEdit is false and every
// command refuses: nothing changes, nothing is recorded. The interactions live in the slots of
// HeldInteractions, which the input, stroke, transform, warp, text and preview code fills; dialog-sheet
// sessions and the opacity drag keep their own step open and do not close the gate.
//
// Pixels. Every history of the view owns its buffers: a document that becomes current (opened, edited,
// pasted, imported) hands the references of its new buffers to the active tab's history, which releases
// them when its steps are dropped and when the tab closes. A command that refuses releases what it was
// handed (a refused paste, open or import) and makes nothing; buffers of documents that were current only
// in the middle of an open step (a dialog-sheet session, an opacity drag) are released when that step
// closes, unless a kept document still holds them.
//
// Seams. The view is portable: it draws through the IRenderBackend it is given (the Direct2D backend in
// the window, the software backend in tests), text layout gets the glyph source given here, and keys,
// time, chance and repaint requests come through ICanvasPlatform. The clipboard, dialogs and message boxes
// are interfaces a command takes as an argument (CanvasServices.h).
#include <array>
#include <cstdint>
#include <functional>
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
#include "core/edit/LayerCommands.h"
#include "core/edit/LiquifyField.h"
#include "core/edit/MagicWand.h"
#include "core/edit/TransformDrag.h"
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
#include "core/render/RenderBackend.h"
#include "core/text/GlyphSource.h"
#include "shell/canvas/CanvasOverlays.h"
#include "shell/canvas/CanvasPlatform.h"
#include "shell/canvas/CanvasServices.h"
#include "shell/canvas/CanvasTool.h"
#include "shell/canvas/ChosenLayers.h"
#include "shell/canvas/DocumentTab.h"
#include "shell/canvas/FilterCommand.h"

namespace ormolite::shell {

// What an edit function answers when it changes something: the new document and, optionally, the one
// layer to choose afterwards.
struct EditResult {
    CanvasDocumentPtr Document;
    std::optional<Guid> Choose;
};
// From the current document to the change, or none for "nothing to do".
using EditFunction = std::function<std::optional<EditResult>(const CanvasDocumentPtr&)>;
// From the document and the primary layer to that layer changed, or none.
using LayerFunction = std::function<std::optional<ImageLayer>(const CanvasDocument&, const ImageLayer&)>;

// The long interactions that hold the document. Each is kept by the code that runs it; the gate only asks
// whether one is present. Later interactions replace a flag with their own state and keep the question.
struct HeldInteractions {
    bool Filtering = false;                 // a filter or adjustment preview, or a background removal
    bool TransformDrag = false;             // a transform-handle drag of the Move tool
    bool Stroke = false;                    // a brush stroke
    bool Warp = false;                      // a smudge or push stroke
    bool Floating = false;                  // lifted selection pixels float above their layer
    std::optional<Guid> EditingText;        // the live text layer being edited
    bool MeshWarp = false;                  // an open mesh warp
    std::shared_ptr<LiquifyField> Liquify;  // an open liquify session

    // Any of the above, tested in the order listed.
    bool HoldsDocument() const noexcept {
        return Filtering || TransformDrag || Stroke || Warp || Floating || EditingText.has_value() || MeshWarp ||
               Liquify != nullptr;
    }
};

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
    ormolite::CropRatio CropRatio = ormolite::CropRatio::Free;
    bool ShowPixelGrid = true;
    bool ShowTransformControls = true;
};

// A decoded image handed to AddImages: its pixels (one reference, handed over) and the layer name.
struct NamedImage {
    PixelBufferRef Pixels;
    std::string Name;
};

// Pixels copied out of a document (one reference, owned by the caller) and where they stood.
struct CopiedImage {
    PixelBufferRef Pixels;
    LayerTransform Placement;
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

    // ---- Live state of the active tab ----
    const CanvasDocumentPtr& Document() const noexcept { return document_; }
    DocumentHistory& History() const noexcept { return *history_; }
    const std::optional<std::string>& Path() const noexcept { return path_; }
    const std::optional<std::string>& DisplayName() const noexcept { return displayName_; }
    bool OpenedAsPsd() const noexcept { return openedAsPsd_; }
    const CanvasViewport& Viewport() const noexcept { return viewport_; }
    const DocumentSelectionPtr& Selection() const noexcept { return selection_; }
    const ChosenLayers& Chosen() const noexcept { return chosen_; }
    // The first chosen layer; none when nothing is chosen.
    std::optional<Guid> Primary() const { return chosen_.Primary(); }
    // The layer of the document whose id is Primary; none.
    ImageLayerPtr ActiveLayer() const;
    const std::optional<Guid>& MaskEditLayer() const noexcept { return maskEditLayer_; }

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
    // Changes the tool, first committing floating pixels and a placed gradient and dropping the crop
    // frame as the new tool requires; ignored while a filter preview or a brush stroke is open.
    void SetTool(CanvasTool tool);

    // ---- Frame state ----
    // Set by everything that changes what is shown; the window asks for a frame while it is set.
    bool NeedsRedraw() const noexcept { return needsRedraw_; }
    // A frame was drawn.
    void FrameDrawn() noexcept { needsRedraw_ = false; }
    double BackingScale() const noexcept { return backingScale_; }
    int32_t SurfaceWidth() const noexcept { return surfaceWidth_; }
    int32_t SurfaceHeight() const noexcept { return surfaceHeight_; }
    const Rect& CanvasArea() const noexcept { return canvasArea_; }
    // The window's client area changed: the canvas rectangle in window pixels, the surface size and the
    // device pixels per view point. Sizes below 1 count as 1, a scale below 1 as 1; a viewport that
    // follows fitting is refitted.
    void Resize(const Rect& canvasArea, int32_t width, int32_t height, double scale);
    void Resize(int32_t width, int32_t height, double scale);
    // A window pixel as a view point.
    Point ToView(double x, double y) const;
    // The document-to-device-pixel projection of the frame, with the canvas area's origin.
    CanvasProjection Projection(const CanvasDocument& document) const;

    // ---- The gate, the edit pattern and the history ----
    bool CanEdit() const noexcept { return document_ != nullptr && !held_.HoldsDocument(); }
    // The interaction slots; the code that runs an interaction fills and empties its slot.
    HeldInteractions& Held() noexcept { return held_; }
    const HeldInteractions& Held() const noexcept { return held_; }

    // Records `f` as one step named `name`; true when the view took a document from it (whether or not
    // the history recorded a step). Nothing happens without a document, while the gate is closed, or when
    // `f` answers none.
    bool Edit(const HistoryName& name, const EditFunction& f);
    // A change of the primary layer alone, as one step; nothing without a primary layer or when `g`
    // answers none.
    bool PixelEdit(const HistoryName& name, const LayerFunction& g);
    // A document made by an automation request, taken as one step named by the literal `name`; `layer`
    // is chosen when the document has it. Nothing when the gate is closed or `document` is the very
    // document shown.
    bool ApplyAutomation(const std::string& name, CanvasDocumentPtr document, std::optional<Guid> layer);
    bool CanUndo() const;
    bool CanRedo() const;
    // The text of the step Undo would undo.
    std::string UndoName() const;
    // Undoes the last liquify stroke while a liquify session is open, else the last step. Callers test
    // CanUndo; the history itself refuses while one of its steps is open.
    void Undo();
    void Redo();
    // Makes a history state current (nothing for none).
    void Restore(const std::optional<HistorySnapshot>& snapshot);
    // A dialog sheet's live changes as one step: Begin opens it, End keeps or puts back the document.
    void BeginSession(const HistoryName& name);
    void EndSession(bool keep);
    bool SessionOpen() const noexcept { return sessionStart_ != nullptr; }

    // ---- Choosing layers and the view ----
    void Choose(const Guid& id);
    // Chooses the topmost layer with pixels that is neither a folder nor an adjustment layer, or nothing.
    void ChooseTopImageLayer();
    void FitOnScreen();
    void ActualPixels();
    void Zoom(bool zoomIn);

    // ---- Tabs ----
    // The open tabs in tab-strip order, brought up to date with the live state first.
    const std::vector<DocumentTabPtr>& Tabs();
    int32_t ActiveTab() const noexcept { return activeTab_; }
    // The active document's name for the user; TabTitle does the same for any tab.
    std::string Title() const;
    std::string TabTitle(const DocumentTab& tab) const;
    // Opens the document as a new, active tab whose history takes over the document's buffer references.
    // False when an interaction holds the shown document: the document's buffers are then released.
    bool Open(CanvasDocumentPtr document, std::optional<std::string> path, std::optional<std::string> name, bool psd);
    void SwitchTo(int32_t index);
    void CycleTabs(int32_t step);
    // Closes the active tab without asking, releasing its history's buffers.
    void Close();
    void CloseAllTabs();
    // Sets a tab's selection (the live one too when the tab is active); no history step.
    void SetSelection(DocumentTab& tab, DocumentSelectionPtr selection);
    // Writes the live state into the active tab.
    void Stash();
    // Makes the tab at `index` (which must be valid) the live state.
    void Bring(int32_t index);
    // Drops what the view holds for the document shown (drafts, previews, caches); tool and history stay.
    void ForgetDocumentState();
    // A successful save to `path`.
    void MarkSaved(const std::string& path);
    // Untouched since it was made: no unsaved change, no path, not from a PSD, and no layers or one plain
    // empty layer covering the canvas.
    bool IsPristineBlankCanvas(const CanvasDocument& document) const;
    // Adds the images as layers in one step (a pristine canvas takes the first image's size); the last is
    // chosen. The view takes over every reference; false (with every reference released) when there is
    // nothing to add to, the gate is closed or the images cannot be added.
    bool AddImages(std::vector<NamedImage> images);
    // Copies the layers (the chosen ones when `id` is chosen) into another tab, which becomes active.
    bool CopyLayersToTab(const Guid& id, int32_t index);
    // Copies the layers into a new tab, which becomes active.
    bool CopyLayersToNewTab(const Guid& id);
    // Moves or copies the layers to a drop position within the document.
    void PlaceLayers(const Guid& id, const Guid& target, LayerDrop drop, bool copy);

    // ---- Layer commands ----
    void AddLayer();
    void DeleteLayers();
    bool CanMoveLayer(int32_t step) const;
    void MoveLayer(int32_t step);
    void GroupLayers();
    bool CanMoveOutOfGroup() const;
    void MoveOutOfGroup();
    bool CanToggleVisibility() const;
    void ToggleVisibility();
    void ToggleVisibility(const Guid& id);
    bool ActiveLayerClipped() const;
    bool CanToggleClipping() const;
    void ToggleClipping();
    std::optional<LayerCommands::MergePlan> MergePlan() const;
    void Merge();
    bool CanFlipLayers() const;
    void FlipLayers(bool horizontal);
    void Rename(const Guid& id, const std::string& name);
    void SetBlendMode(LayerBlendMode mode);
    bool CanDuplicateLayer() const;
    // Copies of the chosen layers on top of the document, which become the chosen layers.
    void Duplicate();
    // The chosen layers that are layers of the document and neither folders nor adjustment layers.
    std::vector<ImageLayerPtr> Styleable() const;
    bool CanStyleLayers() const;
    void SetEffects(std::optional<LayerEffects> effects);

    // ---- Canvas and image ----
    void FlipCanvas(bool horizontal);
    void ResizeCanvas(int32_t width, int32_t height, int32_t anchor, std::optional<Rgba> fill);
    void ResizeImage(int32_t width, int32_t height, double resolution);
    void SetResolution(double resolution);

    // ---- Choosing with the mouse, opacity, transform ----
    // A click on a layer row: Ctrl toggles, Shift chooses the range of `panelOrder` (the rows' ids in
    // the order shown) between the primary layer and `id`.
    void ClickLayer(const Guid& id, bool toggle, bool range, std::span<const Guid> panelOrder);
    void BeginOpacity();
    void SetOpacity(double value);
    void EndOpacity();
    bool OpacityDragOpen() const noexcept { return opacityDragOpen_; }
    std::optional<LayerTransform> TransformTarget() const;
    ormolite::Size TransformTargetPixels() const;
    void ChangeTransform(const std::function<LayerTransform(const LayerTransform&)>& f);

    // ---- Selections (no history steps) ----
    void SelectAll();
    void Deselect();
    void Inverse();
    void SelectLayerPixels();
    void GrowSelection(bool expand);
    void SelectMask();
    void LoadLayerSelection(const Guid& id, bool add, bool subtract);
    void LoadMaskSelection(const Guid& id, bool add, bool subtract);
    void Combine(DocumentSelectionPtr selection, bool add, bool subtract);

    // ---- Mask editing and pixel tests ----
    bool EditingMask() const;
    bool TransformsMask() const;
    bool CanEditMask() const;
    bool MaskLinked() const;
    bool MaskEnabled() const;
    bool CanToggleMaskLink() const;
    bool CanAddMask() const;
    bool CanEditPixels() const;
    bool CanEditExistingPixels() const;
    bool CanCopyPixels() const;
    bool CanCutPixels() const;
    bool CanSelectLayerPixels() const;
    bool CanCopyMaskTo(const Guid& from, const Guid& to) const;

    // ---- Pixel and mask commands ----
    void Invert();
    void Fill(bool foreground);
    void Clear();
    void ClearAfterCut();
    void ContentAwareFill();
    void AddMask();
    void AddHideMask();
    void DeleteMask();
    void ToggleMask();
    void ToggleMaskOf(const Guid& id);
    void ToggleMaskLink(std::optional<Guid> id = std::nullopt);
    void CopyMask(const Guid& from, const Guid& to);
    void ClickMask(const Guid& id);

    // ---- Layers from pixels, copy and paste ----
    void LayerViaCopy();
    void LayerViaCut();
    // The selected pixels (of the flattened image when merged) with their placement; none.
    std::optional<CopiedImage> CopyPixels(bool merged) const;
    // Adds the pixels as a new layer (centred without a placement) and deselects. The view takes over
    // the reference; a refused paste releases it. False when nothing was added.
    bool Paste(PixelBufferRef pixels, std::optional<LayerTransform> placement);
    // Copy, Copy Merged, Cut and Paste through the clipboard. Cut clears only what the clipboard took.
    bool CopyToClipboard(ICanvasClipboard& clipboard, bool merged);
    bool CutToClipboard(ICanvasClipboard& clipboard);
    bool PasteFromClipboard(ICanvasClipboard& clipboard);

    // ---- Colours ----
    Rgba ForegroundColor() const noexcept { return settings_.Brush.Color; }
    void SetForegroundColor(Rgba colour);
    void SetBackgroundColor(Rgba colour);
    void SwapColors();
    void DefaultColors();
    Rgba ShownForeground() const;
    Rgba ShownBackground() const;


    // ---- Pointer, wheel and keys (the window turns its messages into these calls) ----
    // Points are view points (CanvasView::ToView); keys are Windows virtual-key codes.
    void PointerDown(Point view, bool pan, bool doubleClick);
    void PointerMoved(Point view, bool shift, bool alt, bool ctrl);
    void PointerUp();
    void Wheel(Point view, double notches, bool shift, bool ctrl);
    bool DraftKey(int32_t key);
    bool Key(int32_t key, bool ctrl, bool shift, bool alt);
    void BeginZoomClick(Point view, bool zoomOut);
    bool BeginBrushAdjust(Point view);
    void DragBrushAdjust(Point view, bool shift);
    void EndBrushAdjust();
    void CancelBrushAdjust();
    bool WantsAutoScroll() const;
    bool AutoScrollTick(bool shift, bool alt, bool ctrl);
    void SetZoomPercent(double percent);

    // ---- Transform handles, crop, floating pixels and the pending gradient ----
    // The stored handle mode while the tool is Move, otherwise Free.
    TransformHandleMode HandleMode() const;
    bool CanChangeShape() const;
    void StartFreeTransform();
    void StartTransformMode(TransformHandleMode mode);
    bool CanRotateChosen() const;
    void RotateChosen(double degrees);
    std::optional<LayerTransform> Box() const;
    std::optional<TransformDragMode> CornerDrag(int32_t handle, bool ctrl) const;
    // Whether a handle of `box` lies under the view point, and which (0..7 clockwise from the top-left
    // corner; the rotation handle has its own number).
    std::pair<bool, int32_t> HitHandle(const LayerTransform& box, Point view) const;
    void Begin(const LayerTransform& box, TransformDragMode mode, Point document);
    bool TransformDragging() const;
    void DragTransform(Point document, bool shift, bool alt, bool ctrl);
    void EndTransformDrag();
    std::optional<Rect> CropFrame() const;
    bool CropDragging() const;
    bool CanApplyCrop() const;
    void BeginCrop(Point document, Point view, bool alt);
    void DragCrop(Point document, bool alt);
    void EndCropDrag();
    void ApplyCrop();
    void CancelCrop();
    bool IsFloating() const;
    bool CanTransformSelection() const;
    void Transform();
    void CommitFloating();
    void CancelFloating();
    bool HasPendingGradient() const;
    void BeginGradient(Point document);
    void DragGradient(Point document, bool shift);
    void EndGradientDrag();
    void CommitGradient();
    void CancelGradient();

    // ---- Text editing, mesh warp, liquify, filter and adjustment previews ----
    bool IsFiltering() const;
    bool CanFilter() const;
    bool CanAddAdjustmentLayer() const;
    void StartFilter(FilterCommand command, bool asLayer);
    void EditAdjustmentLayer(const Guid& id);
    bool FilterKey(int32_t key, bool ctrl);
    // The un-premultiplied colour (red, green, blue in 0..1) of the flattened document at a document
    // point; none outside the canvas or on transparent pixels.
    std::optional<std::array<double, 3>> CompositeColour(Point document);
    bool MeshWarping() const;
    void BeginMeshWarp();
    void CommitMeshWarp();
    void CancelMeshWarp();
    bool MeshPointerDown(Point view, Point document);
    bool MeshPointerMoved(Point document);
    bool MeshPointerUp();
    bool MeshKey(int32_t key);
    bool Liquifying() const;
    bool CanLiquify() const;
    void StartLiquify();
    void FinishLiquify(bool apply);
    bool LiquifyPointerDown(Point view);
    bool LiquifyPointerMoved(Point view);
    bool LiquifyPointerUp();
    bool LiquifyKey(int32_t key);
    bool LiquifyHolding() const;
    void LiquifyTick();
    std::optional<Guid> TextLayerAt(Point document) const;
    bool OpenTextAt(Point document);
    void TextClick(Point document);
    bool CanRasterizeText() const;
    void RasterizeText();

    // ---- The frame (CanvasFrame.cpp) ----
    // Advances what moves between frames (a held liquify brush).
    void Tick();
    // Draws one frame of the canvas area: the background and the checkerboard through `painter`, the
    // document with the live edit onto `target` or, without one, the backend's window surface (made on
    // first use after each Resize), then the overlays through `painter`. Clears NeedsRedraw, also when
    // drawing fails. A target of the surface size stands for the window where there is none (tests, the
    // software backend).
    void Render(IOverlayPainter& painter, IRenderSurface* target = nullptr);
    // The background and checkerboard, and the overlays of the current state, as Render paints them.
    OverlayList FrameBackground() const;
    OverlayList FrameOverlays() const;
    // Forgets the window surface (the window's back buffer went away: a resize or a new device).
    void DropWindowSurface() noexcept;

private:
    void Redraw() noexcept { needsRedraw_ = true; }
    // A dialog-sheet session or an opacity drag holds a step of the shown tab's history open: showing
    // another tab would close that step on the wrong history and put this tab's document into it.
    bool StepHeldOpen() const noexcept { return sessionStart_ != nullptr || opacityDragOpen_; }
    // Makes `document` current. Inside a step opened by someone else (a session, the opacity drag) the
    // document it replaces is noted, so its own buffers can be released when that step closes.
    void Replace(CanvasDocumentPtr document);
    // Releases the buffers of documents noted by Replace that neither the current document nor any
    // history state holds any more. Called when an outer step closes.
    void ReleaseInBetween();
    // Removes chosen ids that are not layers of the current document.
    void PruneChosen();
    // Edit with a function of the primary layer's document, for commands that need one.
    bool EditPrimary(const HistoryName& name,
                     const std::function<std::optional<EditResult>(const CanvasDocumentPtr&, const Guid&)>& f);
    // The ids the tab commands act on: the chosen ones when `id` is chosen, else `id` alone.
    std::vector<Guid> LayersFor(const Guid& id) const;
    // The hooks where SetTool, Choose, tab switches and Close end the long interactions.
    void DropCropFrame();
    void CancelInteractionsForClose();
    void MapSelection(const std::function<Point(const Point&)>& map);
    static void ReleaseDocumentBuffers(const CanvasDocumentPtr& document);

    std::unique_ptr<IRenderBackend> backend_;
    IGlyphSource* glyphs_;
    ICanvasPlatform* platform_;
    bool disposed_ = false;

    // Tabs and the live state of the active one.
    std::vector<DocumentTabPtr> tabs_;
    int32_t activeTab_ = -1;
    CanvasDocumentPtr document_;
    std::shared_ptr<DocumentHistory> history_ = DocumentTab::NewHistory();
    std::optional<std::string> path_;
    std::optional<std::string> displayName_;
    bool openedAsPsd_ = false;
    CanvasViewport viewport_;
    DocumentSelectionPtr selection_;
    ChosenLayers chosen_;
    std::optional<Guid> maskEditLayer_;

    // Tool and settings.
    CanvasTool tool_ = CanvasTool::Move;
    ToolSettings settings_;

    // Interactions and pending state.
    HeldInteractions held_;
    CanvasDocumentPtr sessionStart_;
    bool opacityDragOpen_ = false;
    std::vector<CanvasDocumentPtr> inBetween_;

    // Frame state.
    double backingScale_ = 1;
    int32_t surfaceWidth_ = 1;
    int32_t surfaceHeight_ = 1;
    Rect canvasArea_{0, 0, 1, 1};
    bool pointerInside_ = false;
    bool needsRedraw_ = true;

    // The frame: the surface over the window's back buffer, made on the first frame after a resize.
    std::unique_ptr<IRenderSurface> windowSurface_;
};

}  // namespace ormolite::shell
