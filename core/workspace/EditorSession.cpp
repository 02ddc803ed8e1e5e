#include "core/workspace/EditorSession.h"

#include <array>
#include <exception>

#include "core/base/Ascii.h"
#include "core/base/Utf16.h"
#include "core/workspace/ToolException.h"

namespace ormolite {

namespace {

// The simple upper-case mapping of the bicameral scripts that titles and layer names are written in
// (Latin, Greek, Cyrillic, full-width Latin); everything else, Hangul included, has no case.
char32_t SimpleUpper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    if (c < 0x80) return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c == 0xB5) return 0x39C;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A alternates upper and lower case, with the pairs shifted by one in two runs.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
        if (c == 0x131) return U'I';
        if (c == 0x17F) return U'S';
        if (c == 0x138 || c == 0x149 || c == 0x130) return c;
        return (c % 2 == 1) ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
    if (c == 0x3C2) return 0x3A3;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 37;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 63;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;
    return c;
}

// Ordinal comparison without regard to letter case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && a == b) return true;
    std::vector<char32_t> x = DecodeUtf8(a), y = DecodeUtf8(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (SimpleUpper(x[i]) != SimpleUpper(y[i])) return false;
    return true;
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

EditorSession::EditorSession(BasicEditorServices& services, bool ownsBuffers)
    : services_(&services), ownsBuffers_(ownsBuffers) {}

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
    for (const OpenPtr& open : slots_)
        if (open && EqualsIgnoringCase(open->Title, *reference)) return open;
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
    for (int32_t i = layers.Count() - 1; i >= 0; --i)
        if (EqualsIgnoringCase(layers[i]->Name, *reference)) return layers[i];
    throw ToolException("No layer '" + std::string(*reference) + "'. Call get_document to see the layers and their ids.");
}

}  // namespace ormolite
