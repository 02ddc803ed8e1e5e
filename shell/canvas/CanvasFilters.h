#pragma once
// CanvasFilters: the filter and adjustment sessions of a canvas view: a filter preview (the document
// untouched until accepted) or an adjustment-layer session (the document carries the edited layer, one
// step held open) or a background removal (CanvasBackground), the settings remembered per filter, and the
// colour probes of the filter sheets. It owns the session, which holds the gate while it is open.
#include <array>
#include <map>
#include <memory>
#include <optional>

#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/base/PixelBuffer.h"
#include "core/edit/FilterPreview.h"
#include "core/model/CanvasDocument.h"
#include "core/model/FilterSettings.h"
#include "core/model/LayerTransform.h"
#include "core/render/Histogram.h"
#include "core/render/RenderBackend.h"
#include "shell/canvas/CanvasBackground.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/CanvasWork.h"
#include "shell/canvas/FilterCommand.h"

namespace ormolite::shell {

class CanvasFilters final : public CanvasInteraction {
public:
    CanvasFilters(CanvasEdits& edits, CanvasWork& work) noexcept
        : CanvasInteraction(edits, InteractionKind::Filter), edits_(edits), context_(edits.Context()),
          work_(work), step_(edits), background_(edits) {}
    CanvasFilters(const CanvasFilters&) = delete;
    CanvasFilters& operator=(const CanvasFilters&) = delete;

    // At most one session is open: a filter preview (the document untouched until accepted), an
    // adjustment-layer session (the document carries the edited layer, one step held open) or a
    // background removal. The filter sheet edits Settings().Filters and Settings().PreviewOn through
    // ChangeSettings and then calls ShowFilter.
    bool IsFiltering() const;
    // The command of the open session; none while nothing is filtering.
    std::optional<FilterCommand> OpenFilter() const;
    bool FilteringLayer() const;
    bool FilterLimitedToSelection() const;
    // The session's adjustment, or the command's starting one with the session's seed.
    LayerAdjustment FilterAdjustment() const;
    void SetFilterAdjustment(const LayerAdjustment& adjustment);
    bool CanFilter() const;
    bool CanAddAdjustmentLayer() const;
    void StartFilter(FilterCommand command, bool asLayer);
    void EditAdjustmentLayer(const Guid& id);
    void ShowFilter();
    // Accept records one step named after the filter (an adjustment-layer session: its own step); cancel
    // leaves no trace.
    void FinishFilter(bool accept);
    bool FilterKey(int32_t key, bool ctrl);
    // The filter preview's live edit for a surface of that size; none without one or with Preview off.
    std::optional<LiveEdit> Previewing(int32_t width, int32_t height);
    // The document point under a window pixel; none without a document.
    std::optional<Point> DocumentAt(Point window) const;
    // The un-premultiplied colour (red, green, blue in 0..1) of the flattened document at a document
    // point; none outside the canvas or on transparent pixels.
    std::optional<std::array<double, 3>> CompositeColour(Point document);
    void ReleaseComposite();
    // The colour of the session's source pixels at a document point (prepared on first use).
    std::optional<std::array<double, 3>> FilterSourceColour(Point document);
    // Makes the source pixels and their histogram once per session.
    void PrepareSource();
    void ReleaseSource();
    // The layers below `id` flattened, as a new buffer of the document's size owned by the caller.
    static PixelBufferRef Below(const CanvasDocument& document, const Guid& id);

    void StartSession(FilterCommand command, bool asLayer);
    void DisposeFilterPreview();
    // Records an accepted filter's layer (its new image's reference taken) as the filter's one step; a
    // layer the document no longer has is dropped. The road of both the UI thread and a background job.
    void RecordFiltered(FilterCommand command, ImageLayer filtered);
    // The open filter preview; none.
    const std::shared_ptr<FilterPreview>& Preview() const noexcept { return filterPreview_; }
    const std::optional<Histogram>& SourceHistogram() const noexcept { return sourceHistogram_; }
    FilterCommand CurrentFilter() const noexcept { return currentFilter_; }
    // The settings last accepted for each filter.
    const std::map<FilterCommand, ormolite::FilterSettings>& RememberedFilters() const noexcept {
        return rememberedFilters_;
    }
    CanvasBackground& Background() noexcept { return background_; }
    const CanvasBackground& Background() const noexcept { return background_; }

    // The interaction.
    bool HoldsDocument() const override { return IsFiltering(); }
    bool KeepsTool() const override { return IsFiltering(); }
    void Commit() override { FinishFilter(true); }
    void Cancel() override { FinishFilter(false); }
    void ForgetDocument() override { ReleaseComposite(); }

private:
    CanvasEdits& edits_;
    CanvasContext& context_;
    CanvasWork& work_;
    // The adjustment-layer session's step.
    InteractionStep step_;
    CanvasBackground background_;
    // At most one of these is open (with a background removal, CanvasBackground's).
    std::shared_ptr<FilterPreview> filterPreview_;
    std::optional<Guid> adjustmentLayerEdit_;
    FilterCommand currentFilter_ = FilterCommand::Levels;
    std::map<FilterCommand, ormolite::FilterSettings> rememberedFilters_;
    Guid filterLayerId_{};  // the layer of the open filter preview
    bool adjustmentLayerVisible_ = true;
    CanvasDocumentPtr compositeDocument_;
    PixelBufferRef compositeCache_;
    PixelBufferRef sourcePixels_;
    std::optional<LayerTransform> sourceTransform_;
    std::optional<Histogram> sourceHistogram_;
};

}  // namespace ormolite::shell
