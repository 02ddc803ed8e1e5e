#pragma once
// CanvasTabs: the tab set of a canvas view: the open documents in tab-strip order, which one is shown, and
// moving the live state of the shown tab into its record and back. It owns the list; the live state of the
// shown tab stays CanvasEdits'.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/Guid.h"
#include "core/base/PixelBuffer.h"
#include "core/edit/LayerCommands.h"
#include "core/model/CanvasDocument.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/CanvasFrame.h"
#include "shell/canvas/CanvasGradient.h"
#include "shell/canvas/CanvasInput.h"
#include "shell/canvas/DocumentTab.h"

namespace ormolite::shell {


// A decoded image handed to AddImages: its pixels (one reference, handed over) and the layer name.
struct NamedImage {
    PixelBufferRef Pixels;
    std::string Name;
};


class CanvasTabs {
public:
    CanvasTabs(CanvasEdits& edits, CanvasInput& input, CanvasFrame& frame, CanvasGradient& gradient) noexcept
        : edits_(edits), context_(edits.Context()), input_(input), frame_(frame), gradient_(gradient) {}
    CanvasTabs(const CanvasTabs&) = delete;
    CanvasTabs& operator=(const CanvasTabs&) = delete;

    // The open tabs in tab-strip order, brought up to date with the live state first.
    const std::vector<DocumentTabPtr>& Tabs();
    // The active document's name for the user; TabTitle does the same for any tab.
    std::string Title() const;
    std::string TabTitle(const DocumentTab& tab) const;
    // Opens the document as a new, active tab whose history takes over the document's buffer references;
    // `stamp` is its file's as it was read (none without a path). False when an interaction holds the shown
    // document: the document's buffers are then released.
    bool Open(CanvasDocumentPtr document, std::optional<std::string> path, std::optional<std::string> name, bool psd,
              std::optional<FileStamp> stamp = std::nullopt);
    void SwitchTo(int32_t index);
    void CycleTabs(int32_t step);
    // Closes the active tab without asking, releasing its history's buffers. The interactions on it have
    // ended before (CanvasView::Close).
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
    // A successful save to `path`, which then had `stamp`: the file is the active tab's own again.
    void MarkSaved(const std::string& path, std::optional<FileStamp> stamp = std::nullopt);
    // Whether the active tab's file was last written by a write that was not the tab's own (DocumentTab::
    // FileReplaced); false without a tab.
    bool FileReplaced() const;
    // The active tab's DocumentTab::Stamp; none without a tab.
    std::optional<FileStamp> Stamp() const;
    // The shown tab rewrote its file (saved there as it stood in it, carrying everything: see
    // EditorSession::HoldsItsFile), which had `was` and has `now`: every other tab that had noted the file
    // as it was still holds what it holds, and notes it as it is now.
    void NoteRewritten(const FileStamp& was, const std::optional<FileStamp>& now);
    // A request wrote over the tab's file something the tab does not show: it reads unsaved, and its file
    // is no longer its own.
    void NoteReplaced(DocumentTab& tab);
    // A save of `tab` (shown or not) made elsewhere, by a request: `unchanged` when the document saved is
    // the one the tab holds now; otherwise no state of its history reads saved. The file is the tab's own.
    void NoteSaved(DocumentTab& tab, const std::string& path, bool unchanged);
    // A file was written that now holds `holds` (none when it holds no tab's document: a picture, or a PSD
    // that could not carry everything). Every tab whose path names that file (`namesFile` tells, as the
    // system resolves paths: the view knows no files) reads unsaved unless it holds that very document,
    // so closing it asks, and its file is no longer its own (FileReplaced); the shown tab is left to its
    // own save when `byShown`, and the file is its own again when its path names it.
    void NoteWritten(const std::function<bool(const std::string& path)>& namesFile, const CanvasDocumentPtr& holds,
                     bool byShown);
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

    int32_t ActiveTab() const noexcept { return activeTab_; }
    // The ids the tab commands act on: the chosen ones when `id` is chosen, else `id` alone.
    std::vector<Guid> LayersFor(const Guid& id) const;
    static void ReleaseDocumentBuffers(const CanvasDocumentPtr& document);

private:
    CanvasEdits& edits_;
    CanvasContext& context_;
    CanvasInput& input_;
    CanvasFrame& frame_;
    CanvasGradient& gradient_;
    std::vector<DocumentTabPtr> tabs_;
    int32_t activeTab_ = -1;
};

}  // namespace ormolite::shell
