#pragma once
// The undo and redo history of one open document.
//
// Documents are immutable, so a step is simply the document before an edit and the document after it,
// each with the layer chosen at that moment and a revision id. Every edit is bracketed by Begin and End;
// brackets nest and only the outermost pair records a step, and a step whose document did not change
// (the same object, or an equal value) is not recorded at all.
//
// Pixel ownership. Snapshots share buffers with the owner's current document and with each other. A
// history made with releasesBuffers owns one reference of every distinct buffer that its snapshots and
// the owner's document hold: when it forgets steps it releases, once, each buffer that neither the
// current document nor a kept step still uses, and Clear releases everything including the document it
// is given (the owner's last act on a document). A history made without it never releases anything.
//
// One owner, one thread. No operation raises an error of its own: what does not apply returns none or
// does nothing, and the limits are kept by silently dropping the oldest steps.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/model/CanvasDocument.h"
#include "core/base/Guid.h"
#include "core/base/PixelBuffer.h"
#include "core/model/TextKey.h"

namespace ormolite {

// An argument of a keyed step name. A TextKey argument is looked up in the language current when the
// name is shown, like the name itself.
using HistoryArgument = std::variant<std::string, TextKey, int64_t, double>;
using HistoryArguments = std::shared_ptr<const std::vector<HistoryArgument>>;

// The name of a step, kept unresolved so that it reads in whatever language is current when it is shown.
// Made from a literal (shown exactly as written), from a TextKey, or from a key and its arguments.
struct HistoryName {
    std::optional<std::string> Text;  // the literal name
    HistoryArguments Arguments;       // format arguments of a keyed name; compared by identity
    bool IsKey = false;
    TextKey Key = TextKey{};

    // The zero value: no text, not a key; shown as "".
    HistoryName() = default;
    HistoryName(std::string text) : Text(std::move(text)) {}  // NOLINT: converts implicitly on purpose
    HistoryName(const char* text) : Text(std::string(text)) {}  // NOLINT
    HistoryName(TextKey key) : IsKey(true), Key(key) {}          // NOLINT
    HistoryName(TextKey key, HistoryArguments arguments) : Arguments(std::move(arguments)), IsKey(true), Key(key) {}
    HistoryName(TextKey key, std::vector<HistoryArgument> arguments)
        : HistoryName(key, std::make_shared<const std::vector<HistoryArgument>>(std::move(arguments))) {}

    // In the current language, without menu mnemonics or a trailing ellipsis; a TextKey argument likewise.
    // A literal is shown as it is.
    std::string DisplayText() const;

    // Not a member table: the key counts only for a keyed name, and the printed form is the display text.
    friend bool operator==(const HistoryName& a, const HistoryName& b) {
        return a.IsKey == b.IsKey && (!a.IsKey || a.Key == b.Key) && a.Text == b.Text && a.Arguments == b.Arguments;
    }
    uint64_t Hash() const;
    // The display text.
    std::string ToString() const { return DisplayText(); }
};

// One state of the document as the history keeps it.
struct HistorySnapshot {
    CanvasDocumentPtr Document;          // absent when the owner had no document
    std::optional<Guid> ActiveLayerId;   // the layer chosen in the view at that moment
    Guid Revision;                       // identifies this state for the saved-state test

    HistorySnapshot WithDocument(CanvasDocumentPtr v) const { auto c = *this; c.Document = std::move(v); return c; }
    HistorySnapshot WithActiveLayerId(std::optional<Guid> v) const { auto c = *this; c.ActiveLayerId = v; return c; }
    HistorySnapshot WithRevision(const Guid& v) const { auto c = *this; c.Revision = v; return c; }

    // Document by value.
    static constexpr std::string_view TypeName = "HistorySnapshot";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Document", &HistorySnapshot::Document),
                          RecordMember("ActiveLayerId", &HistorySnapshot::ActiveLayerId),
                          RecordMember("Revision", &HistorySnapshot::Revision)};
    }
    friend bool operator==(const HistorySnapshot& a, const HistorySnapshot& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

class DocumentHistory {
public:
    struct Entry {
        HistoryName Name;
        HistorySnapshot Before;
        HistorySnapshot After;

        static constexpr std::string_view TypeName = "Entry";
        static constexpr auto Members() {
            return std::tuple{RecordMember("Name", &Entry::Name), RecordMember("Before", &Entry::Before),
                              RecordMember("After", &Entry::After)};
        }
        friend bool operator==(const Entry& a, const Entry& b) { return MembersEqual(a, b); }
        uint64_t Hash() const { return MembersHash(*this); }
        std::string ToString() const { return PrintMembers(*this).Finish(); }
    };

    // A negative limit counts as 0. Every owner of the program uses 100 steps and 268,435,456 bytes.
    DocumentHistory(int32_t maxEntries, int64_t maxBytes, bool releasesBuffers);
    DocumentHistory(const DocumentHistory&) = delete;
    DocumentHistory& operator=(const DocumentHistory&) = delete;

    // No step open and something to undo (redo).
    bool CanUndo() const noexcept { return depth_ == 0 && !undo_.empty(); }
    bool CanRedo() const noexcept { return depth_ == 0 && !redo_.empty(); }
    // The display text of the next undo (redo) step, "" when there is none; an open step does not hide it.
    std::string UndoName() const;
    std::string RedoName() const;

    // Opens a step, or deepens an open one (a nested Begin's name and document are ignored). The owner
    // calls it with its current document and chosen layer before it changes anything.
    void Begin(HistoryName name, CanvasDocumentPtr document, std::optional<Guid> activeLayerId);
    // Closes one Begin; the outermost End records the step unless the document is the one the step began
    // with (the same object or an equal value). Recording empties the redo list, forgetting its steps,
    // and trims the history to its limits. An End without a Begin is ignored.
    void End(CanvasDocumentPtr document, std::optional<Guid> activeLayerId);
    // The snapshot to make current; none while a step is open or when there is nothing to undo (redo).
    std::optional<HistorySnapshot> Undo();
    std::optional<HistorySnapshot> Redo();

    // Forgets everything. An owning history releases every distinct buffer of `document` (the owner's
    // current, last document), of an open step and of every step, once each; then Reset.
    void Clear(const CanvasDocumentPtr& document);
    // Empties both lists, drops an open step and starts a new, saved revision. Releases nothing: an owning
    // history that is done with its document wants Clear.
    void Reset();

    bool IsModified() const noexcept { return revision_ != savedRevision_; }
    // Whether `current` (the owner's document) is the state last marked saved: nothing unsaved, and while
    // a step is open, the step has not changed the document it began on. A save of it puts back in its
    // file what that file held.
    bool HoldsSaved(const CanvasDocumentPtr& current) const;
    // Called by the owner after it wrote the document to a file.
    void MarkSaved() noexcept { savedRevision_ = revision_; }
    // The same for an owner that saves while a step is open (a batch of calls): `written` is the document
    // it wrote. The history then reads saved only where the document is the one written: until the step
    // closes, when the step began on that document (else no revision is the saved one); once it closes,
    // the step's result when it closes on that document, else whatever held before it closed.
    void MarkSaved(const CanvasDocumentPtr& written);
    // Makes `revision` (read earlier from SavedRevision) the saved one again: for an owner that took back
    // a step whose saves went to other files than its own.
    void RestoreSaved(const Guid& revision) noexcept { savedRevision_ = revision; }
    // Called by an owner that mirrors a document whose changes are saved nowhere yet (the window's bridge
    // fills its session from tabs whose own histories hold those steps), or whose file something else was
    // written to: no revision is the saved one, nor will the open step's end be.
    void MarkUnsaved() noexcept {
        savedRevision_ = Guid();
        savedInStep_.reset();
    }

    const std::deque<Entry>& UndoEntries() const noexcept { return undo_; }  // oldest first
    // The last entry is the next to redo; the first is the undone step farthest from the current state.
    const std::deque<Entry>& RedoEntries() const noexcept { return redo_; }
    const std::optional<HistorySnapshot>& Pending() const noexcept { return pending_; }
    const HistoryName& PendingName() const noexcept { return pendingName_; }
    int32_t Depth() const noexcept { return depth_; }
    int32_t MaxEntries() const noexcept { return maxEntries_; }
    int64_t MaxBytes() const noexcept { return maxBytes_; }
    bool ReleasesBuffers() const noexcept { return releasesBuffers_; }
    const Guid& Revision() const noexcept { return revision_; }
    const Guid& SavedRevision() const noexcept { return savedRevision_; }

    // The distinct buffers that `current` (the owner's document), an open step or any step holds: those an
    // owning history owns a reference of.
    std::unordered_set<const PixelBuffer*> HeldBuffers(const CanvasDocument* current) const;
    // The bytes (Stride x Height) of the distinct buffers that the steps hold and `current` does not.
    int64_t RetainedBytes(const CanvasDocument* current) const;
    // The buffers a document holds, bottom to top: each layer's image, then its mask's coverage. Nothing
    // else counts (a live text layer's rendering is its image). A buffer held twice appears twice.
    static std::vector<PixelBufferPtr> BuffersOf(const CanvasDocument* document);

private:
    void Trim(const CanvasDocument* current);
    void Forget(const std::vector<Entry>& dropped, const CanvasDocument* current);

    std::deque<Entry> undo_;
    std::deque<Entry> redo_;
    std::optional<HistorySnapshot> pending_;
    HistoryName pendingName_;
    int32_t depth_ = 0;
    int32_t maxEntries_;
    int64_t maxBytes_;
    bool releasesBuffers_;
    Guid revision_;
    Guid savedRevision_;
    std::weak_ptr<const CanvasDocument> savedInStep_;  // written while the open step was open
};

}  // namespace ormolite
