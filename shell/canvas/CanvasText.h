#pragma once
// CanvasText: text editing in a canvas view: opening a text layer in the chrome's text box, the live
// changes while it is edited, placing, styling and rasterising text. It owns the open edit and the interim
// renderings it made; the edit is an interaction that holds the gate, its step open from Begin to End.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"
#include "core/model/LayerText.h"
#include "shell/canvas/CanvasEdits.h"

namespace ormolite::shell {

class CanvasText final : public CanvasInteraction {
public:
    // Character positions count UTF-16 code units.
    using TextRange = std::pair<int32_t, int32_t>;
    explicit CanvasText(CanvasEdits& edits) noexcept
        : CanvasInteraction(edits, InteractionKind::Text), edits_(edits), context_(edits.Context()), step_(edits) {}
    CanvasText(const CanvasText&) = delete;
    CanvasText& operator=(const CanvasText&) = delete;

    std::optional<Guid> TextLayerAt(Point document) const;
    bool OpenTextAt(Point document);
    void TextClick(Point document);
    std::optional<Guid> AddTextLayer(Point document, const std::string& text);
    bool BeginTextEdit(const Guid& id);
    std::string EditedText() const;
    void UpdateEditedText(const std::string& text);
    void EndTextEdit(bool keep);
    void ChangeTextStyle(const std::function<LayerText(const LayerText&)>& f);
    LayerText ShownTextStyle() const;
    bool ChosenLiveText() const;
    bool CanRasterizeText() const;
    void RasterizeText();
    // A finished text layer in one step "Add Text"; none for an empty text.
    std::optional<Guid> PlaceText(Point document, const std::string& text, std::optional<LayerText> style = std::nullopt);
    // The name of a text layer: a new layer is named after the first line (trimmed, at most 40 UTF-16
    // units); an existing one keeps `current`.
    static std::string NameFor(const std::string& text, const std::string& current, bool isNew);
    void ReplaceEdited(ImageLayer layer);
    void ReleaseInterim();

    bool IsInterim(const PixelBufferPtr& image) const;
    // The live text layer being edited; none.
    const std::optional<Guid>& EditingText() const noexcept { return editingText_; }
    // The chrome installs these: open its text box over a layer; the box's selection (start = end for a
    // caret).
    void SetTextEditRequested(std::function<void(const Guid&)> callback) { textEditRequested_ = std::move(callback); }
    void SetTextSelection(std::function<std::optional<TextRange>()> callback) { textSelection_ = std::move(callback); }

    // The interaction.
    bool HoldsDocument() const override { return editingText_.has_value(); }
    void Commit() override { EndTextEdit(true); }
    void Cancel() override { EndTextEdit(false); }

private:
    CanvasEdits& edits_;
    CanvasContext& context_;
    InteractionStep step_;
    std::optional<Guid> editingText_;  // the live text layer being edited
    bool textLayerIsNew_ = false;
    std::vector<PixelBufferPtr> interimImages_;
    // The chrome's: open its text box over a layer; the box's selection (start = end for a caret).
    std::function<void(const Guid&)> textEditRequested_;
    std::function<std::optional<TextRange>()> textSelection_;
};

}  // namespace ormolite::shell
