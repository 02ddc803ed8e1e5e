#pragma once
// EditorSession: the documents the automation tools and the window work on. Each open document has its
// own undo history, its file path and title, its selection and the layer that counts as active; one of
// them is the current document. Tools find documents and layers only through the session and change a
// document only inside Edit, so every change a tool makes is one history step of that document.
//
// Ownership. A session that owns its buffers (the headless host's) gives each history the ownership
// of the buffers of its document: adding a document hands its buffer references to the session, an
// edit's new buffers pass to it with the edit's result, and closing a document releases them. A
// session that does not own them (the window's bridge, whose tabs hold the buffers) never releases.
//
// The services are borrowed: whoever made the session keeps them alive longer and disposes them.
// One thread at a time; nothing here locks.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/FileStamp.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentHistory.h"
#include "core/base/Guid.h"
#include "core/psd/PsdNote.h"
#include "core/render/EffectRendering.h"

namespace ormolite {

class BasicEditorServices;
struct DocumentSelection;  // core/model/DocumentSelection.h

class EditorSession {
public:
    // Every history of a session keeps at most this many steps and this many bytes of pixels that only
    // the history holds.
    static constexpr int32_t HistoryEntries = 100;
    static constexpr int64_t HistoryBytes = 268435456;

    // One open document. Tools and the window's bridge read and assign its members directly; the
    // session hands it out shared, so a tool that closes a document may still read what it was.
    struct Open {
        std::string Id;                // "doc1", "doc2", ...
        CanvasDocumentPtr Document;    // the current state
        std::unique_ptr<DocumentHistory> History;
        std::optional<std::string> Path;  // the file it was opened from or saved to
        // That file as it stood when the document last read or wrote it (DocumentFiles::StampOf); none
        // without a path or when it could not be read. Whether a save of the document is a rewrite is
        // judged from it (HoldsItsFile).
        std::optional<FileStamp> Stamp;
        std::string Title;             // the name shown for it; empty until set
        // The document's selection, none when nothing is selected.
        std::shared_ptr<const DocumentSelection> Selection;
        double Feather = 0;            // the selection's feather radius in pixels
        // The layer that counts as chosen: recorded with every step, and the default of the tools
        // whose layer argument may be left out.
        std::optional<Guid> ActiveLayer;
        // The last write to the file its path names was not its own (another document's save, an export, a
        // generated picture) and left something else there; its own save clears it. The window's bridge
        // tells the tab, whose closing question then says so.
        bool FileReplaced = false;
        // What its last save could not carry into the file (a PSD's notes); empty after a save that
        // carried everything. The window's bridge asks it of each request alone and tells the tab.
        PsdNotes NotCarried;
        // Who draws this document's renders, exports and flattenings: their effect pictures stay for the
        // next one, and go with the document.
        EffectRendering::Viewer EffectViewer;
    };
    using OpenPtr = std::shared_ptr<Open>;
    using EditFunction = std::function<CanvasDocumentPtr(const CanvasDocumentPtr&)>;

    // What a save that could not carry everything (a PSD's notes) leaves its document reading. Two rules,
    // by the host, both carried out in SessionFiles::Save:
    enum class LossySave {
        // The headless server's: the document reads saved, and the save's answer lists what was not
        // carried. Nobody but the assistant reading that answer is there to ask.
        ReadsSaved,
        // The window's: the document reads unsaved, as after the window's own save of a PSD that could
        // not carry everything, so closing its tab asks the person, and the file holds no document.
        ReadsUnsaved,
    };

    EditorSession(BasicEditorServices& services, bool ownsBuffers, LossySave lossySave = LossySave::ReadsSaved);
    // Closes every open document.
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    BasicEditorServices& Services() const noexcept { return *services_; }
    bool OwnsBuffers() const noexcept { return ownsBuffers_; }
    LossySave LossySaves() const noexcept { return lossySave_; }

    // The open documents in table order: the order they were added, except that a document added after
    // others were closed takes the place of the one closed last (then of the one closed before it),
    // before the end of the table is used.
    std::vector<OpenPtr> Documents() const;
    // The document whose id is CurrentId; none when there is no current id or it names no open document.
    OpenPtr Current() const;
    const std::optional<std::string>& CurrentId() const noexcept { return currentId_; }
    void SetCurrentId(std::optional<std::string> id) { currentId_ = std::move(id); }

    // Registers a document under the next id ("doc" + number; numbers are never reused), with a fresh
    // history, the topmost layer active, and makes it current. Not a history step. An owning session
    // takes over the document's buffer references.
    OpenPtr Add(CanvasDocumentPtr document, std::string title, std::optional<std::string> path);
    // By id (exact), else by title ignoring letter case, the first in table order; the current document
    // when the reference is absent or blank. A ToolException when nothing matches.
    OpenPtr Get(std::optional<std::string_view> reference) const;
    // Clears the document's history (an owning session releases its buffers) and removes it. When it
    // was current, the last document of the table becomes current, or none.
    void Close(const Open& open);
    // Closes every open document, in table order.
    void Dispose();

    // After a save or an export wrote the file `path` names, which now holds `holds` (none when it holds
    // no document: a picture). `path` is the one the writer kept (DocumentFiles::KeptPath), which opens
    // the file written; the path as a request gave it may name nothing afterwards. Every open document but
    // `by` (the one saved: its save marks its own history) whose path names that file, as the system
    // resolves it, reads unsaved unless it is that very document; closing it on the word "saved" would
    // lose it, and its file is no longer its own (`FileReplaced`, which `by`'s own write clears). A
    // rewrite (`by` saved as it stood in that very file, carrying everything: see HoldsItsFile; `rewrote`
    // is the stamp that file had before it) put back what the file held, and leaves every other document
    // as it was, but for the stamp: a document that had noted the file as it was before notes it as `by`
    // now does, as it still holds what the file holds. Then the watcher learns of the write.
    void NoteWritten(const std::string& path, const CanvasDocumentPtr& holds, const Open* by,
                     const std::optional<FileStamp>& rewrote = std::nullopt);
    // Whether a document stands as it is in its file: `history` holds `document` as last saved (unchanged
    // since it was opened from or saved to the file `path` names), and that file is still the one it read
    // or wrote there, judged from the file itself (its stamp now equal to `stamp`), whoever wrote to it
    // since. Asked right before a save: a save to that same file that carries everything is then a
    // rewrite. The tools' rule and the window's, for its tabs.
    static bool HoldsItsFile(const std::optional<std::string>& path, const std::optional<FileStamp>& stamp,
                             const DocumentHistory& history, const CanvasDocumentPtr& document);
    static bool HoldsItsFile(const Open& open);
    // Learns of every write noted, while it is set (a batch asks what its documents' files hold at its
    // end); `rewrite` as NoteWritten's.
    using WriteWatcher = std::function<void(const std::string& path, const CanvasDocumentPtr& holds, bool rewrite)>;
    void SetWriteWatcher(WriteWatcher watcher) { writeWatcher_ = std::move(watcher); }

    // Runs one change of a document as one history step named `name`. `edit` receives the document and
    // answers the changed one; a null answer means it changed nothing. When the document ends up
    // unchanged no step is recorded; edits nested inside (and any step already open, as a batch's) fold
    // into the outer step. When `edit` raises, the document and the active layer stay as they were and
    // the failure passes on. Afterwards an active layer that no longer exists gives way to the topmost.
    void Edit(Open& open, const std::string& name, const EditFunction& edit);

    // A layer by id (the usual GUID text forms), else by exact name from the top down, else by name
    // ignoring letter case from the top down. A ToolException when the reference is absent, blank or
    // matches nothing.
    static ImageLayerPtr Layer(const CanvasDocument& document, std::optional<std::string_view> reference);
    // The id of the topmost layer, none when the document has none.
    static std::optional<Guid> TopmostLayer(const CanvasDocument* document);

private:
    BasicEditorServices* services_;
    bool ownsBuffers_;
    LossySave lossySave_;
    // The table: a closed document's slot is empty and listed in `freeSlots_`, the last closed at the back.
    std::vector<OpenPtr> slots_;
    std::vector<size_t> freeSlots_;
    std::optional<std::string> currentId_;
    int64_t nextNumber_ = 1;
    WriteWatcher writeWatcher_;
};

}  // namespace ormolite
