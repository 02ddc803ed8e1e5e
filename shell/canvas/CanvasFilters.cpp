// Filter previews, adjustment-layer sessions and the colour samplers of the filter sheets.
//
// A filter preview never touches the document: frames draw it as a live edit, and only Accept records the
// filtered layer, as one step named after the filter. An adjustment-layer session instead changes the
// document itself (the layer's settings and visibility) inside one history step that stays open from
// Start to Finish; cancelling puts back the start document before the step closes, so nothing is
// recorded. Neither kind makes buffers that an unrecorded document keeps: adjustment layers have no
// pixels, and the preview's buffers belong to the preview until it is disposed.
#include "shell/canvas/CanvasFilters.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/edit/LayerCommands.h"
#include "core/model/Localizer.h"
#include "core/render/DownsamplePyramid.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/FilterStart.h"
#include "shell/canvas/VirtualKeys.h"

namespace ormolite::shell {

namespace {

// The histogram is measured on a copy whose longer side is at most this.
constexpr int32_t HistogramSide = 1024;

// The straight colour of the premultiplied pixel at (floor x, floor y); none outside the buffer or where
// the pixel is fully transparent.
std::optional<std::array<double, 3>> StraightColourAt(const PixelBufferPtr& buffer, double x, double y) {
    if (!buffer || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const double fx = std::floor(x), fy = std::floor(y);
    if (fx < 0 || fy < 0 || fx >= buffer->Width() || fy >= buffer->Height()) return std::nullopt;
    const std::span<uint8_t> row = buffer->Row(static_cast<int32_t>(fy));
    const uint8_t* pixel = row.data() + static_cast<size_t>(fx) * 4;
    const double alpha = pixel[3];
    if (alpha == 0) return std::nullopt;
    return std::array<double, 3>{std::min(1.0, pixel[0] / alpha), std::min(1.0, pixel[1] / alpha),
                                 std::min(1.0, pixel[2] / alpha)};
}

HistoryName TitledStep(TextKey format, FilterCommand command) {
    return HistoryName(format, std::vector<HistoryArgument>{FilterTitle(command)});
}

}  // namespace

// ---- Questions ----

bool CanvasFilters::IsFiltering() const {
    return filterPreview_ != nullptr || adjustmentLayerEdit_.has_value() || background_.HasJob();
}

std::optional<FilterCommand> CanvasFilters::OpenFilter() const {
    if (!IsFiltering()) return std::nullopt;
    return currentFilter_;
}

bool CanvasFilters::FilteringLayer() const { return adjustmentLayerEdit_.has_value(); }

bool CanvasFilters::FilterLimitedToSelection() const {
    return (filterPreview_ || background_.HasJob()) && edits_.Selection() != nullptr;
}

LayerAdjustment CanvasFilters::FilterAdjustment() const {
    if (context_.Settings().Filters.Adjustment) return *context_.Settings().Filters.Adjustment;
    return StartingAdjustment(currentFilter_, context_.Settings().Filters.Seed);
}

void CanvasFilters::SetFilterAdjustment(const LayerAdjustment& adjustment) {
    context_.Settings().Filters = context_.Settings().Filters.WithAdjustment(adjustment);
    ShowFilter();
}

bool CanvasFilters::CanFilter() const {
    if (IsFiltering() || edits_.EditingMask() || !edits_.Document()) return false;
    const ImageLayerPtr layer = edits_.ActiveLayer();
    return layer && layer->Image && layer->IsPixelLayer();
}

bool CanvasFilters::CanAddAdjustmentLayer() const { return !IsFiltering() && edits_.Document() != nullptr; }

// ---- Opening ----

void CanvasFilters::StartFilter(FilterCommand command, bool asLayer) {
    // Another interaction holding the document refuses the session as it refuses every command: its own
    // step is open, and a second one would nest inside it.
    if (IsFiltering() || !edits_.CanEdit()) return;
    StartSession(command, asLayer && static_cast<int32_t>(command) < AdjustmentCommandCount);
    context_.Redraw();
}

void CanvasFilters::StartSession(FilterCommand command, bool asLayer) {
    if (!edits_.Document()) return;
    const ImageLayerPtr primary = edits_.ActiveLayer();
    const bool pixelLayer = primary && primary->Image && primary->IsPixelLayer();
    // Nothing opens on a layer that cannot be filtered; the settings stay as they were.
    if (!asLayer && !pixelLayer) return;

    currentFilter_ = command;
    context_.Settings().PreviewOn = true;
    const auto seed = static_cast<uint32_t>(std::max<int32_t>(0, context_.Platform().RandomSeed()));
    ormolite::FilterSettings settings = StartingFilterSettings();
    if (static_cast<int32_t>(command) < AdjustmentCommandCount) {
        // Adjustments always start from their defaults.
        settings = ormolite::FilterSettings{}.WithAdjustment(StartingAdjustment(command, seed));
    } else if (const auto remembered = rememberedFilters_.find(command); remembered != rememberedFilters_.end()) {
        settings = remembered->second;
    }
    context_.Settings().Filters = settings.WithSeed(seed);

    if (asLayer) {
        ImageLayer layer;
        layer.Id = Guid::NewGuid();
        layer.Name = std::string(Localizer::Text(FilterTitle(command)));
        layer.Transform = LayerTransform{Point{0, 0}, edits_.Document()->Size()}.WithSampling(LayerSampling::High);
        layer.Adjustment = context_.Settings().Filters.Adjustment;
        const Guid id = layer.Id;
        // Directly above the chosen layer in its folder, by the window's insertion (it joins no clipping run).
        CanvasDocumentPtr changed = LayerCommands::InsertAbove(
            *edits_.Document(), std::move(layer), primary ? std::optional<Guid>(primary->Id) : std::nullopt);

        adjustmentLayerVisible_ = true;
        step_.Begin(TitledStep(TextKey::HistoryAdjustmentLayer, command), id);
        step_.Show(std::move(changed));
        adjustmentLayerEdit_ = id;
        return;
    }

    if (command == FilterCommand::RemoveBackground) {
        background_.StartBackground(*primary, command);
        return;
    }
    std::optional<DocumentSelection> selection;
    if (edits_.Selection()) selection = *edits_.Selection();
    filterPreview_ =
        std::make_shared<FilterPreview>(*primary, KindFor(command), context_.Settings().Filters, std::move(selection));
    filterLayerId_ = primary->Id;
}

void CanvasFilters::EditAdjustmentLayer(const Guid& id) {
    if (IsFiltering() || !edits_.Document() || !edits_.CanEdit()) return;
    const ImageLayerPtr layer = edits_.Document()->Layer(id);
    if (!layer || !layer->Adjustment) return;
    const LayerAdjustment& adjustment = *layer->Adjustment;
    currentFilter_ = CommandFor(adjustment.Kind);
    context_.Settings().PreviewOn = true;
    context_.Settings().Filters = ormolite::FilterSettings{}.WithAdjustment(adjustment).WithSeed(
        adjustment.GrainSettings ? adjustment.GrainSettings->Seed : 0);
    adjustmentLayerVisible_ = layer->IsVisible;
    step_.Begin(TitledStep(TextKey::HistoryEditAdjustmentLayer, currentFilter_), id);
    adjustmentLayerEdit_ = id;
    edits_.ChangeChosen([&](ChosenLayers& chosen) { chosen.Assign(std::span<const Guid>(&id, 1)); });
    context_.Redraw();
}

// ---- Showing and finishing ----

void CanvasFilters::ShowFilter() {
    if (background_.HasJob()) {
        background_.ShowBackground();
    } else if (filterPreview_) {
        filterPreview_->SetSettings(context_.Settings().Filters);
    } else if (adjustmentLayerEdit_ && edits_.Document()) {
        if (const ImageLayerPtr layer = edits_.Document()->Layer(*adjustmentLayerEdit_)) {
            // A session whose settings lost their adjustment keeps the layer's: an adjustment layer
            // without one would turn into an empty pixel layer.
            const std::optional<LayerAdjustment> adjustment =
                context_.Settings().Filters.Adjustment ? context_.Settings().Filters.Adjustment : layer->Adjustment;
            const bool visible = context_.Settings().PreviewOn && adjustmentLayerVisible_;
            step_.Show(std::make_shared<const CanvasDocument>(
                edits_.Document()->Replacing(layer->WithAdjustment(adjustment).WithIsVisible(visible))));
        }
    }
    context_.Redraw();
}

void CanvasFilters::DisposeFilterPreview() {
    if (!filterPreview_) return;
    std::shared_ptr<FilterPreview> preview = std::move(filterPreview_);
    filterPreview_ = nullptr;
    preview->Dispose();
}

void CanvasFilters::FinishFilter(bool accept) {
    ReleaseSource();
    if (background_.FinishBackground(accept)) rememberedFilters_[currentFilter_] = context_.Settings().Filters;

    if (filterPreview_) {
        std::shared_ptr<FilterPreview> preview = std::move(filterPreview_);
        filterPreview_ = nullptr;
        // The preview's buffers go however the commit ends.
        struct DisposeAtEnd {
            FilterPreview& Preview;
            ~DisposeAtEnd() { Preview.Dispose(); }
        } disposeAtEnd{*preview};
        if (accept && edits_.Document()) {
            rememberedFilters_[currentFilter_] = context_.Settings().Filters;
            preview->SetSettings(context_.Settings().Filters);
            const ImageLayerPtr layer = edits_.Document()->Layer(filterLayerId_);
            const FilterCommand command = currentFilter_;
            if (layer && CanvasWork::FilterWork(*layer, KindFor(command), context_.Settings().Filters) >
                             CanvasWork::InlineLimit()) {
                // A long filter runs as a background job. The disposed preview still commits: it needs
                // only its layer record, settings and selection, which nothing changes any more.
                work_.Start(
                    FilterTitle(command), *layer,
                    [preview](const ImageLayer&, WorkProgress& progress) -> std::optional<ImageLayer> {
                        return preview->Commit(&progress);
                    },
                    [this, command](ImageLayer filtered) { RecordFiltered(command, std::move(filtered)); });
            } else {
                // Filtered before the step opens: a filter that raises leaves the history as it was.
                RecordFiltered(command, preview->Commit());
            }
        }
    }

    if (adjustmentLayerEdit_) {
        const Guid id = *adjustmentLayerEdit_;
        adjustmentLayerEdit_ = std::nullopt;
        const ImageLayerPtr layer = edits_.Document() ? edits_.Document()->Layer(id) : nullptr;
        if (accept && layer) {
            step_.Show(std::make_shared<const CanvasDocument>(
                edits_.Document()->Replacing(layer->WithIsVisible(adjustmentLayerVisible_))));
            edits_.ChangeChosen([&](ChosenLayers& chosen) { chosen.Assign(std::span<const Guid>(&id, 1)); });
        } else if (step_.Start()) {
            step_.Show(step_.Start());
        }
        edits_.PruneChosen();
        step_.Commit(accept ? std::optional<Guid>(id) : edits_.Primary());
    }
    context_.Redraw();
}

void CanvasFilters::RecordFiltered(FilterCommand command, ImageLayer filtered) {
    PixelBufferRef owned = PixelBufferRef::Adopt(filtered.Image);
    const Guid id = filtered.Id;
    if (!edits_.Document() || !edits_.Document()->Layer(id)) return;
    auto changed = std::make_shared<const CanvasDocument>(edits_.Document()->Replacing(std::move(filtered)));
    InteractionStep step(edits_);
    step.Begin(HistoryName(FilterTitle(command)), id);
    step.Show(std::move(changed));
    step.Commit(id);
    // The recorded document hands the new image's reference to the history.
    (void)owned.Detach();
}

bool CanvasFilters::FilterKey(int32_t key, bool ctrl) {
    if (!IsFiltering()) return false;
    if (key == VirtualKey::Enter) {
        FinishFilter(true);
        return true;
    }
    if (key == VirtualKey::Escape) {
        FinishFilter(false);
        return true;
    }
    // The zoom shortcuts stay available while the sheet is open.
    if (ctrl && (key == VirtualKey::Digit0 || key == VirtualKey::Digit1)) return false;
    return true;
}

std::optional<LiveEdit> CanvasFilters::Previewing(int32_t width, int32_t height) {
    if (!filterPreview_ || !context_.Settings().PreviewOn || !edits_.Document()) return std::nullopt;
    return filterPreview_->Frame(edits_.Projection(*edits_.Document()), width, height);
}

// ---- Samplers ----

std::optional<Point> CanvasFilters::DocumentAt(Point window) const {
    if (!edits_.Document()) return std::nullopt;
    const Point view = context_.Geometry().ToView(std::trunc(window.X), std::trunc(window.Y));
    return edits_.Viewport().DocumentPoint(view, edits_.Document()->Size());
}

std::optional<std::array<double, 3>> CanvasFilters::CompositeColour(Point document) {
    if (!edits_.Document()) return std::nullopt;
    if (!compositeCache_.Get() || compositeDocument_ != edits_.Document()) {
        compositeCache_.Reset();
        compositeDocument_ = nullptr;
        SoftwareRenderBackend backend;
        compositeCache_ = LayerOrmolite::Render(*edits_.Document(), backend);
        backend.Dispose();
        compositeDocument_ = edits_.Document();
    }
    return StraightColourAt(compositeCache_.Get(), document.X, document.Y);
}

void CanvasFilters::ReleaseComposite() {
    compositeCache_.Reset();
    compositeDocument_ = nullptr;
}

std::optional<std::array<double, 3>> CanvasFilters::FilterSourceColour(Point document) {
    PrepareSource();
    const PixelBufferPtr& source = sourcePixels_.Get();
    if (!source) return std::nullopt;
    if (!sourceTransform_) return StraightColourAt(source, document.X, document.Y);
    const Point unit = sourceTransform_->UnitAt(document);
    if (!(unit.X >= 0 && unit.X < 1 && unit.Y >= 0 && unit.Y < 1)) return std::nullopt;
    const double u = sourceTransform_->FlipX ? 1 - unit.X : unit.X;
    const double v = sourceTransform_->FlipY ? 1 - unit.Y : unit.Y;
    return StraightColourAt(source, u * source->Width(), v * source->Height());
}

void CanvasFilters::PrepareSource() {
    if (sourcePixels_.Get() || !edits_.Document()) return;
    if (filterPreview_) {
        const ImageLayerPtr layer = edits_.Document()->Layer(filterLayerId_);
        if (!layer || !layer->Image) return;
        sourcePixels_ = PixelBufferRef::RetainOf(layer->Image);
        sourceTransform_ = layer->Transform;
    } else if (adjustmentLayerEdit_) {
        sourcePixels_ = Below(*edits_.Document(), *adjustmentLayerEdit_);
        sourceTransform_ = std::nullopt;
    } else {
        return;
    }
    PixelBufferRef working = sourcePixels_.Share();
    while (std::max(working.Get()->Width(), working.Get()->Height()) > HistogramSide)
        working = DownsamplePyramid::Halve(working.Get());
    sourceHistogram_ = Histogram::Measure(working.Get());
}

void CanvasFilters::ReleaseSource() {
    sourcePixels_.Reset();
    sourceTransform_ = std::nullopt;
    sourceHistogram_ = std::nullopt;
}

PixelBufferRef CanvasFilters::Below(const CanvasDocument& document, const Guid& id) {
    const int32_t index = document.IndexOf(id);
    std::vector<ImageLayerPtr> below;
    if (index > 0) below.assign(document.Layers.begin(), document.Layers.begin() + index);
    std::unordered_set<Guid> ids;
    for (const ImageLayerPtr& layer : below) ids.insert(layer->Id);
    // A layer whose folder lies above the cut would not render without it: it moves to the top level.
    for (ImageLayerPtr& layer : below)
        if (layer->ParentId && !ids.contains(*layer->ParentId))
            layer = std::make_shared<const ImageLayer>(layer->WithParentId(std::nullopt));
    CanvasDocument flat = document;
    flat.Layers = EquatableList<ImageLayerPtr>(std::move(below));
    SoftwareRenderBackend backend;
    PixelBufferRef rendered = LayerOrmolite::Render(flat, backend);
    backend.Dispose();
    return rendered;
}

}  // namespace ormolite::shell
