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
#include "shell/canvas/CanvasTools.h"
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

// A running or finished background removal (CanvasBackground.cpp).
struct BackgroundJob;

class CanvasView;

// One flag of HeldInteractions for an interaction whose state is more than one value (a transform drag,
// a brush or warp stroke, floating pixels): it reads that state, so it cannot fall out of step with it.
// A caller can also set it, which holds the gate as if the interaction were open (tests stand in for a
// drag this way); a copy is a plain flag with the value read.
class HeldFlag {
public:
    using Probe = bool (*)(const CanvasView& view);
    HeldFlag() noexcept = default;
    HeldFlag(const CanvasView& view, Probe open) noexcept : view_(&view), open_(open) {}
    HeldFlag(const HeldFlag& other) noexcept : held_(other) {}
    HeldFlag& operator=(const HeldFlag& other) noexcept { return *this = static_cast<bool>(other); }
    HeldFlag& operator=(bool held) noexcept {
        held_ = held;
        return *this;
    }
    operator bool() const noexcept { return held_ || (open_ != nullptr && open_(*view_)); }

private:
    const CanvasView* view_ = nullptr;
    Probe open_ = nullptr;
    bool held_ = false;
};

// The long interactions that hold the document, as the gate sees them. The view's set is made of the
// interactions' own state: each slot is a reference to what the interaction that runs it keeps (its
// preview, edited layer, mesh or field) or a flag that reads it, so no slot is kept in step by hand. A
// set made on its own (HeldInteractions{}) holds its own slots, all closed; assigning one set to another
// writes the values through, so assigning a closed set ends every interaction's slot.
struct HeldInteractions {
private:
    struct Closed {
        std::shared_ptr<FilterPreview> Preview;
        std::optional<Guid> Adjustment;
        std::shared_ptr<BackgroundJob> Job;
        std::optional<Guid> Text;
        std::optional<WarpMesh> Mesh;
        std::shared_ptr<LiquifyField> Field;
    } closed_;

public:
    // Filtering: a filter preview, an adjustment-layer session or a background removal; at most one.
    std::shared_ptr<FilterPreview>& ActiveFilterPreview;
    std::optional<Guid>& AdjustmentLayerEdit;
    std::shared_ptr<BackgroundJob>& Background;
    HeldFlag TransformDrag;                   // a transform-handle drag of the Move tool
    HeldFlag Stroke;                          // a brush stroke
    HeldFlag Warp;                            // a smudge or push stroke
    HeldFlag Floating;                        // lifted selection pixels float above their layer
    std::optional<Guid>& EditingText;         // the live text layer being edited
    std::optional<WarpMesh>& MeshWarp;        // an open mesh warp
    std::shared_ptr<LiquifyField>& Liquify;   // an open liquify session

    HeldInteractions() noexcept
        : ActiveFilterPreview(closed_.Preview), AdjustmentLayerEdit(closed_.Adjustment), Background(closed_.Job),
          EditingText(closed_.Text), MeshWarp(closed_.Mesh), Liquify(closed_.Field) {}
    // The slots of the view's running interactions, in the order of the members; a flag reads its
    // interaction through its probe.
    HeldInteractions(const CanvasView& view, std::shared_ptr<FilterPreview>& preview, std::optional<Guid>& adjustment,
                     std::shared_ptr<BackgroundJob>& background, HeldFlag::Probe transformDrag,
                     HeldFlag::Probe stroke, HeldFlag::Probe warp, HeldFlag::Probe floating,
                     std::optional<Guid>& text, std::optional<WarpMesh>& mesh,
                     std::shared_ptr<LiquifyField>& liquify) noexcept
        : ActiveFilterPreview(preview), AdjustmentLayerEdit(adjustment), Background(background),
          TransformDrag(view, transformDrag), Stroke(view, stroke), Warp(view, warp), Floating(view, floating),
          EditingText(text), MeshWarp(mesh), Liquify(liquify) {}
    HeldInteractions(const HeldInteractions& other) : HeldInteractions() { *this = other; }
    HeldInteractions& operator=(const HeldInteractions& other) {
        ActiveFilterPreview = other.ActiveFilterPreview;
        AdjustmentLayerEdit = other.AdjustmentLayerEdit;
        Background = other.Background;
        TransformDrag = other.TransformDrag;
        Stroke = other.Stroke;
        Warp = other.Warp;
        Floating = other.Floating;
        EditingText = other.EditingText;
        MeshWarp = other.MeshWarp;
        Liquify = other.Liquify;
        return *this;
    }

    // Any of the above, tested in the order listed.
    bool Filtering() const noexcept {
        return ActiveFilterPreview != nullptr || AdjustmentLayerEdit.has_value() || Background != nullptr;
    }
    bool HoldsDocument() const noexcept {
        return Filtering() || TransformDrag || Stroke || Warp || Floating || EditingText.has_value() || MeshWarp.has_value() ||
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
    // Width and height are linked (the options bar's chain): typed sizes and handle drags keep the
    // placement's aspect ratio, and Shift on a handle frees it.
    bool KeepProportions = true;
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
    // The frame draws something at the pointer while no button is held (the brush outline, the clone
    // source's preview and crosshair), so a plain move must redraw.
    bool DrawsAtPointer() const;
    // Changes the tool, first committing floating pixels and a placed gradient and dropping the crop
    // frame as the new tool requires; ignored while a filter preview or a brush stroke is open.
    void SetTool(CanvasTool tool);
    // Why a press of the current painting tool (Brush to Heal) paints nothing; none when it paints.
    // `alt` is the press's Alt (the clone stamp's Alt+click sets its source, which needs only a layer).
    std::optional<ormolite::shell::PaintRefusal> PaintRefused(bool alt) const { return strokes_.PaintRefused(alt); }
    // The refusal of the last press of a painting tool while its cause holds, for the status bar: none
    // after a press that painted, or once the person chose a layer, set a source or changed the tool.
    std::optional<ormolite::shell::PaintRefusal> PaintNotice() const { return strokes_.PaintNotice(); }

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
    // The shown tab must stay shown: the gate is closed on its document, or a dialog-sheet session or the
    // opacity drag holds a step of its history open. No tab is then opened or switched to.
    bool HoldsShownTab() const noexcept { return (document_ != nullptr && !CanEdit()) || StepHeldOpen(); }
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
    // is chosen when the document has it. Nothing when the shown tab is held (the gate closed, or a
    // dialog-sheet session's step open, whose Cancel would take this step with it) or `document` is the
    // very document shown.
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
    // Chooses the topmost layer with pixels that is neither a folder nor an adjustment layer; when no
    // such layer has pixels, the topmost one without (a new canvas's layer); else nothing.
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
    // Hand, zoom and eyedropper: the press is taken when the tool (or Alt with a picking tool) navigates.
    bool BeginNavigation(Point view, Point document, bool alt);
    bool DragNavigation(Point view, Point document);
    bool EndNavigation();
    // Picks the flattened colour under the document point into the foreground (or background).
    void Sample(Point document, Point view);
    // The topmost visible pixel layer whose box contains the document point; none.
    ImageLayerPtr Topmost(Point document) const;
    // (Add, Subtract) from the keys held now, else from SelectionMode.
    std::pair<bool, bool> SelectionOperationForHeldKeys() const;
    bool UsesOpacityKeys() const noexcept;
    bool PicksWithAlt() const noexcept;
    // A typed digit at `milliseconds`: two digits within 600 ms make one percentage.
    void TypeOpacityDigit(int32_t digit, int64_t milliseconds);
    void SetChosenOpacity(double opacity);
    static double SteppedDiameter(double diameter, bool up);
    static double SteppedHardness(double hardness, bool up);
    void CycleBlendMode(int32_t step);
    // How far a tick of auto-scroll moves the picture for a pointer at the view point.
    Point AutoScrollDelta(Point view) const;
    bool AutoScrolls() const;
    // Moves the chosen layers (or the transformed mask) by the arrow key's offset, as one step.
    void Nudge(int32_t key, double step);
    // The display name of a tool, which also names its history steps.
    static TextKey Name(CanvasTool tool) noexcept;
    // The pointer gestures in progress (read by the frame's overlays and by tests).
    const CanvasGestures& Gestures() const noexcept { return gestures_; }

    // ---- Strokes, selections and shapes ----
    void BeginStroke(Point document, bool alt, bool shift) { return strokes_.BeginStroke(document, alt, shift); }
    void ContinueLastStroke(BrushStroke& stroke, bool shift, const Guid& layer, bool onMask, const LayerTransform& transform) {
        return strokes_.ContinueLastStroke(stroke, shift, layer, onMask, transform);
    }
    // Shift's constraint of a stroke to the eight directions from its press point.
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
    // The live pixels of a warp stroke; none without one.
    std::optional<LiveEdit> Warped() const { return strokes_.Warped(); }
    // The live pixels of a brush stroke on a layer's pixels (the stroke's tiles over the layer image);
    // none without one and during a mask stroke, whose pixels the document itself shows.
    std::optional<LiveEdit> StrokeLive() const { return strokes_.StrokeLive(); }
    bool MaskStrokeActive() const noexcept { return gestures_.Stroke.MaskActive; }
    // The selection in the pixel space of what is painted; none without a selection.
    std::optional<DocumentSelection> Restricted(const LayerTransform& transform) const {
        return strokes_.Restricted(transform);
    }
    void AddCorner(Point document);
    void ClosePolygon();
    bool BeginSelectionDrag(Point document);
    void Commit(Point start);
    static Point Squared(Point anchor, Point point);
    static std::pair<Point, Point> ShapeCorners(Point start, Point point, bool square, bool fromCentre);
    void MoveSelected(Point start);
    bool NudgeSelection(int32_t key, bool ctrl, double step);
    void EndShape(Point first);
    void Wave(Point document, bool add, bool subtract);

    // ---- Transform handles, crop, floating pixels and the pending gradient ----
    // The handle numbers: 0..7 clockwise from the box's top-left corner (even numbers are corners, odd
    // ones the middles of sides, at TransformDrag::HandlePositions), 8 the rotation handle.
    static constexpr int32_t RotationHandle = 8;
    // The stored handle mode while the tool is Move, otherwise Free.
    TransformHandleMode HandleMode() const { return transform_.HandleMode(); }
    bool CanChangeShape() const { return transform_.CanChangeShape(); }
    // Transform (lifting the selection when there is one), then the free handle mode.
    void StartFreeTransform() { return transform_.StartFreeTransform(); }
    // Free always; another mode needs CanChangeShape and switches to the Move tool (Warp opens a mesh).
    void StartTransformMode(TransformHandleMode mode) { return transform_.StartTransformMode(mode); }
    bool CanRotateChosen() const { return transform_.CanRotateChosen(); }
    // Turns the chosen layers by `degrees` as one step (several about their common box).
    void RotateChosen(double degrees) { return transform_.RotateChosen(degrees); }
    // The box the Move tool's handles frame: the mask placement while the mask is transformed, else the
    // one chosen layer's transform or the box around several; none without chosen layers.
    std::optional<LayerTransform> Box() const { return transform_.Box(); }
    // The corner-moving drag a handle starts in the current handle mode (Ctrl distorts in Free and Warp).
    std::optional<TransformDragMode> CornerDrag(int32_t handle, bool ctrl) const {
        return transform_.CornerDrag(handle, ctrl);
    }
    // Whether a handle of `box` lies within 10 view points (on both axes) of the view point, and which;
    // the rotation handle is tried first.
    std::pair<bool, int32_t> HitHandle(const LayerTransform& box, Point view) const {
        return transform_.HitHandle(box, view);
    }
    // Where the rotation handle of `box` stands in view points: 28 points beyond the middle of its top
    // side, perpendicular to it.
    static Point RotationPoint(const LayerTransform& box, const CanvasProjection& projection) {
        return CanvasTransform::RotationPoint(box, projection);
    }
    // Starts a transform drag of the chosen layers (or the edited mask) and opens its step.
    void Begin(const LayerTransform& box, TransformDragMode mode, Point document) {
        return transform_.Begin(box, mode, document);
    }
    bool TransformDragging() const { return transform_.TransformDragging(); }
    // A move of the drag: a new box (snapped for a plain move) applied to the document, or new corners
    // for a corner-moving drag, which change the document only when the drag ends.
    void DragTransform(Point document, bool shift, bool alt, bool ctrl) {
        return transform_.DragTransform(document, shift, alt, ctrl);
    }
    // The release: applies a distortion, closes the step (nothing recorded when nothing changed).
    void EndTransformDrag() { return transform_.EndTransformDrag(); }
    // Every layer named in `transforms` moved to its transform (a linked mask moving with it).
    void Apply(const std::map<Guid, LayerTransform>& transforms) { return transform_.Apply(transforms); }
    // Distorts the one chosen layer to the dragged corners, if any; drops the distortion preview.
    void ApplyDistortion() { return transform_.ApplyDistortion(); }
    // The corners a corner-moving drag has reached, and the guides the last snapped move caught.
    const std::optional<TransformCorners>& DragCorners() const noexcept { return transform_.dragCorners_; }
    const std::optional<SnapResult>& ActiveGuides() const noexcept { return transform_.activeGuides_; }
    // The live edits the frame draws over the document on a surface of width x height pixels: the
    // distortion in progress, and (Live) whichever interaction's edit comes first.
    std::optional<LiveEdit> Distorted(int32_t width, int32_t height) { return transform_.Distorted(width, height); }
    // Whichever interaction's live edit comes first, for a surface of width x height pixels.
    std::optional<LiveEdit> Live(int32_t width, int32_t height);
    // The canvas in window pixels.
    Rect CanvasRect(const CanvasDocument& document) const;
    // With the Crop tool: the frame, or the whole canvas when none was drawn; otherwise none.
    std::optional<Rect> CropFrame() const { return crop_.CropFrame(); }
    ormolite::CropRatio CropRatio() const noexcept { return settings_.CropRatio; }
    // Stores the ratio and refits the frame to it.
    void SetCropRatio(ormolite::CropRatio ratio) { return crop_.SetCropRatio(ratio); }
    // Width over height of the crop ratio for the document shown; none for Free or without a document.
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
    // The Move tool's Transform command: lifts the selection when it can, else chooses the Move tool.
    void Transform() { return floating_.Transform(); }
    // Lifts the selected pixels of the active layer onto a floating layer just above it; the step stays
    // open until the floating pixels are committed or cancelled.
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
    // `point` turned about `origin` to the nearest multiple of 45 degrees, at the same distance.
    static Point SnappedToEighths(Point point, Point origin) { return CanvasGradient::SnappedToEighths(point, origin); }

    // ---- Filter and adjustment previews (CanvasFilters.cpp) ----
    // At most one session is open: a filter preview (the document untouched until accepted), an
    // adjustment-layer session (the document carries the edited layer, one step held open) or a
    // background removal. The filter sheet edits Settings().Filters and Settings().PreviewOn through
    // ChangeSettings and then calls ShowFilter.
    bool IsFiltering() const { return filters_.IsFiltering(); }
    // The command of the open session; none while nothing is filtering.
    std::optional<FilterCommand> OpenFilter() const { return filters_.OpenFilter(); }
    bool FilteringLayer() const { return filters_.FilteringLayer(); }
    bool FilterLimitedToSelection() const { return filters_.FilterLimitedToSelection(); }
    // The session's adjustment, or the command's starting one with the session's seed.
    LayerAdjustment FilterAdjustment() const { return filters_.FilterAdjustment(); }
    void SetFilterAdjustment(const LayerAdjustment& adjustment) { return filters_.SetFilterAdjustment(adjustment); }
    bool CanFilter() const { return filters_.CanFilter(); }
    bool CanAddAdjustmentLayer() const { return filters_.CanAddAdjustmentLayer(); }
    void StartFilter(FilterCommand command, bool asLayer) { return filters_.StartFilter(command, asLayer); }
    void EditAdjustmentLayer(const Guid& id) { return filters_.EditAdjustmentLayer(id); }
    void ShowFilter() { return filters_.ShowFilter(); }
    // Accept records one step named after the filter (an adjustment-layer session: its own step); cancel
    // leaves no trace.
    void FinishFilter(bool accept) { return filters_.FinishFilter(accept); }
    bool FilterKey(int32_t key, bool ctrl) { return filters_.FilterKey(key, ctrl); }
    // The filter preview's live edit for a surface of that size; none without one or with Preview off.
    std::optional<LiveEdit> Previewing(int32_t width, int32_t height) { return filters_.Previewing(width, height); }
    // The document point under a window pixel; none without a document.
    std::optional<Point> DocumentAt(Point window) const { return filters_.DocumentAt(window); }
    // The un-premultiplied colour (red, green, blue in 0..1) of the flattened document at a document
    // point; none outside the canvas or on transparent pixels.
    std::optional<std::array<double, 3>> CompositeColour(Point document) { return filters_.CompositeColour(document); }
    void ReleaseComposite() { return filters_.ReleaseComposite(); }
    // The colour of the session's source pixels at a document point (prepared on first use).
    std::optional<std::array<double, 3>> FilterSourceColour(Point document) {
        return filters_.FilterSourceColour(document);
    }
    // Makes the source pixels and their histogram once per session.
    void PrepareSource() { return filters_.PrepareSource(); }
    void ReleaseSource() { return filters_.ReleaseSource(); }
    const std::optional<Histogram>& SourceHistogram() const noexcept { return filters_.sourceHistogram_; }
    // The layers below `id` flattened, as a new buffer of the document's size owned by the caller.
    static PixelBufferRef Below(const CanvasDocument& document, const Guid& id) {
        return CanvasFilters::Below(document, id);
    }
    FilterCommand CurrentFilter() const noexcept { return filters_.currentFilter_; }
    // The settings last accepted for each filter.
    const std::map<FilterCommand, ormolite::FilterSettings>& RememberedFilters() const noexcept {
        return filters_.rememberedFilters_;
    }

    // ---- Background removal (CanvasBackground.cpp) ----
    // What the segmentation model answers: a square grid of subject logits, or why there is none.
    struct BackgroundResult {
        std::vector<float> Logits;
        int32_t GridSize = 0;
        std::optional<std::string> Failure;
    };
    // The model run on a worker thread over the layer's image (retained for the call). This build has
    // none: the default answers the "not available" notice. Tests and an AI build install their own.
    using BackgroundModel = std::function<BackgroundResult(const PixelBufferPtr& image)>;
    static void SetBackgroundModel(BackgroundModel model);
    // Waits until no background task of any view runs (program exit, tests).
    static void WaitForBackgroundTasks();
    bool BackgroundWorking() const { return background_.BackgroundWorking(); }
    bool BackgroundReady() const { return background_.BackgroundReady(); }
    std::optional<std::string> BackgroundFailure() const { return background_.BackgroundFailure(); }
    // The per-frame step: lays pending liquify dabs and takes a finished background result.
    void Tick() {
        liquify_.FlushLiquifyPointer();
        background_.Poll();
    }

    // ---- Mesh warp (CanvasWarps.cpp) ----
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

    // ---- Liquify (CanvasWarps.cpp) ----
    bool Liquifying() const { return liquify_.Liquifying(); }
    void SetLiquifyBrush(LiquifyTool brush) { return liquify_.SetLiquifyBrush(brush); }
    void SetLiquifySize(double size) { return liquify_.SetLiquifySize(size); }
    void SetLiquifyPressure(double pressure) { return liquify_.SetLiquifyPressure(pressure); }
    bool CanLiquify() const { return liquify_.CanLiquify(); }
    void StartLiquify() { return liquify_.StartLiquify(); }
    void FinishLiquify(bool apply) { return liquify_.FinishLiquify(apply); }
    void ResetLiquify() { return liquify_.ResetLiquify(); }
    // A view point in the liquified layer's pixels; none without that layer.
    std::optional<Point> LiquifyPoint(Point view) const { return liquify_.LiquifyPoint(view); }
    // Half the brush size held to 1..2000 layer pixels.
    double LiquifyRadius() const { return liquify_.LiquifyRadius(); }
    bool LiquifyPointerDown(Point view) { return liquify_.LiquifyPointerDown(view); }
    bool LiquifyPointerMoved(Point view) { return liquify_.LiquifyPointerMoved(view); }
    bool LiquifyPointerUp() { return liquify_.LiquifyPointerUp(); }
    // Lays the dabs of the pointer moves since the last call, evenly spaced at a quarter of the radius.
    void FlushLiquifyPointer() { return liquify_.FlushLiquifyPointer(); }
    void Dab(LiquifyField& field, Point pixels, Point motion) { return liquify_.Dab(field, pixels, motion); }
    bool LiquifyKey(int32_t key) { return liquify_.LiquifyKey(key); }
    bool LiquifyHolding() const { return liquify_.LiquifyHolding(); }
    void LiquifyTick() { return liquify_.LiquifyTick(); }
    std::optional<LiveEdit> Liquified(int32_t width, int32_t height) { return liquify_.Liquified(width, height); }

    // ---- Text editing (CanvasText.cpp) ----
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
    // A finished text layer in one step "Add Text"; none for an empty text.
    std::optional<Guid> PlaceText(Point document, const std::string& text, std::optional<LayerText> style = std::nullopt) {
        return text_.PlaceText(document, text, std::move(style));
    }
    // The name of a text layer: a new layer is named after the first line (trimmed, at most 40 UTF-16
    // units); an existing one keeps `current`.
    static std::string NameFor(const std::string& text, const std::string& current, bool isNew) {
        return CanvasText::NameFor(text, current, isNew);
    }
    void ReplaceEdited(ImageLayer layer) { return text_.ReplaceEdited(std::move(layer)); }
    void ReleaseInterim() { return text_.ReleaseInterim(); }

    // ---- The frame (CanvasFrame.cpp; Tick is in CanvasBackground.cpp) ----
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
    void CancelInteractionsForClose();
    void MapSelection(const std::function<Point(const Point&)>& map);
    static void ReleaseDocumentBuffers(const CanvasDocumentPtr& document);
    std::pair<bool, int32_t> HitBoxHandle(const LayerTransform& box, Point view, bool rotation) const {
        return transform_.HitBoxHandle(box, view, rotation);
    }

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

    // Pointer input: navigation, selection and shape drafts (CanvasInput.cpp, CanvasSelectionDrags.cpp).
    void MoveToolPress(Point view, Point document);
    void MarqueeMoved(Point document, bool shift);
    void Select(DocumentSelection shape, bool add, bool subtract);
    void EndInputGestures();

    // The long interactions, one object each: each owns its state and reaches the document through the
    // view, which forwards its public operations to them.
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
    // The name under which the layer commands read the floating session (not state: the session's own).
    const std::optional<Floating>& floatingPixels_ = floating_.floatingPixels_;
    friend class CanvasGradient;
    CanvasGradient gradient_{*this};
    friend class CanvasCrop;
    CanvasCrop crop_{*this};

    // Pointer input: navigation, selection and shape drafts, and the stroke, which is the strokes' own.
    CanvasGestures gestures_{{}, strokes_.gesture_, {}};

    // Interactions and pending state.
    HeldInteractions held_;
    CanvasDocumentPtr sessionStart_;
    bool opacityDragOpen_ = false;
    std::vector<CanvasDocumentPtr> inBetween_;

    // The clone stamp's preview under the brush (CanvasFrame.cpp). The source is sampled in the painted
    // layer's pixels; its 256 x 256 tiles are materialised once and kept until the document object, the
    // layer or the sample-all setting changes, so a hovering brush copies and uploads nothing new while
    // it stays over tiles already made.
    struct CloneSourceView {
        Guid LayerId;
        LayerTransform Transform;      // the layer's placement (the canvas for a layer without pixels)
        int32_t PixelWidth = 0, PixelHeight = 0;
        Point Pointer, Source;         // layer pixels
    };
    struct ClonePreviewCache {
        CanvasDocumentPtr Document;
        Guid LayerId;
        bool SampleAll = false;
        PixelSourcePtr Source;
        std::map<std::pair<int32_t, int32_t>, PixelBufferRef> Tiles;  // (column, row)
    };
    std::optional<CloneSourceView> CloneSourceUnderPointer() const;
    void DrawClonePreview(IRenderSurface& target, const CloneSourceView& view);
    const IPixelSource* ClonePreviewSource(const CloneSourceView& view);
    void ReleaseClonePreview() noexcept;
    std::optional<ClonePreviewCache> clonePreview_;
    PixelBufferRef cloneDisc_;  // the brush circle's coverage, kept while its side stays the same

    // Drops the previews of the mesh warp and of liquify (CanvasWarps.cpp).
    void DisposeWarpPreviews();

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
