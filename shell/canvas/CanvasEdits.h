#pragma once
// CanvasEdits: the shown document of a canvas view, its history and the gate, and the commands that change
// the document. It owns the live state of the active tab (document, history, path, name, viewport,
// selection, chosen layers, the layer whose mask is edited), the gate's view of the interactions and the
// steps held open by a dialog-sheet session or the opacity drag; the other tabs keep theirs in DocumentTab
// records (StashInto and BringFrom move the state between the two, sharing every object, copying no
// pixel). It is the one owner of the document, the history and the gate: the other parts read the live
// state here and change the document through the commands, Edit, or an InteractionStep.
//
// The edit pattern. Every change of a document is a function from the current document to a new one
// (and optionally the layer to choose). Edit computes it before anything else happens, so a function
// that raises leaves history and view untouched; then it opens a history step with the old document,
// makes the new one current, chooses, drops chosen ids the new document lacks and closes the step. The
// history records nothing when the document did not change, so every command records one step or none.
// The model commands (LayerCommands, DocumentCommands, PixelCommands, MaskEditing, SelectionCommands)
// compute every change; the commands here only decide what to pass, what to choose and how the selection
// follows.
//
// The gate. While a long interaction holds the document (a filter preview, a transform drag, a brush or
// warp stroke, floating pixels, a text edit, a mesh warp, a liquify session) CanEdit is false and every
// command refuses: nothing changes, nothing is recorded. The gate asks the list of interactions
// (CanvasInteraction) whether one holds the document, so opening or ending one is the only bookkeeping
// there is; dialog-sheet sessions and the opacity drag keep their own step open and do not close the gate.
//
// Pixels. Every history of the view owns its buffers: a document that becomes current (opened, edited,
// pasted, imported) hands the references of its new buffers to the active tab's history, which releases
// them when its steps are dropped and when the tab closes. A command that refuses releases what it was
// handed (a refused paste, open or import) and makes nothing; buffers of documents that were current only
// in the middle of an open step (a dialog-sheet session, an opacity drag) are released when that step
// closes, unless a kept document still holds them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/base/PixelBuffer.h"
#include "core/edit/FilterPreview.h"
#include "core/edit/LayerCommands.h"
#include "core/edit/LiquifyField.h"
#include "core/edit/WarpMesh.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentHistory.h"
#include "core/model/DocumentSelection.h"
#include "core/model/LayerEffects.h"
#include "core/render/CanvasViewport.h"
#include "shell/canvas/CanvasContext.h"
#include "shell/canvas/CanvasServices.h"
#include "shell/canvas/ChosenLayers.h"
#include "shell/canvas/DocumentTab.h"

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

// The long interactions, as the gate and the other parts name them.
enum class InteractionKind {
    Filter,         // a filter preview, an adjustment-layer session or a background removal
    TransformDrag,  // a transform-handle drag of the Move tool
    Stroke,         // a brush stroke, or a smudge or push stroke
    Floating,       // lifted selection pixels floating above their layer
    Text,           // a live text layer being edited
    MeshWarp,       // an open mesh warp
    Liquify,        // an open liquify session
    Gradient,       // a gradient placed but not yet part of the document
    Crop,           // the crop frame and its drag
    Work,           // a long filter or fill running as a background job
};


// Pixels copied out of a document (one reference, owned by the caller) and where they stood.
struct CopiedImage {
    PixelBufferRef Pixels;
    LayerTransform Placement;
};

class CanvasEdits {
public:
    // A long interaction of a canvas view: one part's work that spans several calls (a stroke, a transform
    // drag, floating pixels, a filter session, a text edit, a mesh warp, liquify, a placed gradient, the crop
    // frame). It is made with the view's CanvasEdits, which keeps the list of them: the gate is closed while
    // one holds the document, and a tool change, choosing a layer, a changed document or another tab shown
    // reach each of them through this interface, in the order they were made. Its history step is a Step.
    class Interaction {
    public:
        Interaction(const Interaction&) = delete;
        Interaction& operator=(const Interaction&) = delete;

        InteractionKind Kind() const noexcept { return kind_; }
        // Open: it holds the shown document, and the gate is closed.
        virtual bool HoldsDocument() const = 0;
        // Ends it keeping what it did, or putting the document back; nothing when it is not open.
        virtual void Commit() = 0;
        virtual void Cancel() = 0;
        // Drops what it keeps of the document shown (drafts, previews, caches) when another one is shown.
        virtual void ForgetDocument() {}
        // The tool cannot change while it is open (a filter session, a brush stroke).
        virtual bool KeepsTool() const { return false; }
        // The tool is about to become `next` (which may be the current one).
        virtual void ToolChanging(CanvasTool next) { (void)next; }
        // The layer `id` is about to be chosen alone.
        virtual void Choosing(const Guid& id) { (void)id; }
        // The shown document changed under it (an edit, undo, redo).
        virtual void DocumentChanged() {}
        // An interaction with an undo of its own while it is open (liquify's strokes) takes Undo: Undo goes to
        // UndoInside while TakesUndo, and InnerUndoName names the step it would undo (none: nothing to undo).
        virtual bool TakesUndo() const { return false; }
        virtual std::optional<std::string> InnerUndoName() const { return std::nullopt; }
        virtual void UndoInside() {}

    protected:
        Interaction(CanvasEdits& edits, InteractionKind kind);
        ~Interaction();

    private:
        CanvasEdits& edits_;
        InteractionKind kind_;
    };

    // The history step of one long interaction, the only road by which an interaction changes the shown
    // document: Begin opens the step on the shown document, Update shows what the interaction makes, Commit
    // closes the step on what is shown, Cancel shows the document the step began on again and closes it
    // (the history records nothing then).
    class Step {
    public:
        explicit Step(CanvasEdits& edits) noexcept : edits_(edits) {}
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

        void Begin(const HistoryName& name, std::optional<Guid> layer);
        void Update(CanvasDocumentPtr document);
        // Shows a document while the interaction holds the gate, without a step: a preview whose buffers the
        // interaction owns, never recorded.
        void Show(CanvasDocumentPtr document);
        void Commit(std::optional<Guid> layer);
        void Cancel(std::optional<Guid> layer);
        // The document the open step began on; none while it is closed.
        const CanvasDocumentPtr& Start() const noexcept { return start_; }

    private:
        CanvasEdits& edits_;
        CanvasDocumentPtr start_;
    };

    explicit CanvasEdits(CanvasContext& context) noexcept : context_(context) {}
    CanvasEdits(const CanvasEdits&) = delete;
    CanvasEdits& operator=(const CanvasEdits&) = delete;

    CanvasContext& Context() const noexcept { return context_; }

    // ---- The live state ----
    const CanvasDocumentPtr& Document() const noexcept { return document_; }
    DocumentHistory& History() const noexcept { return *history_; }
    // The shown tab as the one who draws its frames (EffectRendering::Frame).
    const EffectRendering::Viewer& EffectViewer() const noexcept { return *effectViewer_; }
    const std::optional<std::string>& Path() const noexcept { return path_; }
    const std::optional<std::string>& DisplayName() const noexcept { return displayName_; }
    bool OpenedAsPsd() const noexcept { return openedAsPsd_; }
    const CanvasViewport& Viewport() const noexcept { return viewport_; }
    const DocumentSelectionPtr& Selection() const noexcept { return selection_; }
    const ChosenLayers& Chosen() const noexcept { return chosen_; }
    const std::optional<Guid>& MaskEditLayer() const noexcept { return maskEditLayer_; }
    // The first chosen layer; none when nothing is chosen.
    std::optional<Guid> Primary() const { return chosen_.Primary(); }
    // The layer of the document whose id is Primary; none.
    ImageLayerPtr ActiveLayer() const;

    // ---- The gate, the edit pattern and the history ----
    bool CanEdit() const noexcept { return document_ != nullptr && !Holding(); }
    // An interaction holds the document (the gate is closed whenever there is a document).
    bool Holding() const noexcept;
    // The interaction of that kind holds the document.
    bool IsOpen(InteractionKind kind) const noexcept;
    // Only an interaction of that kind holds the document (floating pixels let their shape change).
    bool OnlyOpen(InteractionKind kind) const noexcept;
    // Ends the interaction of that kind, keeping what it did or not; nothing when none is open.
    void End(InteractionKind kind, bool keep);
    // The shown tab must stay shown: the gate is closed on its document, or a dialog-sheet session or the
    // opacity drag holds a step of its history open. No tab is then opened or switched to.
    bool HoldsShownTab() const noexcept { return (document_ != nullptr && !CanEdit()) || StepHeldOpen(); }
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
    // A dialog sheet's live changes as one step: BeginSession opens it (inside an interaction's open step,
    // a text edit's, the changes join that step), EndSession keeps or puts back the document.
    void BeginSession(const HistoryName& name);
    void EndSession(bool keep);
    bool SessionOpen() const noexcept { return sessionStart_ != nullptr; }

    // ---- The tool ----
    // Changes the tool, first letting each interaction end what the new tool ends (floating pixels are
    // committed, a placed gradient and the crop frame go unless the tool keeps them, an open mesh warp is
    // committed on a change); ignored while a filter preview or a brush stroke is open.
    void SetTool(CanvasTool tool);

    // ---- The viewport ----
    // The document-to-device-pixel projection of the frame, with the canvas area's origin.
    CanvasProjection Projection(const CanvasDocument& document) const;
    // The window's client area changed (CanvasGeometry); a viewport that follows fitting is refitted.
    void Resize(const Rect& canvasArea, int32_t width, int32_t height, double scale);
    void FitOnScreen();
    void ActualPixels();
    void Zoom(bool zoomIn);
    void SetViewport(const CanvasViewport& viewport);

    // ---- Choosing layers ----
    void Choose(const Guid& id);
    // Chooses the topmost layer with pixels that is neither a folder nor an adjustment layer; when no
    // such layer has pixels, the topmost one without (a new canvas's layer); else nothing.
    void ChooseTopImageLayer();
    // A click on a layer row: Ctrl toggles, Shift chooses the range of `panelOrder` (the rows' ids in
    // the order shown) between the primary layer and `id`.
    void ClickLayer(const Guid& id, bool toggle, bool range, std::span<const Guid> panelOrder);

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

    // ---- Opacity and transform ----
    // The opacity drag holds one step open from Begin to End; the values in between join it.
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
    // The chosen layer's shape can change (a distortion, a mesh warp): one pixel layer with pixels is
    // chosen, not through its mask, and nothing but floating pixels holds the document.
    bool CanChangeShape() const;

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

    // ---- For the other parts ----
    // A dialog-sheet session or an opacity drag holds a step of the shown tab's history open: showing
    // another tab would close that step on the wrong history and put this tab's document into it.
    bool StepHeldOpen() const noexcept;
    // Makes `document` current. Inside a step opened by someone else (a session, the opacity drag) the
    // document it replaces is noted, so its own buffers can be released when that step closes.
    void Replace(CanvasDocumentPtr document);
    // Releases the buffers of documents noted by Replace that neither the current document nor any
    // history state holds any more. Called when an outer step closes.
    void ReleaseInBetween();
    // Removes chosen ids that are not layers of the current document.
    void PruneChosen();
    // Changes the chosen layers (no history step).
    void ChangeChosen(const std::function<void(ChosenLayers&)>& change);
    // Replaces the live selection (no history step).
    void SetSelection(DocumentSelectionPtr selection);
    // Moves the selection with the canvas (a flip, a resize, a crop).
    void MapSelection(const std::function<Point(const Point&)>& map);
    // The layer whose mask is edited (none: its pixels).
    void SetMaskEditLayer(std::optional<Guid> id);

    // ---- The live state and the tab records ----
    // Writes the live state into a tab record, and makes a record's state the live one.
    void StashInto(DocumentTab& tab) const;
    void BringFrom(const DocumentTab& tab);
    // The shown tab goes away: the step a session or the opacity drag held open goes with its history,
    // which releases every buffer; with `clear` the live state is left empty (no tab is shown).
    void DropShown(bool clear);
    // Every tab is closing: what the live state noted in between goes; the histories are the tabs'.
    void DropAll();
    // The shown document was saved to `path`.
    void SetSaved(const std::string& path, bool psd);
    // The shown document's file (a save made elsewhere, whose history says itself whether it is saved).
    void SetPath(std::optional<std::string> path, bool psd);
    // Another document is shown: each interaction drops what it keeps of the one before.
    void ForgetDocument();

private:
    CanvasContext& context_;

    // Edit with a function of the primary layer's document, for commands that need one.
    bool EditPrimary(const HistoryName& name,
                     const std::function<std::optional<EditResult>(const CanvasDocumentPtr&, const Guid&)>& f);
    Interaction* Find(InteractionKind kind) const noexcept;
    void DocumentChanged();

    // The live state of the active tab.
    CanvasDocumentPtr document_;
    std::shared_ptr<DocumentHistory> history_ = DocumentTab::NewHistory();
    std::shared_ptr<const EffectRendering::Viewer> effectViewer_ = std::make_shared<const EffectRendering::Viewer>();
    std::optional<std::string> path_;
    std::optional<std::string> displayName_;
    bool openedAsPsd_ = false;
    CanvasViewport viewport_;
    DocumentSelectionPtr selection_;
    ChosenLayers chosen_;
    std::optional<Guid> maskEditLayer_;

    // The interactions in the order they were made, and how many of their steps are open.
    std::vector<Interaction*> interactions_;
    int32_t openSteps_ = 0;
    // The steps held open by a dialog-sheet session (with the document it started from) or the opacity
    // drag, and the documents made current in between.
    CanvasDocumentPtr sessionStart_;
    bool opacityDragOpen_ = false;
    std::vector<CanvasDocumentPtr> inBetween_;
};

// The names the parts use.
using CanvasInteraction = CanvasEdits::Interaction;
using InteractionStep = CanvasEdits::Step;

}  // namespace ormolite::shell
