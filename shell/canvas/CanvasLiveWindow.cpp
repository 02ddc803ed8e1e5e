/*
 * Shows the canvas view's tabs to the automation bridge under numeric ids and forwards each tab
 * request to the view. IdOf gives a tab the next counter value the first time it sees it and holds
 * the tab in ids_. Tabs() drops the entries of tabs the view no longer holds, then lists the rest.
 * Each tab call scans the view's tabs for the matching id and does nothing when none matches.
 */
#include "shell/canvas/CanvasLiveWindow.h"

#include <set>

namespace ormolite::shell {

// Example: the first two tabs seen get 1 and 2; after the first closes, a new tab gets 3, because
// next_ only grows.
LiveTabId CanvasLiveWindow::IdOf(const DocumentTabPtr& tab) const {
    auto found = ids_.find(tab.get());
    if (found != ids_.end()) return found->second.second;
    const LiveTabId id = next_++;
    ids_.emplace(tab.get(), std::make_pair(tab, id));
    return id;
}

std::vector<LiveTab> CanvasLiveWindow::Tabs() const {
    const std::vector<DocumentTabPtr>& tabs = view_.Tabs();
    // Closed tabs give up their ids (never to be handed out again) and their objects.
    std::set<const DocumentTab*> present;
    for (const DocumentTabPtr& tab : tabs) present.insert(tab.get());
    // Pruning leaves next_ untouched, so a closed tab's id is never issued again.
    std::erase_if(ids_, [&](const auto& entry) { return !present.contains(entry.first); });
    std::vector<LiveTab> states;
    states.reserve(tabs.size());
    for (const DocumentTabPtr& tab : tabs) {
        LiveTab state;
        state.Id = IdOf(tab);
        state.Document = tab->Document;
        state.Path = tab->Path;
        state.Title = view_.TabTitle(*tab);
        state.Selection = tab->Selection;
        state.Chosen = tab->Chosen;
        // A tab without a history counts as unmodified.
        state.Modified = tab->History && tab->History->IsModified();
        state.Stamp = tab->Stamp;
        states.push_back(std::move(state));
    }
    return states;
}

void CanvasLiveWindow::SetSelection(LiveTabId tab, std::shared_ptr<const DocumentSelection> selection) {
    // Unknown ids are ignored; the lookup may also give an id to a tab it has not seen before.
    for (const DocumentTabPtr& entry : view_.Tabs())
        if (IdOf(entry) == tab) {
            view_.SetSelection(*entry, std::move(selection));
            return;
        }
}

bool CanvasLiveWindow::Open(CanvasDocumentPtr document, std::optional<std::string> path, std::string title, bool psd,
                            bool saved) {
    // If the view refuses to open the document, nothing is marked and false is returned.
    if (!view_.Open(std::move(document), std::move(path), std::move(title), psd)) return false;
    // The new tab is the shown one, whose history is the view's own: one object. No step is recorded.
    if (!saved) view_.History().MarkUnsaved();
    return true;
}

void CanvasLiveWindow::NoteSaved(LiveTabId tab, const std::string& path, bool unchanged,
                                 const LiveNotCarried& notCarried) {
    for (const DocumentTabPtr& entry : view_.Tabs())
        if (IdOf(entry) == tab) {
            view_.NoteSaved(*entry, path, unchanged);
            entry->NotCarried = notCarried;
            return;
        }
}

void CanvasLiveWindow::NoteReplaced(LiveTabId tab) {
    for (const DocumentTabPtr& entry : view_.Tabs())
        if (IdOf(entry) == tab) {
            view_.NoteReplaced(*entry);
            return;
        }
}

void CanvasLiveWindow::NoteStamp(LiveTabId tab, const std::optional<FileStamp>& stamp) {
    for (const DocumentTabPtr& entry : view_.Tabs())
        if (IdOf(entry) == tab) {
            // Only the tab record changes; the view is not told.
            entry->Stamp = stamp;  // kept in the tab record, also for the shown tab
            return;
        }
}

}  // namespace ormolite::shell
