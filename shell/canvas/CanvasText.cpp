// Text editing on the canvas: the edit cycle of a live text layer, the style the options bar shows and
// changes, rasterising and one-call placement.
//
// Interim images. Every keystroke renders the layer anew, and the rendering goes straight into the shown
// document, not through a history step: the edit's one step ("Add Text" or "Edit Text") is open from the
// start to the end. A rendering that a later one replaces is held by nothing else, so ReplaceEdited
// releases it at once; the last one either stays with the kept document (and the history takes it over
// when the step closes) or is released when the edit is cancelled. The image the layer had before the
// edit is never interim: the step's start still holds it.
#include "shell/canvas/CanvasText.h"

#include <algorithm>

#include "core/base/Utf16.h"
#include "core/edit/LayerCommands.h"
#include "core/text/TextPlacement.h"
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

namespace {

// New text takes this style: never any text, runs or rendering of its own.
LayerText StyleOnly(const LayerText& text) {
    return text.WithText(std::string()).WithRuns(nullptr).WithRendered(nullptr);
}

constexpr int32_t NameLength = 40;

}  // namespace

bool CanvasText::IsInterim(const PixelBufferPtr& image) const {
    return image && std::find(interimImages_.begin(), interimImages_.end(), image) != interimImages_.end();
}

void CanvasText::ReplaceEdited(ImageLayer layer) {
    if (!view_.edits_.document_) return;
    const ImageLayerPtr current = view_.edits_.document_->Layer(layer.Id);
    if (!current) return;
    auto changed = std::make_shared<const CanvasDocument>(view_.edits_.document_->Replacing(layer));
    if (current->Image && current->Image != layer.Image && IsInterim(current->Image)) {
        std::erase(interimImages_, current->Image);
        current->Image->Release();
    }
    if (layer.Image && !IsInterim(layer.Image)) interimImages_.push_back(layer.Image);
    view_.edits_.document_ = std::move(changed);
}

void CanvasText::ReleaseInterim() {
    std::vector<PixelBufferPtr> images = std::move(interimImages_);
    interimImages_.clear();
    for (const PixelBufferPtr& image : images) image->Release();
}

std::optional<Guid> CanvasText::TextLayerAt(Point document) const {
    if (!view_.edits_.document_) return std::nullopt;
    for (int32_t i = view_.edits_.document_->Layers.Count(); i-- > 0;) {
        const ImageLayer& layer = *view_.edits_.document_->Layers[i];
        if (!layer.IsVisible || !layer.IsLiveText() || !layer.Image) continue;
        const int32_t width = layer.Image->Width(), height = layer.Image->Height();
        const Point pixels = LayerGeometry::ToPixels(layer.Transform, document, width, height);
        // Transparent pixels inside the image's box count as hits.
        if (pixels.X >= 0 && pixels.X < width && pixels.Y >= 0 && pixels.Y < height) return layer.Id;
    }
    return std::nullopt;
}

bool CanvasText::OpenTextAt(Point document) {
    if (editingText_) return false;
    const std::optional<Guid> id = TextLayerAt(document);
    if (!id || !BeginTextEdit(*id)) return false;
    if (textEditRequested_) textEditRequested_(*id);
    return true;
}

void CanvasText::TextClick(Point document) {
    if (!view_.edits_.document_ || editingText_) return;
    if (OpenTextAt(document)) return;
    const std::optional<Guid> id = AddTextLayer(document, std::string());
    if (id && textEditRequested_) textEditRequested_(*id);
}

std::optional<Guid> CanvasText::AddTextLayer(Point document, const std::string& text) {
    if (!view_.edits_.document_ || !view_.CanEdit() || editingText_) return std::nullopt;
    const LayerCommands::DocumentAndLayer added = LayerCommands::AddBlankLayer(view_.edits_.document_, view_.Primary());
    const Guid id = added.Layer;
    view_.edits_.history_->Begin(HistoryName(TextKey::HistoryAddText), view_.edits_.document_, view_.Primary());
    textEditStart_ = view_.edits_.document_;
    textLayerIsNew_ = true;
    editingText_ = id;
    const LayerText settings = StyleOnly(view_.settings_.TextStyle).WithText(text);
    view_.edits_.document_ = added.Document;
    ReplaceEdited(TextPlacement::Set(*view_.edits_.document_->Layer(id), settings, *view_.glyphs_, document));
    view_.edits_.chosen_.Assign(std::span<const Guid>(&id, 1));
    view_.Redraw();
    return id;
}

bool CanvasText::BeginTextEdit(const Guid& id) {
    if (!view_.edits_.document_ || !view_.CanEdit() || editingText_) return false;
    const ImageLayerPtr layer = view_.edits_.document_->Layer(id);
    if (!layer || !layer->IsLiveText()) return false;
    view_.edits_.history_->Begin(HistoryName(TextKey::HistoryEditText), view_.edits_.document_, id);
    textEditStart_ = view_.edits_.document_;
    textLayerIsNew_ = false;
    editingText_ = id;
    view_.edits_.chosen_.Assign(std::span<const Guid>(&id, 1));
    // The options bar shows, and new text inherits, this layer's style.
    view_.settings_.TextStyle = StyleOnly(*layer->Text);
    view_.Redraw();
    return true;
}

std::string CanvasText::EditedText() const {
    if (!view_.edits_.document_ || !editingText_) return std::string();
    const ImageLayerPtr layer = view_.edits_.document_->Layer(*editingText_);
    return layer && layer->Text ? layer->Text->Text : std::string();
}

void CanvasText::UpdateEditedText(const std::string& text) {
    if (!view_.edits_.document_ || !editingText_) return;
    const ImageLayerPtr layer = view_.edits_.document_->Layer(*editingText_);
    if (!layer || !layer->Text || layer->Text->Text == text) return;
    const LayerText retyped = TextRuns::Retype(*layer->Text, text);
    ImageLayer placed = TextPlacement::Set(*layer, retyped, *view_.glyphs_);
    placed.Name = NameFor(text, layer->Name, textLayerIsNew_);
    ReplaceEdited(std::move(placed));
    view_.Redraw();
}

void CanvasText::EndTextEdit(bool keep) {
    if (!editingText_) return;
    bool cancel = !keep;
    if (keep && textLayerIsNew_ && view_.edits_.document_) {
        // A new layer with no visible text is dropped.
        const ImageLayerPtr layer = view_.edits_.document_->Layer(*editingText_);
        if (layer && layer->Text && IsBlank(layer->Text->Text)) cancel = true;
    }
    if (cancel) {
        if (textEditStart_) view_.edits_.document_ = textEditStart_;
        ReleaseInterim();
    }
    // What is left of the renderings belongs to the kept document now.
    interimImages_.clear();
    editingText_ = std::nullopt;
    textEditStart_ = nullptr;
    view_.edits_.PruneChosen();
    if (view_.edits_.chosen_.Empty() && view_.edits_.document_ && !view_.edits_.document_->Layers.IsEmpty())
        view_.edits_.chosen_.Add(view_.edits_.document_->Layers[view_.edits_.document_->Layers.Count() - 1]->Id);
    view_.edits_.history_->End(view_.edits_.document_, view_.Primary());
    view_.Redraw();
}

void CanvasText::ChangeTextStyle(const std::function<LayerText(const LayerText&)>& f) {
    view_.settings_.TextStyle = StyleOnly(f(view_.settings_.TextStyle));
    if (!view_.edits_.document_) return;
    const std::vector<Guid> targets =
        editingText_ ? std::vector<Guid>{*editingText_} : view_.edits_.chosen_.Members();
    int32_t start = 0, end = 0;
    if (editingText_ && textSelection_) {
        if (const std::optional<TextRange> range = textSelection_()) {
            start = range->first;
            end = range->second;
        }
    }
    auto restyled = [&](const ImageLayer& layer) {
        return TextPlacement::Set(layer, TextRuns::Restyle(*layer.Text, start, end, f), *view_.glyphs_);
    };
    if (editingText_ || view_.sheets_.sessionStart_) {
        for (const Guid& id : targets) {
            const ImageLayerPtr layer = view_.edits_.document_->Layer(id);
            if (!layer || !layer->IsLiveText()) continue;
            ImageLayer changed = restyled(*layer);
            if (editingText_) {
                ReplaceEdited(std::move(changed));
            } else {
                // Inside a dialog-sheet session the replaced documents are noted, and the renderings
                // that neither the kept document nor the history holds are released when it closes.
                view_.edits_.Replace(
                    std::make_shared<const CanvasDocument>(view_.edits_.document_->Replacing(std::move(changed))));
            }
        }
        view_.Redraw();
        return;
    }
    view_.Edit(HistoryName(TextKey::HistoryTextStyle),
               [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
        CanvasDocumentPtr changed = document;
        bool any = false;
        for (const Guid& id : targets) {
            const ImageLayerPtr layer = changed->Layer(id);
            if (!layer || !layer->IsLiveText()) continue;
            changed = std::make_shared<const CanvasDocument>(changed->Replacing(restyled(*layer)));
            any = true;
        }
        if (!any) return std::nullopt;
        return EditResult{changed, std::nullopt};
    });
}

LayerText CanvasText::ShownTextStyle() const {
    if (editingText_ && view_.edits_.document_) {
        const ImageLayerPtr layer = view_.edits_.document_->Layer(*editingText_);
        if (layer && layer->Text) {
            const int32_t length = Utf16Length(layer->Text->Text);
            TextRange range{length, length};
            if (textSelection_)
                if (const std::optional<TextRange> selected = textSelection_()) range = *selected;
            const int32_t index = range.first < range.second ? range.first : std::max(0, range.first - 1);
            return TextRuns::StyleAt(*layer->Text, index);
        }
    }
    if (view_.edits_.document_)
        for (const Guid& id : view_.edits_.chosen_.Members())
            if (const ImageLayerPtr layer = view_.edits_.document_->Layer(id); layer && layer->IsLiveText())
                return *layer->Text;
    return view_.settings_.TextStyle;
}

bool CanvasText::ChosenLiveText() const {
    if (!view_.edits_.document_) return false;
    for (const Guid& id : view_.edits_.chosen_.Members())
        if (const ImageLayerPtr layer = view_.edits_.document_->Layer(id); layer && layer->IsLiveText()) return true;
    return false;
}

bool CanvasText::CanRasterizeText() const {
    if (!view_.CanEdit()) return false;
    for (const Guid& id : view_.edits_.chosen_.Members())
        if (const ImageLayerPtr layer = view_.edits_.document_->Layer(id); layer && layer->Text) return true;
    return false;
}

void CanvasText::RasterizeText() {
    const std::vector<Guid> targets = view_.edits_.chosen_.Members();
    view_.Edit(HistoryName(TextKey::CommandRasterizeType),
         [&](const CanvasDocumentPtr& document) -> std::optional<EditResult> {
             CanvasDocumentPtr changed = document;
             bool any = false;
             for (const Guid& id : targets) {
                 const ImageLayerPtr layer = changed->Layer(id);
                 if (!layer || !layer->Text) continue;
                 // The image stays as plain pixels.
                 changed = std::make_shared<const CanvasDocument>(changed->Replacing(layer->WithText(std::nullopt)));
                 any = true;
             }
             if (!any) return std::nullopt;
             return EditResult{changed, std::nullopt};
         });
}

std::optional<Guid> CanvasText::PlaceText(Point document, const std::string& text, std::optional<LayerText> style) {
    if (style) view_.settings_.TextStyle = StyleOnly(*style);
    const std::optional<Guid> id = AddTextLayer(document, std::string());
    if (!id) return std::nullopt;
    UpdateEditedText(text);
    EndTextEdit(true);
    if (!view_.edits_.document_ || !view_.edits_.document_->Layer(*id)) return std::nullopt;
    return id;
}

std::string CanvasText::NameFor(const std::string& text, const std::string& current, bool isNew) {
    std::string plain;
    plain.reserve(text.size());
    for (char c : text)
        if (c != '\r') plain.push_back(c);
    const std::string_view firstLine = std::string_view(plain).substr(0, plain.find('\n'));
    const std::string_view trimmed = TrimWhiteSpace(firstLine);
    // A cut between the halves of a surrogate pair keeps the pair out rather than half of it.
    const std::string cut(trimmed.substr(0, Utf8OffsetOfUtf16Index(trimmed, NameLength)));
    if (!cut.empty() && isNew) return cut;
    return current;
}

}  // namespace ormolite::shell
