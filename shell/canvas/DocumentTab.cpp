/*
 * Holds an inactive tab's saved state and finds a tab by pointer identity. Take records a document
 * swap as one history step, and IndexOfReference searches a tab list.
 */
#include "shell/canvas/DocumentTab.h"

#include <utility>

namespace ormolite::shell {

void DocumentTab::Take(const HistoryName& name, CanvasDocumentPtr document, std::vector<Guid> chosen) {
    // `chosen` must not be empty, since its last entry is read here. That entry is recorded on
    // both the Begin and End of the step.
    const Guid last = chosen.back();
    // Begin is given the outgoing document and End the incoming one, so undoing the step brings
    // back the replaced document.
    History->Begin(name, Document, last);
    Document = std::move(document);
    Chosen = std::move(chosen);
    MaskEditLayer = std::nullopt;
    History->End(Document, last);
}

std::shared_ptr<DocumentHistory> DocumentTab::NewHistory() {
    return std::make_shared<DocumentHistory>(HistoryEntries, HistoryBytes, true);
}

// Compares addresses, not contents: an equal but separate tab object is not found. A null `tab`
// also yields -1.
int32_t DocumentTabs::IndexOfReference(std::span<const DocumentTabPtr> tabs, const DocumentTab* tab) noexcept {
    if (!tab) return -1;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].get() == tab) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace ormolite::shell
