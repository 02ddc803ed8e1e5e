#pragma once
// ILiveWindow: what the pipe bridge's UI side needs of the open window and its canvas view, and nothing
// more. The window's view adapter implements it; the bridge's tests fake it.
//
// Tabs are values read afresh (after Stash, which writes the view's live state into its active tab) and
// known by an id that the window never gives to another tab, so a closed tab and a new one never pass
// for each other. Every call runs on the UI thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/FileStamp.h"
#include "core/base/Guid.h"
#include "core/model/CanvasDocument.h"
#include "core/model/TextKey.h"

namespace ormolite {
struct DocumentSelection;
}

namespace ormolite::shell {

using LiveTabId = uint64_t;

// What a PSD could not carry, kind by kind: the interface text of the kind (it takes the count as "{0}")
// and the count, so it reads in the language current when it is shown.
using LiveNotCarried = std::vector<std::pair<TextKey, int32_t>>;

struct LiveTab {
    LiveTabId Id = 0;
    CanvasDocumentPtr Document;                           // none for a tab without a document
    std::optional<std::string> Path;                      // the file it came from or was saved to
    std::string Title;                                    // as the tab shows it
    std::shared_ptr<const DocumentSelection> Selection;   // none when nothing is selected
    std::vector<Guid> Chosen;                             // the chosen layers, in order, as last stashed;
                                                          // the first is the active layer
    bool Modified = false;                                // has changes not saved (the tab shows "*")
    std::optional<FileStamp> Stamp;                       // its file as the tab last read or wrote it
};

class ILiveWindow {
public:
    virtual ~ILiveWindow() = default;

    // The view has a document, and whether it can take an edit now and show another tab (no interaction,
    // preview, floating pixels, dialog-sheet session or opacity drag holds it).
    virtual bool HasDocument() const = 0;
    virtual bool CanEdit() const = 0;
    // The main window holds the mouse capture (a drag is in progress).
    virtual bool HoldsMouseCapture() const = 0;
    // A sheet or a modal dialog of the window is open, with or without a document: it was opened on the
    // tabs as they are, and its OK acts on the tab shown, so nothing may change them underneath it.
    virtual bool HasDialog() const = 0;

    // The history of the active tab.
    virtual bool CanUndo() const = 0;
    virtual void Undo() = 0;
    virtual bool CanRedo() const = 0;
    virtual void Redo() = 0;

    // Writes the view's live state (document, selection, chosen layers) into the active tab.
    virtual void Stash() = 0;
    virtual std::vector<LiveTab> Tabs() const = 0;
    // The index of the active tab in Tabs(), -1 when there is none.
    virtual int32_t ActiveTab() const = 0;
    // Opens the document in a new tab, which becomes active, without an undo step; `psd` marks a tab that
    // saves as PSD, and a tab not `saved` reads unsaved from the start (its file, if any, lacks what it
    // shows). False when the view refused it: no tab was made, and the document's buffers are released.
    virtual bool Open(CanvasDocumentPtr document, std::optional<std::string> path, std::string title, bool psd,
                      bool saved) = 0;
    virtual void SwitchTo(int32_t index) = 0;
    // Closes the active tab without asking about unsaved changes.
    virtual void Close() = 0;
    virtual void SetSelection(LiveTabId tab, std::shared_ptr<const DocumentSelection> selection) = 0;
    // Makes `document` the active tab's document as one undo step named `name`, choosing `activeLayer`.
    // False when the view refused it: nothing changed.
    virtual bool ApplyAutomation(const std::string& name, CanvasDocumentPtr document, std::optional<Guid> activeLayer) = 0;
    // A request saved the tab's document to `path`: the tab saves there from now on (as PSD for .psd and
    // .psb). When `unchanged` (the file holds what the tab shows) it is no longer unsaved; otherwise no
    // state of its history is the saved one (the file holds something the tab does not show).
    // `notCarried` is what a PSD could not carry, when that is why the tab reads unsaved (the person is
    // told); empty otherwise.
    virtual void NoteSaved(LiveTabId tab, const std::string& path, bool unchanged,
                           const LiveNotCarried& notCarried) = 0;
    // A request's write that was not the tab's own save replaced the tab's file with something the tab does
    // not show: the tab reads unsaved, and the file is no longer its own.
    virtual void NoteReplaced(LiveTabId tab) = 0;
    // The tab's file as a request's session last read or wrote it (a save of the tab, or a rewrite by
    // another document of that file which the tab held as the file held it); none when not known.
    virtual void NoteStamp(LiveTabId tab, const std::optional<FileStamp>& stamp) = 0;

    // The window's retry timer (100 ms), which calls the bridge's Drain again; and a redraw.
    virtual void SetRetryTimer() = 0;
    // The same timer at the shortest interval: the next request runs once the window has drawn and taken
    // its waiting input, which the system delivers before any timer message.
    virtual void SetTurnTimer() = 0;
    virtual void KillRetryTimer() = 0;
    virtual void Invalidate() = 0;
};

}  // namespace ormolite::shell
