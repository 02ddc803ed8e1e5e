/*
 * Records undo steps, moves them between the undo and redo lists, keeps the history within its
 * step and byte limits, and releases the pixel buffers of forgotten steps. The outermost Begin
 * stores a pending snapshot. The matching End turns it into an entry, empties the redo list and
 * trims the history. Undo and Redo move one entry between the backs of the two lists and set
 * revision_ to the snapshot they return. Forget and Clear work out which buffers are still
 * reachable before they call ReleaseAll, so a buffer that another snapshot or the current document
 * shares is never released.
 */
#include "core/model/DocumentHistory.h"

#include <exception>
#include <unordered_set>

#include "core/model/Localizer.h"
#include "core/base/RecordKind.h"

namespace ormolite {

namespace {

using BufferSet = std::unordered_set<const PixelBuffer*>;

// Buffers are collected by address, so a set compares them by identity; a null document adds
// nothing.
void AddBuffers(BufferSet& set, const CanvasDocument* document) {
    if (!document) return;
    for (const ImageLayerPtr& layer : document->Layers) {
        if (layer->Image) set.insert(layer->Image.get());
        if (layer->Mask && layer->Mask->Coverage) set.insert(layer->Mask->Coverage.get());
    }
}

// Releases every buffer once. Each is released even when an earlier one fails (a buffer released more
// often than retained is the owner's fault); the first failure is passed on afterwards.
void ReleaseAll(const std::vector<PixelBufferPtr>& buffers) {
    std::exception_ptr first;
    for (const PixelBufferPtr& buffer : buffers) {
        try {
            buffer->Release();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    // The error is raised only after the loop, so every buffer has had its Release call first.
    if (first) std::rethrow_exception(first);
}

std::string ArgumentText(const HistoryArgument& argument) {
    struct Visitor {
        std::string operator()(const std::string& text) const { return text; }
        // The key is looked up when the name is shown, so the argument follows the current
        // language.
        std::string operator()(TextKey key) const { return Localizer::Plain(Localizer::Text(key)); }
        std::string operator()(int64_t value) const { return std::to_string(value); }
        std::string operator()(double value) const { return FormatDouble(value); }
    };
    return std::visit(Visitor{}, argument);
}

// The same object, or an equal value: what End takes for "no change".
bool SameDocument(const CanvasDocumentPtr& a, const CanvasDocumentPtr& b) {
    // Two null pointers count as the same; a null and a non-null pointer never do.
    return a == b || (a && b && *a == *b);
}

}  // namespace

// ---- HistoryName ----

std::string HistoryName::DisplayText() const {
    if (!IsKey) return Text.value_or(std::string());
    if (!Arguments || Arguments->empty()) return Localizer::Plain(Localizer::Text(Key));
    std::vector<std::string> texts;
    texts.reserve(Arguments->size());
    for (const HistoryArgument& argument : *Arguments) texts.push_back(ArgumentText(argument));
    return Localizer::Plain(Localizer::FormatWith(Key, texts));
}

uint64_t HistoryName::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("HistoryName");
    // Key is hashed only for keyed names, which matches the equality operator ignoring Key
    // otherwise.
    uint64_t h = HashOf(kind, IsKey, IsKey ? static_cast<int32_t>(Key) : 0, Text);
    // Arguments compare by identity, so they hash by identity too.
    return HashCombine(h, std::hash<const void*>{}(Arguments.get()));
}

// ---- HistorySnapshot ----

// ---- DocumentHistory ----

DocumentHistory::DocumentHistory(int32_t maxEntries, int64_t maxBytes, bool releasesBuffers)
    : maxEntries_(maxEntries < 0 ? 0 : maxEntries),
      maxBytes_(maxBytes < 0 ? 0 : maxBytes),
      releasesBuffers_(releasesBuffers),
      revision_(Guid::NewGuid()),
      savedRevision_(revision_) {}

std::string DocumentHistory::UndoName() const { return undo_.empty() ? std::string() : undo_.back().Name.DisplayText(); }
std::string DocumentHistory::RedoName() const { return redo_.empty() ? std::string() : redo_.back().Name.DisplayText(); }

void DocumentHistory::Begin(HistoryName name, CanvasDocumentPtr document, std::optional<Guid> activeLayerId) {
    // Only the outermost Begin captures a starting point; nested calls only count depth.
    if (depth_ == 0) {
        pending_ = HistorySnapshot{std::move(document), activeLayerId, revision_};
        pendingName_ = std::move(name);
    }
    ++depth_;
}

void DocumentHistory::End(CanvasDocumentPtr document, std::optional<Guid> activeLayerId) {
    if (depth_ == 0) return;
    // An inner End only undoes one level of nesting.
    if (--depth_ > 0) return;
    if (!pending_) return;
    HistorySnapshot before = std::move(*pending_);
    pending_.reset();
    HistoryName name = std::exchange(pendingName_, HistoryName());
    // The weak pointer is taken and cleared whatever End decides, so a save made during this step
    // cannot mark a later step. It locks to null once nothing else holds the written document.
    const CanvasDocumentPtr written = std::exchange(savedInStep_, {}).lock();
    // An interaction that was cancelled puts its starting document back, so nothing is recorded (and a
    // save made meanwhile already left the saved revision where it belongs).
    if (SameDocument(before.Document, document)) return;

    // Only the after state gets a fresh revision; the before snapshot keeps its own, so Undo puts
    // back the revision that a save may have marked.
    revision_ = Guid::NewGuid();
    if (written && SameDocument(written, document)) savedRevision_ = revision_;
    HistorySnapshot after{document, activeLayerId, revision_};
    undo_.push_back(Entry{std::move(name), std::move(before), std::move(after)});
    // The redo steps are moved out before the list is cleared, then forgotten against the new
    // document so that buffers it still shares are kept.
    std::vector<Entry> dropped(std::make_move_iterator(redo_.begin()), std::make_move_iterator(redo_.end()));
    redo_.clear();
    Forget(dropped, document.get());
    Trim(document.get());
}

bool DocumentHistory::HoldsSaved(const CanvasDocumentPtr& current) const {
    if (IsModified()) return false;
    return depth_ == 0 || !pending_ || SameDocument(pending_->Document, current);
}

void DocumentHistory::MarkSaved(const CanvasDocumentPtr& written) {
    if (depth_ == 0 || !pending_) {
        MarkSaved();
        return;
    }
    savedInStep_ = written;
    // The step's start is the saved revision only when it is the document the file now holds; a document
    // of the middle of the step has no revision yet, so none reads saved until the step closes on it.
    savedRevision_ = SameDocument(pending_->Document, written) ? pending_->Revision : Guid();
}

std::optional<HistorySnapshot> DocumentHistory::Undo() {
    if (!CanUndo()) return std::nullopt;
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    HistorySnapshot before = redo_.back().Before;
    revision_ = before.Revision;
    // The restored document is what the owner will hold, so it is the one excluded from the byte
    // count.
    Trim(before.Document.get());
    return before;
}

std::optional<HistorySnapshot> DocumentHistory::Redo() {
    if (!CanRedo()) return std::nullopt;
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    HistorySnapshot after = undo_.back().After;
    revision_ = after.Revision;
    Trim(after.Document.get());
    return after;
}

void DocumentHistory::Trim(const CanvasDocument* current) {
    std::vector<Entry> dropped;
    for (;;) {
        // Each pass drops one entry: the oldest undo step first, then the redo step farthest from
        // the current state. With maxEntries 0, every entry goes.
        size_t count = undo_.size() + redo_.size();
        bool over = count > static_cast<size_t>(maxEntries_) || RetainedBytes(current) > maxBytes_;
        if (!over) break;
        if (!undo_.empty()) {
            dropped.push_back(std::move(undo_.front()));
            undo_.pop_front();
        } else if (!redo_.empty()) {
            dropped.push_back(std::move(redo_.front()));
            redo_.pop_front();
        } else {
            // Nothing is left to drop, which ends the loop even if a limit is still exceeded.
            break;
        }
    }
    Forget(dropped, current);
}

int64_t DocumentHistory::RetainedBytes(const CanvasDocument* current) const {
    // Seeding with the current document's buffers leaves them out of the sum, and each other
    // buffer is counted once. A buffer with Stride 400 and Height 100 adds 40,000 bytes, however
    // many snapshots share it.
    BufferSet seen;
    AddBuffers(seen, current);
    int64_t sum = 0;
    auto count = [&](const CanvasDocument* document) {
        for (const PixelBufferPtr& buffer : BuffersOf(document)) {
            if (seen.insert(buffer.get()).second) sum += int64_t(buffer->Stride()) * buffer->Height();
        }
    };
    for (const auto* list : {&undo_, &redo_}) {
        for (const Entry& entry : *list) {
            count(entry.Before.Document.get());
            count(entry.After.Document.get());
        }
    }
    return sum;
}

std::unordered_set<const PixelBuffer*> DocumentHistory::HeldBuffers(const CanvasDocument* current) const {
    BufferSet held;
    AddBuffers(held, current);
    // The open step's starting document counts as held, so its buffers survive a Forget that
    // happens before the step closes.
    if (pending_) AddBuffers(held, pending_->Document.get());
    for (const auto* list : {&undo_, &redo_}) {
        for (const Entry& entry : *list) {
            AddBuffers(held, entry.Before.Document.get());
            AddBuffers(held, entry.After.Document.get());
        }
    }
    return held;
}

void DocumentHistory::Forget(const std::vector<Entry>& dropped, const CanvasDocument* current) {
    if (!releasesBuffers_ || dropped.empty()) return;
    // keep starts with every buffer still held, and insert succeeds only for a buffer that is
    // neither held nor already queued; that is how each one is released exactly once.
    BufferSet keep = HeldBuffers(current);
    // A buffer reachable from several dropped snapshots is released once.
    std::vector<PixelBufferPtr> release;
    for (const Entry& entry : dropped) {
        for (const CanvasDocument* document : {entry.Before.Document.get(), entry.After.Document.get()}) {
            for (PixelBufferPtr& buffer : BuffersOf(document)) {
                if (keep.insert(buffer.get()).second) release.push_back(std::move(buffer));
            }
        }
    }
    ReleaseAll(release);
}

void DocumentHistory::Clear(const CanvasDocumentPtr& document) {
    std::vector<PixelBufferPtr> release;
    // The document passed in is collected as well, so an owning history releases every distinct
    // buffer it ever saw.
    if (releasesBuffers_) {
        BufferSet seen;
        auto collect = [&](const CanvasDocument* d) {
            for (PixelBufferPtr& buffer : BuffersOf(d)) {
                if (seen.insert(buffer.get()).second) release.push_back(std::move(buffer));
            }
        };
        collect(document.get());
        if (pending_) collect(pending_->Document.get());
        for (const auto* list : {&undo_, &redo_}) {
            for (const Entry& entry : *list) {
                collect(entry.Before.Document.get());
                collect(entry.After.Document.get());
            }
        }
    }
    Reset();
    // The release comes after Reset, so the history is already empty even if a release fails.
    ReleaseAll(release);
}

void DocumentHistory::Reset() {
    undo_.clear();
    redo_.clear();
    pending_.reset();
    pendingName_ = HistoryName();
    depth_ = 0;
    savedInStep_.reset();
    // The fresh revision is also the saved one, so the history reads unmodified.
    revision_ = Guid::NewGuid();
    savedRevision_ = revision_;
}

std::vector<PixelBufferPtr> DocumentHistory::BuffersOf(const CanvasDocument* document) {
    std::vector<PixelBufferPtr> buffers;
    if (!document) return buffers;
    for (const ImageLayerPtr& layer : document->Layers) {
        // Per layer: the image, then the mask's coverage. Duplicates are kept; callers remove them
        // with their own sets.
        if (layer->Image) buffers.push_back(layer->Image);
        if (layer->Mask && layer->Mask->Coverage) buffers.push_back(layer->Mask->Coverage);
    }
    return buffers;
}

}  // namespace ormolite
