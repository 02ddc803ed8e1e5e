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
    if (!edits_.Document()) return;
    const ImageLayerPtr current = edits_.Document()->Layer(layer.Id);
    if (!current) return;
    auto changed = std::make_shared<const CanvasDocument>(edits_.Document()->Replacing(layer));
    if (current->Image && current->Image != layer.Image && IsInterim(current->Image)) {
        std::erase(interimImages_, current->Image);
        current->Image->Release();
    }
    if (layer.Image && !IsInterim(layer.Image)) interimImages_.push_back(layer.Image);
    step_.Show(std::move(changed));
}

void CanvasText::ReleaseInterim() {
    std::vector<PixelBufferPtr> images = std::move(interimImages_);
    interimImages_.clear();
    for (const PixelBufferPtr& image : images) image->Release();
}

std::optional<Guid> CanvasText::TextLayerAt(Point document) const {
    if (!edits_.Document()) return std::nullopt;
    for (int32_t i = edits_.Document()->Layers.Count(); i-- > 0;) {
        const ImageLayer& layer = *edits_.Document()->Layers[i];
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
    if (!edits_.Document() || editingText_) return;
    if (OpenTextAt(document)) return;
    const std::optional<Guid> id = AddTextLayer(document, std::string());
    if (id && textEditRequested_) textEditRequested_(*id);
}

std::optional<Guid> CanvasText::AddTextLayer(Point document, const std::string& text) {
    if (!edits_.Document() || !edits_.CanEdit() || editingText_) return std::nullopt;
    const LayerCommands::DocumentAndLayer added = LayerCommands::AddBlankLayer(edits_.Document(), edits_.Primary());
    const Guid id = added.Layer;
    step_.Begin(HistoryName(TextKey::HistoryAddText), edits_.Primary());
    textLayerIsNew_ = true;
    editingText_ = id;
    const LayerText settings = StyleOnly(context_.Settings().TextStyle).WithText(text);
    step_.Show(added.Document);
    ReplaceEdited(TextPlacement::Set(*edits_.Document()->Layer(id), settings, context_.Glyphs(), document));
    edits_.ChangeChosen([&](ChosenLayers& chosen) { chosen.Assign(std::span<const Guid>(&id, 1)); });
    context_.Redraw();
    return id;
}

bool CanvasText::BeginTextEdit(const Guid& id) {
    if (!edits_.Document() || !edits_.CanEdit() || editingText_) return false;
    const ImageLayerPtr layer = edits_.Document()->Layer(id);
    if (!layer || !layer->IsLiveText()) return false;
    step_.Begin(HistoryName(TextKey::HistoryEditText), id);
    textLayerIsNew_ = false;
    editingText_ = id;
    edits_.ChangeChosen([&](ChosenLayers& chosen) { chosen.Assign(std::span<const Guid>(&id, 1)); });
    // The options bar shows, and new text inherits, this layer's style.
    context_.Settings().TextStyle = StyleOnly(*layer->Text);
    context_.Redraw();
    return true;
}

std::string CanvasText::EditedText() const {
    if (!edits_.Document() || !editingText_) return std::string();
    const ImageLayerPtr layer = edits_.Document()->Layer(*editingText_);
    return layer && layer->Text ? layer->Text->Text : std::string();
}

void CanvasText::UpdateEditedText(const std::string& text) {
    if (!edits_.Document() || !editingText_) return;
    const ImageLayerPtr layer = edits_.Document()->Layer(*editingText_);
    if (!layer || !layer->Text || layer->Text->Text == text) return;
    const LayerText retyped = TextRuns::Retype(*layer->Text, text);
    ImageLayer placed = TextPlacement::Set(*layer, retyped, context_.Glyphs());
    placed.Name = NameFor(text, layer->Name, textLayerIsNew_);
    ReplaceEdited(std::move(placed));
    context_.Redraw();
}

void CanvasText::EndTextEdit(bool keep) {
    if (!editingText_) return;
    bool cancel = !keep;
    if (keep && textLayerIsNew_ && edits_.Document()) {
        // A new layer with no visible text is dropped.
        const ImageLayerPtr layer = edits_.Document()->Layer(*editingText_);
        if (layer && layer->Text && IsBlank(layer->Text->Text)) cancel = true;
    }
    if (cancel) {
        if (step_.Start()) step_.Show(step_.Start());
        ReleaseInterim();
    }
    // What is left of the renderings belongs to the kept document now.
    interimImages_.clear();
    editingText_ = std::nullopt;
    edits_.PruneChosen();
    if (edits_.Chosen().Empty() && edits_.Document() && !edits_.Document()->Layers.IsEmpty())
        edits_.ChangeChosen([&](ChosenLayers& chosen) { chosen.Add(edits_.Document()->Layers[edits_.Document()->Layers.Count() - 1]->Id); });
    step_.Commit(edits_.Primary());
    context_.Redraw();
}

void CanvasText::ChangeTextStyle(const std::function<LayerText(const LayerText&)>& f) {
    context_.Settings().TextStyle = StyleOnly(f(context_.Settings().TextStyle));
    if (!edits_.Document()) return;
    const std::vector<Guid> targets =
        editingText_ ? std::vector<Guid>{*editingText_} : edits_.Chosen().Members();
    int32_t start = 0, end = 0;
    if (editingText_ && textSelection_) {
        if (const std::optional<TextRange> range = textSelection_()) {
            start = range->first;
            end = range->second;
        }
    }
    auto restyled = [&](const ImageLayer& layer) {
        return TextPlacement::Set(layer, TextRuns::Restyle(*layer.Text, start, end, f), context_.Glyphs());
    };
    if (editingText_ || edits_.SessionOpen()) {
        for (const Guid& id : targets) {
            const ImageLayerPtr layer = edits_.Document()->Layer(id);
            if (!layer || !layer->IsLiveText()) continue;
            ImageLayer changed = restyled(*layer);
            if (editingText_) {
                ReplaceEdited(std::move(changed));
            } else {
                // Inside a dialog-sheet session the replaced documents are noted, and the renderings
                // that neither the kept document nor the history holds are released when it closes.
                edits_.Replace(
                    std::make_shared<const CanvasDocument>(edits_.Document()->Replacing(std::move(changed))));
            }
        }
        context_.Redraw();
        return;
    }
    edits_.Edit(HistoryName(TextKey::HistoryTextStyle),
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
    if (editingText_ && edits_.Document()) {
        const ImageLayerPtr layer = edits_.Document()->Layer(*editingText_);
        if (layer && layer->Text) {
            const int32_t length = Utf16Length(layer->Text->Text);
            TextRange range{length, length};
            if (textSelection_)
                if (const std::optional<TextRange> selected = textSelection_()) range = *selected;
            const int32_t index = range.first < range.second ? range.first : std::max(0, range.first - 1);
            return TextRuns::StyleAt(*layer->Text, index);
        }
    }
    if (edits_.Document())
        for (const Guid& id : edits_.Chosen().Members())
            if (const ImageLayerPtr layer = edits_.Document()->Layer(id); layer && layer->IsLiveText())
                return *layer->Text;
    return context_.Settings().TextStyle;
}

bool CanvasText::ChosenLiveText() const {
    if (!edits_.Document()) return false;
    for (const Guid& id : edits_.Chosen().Members())
        if (const ImageLayerPtr layer = edits_.Document()->Layer(id); layer && layer->IsLiveText()) return true;
    return false;
}

bool CanvasText::CanRasterizeText() const {
    if (!edits_.CanEdit()) return false;
    for (const Guid& id : edits_.Chosen().Members())
        if (const ImageLayerPtr layer = edits_.Document()->Layer(id); layer && layer->Text) return true;
    return false;
}

void CanvasText::RasterizeText() {
    const std::vector<Guid> targets = edits_.Chosen().Members();
    edits_.Edit(HistoryName(TextKey::CommandRasterizeType),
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
    if (style) context_.Settings().TextStyle = StyleOnly(*style);
    const std::optional<Guid> id = AddTextLayer(document, std::string());
    if (!id) return std::nullopt;
    UpdateEditedText(text);
    EndTextEdit(true);
    if (!edits_.Document() || !edits_.Document()->Layer(*id)) return std::nullopt;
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
