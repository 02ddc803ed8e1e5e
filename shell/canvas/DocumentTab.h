#pragma once
// DocumentTab: one open document of the canvas view while it is not the active one.
//
// The active tab's values live in CanvasEdits; they are copied into the tab when another tab is shown
// (CanvasEdits::StashInto) and back when the tab is shown again (CanvasEdits::BringFrom). While a tab is
// active its members here are stale. The history is shared between the view and its tab (the same
// object), so stashing never copies a history, a document or a pixel.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/base/FileStamp.h"
#include "core/base/Guid.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentHistory.h"
#include "core/model/DocumentSelection.h"
#include "core/model/TextKey.h"
#include "core/render/CanvasViewport.h"
#include "core/render/EffectRendering.h"

namespace ormolite::shell {

using DocumentSelectionPtr = std::shared_ptr<const DocumentSelection>;

struct DocumentTab {
    // Every history of the view keeps at most 100 steps and 256 MiB of pixels only it holds, and owns
    // (releases) its buffers.
    static constexpr int32_t HistoryEntries = 100;
    static constexpr int64_t HistoryBytes = 268435456;
    static std::shared_ptr<DocumentHistory> NewHistory();

    CanvasDocumentPtr Document;
    std::shared_ptr<DocumentHistory> History = NewHistory();
    std::optional<std::string> Path;         // the file it was opened from or last saved to
    std::optional<std::string> DisplayName;  // shown when there is no path
    bool OpenedAsPsd = false;                // tied to a PSD or PSB file
    CanvasViewport Viewport;                 // zoom and pan saved with the tab
    DocumentSelectionPtr Selection;          // none when nothing is selected
    std::vector<Guid> Chosen;                // in the order of the view's set
    std::optional<Guid> MaskEditLayer;       // the layer whose mask is edited instead of its pixels
    // The last write to the file its path names was not this tab's: another tab's save, a request's
    // write or an export replaced the file with something this tab does not show. Kept here, never in the
    // live state, so it holds for the shown tab too; the tab's own save (by the person or a request)
    // clears it.
    bool FileReplaced = false;
    // The file its path names as this tab last read or wrote it (DocumentFiles::StampOf); none without a
    // path, or when it could not be read. A save is a rewrite only while the file still has it
    // (EditorSession::HoldsItsFile). Kept here like FileReplaced.
    std::optional<FileStamp> Stamp;
    // A request saved the tab to a PSD that could not carry everything, so the tab reads unsaved: the
    // interface text of each kind left out (taking the count as "{0}") and its count, which the status bar
    // names while the tab reads unsaved and no other write replaced that file. Kept here like
    // FileReplaced; the tab's next save (by the person or a request) sets or clears it.
    std::vector<std::pair<TextKey, int32_t>> NotCarried;
    // Who draws the tab's frames: what its last frame drew of the effect cache stays for the next, and is
    // let go when the tab goes. Shared with the live state while the tab is shown, like the history.
    std::shared_ptr<const EffectRendering::Viewer> EffectViewer = std::make_shared<const EffectRendering::Viewer>();

    // A document made for this tab while it is not shown (layers copied into it), as one step of its
    // history named `name`; `chosen` (not empty) become its chosen layers, the last one recorded with the
    // step, and no mask is edited.
    void Take(const HistoryName& name, CanvasDocumentPtr document, std::vector<Guid> chosen);
};

using DocumentTabPtr = std::shared_ptr<DocumentTab>;

namespace DocumentTabs {
// The position of that very tab object in the list; -1 when absent.
int32_t IndexOfReference(std::span<const DocumentTabPtr> tabs, const DocumentTab* tab) noexcept;
}  // namespace DocumentTabs

}  // namespace ormolite::shell
