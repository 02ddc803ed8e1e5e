#pragma once
// CanvasEdits: the shown document of a canvas view, its history and the gate, and the commands that change
// the document. It owns the live state of the active tab (document, history, path, name, viewport,
// selection, chosen layers, the layer whose mask is edited), the gate's view of the interactions and the
// steps the view itself holds open; the other tabs keep theirs in DocumentTab records (CanvasTabs moves
// the state between the two, sharing every object, copying no pixel). The view forwards to it; the other
// parts reach its state through the view.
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
// command refuses: nothing changes, nothing is recorded. HeldInteractions is the gate's view of the
// interactions, made from their own state, so opening or ending one is the only bookkeeping there is;
// dialog-sheet sessions and the opacity drag keep their own step open and do not close the gate.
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

// Pixels copied out of a document (one reference, owned by the caller) and where they stood.
struct CopiedImage {
    PixelBufferRef Pixels;
    LayerTransform Placement;
};

class CanvasEdits {
public:
    // The gate's slots and probes are those of the view's interactions, in the order of HeldInteractions.
    CanvasEdits(CanvasView& view, std::shared_ptr<FilterPreview>& preview, std::optional<Guid>& adjustment,
                std::shared_ptr<BackgroundJob>& background, HeldFlag::Probe transformDrag, HeldFlag::Probe stroke,
                HeldFlag::Probe warp, HeldFlag::Probe floating, std::optional<Guid>& text,
                std::optional<WarpMesh>& mesh, std::shared_ptr<LiquifyField>& liquify) noexcept;
    CanvasEdits(const CanvasEdits&) = delete;
    CanvasEdits& operator=(const CanvasEdits&) = delete;

    // ---- The live state ----
    // The first chosen layer; none when nothing is chosen.
    std::optional<Guid> Primary() const { return chosen_.Primary(); }
    // The layer of the document whose id is Primary; none.
    ImageLayerPtr ActiveLayer() const;

    // ---- The gate, the edit pattern and the history ----
    bool CanEdit() const noexcept { return document_ != nullptr && !held_.HoldsDocument() && !WorkHolds(); }
    // A background job of a long filter or fill holds the document (CanvasWork).
    bool WorkHolds() const noexcept;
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

    // For the view and the other parts, which reach it through the view.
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
    // Moves the selection with the canvas (a flip, a resize, a crop).
    void MapSelection(const std::function<Point(const Point&)>& map);

private:
    friend class CanvasView;
    friend class CanvasInput;
    friend class CanvasFrame;
    friend class CanvasSelectionDrags;
    friend class CanvasSheets;
    friend class CanvasTabs;
    friend class CanvasBackground;
    friend class CanvasFilters;
    friend class CanvasLiquify;
    friend class CanvasMesh;
    friend class CanvasText;
    friend class CanvasStrokes;
    friend class CanvasTransform;
    friend class CanvasFloating;
    friend class CanvasGradient;
    friend class CanvasCrop;
    CanvasView& view_;

    // Edit with a function of the primary layer's document, for commands that need one.
    bool EditPrimary(const HistoryName& name,
                     const std::function<std::optional<EditResult>(const CanvasDocumentPtr&, const Guid&)>& f);

    // The live state of the active tab.
    CanvasDocumentPtr document_;
    std::shared_ptr<DocumentHistory> history_ = DocumentTab::NewHistory();
    std::optional<std::string> path_;
    std::optional<std::string> displayName_;
    bool openedAsPsd_ = false;
    CanvasViewport viewport_;
    DocumentSelectionPtr selection_;
    ChosenLayers chosen_;
    std::optional<Guid> maskEditLayer_;

    // The gate's view of the interactions, and the steps held open by the view itself (the opacity drag)
    // or by someone else with documents noted in between.
    HeldInteractions held_;
    bool opacityDragOpen_ = false;
    std::vector<CanvasDocumentPtr> inBetween_;
};

}  // namespace ormolite::shell
