#include "core/workspace/EditorSession.h"

#include <array>
#include <exception>

#include "core/base/Ascii.h"
#include "core/base/Limits.h"
#include "core/base/Utf16.h"
#include "core/project/DocumentFiles.h"
#include "core/render/EffectRendering.h"
#include "core/workspace/ToolException.h"

namespace ormolite {

namespace {

std::vector<char32_t> UpperCase(std::string_view text) {
    std::vector<char32_t> upper = DecodeUtf8(text);
    for (char32_t& c : upper) c = SimpleUpper(c);
    return upper;
}

// Ordinal comparison without regard to letter case, against text already decoded and upper-cased once, so
// that looking through many layers decodes each name only as far as it matches.
bool EqualsIgnoringCase(std::string_view a, const std::vector<char32_t>& upperB) {
    size_t pos = 0;
    for (char32_t c : upperB) {
        if (pos >= a.size() || SimpleUpper(DecodeUtf8At(a, pos)) != c) return false;
    }
    return pos == a.size();
}

// The usual text forms of an identifier: hyphenated, in braces or parentheses, or 32 bare digits.
std::optional<Guid> ReadGuid(std::string_view text) {
    text = TrimWhiteSpace(text);
    if (text.size() == 38 && text.front() == '(' && text.back() == ')') text = text.substr(1, 36);
    if (auto parsed = Guid::TryParse(text)) return parsed;
    if (text.size() != 32) return std::nullopt;
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < 16; ++i) {
        int hi = HexDigitValue(text[2 * i]), lo = HexDigitValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return Guid(bytes);
}

}  // namespace

EditorSession::EditorSession(BasicEditorServices& services, bool ownsBuffers, LossySave lossySave)
    : services_(&services), ownsBuffers_(ownsBuffers), lossySave_(lossySave) {}

EditorSession::~EditorSession() {
    try {
        Dispose();
    } catch (...) {
        // Releasing fails only for a buffer released more often than retained, a fault found where it
        // happens; a destructor has no one to tell.
    }
}

std::vector<EditorSession::OpenPtr> EditorSession::Documents() const {
    std::vector<OpenPtr> documents;
    for (const OpenPtr& open : slots_)
        if (open) documents.push_back(open);
    return documents;
}

EditorSession::OpenPtr EditorSession::Current() const {
    if (!currentId_) return nullptr;
    for (const OpenPtr& open : slots_)
        if (open && open->Id == *currentId_) return open;
    return nullptr;
}

std::optional<Guid> EditorSession::TopmostLayer(const CanvasDocument* document) {
    if (!document || document->Layers.IsEmpty()) return std::nullopt;
    return document->Layers[document->Layers.Count() - 1]->Id;
}

EditorSession::OpenPtr EditorSession::Add(CanvasDocumentPtr document, std::string title, std::optional<std::string> path) {
    auto open = std::make_shared<Open>();
    open->Id = "doc" + std::to_string(nextNumber_++);
    open->History = std::make_unique<DocumentHistory>(HistoryEntries, HistoryBytes, ownsBuffers_);
    open->ActiveLayer = TopmostLayer(document.get());
    open->Document = std::move(document);
    open->Path = std::move(path);
    open->Title = std::move(title);

    bool stored = false;
    for (OpenPtr& slot : slots_) {
        if (slot && slot->Id == open->Id) {
            slot = open;
            stored = true;
            break;
        }
    }
    if (!stored) {
        if (!freeSlots_.empty()) {
            slots_[freeSlots_.back()] = open;
            freeSlots_.pop_back();
        } else {
            slots_.push_back(open);
        }
    }
    currentId_ = open->Id;
    return open;
}

EditorSession::OpenPtr EditorSession::Get(std::optional<std::string_view> reference) const {
    if (!reference || IsBlank(*reference)) {
        if (OpenPtr current = Current()) return current;
        throw ToolException("No document is open. Call new_document or open_document first.");
    }
    for (const OpenPtr& open : slots_)
        if (open && open->Id == *reference) return open;
    const std::vector<char32_t> upper = UpperCase(*reference);
    for (const OpenPtr& open : slots_)
        if (open && EqualsIgnoringCase(open->Title, upper)) return open;
    std::string ids;
    for (const OpenPtr& open : slots_) {
        if (!open) continue;
        if (!ids.empty()) ids += ", ";
        ids += open->Id;
    }
    throw ToolException("No open document is called '" + std::string(*reference) + "'. Open ones: " + ids + ".");
}

void EditorSession::Close(const Open& open) {
    // The entry is found by id, so a stale handle of a document closed before closes nothing.
    const std::string id = open.Id;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i] || slots_[i]->Id != id) continue;
        OpenPtr closing = slots_[i];
        slots_[i] = nullptr;
        freeSlots_.push_back(i);
        if (currentId_ == id) {
            currentId_.reset();
            for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
                if (*it) {
                    currentId_ = (*it)->Id;
                    break;
                }
            }
        }
        // Last, because it may fail: the document is gone from the session either way.
        closing->History->Clear(closing->Document);
        // Effect images of layers that only this document showed are not kept for a next use that may
        // never come.
        EffectRendering::ReleaseUnheld();
        return;
    }
}

void EditorSession::Dispose() {
    std::exception_ptr first;
    for (const OpenPtr& open : Documents()) {
        try {
            Close(*open);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

void EditorSession::NoteWritten(const std::string& path, const CanvasDocumentPtr& holds, const Open* by,
                                const std::optional<FileStamp>& rewrote) {
    // Two loads of one file never compare equal, so only the writer can tell that the file holds what it
    // held: a rewrite changes no other document's state, nor whose the file is.
    for (const OpenPtr& open : slots_) {
        if (!open) continue;
        if (open.get() == by) {
            open->FileReplaced = false;
            continue;
        }
        if (rewrote) {
            if (by && open->Stamp == rewrote) open->Stamp = by->Stamp;
            continue;
        }
        if (!open->Path || !DocumentFiles::SameFile(*open->Path, path)) continue;
        if (holds && open->Document && (open->Document == holds || *open->Document == *holds)) continue;
        open->History->MarkUnsaved();
        open->FileReplaced = true;
    }
    if (writeWatcher_) writeWatcher_(path, holds, rewrote.has_value());
}

bool EditorSession::HoldsItsFile(const std::optional<std::string>& path, const std::optional<FileStamp>& stamp,
                                 const DocumentHistory& history, const CanvasDocumentPtr& document) {
    // The file is read last, and only for a document that reads saved.
    return path && stamp && history.HoldsSaved(document) && DocumentFiles::StampOf(*path) == stamp;
}

bool EditorSession::HoldsItsFile(const Open& open) {
    return open.History && HoldsItsFile(open.Path, open.Stamp, *open.History, open.Document);
}

void EditorSession::Edit(Open& open, const std::string& name, const EditFunction& edit) {
    const CanvasDocumentPtr before = open.Document;
    const std::optional<Guid> activeBefore = open.ActiveLayer;
    open.History->Begin(HistoryName(name), before, activeBefore);
    std::exception_ptr failure;
    try {
        if (CanvasDocumentPtr result = edit(before)) open.Document = std::move(result);
    } catch (...) {
        failure = std::current_exception();
        open.Document = before;
        open.ActiveLayer = activeBefore;
    }
    if (open.ActiveLayer && (!open.Document || !open.Document->Layer(*open.ActiveLayer)))
        open.ActiveLayer = TopmostLayer(open.Document.get());
    open.History->End(open.Document, open.ActiveLayer);
    if (failure) std::rethrow_exception(failure);
}

ImageLayerPtr EditorSession::Layer(const CanvasDocument& document, std::optional<std::string_view> reference) {
    if (!reference || IsBlank(*reference))
        throw ToolException("'layer' is required: a layer id or name from get_document.");
    if (std::optional<Guid> id = ReadGuid(*reference))
        if (ImageLayerPtr layer = document.Layer(*id)) return layer;
    const auto& layers = document.Layers;
    for (int32_t i = layers.Count() - 1; i >= 0; --i)
        if (layers[i]->Name == *reference) return layers[i];
    const std::vector<char32_t> upper = UpperCase(*reference);
    // No name holds more characters than its byte limit, so a longer reference names nothing.
    if (upper.size() > Limits::MaxNameBytes)
        throw ToolException("No layer has a name that long: layer names take at most 16,384 bytes.");
    for (int32_t i = layers.Count() - 1; i >= 0; --i)
        if (EqualsIgnoringCase(layers[i]->Name, upper)) return layers[i];
    throw ToolException("No layer '" + std::string(*reference) + "'. Call get_document to see the layers and their ids.");
}

}  // namespace ormolite
