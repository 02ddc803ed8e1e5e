// The view's document tabs: opening, switching, closing, titles, the saved mark, adding images and copying
// layers between tabs.
#include "shell/canvas/CanvasTabs.h"

#include <algorithm>
#include <unordered_set>

#include "core/base/Ascii.h"
#include "core/edit/DocumentCommands.h"
#include "core/model/Localizer.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

namespace {

// The file name of a path without its extension. Windows paths use either separator, whatever system
// the view runs on.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string LowerExtension(const std::string& path) {
    const std::string name = FileNameOf(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : AsciiLowered(std::string_view(name).substr(dot));
}

bool SavesAsPsd(const std::string& path) {
    const std::string extension = LowerExtension(path);
    return extension == ".psd" || extension == ".psb";
}

std::string TitleOf(const std::optional<std::string>& path, const std::optional<std::string>& displayName) {
    if (path) return WithoutExtension(FileNameOf(*path));
    if (displayName) return *displayName;
    return std::string(Localizer::Text(TextKey::DocumentUntitled));
}

}  // namespace

void CanvasTabs::ReleaseDocumentBuffers(const CanvasDocumentPtr& document) {
    std::unordered_set<const PixelBuffer*> released;
    for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(document.get()))
        if (released.insert(buffer.get()).second) buffer->Release();
}

const std::vector<DocumentTabPtr>& CanvasTabs::Tabs() {
    Stash();
    return tabs_;
}

std::string CanvasTabs::Title() const { return TitleOf(view_.edits_.path_, view_.edits_.displayName_); }

std::string CanvasTabs::TabTitle(const DocumentTab& tab) const { return TitleOf(tab.Path, tab.DisplayName); }

bool CanvasTabs::Open(CanvasDocumentPtr document, std::optional<std::string> path, std::optional<std::string> name,
                      bool psd) {
    if (!document) return false;
    if (view_.HoldsShownTab()) {
        // Nobody would own the document's buffers: the tab that was to take them is never made.
        ReleaseDocumentBuffers(document);
        return false;
    }
    view_.CommitGradient();
    Stash();
    auto tab = std::make_shared<DocumentTab>();
    tab->Document = std::move(document);
    tab->Path = std::move(path);
    tab->DisplayName = std::move(name);
    tab->OpenedAsPsd = psd;
    tabs_.push_back(std::move(tab));
    Bring(static_cast<int32_t>(tabs_.size()) - 1);
    view_.ChooseTopImageLayer();
    view_.edits_.viewport_ = view_.edits_.viewport_.Fit(view_.edits_.document_->Size());
    return true;
}

void CanvasTabs::SwitchTo(int32_t index) {
    if (index == activeTab_ || index < 0 || index >= static_cast<int32_t>(tabs_.size())) return;
    if (view_.HoldsShownTab()) return;
    view_.CommitGradient();
    Stash();
    Bring(index);
}

void CanvasTabs::CycleTabs(int32_t step) {
    const int32_t count = static_cast<int32_t>(tabs_.size());
    if (count <= 1) return;
    const int32_t index = static_cast<int32_t>(((static_cast<int64_t>(activeTab_) + step) % count + count) % count);
    SwitchTo(index);
}

void CanvasTabs::Close() {
    if (activeTab_ < 0) return;
    view_.CancelInteractionsForClose();
    // A dialog-sheet session or an opacity drag of this tab ends with it: their step goes with the
    // history, and nothing of them may reach the tab shown next.
    view_.edits_.ReleaseInBetween();
    view_.sheets_.sessionStart_ = nullptr;
    view_.edits_.opacityDragOpen_ = false;
    view_.edits_.history_->Clear(view_.edits_.document_);
    const int32_t closed = activeTab_;
    tabs_.erase(tabs_.begin() + closed);
    activeTab_ = -1;
    if (!tabs_.empty()) {
        Bring(std::min(closed, static_cast<int32_t>(tabs_.size()) - 1));
        return;
    }
    view_.edits_.document_ = nullptr;
    view_.edits_.history_ = DocumentTab::NewHistory();
    view_.edits_.path_ = std::nullopt;
    view_.edits_.displayName_ = std::nullopt;
    view_.edits_.openedAsPsd_ = false;
    view_.edits_.selection_ = nullptr;
    view_.edits_.chosen_.Clear();
    view_.edits_.maskEditLayer_ = std::nullopt;
    ForgetDocumentState();
    view_.Redraw();
}

void CanvasTabs::CloseAllTabs() {
    Stash();
    view_.edits_.ReleaseInBetween();
    view_.sheets_.sessionStart_ = nullptr;
    view_.edits_.opacityDragOpen_ = false;
    for (const DocumentTabPtr& tab : tabs_) tab->History->Clear(tab->Document);
    tabs_.clear();
    activeTab_ = -1;
    view_.edits_.document_ = nullptr;
}

void CanvasTabs::SetSelection(DocumentTab& tab, DocumentSelectionPtr selection) {
    tab.Selection = selection;
    if (activeTab_ >= 0 && DocumentTabs::IndexOfReference(tabs_, &tab) == activeTab_)
        view_.edits_.selection_ = std::move(selection);
    view_.Redraw();
}

void CanvasTabs::Stash() {
    if (activeTab_ < 0 || activeTab_ >= static_cast<int32_t>(tabs_.size())) return;
    DocumentTab& tab = *tabs_[static_cast<size_t>(activeTab_)];
    tab.Document = view_.edits_.document_;
    tab.History = view_.edits_.history_;
    tab.Path = view_.edits_.path_;
    tab.DisplayName = view_.edits_.displayName_;
    tab.OpenedAsPsd = view_.edits_.openedAsPsd_;
    tab.Viewport = view_.edits_.viewport_;
    tab.Selection = view_.edits_.selection_;
    tab.Chosen = view_.edits_.chosen_.Members();
    tab.MaskEditLayer = view_.edits_.maskEditLayer_;
}

void CanvasTabs::Bring(int32_t index) {
    const DocumentTab& tab = *tabs_.at(static_cast<size_t>(index));
    activeTab_ = index;
    view_.edits_.document_ = tab.Document;
    view_.edits_.history_ = tab.History;
    view_.edits_.path_ = tab.Path;
    view_.edits_.displayName_ = tab.DisplayName;
    view_.edits_.openedAsPsd_ = tab.OpenedAsPsd;
    view_.edits_.selection_ = tab.Selection;
    view_.edits_.maskEditLayer_ = tab.MaskEditLayer;
    view_.edits_.chosen_.Assign(tab.Chosen);
    if (tab.Document && tab.Viewport.Zoom > 0)
        view_.edits_.viewport_ = tab.Viewport.Resized(view_.edits_.viewport_.ViewSize,
                                                      view_.edits_.viewport_.BackingScale, tab.Document->Size());
    ForgetDocumentState();
    view_.Redraw();
}

void CanvasTabs::ForgetDocumentState() {
    // The drafts, previews and caches of the document shown (clone source, polygon corners, drags, the
    // flattened composite) go here as their interactions arrive; a pending gradient is cancelled, the
    // distortion preview disposed with its corners, and the crop frame dropped with its drag.
    view_.CancelGradient();
    view_.input_.EndInputGestures();
    view_.transform_.dragCorners_ = std::nullopt;
    view_.transform_.DisposeDistortPreview();
    view_.crop_.DropCropFrame();
    view_.ReleaseComposite();
    view_.frame_.ReleaseClonePreview();
}

void CanvasTabs::MarkSaved(const std::string& path) {
    view_.edits_.path_ = path;
    view_.edits_.openedAsPsd_ = SavesAsPsd(path);
    view_.edits_.history_->MarkSaved();
    view_.Redraw();
}

void CanvasTabs::NoteSaved(DocumentTab& tab, const std::string& path, bool unchanged) {
    tab.Path = path;
    tab.OpenedAsPsd = SavesAsPsd(path);
    auto note = [unchanged](DocumentHistory& history) {
        if (unchanged) history.MarkSaved();
        else history.MarkUnsaved();
    };
    if (tab.History) note(*tab.History);
    // The shown tab's live state is what Stash writes over the tab, so it takes the save too.
    const int32_t index = DocumentTabs::IndexOfReference(tabs_, &tab);
    if (index >= 0 && index == activeTab_) {
        view_.edits_.path_ = tab.Path;
        view_.edits_.openedAsPsd_ = tab.OpenedAsPsd;
        note(*view_.edits_.history_);
    }
    view_.Redraw();
}

bool CanvasTabs::IsPristineBlankCanvas(const CanvasDocument& document) const {
    if (view_.edits_.history_->IsModified() || view_.edits_.path_ || view_.edits_.openedAsPsd_) return false;
    if (document.Layers.IsEmpty()) return true;
    if (document.Layers.Count() != 1) return false;
    const ImageLayer& layer = *document.Layers[0];
    return !layer.Image && !layer.IsGroup && !layer.ParentId && !layer.MaskSourceId && !layer.Mask &&
           !layer.Adjustment && !layer.Shape && !layer.Text && !layer.Effects && layer.IsVisible &&
           layer.Opacity == 1 && layer.BlendMode == LayerBlendMode::Normal &&
           layer.Transform == LayerTransform{Point{0, 0}, document.Size()};
}

bool CanvasTabs::AddImages(std::vector<NamedImage> images) {
    // Every early return releases the images with `images`.
    if (images.empty() || !view_.edits_.document_ || !view_.CanEdit()) return false;
    for (const NamedImage& image : images)
        if (!image.Pixels) return false;
    const bool pristine = IsPristineBlankCanvas(*view_.edits_.document_);
    const bool psd = view_.edits_.openedAsPsd_;
    const bool added =
        view_.Edit(TextKey::CommandImportImages, [&](const CanvasDocumentPtr& start) -> std::optional<EditResult> {
            CanvasDocumentPtr document = start;
            std::optional<Guid> anchor = view_.Primary();
            for (size_t i = 0; i < images.size(); ++i) {
                const PixelBufferPtr& pixels = images[i].Pixels.Get();
                std::pair<CanvasDocumentPtr, Guid> result;
                if (pristine && i == 0) {
                    result = DocumentCommands::UseImageAsCanvas(document, pixels, images[i].Name);
                } else {
                    // Within 90% of a PSD's canvas; else actual size when it fits, else fitted to the canvas.
                    std::optional<double> fit;
                    if (psd)
                        fit = 0.9;
                    else if (pixels->Width() > document->Width || pixels->Height() > document->Height)
                        fit = 1.0;
                    result = DocumentCommands::AddImage(document, pixels, images[i].Name, anchor, fit);
                }
                document = std::move(result.first);
                anchor = result.second;
            }
            return EditResult{document, anchor};
        });
    if (!added) return false;
    // The history owns one reference of each distinct buffer now; a buffer given twice came with two.
    std::unordered_set<const PixelBuffer*> owned;
    for (NamedImage& image : images) {
        if (owned.insert(image.Pixels.Get().get()).second)
            (void)image.Pixels.Detach();
        else
            image.Pixels.Reset();
    }
    if (pristine && view_.edits_.document_)
        view_.edits_.viewport_ = view_.edits_.viewport_.Fit(view_.edits_.document_->Size());
    return true;
}

std::vector<Guid> CanvasTabs::LayersFor(const Guid& id) const {
    if (view_.edits_.chosen_.Contains(id)) return view_.edits_.chosen_.Members();
    return {id};
}

bool CanvasTabs::CopyLayersToTab(const Guid& id, int32_t index) {
    if (!view_.edits_.document_ || index < 0 || index >= static_cast<int32_t>(tabs_.size()) ||
        index == activeTab_) return false;
    // The target tab becomes active: with an interaction open, its step would land on the other tab.
    if (!view_.CanEdit() || view_.edits_.StepHeldOpen()) return false;
    view_.CommitGradient();
    Stash();
    DocumentTab& target = *tabs_[static_cast<size_t>(index)];
    if (!target.Document) return false;
    const std::vector<Guid> ids = LayersFor(id);
    std::optional<LayerCommands::DocumentAndLayers> copied =
        LayerCommands::CopyAcross(*view_.edits_.document_, ids, target.Document, std::nullopt);
    if (!copied || !copied->Document || copied->Layers.empty()) return false;
    const Guid last = copied->Layers.back();
    target.History->Begin(TextKey::CommandDuplicateLayer, target.Document, last);
    target.Document = copied->Document;
    target.Chosen = copied->Layers;
    target.MaskEditLayer = std::nullopt;
    target.History->End(target.Document, last);
    Bring(index);
    return true;
}

bool CanvasTabs::CopyLayersToNewTab(const Guid& id) {
    if (!view_.edits_.document_) return false;
    // The new tab becomes active: with an interaction open, its step would land on the new tab.
    if (!view_.CanEdit() || view_.edits_.StepHeldOpen()) return false;
    view_.CommitGradient();
    const auto empty = std::make_shared<const CanvasDocument>(CanvasDocument{}
                                                                  .WithId(Guid::NewGuid())
                                                                  .WithWidth(view_.edits_.document_->Width)
                                                                  .WithHeight(view_.edits_.document_->Height)
                                                                  .WithResolution(view_.edits_.document_->Resolution));
    const std::vector<Guid> ids = LayersFor(id);
    std::optional<LayerCommands::DocumentAndLayers> copied =
        LayerCommands::CopyAcross(*view_.edits_.document_, ids, empty, std::nullopt);
    if (!copied || !copied->Document || copied->Layers.empty()) return false;
    Stash();
    const Guid last = copied->Layers.back();
    auto tab = std::make_shared<DocumentTab>();
    tab->History->Begin(TextKey::CommandDuplicateLayer, empty, last);
    tab->History->End(copied->Document, last);
    tab->Document = copied->Document;
    tab->DisplayName = std::string(Localizer::Text(TextKey::DocumentUntitled));
    tab->Chosen = copied->Layers;
    tabs_.push_back(std::move(tab));
    Bring(static_cast<int32_t>(tabs_.size()) - 1);
    view_.edits_.viewport_ = view_.edits_.viewport_.Fit(view_.edits_.document_->Size());
    return true;
}

void CanvasTabs::PlaceLayers(const Guid& id, const Guid& target, LayerDrop drop, bool copy) {
    const std::vector<Guid> ids = LayersFor(id);
    if (copy) {
        view_.Edit(TextKey::CommandDuplicateLayer, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
            std::optional<LayerCommands::DocumentAndLayers> copied = LayerCommands::CopyTo(document, ids, target, drop);
            if (!copied || !copied->Document || copied->Layers.empty()) return std::nullopt;
            return EditResult{copied->Document, copied->Layers.back()};
        });
        return;
    }
    view_.Edit(TextKey::HistoryArrangeLayers, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        CanvasDocumentPtr arranged = LayerCommands::Arranged(document, ids, target, drop);
        if (!arranged || arranged == document || *arranged == *document) return std::nullopt;
        return EditResult{arranged, std::nullopt};
    });
}

}  // namespace ormolite::shell
