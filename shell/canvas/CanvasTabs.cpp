// The view's document tabs: opening, switching, closing, titles, the saved mark, adding images and copying
// layers between tabs.
#include "shell/canvas/CanvasTabs.h"

#include <algorithm>
#include <unordered_set>

#include "core/base/Ascii.h"
#include "core/edit/DocumentCommands.h"
#include "core/model/Localizer.h"

namespace ormolite::shell {

namespace {

// The file name of a path without its extension. Windows paths use either separator, whatever system
// the view runs on.
std::string FileNameOf(const std::string& path) {
    // Keeps everything after the last slash or backslash, whichever comes later, and the extension
    // stays: "dir\\sub/pic.png" gives "pic.png"; a path with neither separator is its own name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot, so "a.b.png" gives "a.b", a name with no dot stays whole, and ".psd" gives
// an empty title.
std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string LowerExtension(const std::string& path) {
    // The dot is looked for only in the file name, so a dot in a folder name such as "v1.2/scan"
    // yields no extension.
    const std::string name = FileNameOf(path);
    const size_t dot = name.rfind('.');
    // The extension keeps its dot and is lowered as ASCII: "Scan.PSB" gives ".psb".
    return dot == std::string::npos ? std::string() : AsciiLowered(std::string_view(name).substr(dot));
}

// Case-insensitive through LowerExtension, so "Art.PSD" and "art.psb" both count.
bool SavesAsPsd(const std::string& path) {
    const std::string extension = LowerExtension(path);
    return extension == ".psd" || extension == ".psb";
}

// A path wins over a display name, and the localized untitled text is the last resort.
std::string TitleOf(const std::optional<std::string>& path, const std::optional<std::string>& displayName) {
    if (path) return WithoutExtension(FileNameOf(*path));
    if (displayName) return *displayName;
    return std::string(Localizer::Text(TextKey::DocumentUntitled));
}

}  // namespace

// BuffersOf can list one buffer more than once when layers share it; the set makes each distinct
// buffer released exactly once.
void CanvasTabs::ReleaseDocumentBuffers(const CanvasDocumentPtr& document) {
    std::unordered_set<const PixelBuffer*> released;
    for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(document.get()))
        if (released.insert(buffer.get()).second) buffer->Release();
}

const std::vector<DocumentTabPtr>& CanvasTabs::Tabs() {
    // The shown tab's entry lags the view's live state until stashed, so callers get current tabs.
    Stash();
    return tabs_;
}

std::string CanvasTabs::Title() const { return TitleOf(edits_.Path(), edits_.DisplayName()); }

std::string CanvasTabs::TabTitle(const DocumentTab& tab) const { return TitleOf(tab.Path, tab.DisplayName); }

bool CanvasTabs::Open(CanvasDocumentPtr document, std::optional<std::string> path, std::optional<std::string> name,
                      bool psd, std::optional<FileStamp> stamp) {
    if (!document) return false;
    if (edits_.HoldsShownTab()) {
        // Nobody would own the document's buffers: the tab that was to take them is never made.
        ReleaseDocumentBuffers(document);
        return false;
    }
    // The pending gradient is committed before the stash so it lands in the outgoing tab's
    // history, not the new one.
    gradient_.CommitGradient();
    // Stash before Bring, which replaces the view's state with the new tab's.
    Stash();
    auto tab = std::make_shared<DocumentTab>();
    tab->Document = std::move(document);
    tab->Path = std::move(path);
    tab->DisplayName = std::move(name);
    tab->OpenedAsPsd = psd;
    tab->Stamp = std::move(stamp);
    tabs_.push_back(std::move(tab));
    Bring(static_cast<int32_t>(tabs_.size()) - 1);
    edits_.ChooseTopImageLayer();
    // Runs after Bring, so Document() is already the opened one and the viewport fits its size.
    edits_.SetViewport(edits_.Viewport().Fit(edits_.Document()->Size()));
    return true;
}

void CanvasTabs::SwitchTo(int32_t index) {
    // A switch to the shown tab or to an index outside the list does nothing.
    if (index == activeTab_ || index < 0 || index >= static_cast<int32_t>(tabs_.size())) return;
    // While the shown tab is held (a sheet session, an open step), switching is refused so the
    // step closes on its own history.
    if (edits_.HoldsShownTab()) return;
    gradient_.CommitGradient();
    Stash();
    Bring(index);
}

void CanvasTabs::CycleTabs(int32_t step) {
    const int32_t count = static_cast<int32_t>(tabs_.size());
    if (count <= 1) return;
    // The sum is taken in 64 bits and wrapped twice so a negative step works: tab 0, step -1, 3
    // tabs gives ((-1 % 3) + 3) % 3 = 2, the last tab.
    const int32_t index = static_cast<int32_t>(((static_cast<int64_t>(activeTab_) + step) % count + count) % count);
    SwitchTo(index);
}

void CanvasTabs::Close() {
    if (activeTab_ < 0) return;
    const int32_t closed = activeTab_;
    // The closed tab is not stashed; its live state is dropped, and the flag tells the view
    // whether it was the only tab.
    edits_.DropShown(tabs_.size() == 1);
    tabs_.erase(tabs_.begin() + closed);
    // Bring sets the index again; -1 covers the case where no tab remains.
    activeTab_ = -1;
    if (!tabs_.empty()) {
        // The tab that slid into the closed one's place is shown, or the new last one: closing
        // index 2 of 3 shows index 1.
        Bring(std::min(closed, static_cast<int32_t>(tabs_.size()) - 1));
        return;
    }
    ForgetDocumentState();
    context_.Redraw();
}

void CanvasTabs::CloseAllTabs() {
    // Stashing first gives the shown tab's history the live document before every history is
    // cleared with its tab's document.
    Stash();
    edits_.DropAll();
    for (const DocumentTabPtr& tab : tabs_) tab->History->Clear(tab->Document);
    tabs_.clear();
    activeTab_ = -1;
}

void CanvasTabs::SetSelection(DocumentTab& tab, DocumentSelectionPtr selection) {
    tab.Selection = selection;
    // The view's copy is set too for the shown tab, else the next Stash would write the view's
    // older selection back over the tab.
    if (activeTab_ >= 0 && DocumentTabs::IndexOfReference(tabs_, &tab) == activeTab_)
        edits_.SetSelection(std::move(selection));
    context_.Redraw();
}

void CanvasTabs::Stash() {
    // Nothing is stashed when no tab is shown or the index is stale.
    if (activeTab_ < 0 || activeTab_ >= static_cast<int32_t>(tabs_.size())) return;
    edits_.StashInto(*tabs_[static_cast<size_t>(activeTab_)]);
}

void CanvasTabs::Bring(int32_t index) {
    // at() throws on a bad index before activeTab_ or the view change.
    const DocumentTab& tab = *tabs_.at(static_cast<size_t>(index));
    activeTab_ = index;
    edits_.BringFrom(tab);
    ForgetDocumentState();
    context_.Redraw();
}

void CanvasTabs::ForgetDocumentState() {
    // The drafts, previews and caches of the document shown (clone source, polygon corners, drags, the
    // flattened composite) go here as their interactions arrive: a pending gradient is cancelled, the
    // distortion preview disposed with its corners, and the crop frame dropped with its drag.
    edits_.ForgetDocument();
    // Input gestures and the clone preview belong to the document that was shown, so they end with
    // it.
    input_.EndInputGestures();
    frame_.ReleaseClonePreview();
}

void CanvasTabs::MarkSaved(const std::string& path, std::optional<FileStamp> stamp) {
    // The view's own state takes the save; the tab's entry gets its flags and stamp reset below.
    edits_.SetSaved(path, SavesAsPsd(path));
    if (activeTab_ >= 0) {
        DocumentTab& tab = *tabs_[static_cast<size_t>(activeTab_)];
        tab.FileReplaced = false;
        tab.NotCarried.clear();
        tab.Stamp = std::move(stamp);
    }
}

bool CanvasTabs::FileReplaced() const {
    return activeTab_ >= 0 && tabs_[static_cast<size_t>(activeTab_)]->FileReplaced;
}

std::optional<FileStamp> CanvasTabs::Stamp() const {
    if (activeTab_ < 0) return std::nullopt;
    return tabs_[static_cast<size_t>(activeTab_)]->Stamp;
}

void CanvasTabs::NoteRewritten(const FileStamp& was, const std::optional<FileStamp>& now) {
    // Other tabs that last saw the file at `was` take the new stamp; the shown tab is skipped.
    for (size_t i = 0; i < tabs_.size(); ++i)
        if (int32_t(i) != activeTab_ && tabs_[i]->Stamp == was) tabs_[i]->Stamp = now;
}

void CanvasTabs::NoteReplaced(DocumentTab& tab) {
    tab.FileReplaced = true;
    if (tab.History) tab.History->MarkUnsaved();  // the shown tab's history is the view's own: one object
    context_.Redraw();
}

// `unchanged` decides whether the history counts as saved or stays modified against the new file.
void CanvasTabs::NoteSaved(DocumentTab& tab, const std::string& path, bool unchanged) {
    tab.Path = path;
    tab.OpenedAsPsd = SavesAsPsd(path);
    tab.FileReplaced = false;
    auto note = [unchanged](DocumentHistory& history) {
        if (unchanged) history.MarkSaved();
        else history.MarkUnsaved();
    };
    if (tab.History) note(*tab.History);
    // The shown tab's live state is what Stash writes over the tab, so it takes the save too.
    const int32_t index = DocumentTabs::IndexOfReference(tabs_, &tab);
    if (index >= 0 && index == activeTab_) {
        // Without this, the next Stash would put back the shown tab's old path and saved mark.
        edits_.SetPath(tab.Path, tab.OpenedAsPsd);
        note(edits_.History());
    }
    context_.Redraw();
}

void CanvasTabs::NoteWritten(const std::function<bool(const std::string& path)>& namesFile,
                             const CanvasDocumentPtr& holds, bool byShown) {
    // Stash first so the shown tab's entry holds the live document compared below.
    Stash();
    for (size_t i = 0; i < tabs_.size(); ++i) {
        DocumentTab& tab = *tabs_[i];
        if (!tab.Path || !tab.History || !namesFile(*tab.Path)) continue;
        if (byShown && int32_t(i) == activeTab_) {
            // Its own write, also one that could not carry everything: the file is the tab's again.
            tab.FileReplaced = false;
            continue;
        }
        // A tab whose document is the one written, by pointer or by equal content, matches the
        // file and keeps its saved state.
        if (holds && tab.Document && (tab.Document == holds || *tab.Document == *holds)) continue;
        tab.History->MarkUnsaved();  // the shown tab's history is the view's own: one object
        tab.FileReplaced = true;
    }
    context_.Redraw();
}

bool CanvasTabs::IsPristineBlankCanvas(const CanvasDocument& document) const {
    // The view's history, path and PSD flag are checked, so this describes the shown tab, whatever
    // document is passed.
    if (edits_.History().IsModified() || edits_.Path() || edits_.OpenedAsPsd()) return false;
    if (document.Layers.IsEmpty()) return true;
    if (document.Layers.Count() != 1) return false;
    const ImageLayer& layer = *document.Layers[0];
    // Only one plain, visible, fully opaque, normal-blend layer without pixels that covers the
    // whole canvas still counts as blank.
    return !layer.Image && !layer.IsGroup && !layer.ParentId && !layer.MaskSourceId && !layer.Mask &&
           !layer.Adjustment && !layer.Shape && !layer.Text && !layer.Effects && layer.IsVisible &&
           layer.Opacity == 1 && layer.BlendMode == LayerBlendMode::Normal &&
           layer.Transform == LayerTransform{Point{0, 0}, document.Size()};
}

bool CanvasTabs::AddImages(std::vector<NamedImage> images) {
    // Every early return releases the images with `images`.
    if (images.empty() || !edits_.Document() || !edits_.CanEdit()) return false;
    // A single image without pixels refuses the whole batch.
    for (const NamedImage& image : images)
        if (!image.Pixels) return false;
    const bool pristine = IsPristineBlankCanvas(*edits_.Document());
    const bool psd = edits_.OpenedAsPsd();
    const bool added =
        edits_.Edit(TextKey::CommandImportImages, [&](const CanvasDocumentPtr& start) -> std::optional<EditResult> {
            CanvasDocumentPtr document = start;
            std::optional<Guid> anchor = edits_.Primary();
            for (size_t i = 0; i < images.size(); ++i) {
                const PixelBufferPtr& pixels = images[i].Pixels.Get();
                std::pair<CanvasDocumentPtr, Guid> result;
                // On a pristine canvas the first image becomes the canvas itself; later ones are
                // added as layers.
                if (pristine && i == 0) {
                    result = DocumentCommands::UseImageAsCanvas(document, pixels, images[i].Name);
                } else {
                    // Within 90% of a PSD's canvas; else actual size when it fits, else fitted to the canvas.
                    std::optional<double> fit;
                    // With no fit (a non-PSD image that fits) the image is added at its actual
                    // size.
                    if (psd)
                        fit = 0.9;
                    else if (pixels->Width() > document->Width || pixels->Height() > document->Height)
                        fit = 1.0;
                    result = DocumentCommands::AddImage(document, pixels, images[i].Name, anchor, fit);
                }
                document = std::move(result.first);
                // Each new layer becomes the anchor for the next, so images are placed relative to
                // the one added before.
                anchor = result.second;
            }
            return EditResult{document, anchor};
        });
    if (!added) return false;
    // The history owns one reference of each distinct buffer now; a buffer given twice came with two.
    std::unordered_set<const PixelBuffer*> owned;
    for (NamedImage& image : images) {
        // Detach hands the first reference of each distinct buffer to the history; a repeated
        // buffer's extra reference is dropped with Reset.
        if (owned.insert(image.Pixels.Get().get()).second)
            (void)image.Pixels.Detach();
        else
            image.Pixels.Reset();
    }
    // Only a pristine canvas can have taken a new size from the first image, so only then is the
    // viewport refitted.
    if (pristine && edits_.Document())
        edits_.SetViewport(edits_.Viewport().Fit(edits_.Document()->Size()));
    return true;
}

std::vector<Guid> CanvasTabs::LayersFor(const Guid& id) const {
    // A layer in the chosen set carries the whole set; otherwise it moves or copies alone.
    if (edits_.Chosen().Contains(id)) return edits_.Chosen().Members();
    return {id};
}

bool CanvasTabs::CopyLayersToTab(const Guid& id, int32_t index) {
    if (!edits_.Document() || index < 0 || index >= static_cast<int32_t>(tabs_.size()) ||
        index == activeTab_) return false;
    // The target tab becomes active: with an interaction open, its step would land on the other tab.
    if (!edits_.CanEdit() || edits_.StepHeldOpen()) return false;
    gradient_.CommitGradient();
    Stash();
    DocumentTab& target = *tabs_[static_cast<size_t>(index)];
    // A tab without a document cannot receive layers; the stash already done leaves the view as it
    // was.
    if (!target.Document) return false;
    const std::vector<Guid> ids = LayersFor(id);
    std::optional<LayerCommands::DocumentAndLayers> copied =
        LayerCommands::CopyAcross(*edits_.Document(), ids, target.Document, std::nullopt);
    if (!copied || !copied->Document || copied->Layers.empty()) return false;
    // Take records the copy as one step in the target tab's own history before the tab is shown.
    target.Take(TextKey::CommandDuplicateLayer, copied->Document, copied->Layers);
    Bring(index);
    return true;
}

bool CanvasTabs::CopyLayersToNewTab(const Guid& id) {
    if (!edits_.Document()) return false;
    // The new tab becomes active: with an interaction open, its step would land on the new tab.
    if (!edits_.CanEdit() || edits_.StepHeldOpen()) return false;
    gradient_.CommitGradient();
    // The new document matches the shown one's size and resolution under a fresh id.
    const auto empty = std::make_shared<const CanvasDocument>(CanvasDocument{}
                                                                  .WithId(Guid::NewGuid())
                                                                  .WithWidth(edits_.Document()->Width)
                                                                  .WithHeight(edits_.Document()->Height)
                                                                  .WithResolution(edits_.Document()->Resolution));
    const std::vector<Guid> ids = LayersFor(id);
    std::optional<LayerCommands::DocumentAndLayers> copied =
        LayerCommands::CopyAcross(*edits_.Document(), ids, empty, std::nullopt);
    if (!copied || !copied->Document || copied->Layers.empty()) return false;
    // The stash comes only after the copy succeeded, so a failed copy leaves the tabs and view
    // untouched.
    Stash();
    auto tab = std::make_shared<DocumentTab>();
    // The tab starts from the empty document so its history's first step goes from empty to the
    // copied layers.
    tab->Document = empty;
    tab->Take(TextKey::CommandDuplicateLayer, copied->Document, copied->Layers);
    tab->DisplayName = std::string(Localizer::Text(TextKey::DocumentUntitled));
    tabs_.push_back(std::move(tab));
    Bring(static_cast<int32_t>(tabs_.size()) - 1);
    edits_.SetViewport(edits_.Viewport().Fit(edits_.Document()->Size()));
    return true;
}

void CanvasTabs::PlaceLayers(const Guid& id, const Guid& target, LayerDrop drop, bool copy) {
    const std::vector<Guid> ids = LayersFor(id);
    if (copy) {
        edits_.Edit(TextKey::CommandDuplicateLayer, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
            std::optional<LayerCommands::DocumentAndLayers> copied = LayerCommands::CopyTo(document, ids, target, drop);
            if (!copied || !copied->Document || copied->Layers.empty()) return std::nullopt;
            // The last copied layer becomes the primary one.
            return EditResult{copied->Document, copied->Layers.back()};
        });
        return;
    }
    edits_.Edit(TextKey::HistoryArrangeLayers, [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        CanvasDocumentPtr arranged = LayerCommands::Arranged(document, ids, target, drop);
        // An arrangement that changes nothing, by pointer or by content, records no step.
        if (!arranged || arranged == document || *arranged == *document) return std::nullopt;
        return EditResult{arranged, std::nullopt};
    });
}

}  // namespace ormolite::shell
