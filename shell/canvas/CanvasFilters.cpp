// Filter previews, adjustment-layer sessions and the colour samplers of the filter sheets.
//
// A filter preview never touches the document: frames draw it as a live edit, and only Accept records the
// filtered layer, as one step named after the filter. An adjustment-layer session instead changes the
// document itself (the layer's settings and visibility) inside one history step that stays open from
// Start to Finish; cancelling puts back the start document before the step closes, so nothing is
// recorded. Neither kind makes buffers that an unrecorded document keeps: adjustment layers have no
// pixels, and the preview's buffers belong to the preview until it is disposed.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/edit/LayerCommands.h"
#include "core/model/Localizer.h"
#include "core/render/DownsamplePyramid.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasView.h"
#include "shell/canvas/FilterStart.h"

namespace ormolite::shell {

namespace {

constexpr int32_t EnterKey = 13;
constexpr int32_t EscapeKey = 27;
constexpr int32_t DigitZeroKey = 48;
constexpr int32_t DigitOneKey = 49;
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

bool CanvasView::IsFiltering() const { return held_.Filtering(); }

std::optional<FilterCommand> CanvasView::OpenFilter() const {
    if (!IsFiltering()) return std::nullopt;
    return currentFilter_;
}

bool CanvasView::FilteringLayer() const { return held_.AdjustmentLayerEdit.has_value(); }

bool CanvasView::FilterLimitedToSelection() const {
    return (held_.ActiveFilterPreview || held_.Background) && selection_ != nullptr;
}

LayerAdjustment CanvasView::FilterAdjustment() const {
    if (settings_.Filters.Adjustment) return *settings_.Filters.Adjustment;
    return StartingAdjustment(currentFilter_, settings_.Filters.Seed);
}

void CanvasView::SetFilterAdjustment(const LayerAdjustment& adjustment) {
    settings_.Filters = settings_.Filters.WithAdjustment(adjustment);
    ShowFilter();
}

bool CanvasView::CanFilter() const {
    if (IsFiltering() || EditingMask() || !document_) return false;
    const ImageLayerPtr layer = ActiveLayer();
    return layer && layer->Image && !layer->IsGroup && !layer->Adjustment;
}

bool CanvasView::CanAddAdjustmentLayer() const { return !IsFiltering() && document_ != nullptr; }

// ---- Opening ----

void CanvasView::StartFilter(FilterCommand command, bool asLayer) {
    // Another interaction holding the document refuses the session as it refuses every command: its own
    // step is open, and a second one would nest inside it.
    if (IsFiltering() || !CanEdit()) return;
    StartSession(command, asLayer && static_cast<int32_t>(command) < AdjustmentCommandCount);
    Redraw();
}

void CanvasView::StartSession(FilterCommand command, bool asLayer) {
    if (!document_) return;
    const ImageLayerPtr primary = ActiveLayer();
    const bool pixelLayer = primary && primary->Image && !primary->IsGroup && !primary->Adjustment;
    // Nothing opens on a layer that cannot be filtered; the settings stay as they were.
    if (!asLayer && !pixelLayer) return;

    currentFilter_ = command;
    settings_.PreviewOn = true;
    const auto seed = static_cast<uint32_t>(std::max<int32_t>(0, platform_->RandomSeed()));
    ormolite::FilterSettings settings = StartingFilterSettings();
    if (static_cast<int32_t>(command) < AdjustmentCommandCount) {
        // Adjustments always start from their defaults.
        settings = ormolite::FilterSettings{}.WithAdjustment(StartingAdjustment(command, seed));
    } else if (const auto remembered = rememberedFilters_.find(command); remembered != rememberedFilters_.end()) {
        settings = remembered->second;
    }
    settings_.Filters = settings.WithSeed(seed);

    if (asLayer) {
        ImageLayer layer;
        layer.Id = Guid::NewGuid();
        layer.Name = std::string(Localizer::Text(FilterTitle(command)));
        layer.Transform = LayerTransform{Point{0, 0}, document_->Size()}.WithSampling(LayerSampling::High);
        layer.Adjustment = settings_.Filters.Adjustment;
        const Guid id = layer.Id;
        // Directly above the chosen layer in its folder, as add_adjustment's "above" puts it, joining a
        // clipping run it lands in.
        CanvasDocumentPtr changed = LayerCommands::InsertAbove(
            *document_, std::move(layer), primary ? std::optional<Guid>(primary->Id) : std::nullopt);

        filterStartDocument_ = document_;
        adjustmentLayerVisible_ = true;
        history_->Begin(TitledStep(TextKey::HistoryAdjustmentLayer, command), document_, id);
        document_ = std::move(changed);
        held_.AdjustmentLayerEdit = id;
        return;
    }

    if (command == FilterCommand::RemoveBackground) {
        StartBackground(*primary);
        return;
    }
    std::optional<DocumentSelection> selection;
    if (selection_) selection = *selection_;
    held_.ActiveFilterPreview =
        std::make_shared<FilterPreview>(*primary, KindFor(command), settings_.Filters, std::move(selection));
    filterLayerId_ = primary->Id;
}

void CanvasView::EditAdjustmentLayer(const Guid& id) {
    if (IsFiltering() || !document_ || !CanEdit()) return;
    const ImageLayerPtr layer = document_->Layer(id);
    if (!layer || !layer->Adjustment) return;
    const LayerAdjustment& adjustment = *layer->Adjustment;
    currentFilter_ = CommandFor(adjustment.Kind);
    settings_.PreviewOn = true;
    settings_.Filters = ormolite::FilterSettings{}.WithAdjustment(adjustment).WithSeed(
        adjustment.GrainSettings ? adjustment.GrainSettings->Seed : 0);
    filterStartDocument_ = document_;
    adjustmentLayerVisible_ = layer->IsVisible;
    history_->Begin(TitledStep(TextKey::HistoryEditAdjustmentLayer, currentFilter_), document_, id);
    held_.AdjustmentLayerEdit = id;
    chosen_.Assign(std::span<const Guid>(&id, 1));
    Redraw();
}

// ---- Showing and finishing ----

void CanvasView::ShowFilter() {
    if (held_.Background) {
        ShowBackground();
    } else if (held_.ActiveFilterPreview) {
        held_.ActiveFilterPreview->SetSettings(settings_.Filters);
    } else if (held_.AdjustmentLayerEdit && document_) {
        if (const ImageLayerPtr layer = document_->Layer(*held_.AdjustmentLayerEdit)) {
            // A session whose settings lost their adjustment keeps the layer's: an adjustment layer
            // without one would turn into an empty pixel layer.
            const std::optional<LayerAdjustment> adjustment =
                settings_.Filters.Adjustment ? settings_.Filters.Adjustment : layer->Adjustment;
            const bool visible = settings_.PreviewOn && adjustmentLayerVisible_;
            document_ = std::make_shared<const CanvasDocument>(
                document_->Replacing(layer->WithAdjustment(adjustment).WithIsVisible(visible)));
        }
    }
    Redraw();
}

void CanvasView::DisposeFilterPreview() {
    if (!held_.ActiveFilterPreview) return;
    std::shared_ptr<FilterPreview> preview = std::move(held_.ActiveFilterPreview);
    held_.ActiveFilterPreview = nullptr;
    preview->Dispose();
}

void CanvasView::FinishFilter(bool accept) {
    ReleaseSource();
    FinishBackground(accept);

    if (held_.ActiveFilterPreview) {
        std::shared_ptr<FilterPreview> preview = std::move(held_.ActiveFilterPreview);
        held_.ActiveFilterPreview = nullptr;
        // The preview's buffers go however the commit ends.
        struct DisposeAtEnd {
            FilterPreview& Preview;
            ~DisposeAtEnd() { Preview.Dispose(); }
        } disposeAtEnd{*preview};
        if (accept && document_) {
            rememberedFilters_[currentFilter_] = settings_.Filters;
            preview->SetSettings(settings_.Filters);
            // Filtered before the step opens: a filter that raises leaves the history as it was.
            ImageLayer filtered = preview->Commit();
            const Guid id = filtered.Id;
            if (document_->Layer(id)) {
                PixelBufferRef owned = PixelBufferRef::Adopt(filtered.Image);
                auto changed = std::make_shared<const CanvasDocument>(document_->Replacing(std::move(filtered)));
                history_->Begin(HistoryName(FilterTitle(currentFilter_)), document_, id);
                document_ = std::move(changed);
                history_->End(document_, id);
                // The recorded document hands the new image's reference to the history.
                (void)owned.Detach();
            } else if (filtered.Image) {
                filtered.Image->Release();
            }
        }
    }

    if (held_.AdjustmentLayerEdit) {
        const Guid id = *held_.AdjustmentLayerEdit;
        held_.AdjustmentLayerEdit = std::nullopt;
        const ImageLayerPtr layer = document_ ? document_->Layer(id) : nullptr;
        if (accept && layer) {
            document_ = std::make_shared<const CanvasDocument>(
                document_->Replacing(layer->WithIsVisible(adjustmentLayerVisible_)));
            chosen_.Assign(std::span<const Guid>(&id, 1));
        } else if (filterStartDocument_) {
            document_ = filterStartDocument_;
        }
        filterStartDocument_ = nullptr;
        PruneChosen();
        history_->End(document_, accept ? std::optional<Guid>(id) : Primary());
    }
    Redraw();
}

bool CanvasView::FilterKey(int32_t key, bool ctrl) {
    if (!IsFiltering()) return false;
    if (key == EnterKey) {
        FinishFilter(true);
        return true;
    }
    if (key == EscapeKey) {
        FinishFilter(false);
        return true;
    }
    // The zoom shortcuts stay available while the sheet is open.
    if (ctrl && (key == DigitZeroKey || key == DigitOneKey)) return false;
    return true;
}

std::optional<LiveEdit> CanvasView::Previewing(int32_t width, int32_t height) {
    if (!held_.ActiveFilterPreview || !settings_.PreviewOn || !document_) return std::nullopt;
    return held_.ActiveFilterPreview->Frame(Projection(*document_), width, height);
}

// ---- Samplers ----

std::optional<Point> CanvasView::DocumentAt(Point window) const {
    if (!document_) return std::nullopt;
    const Point view = ToView(std::trunc(window.X), std::trunc(window.Y));
    return viewport_.DocumentPoint(view, document_->Size());
}

std::optional<std::array<double, 3>> CanvasView::CompositeColour(Point document) {
    if (!document_) return std::nullopt;
    if (!compositeCache_.Get() || compositeDocument_ != document_) {
        compositeCache_.Reset();
        compositeDocument_ = nullptr;
        SoftwareRenderBackend backend;
        compositeCache_ = LayerOrmolite::Render(*document_, backend);
        backend.Dispose();
        compositeDocument_ = document_;
    }
    return StraightColourAt(compositeCache_.Get(), document.X, document.Y);
}

void CanvasView::ReleaseComposite() {
    compositeCache_.Reset();
    compositeDocument_ = nullptr;
}

std::optional<std::array<double, 3>> CanvasView::FilterSourceColour(Point document) {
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

void CanvasView::PrepareSource() {
    if (sourcePixels_.Get() || !document_) return;
    if (held_.ActiveFilterPreview) {
        const ImageLayerPtr layer = document_->Layer(filterLayerId_);
        if (!layer || !layer->Image) return;
        sourcePixels_ = PixelBufferRef::RetainOf(layer->Image);
        sourceTransform_ = layer->Transform;
    } else if (held_.AdjustmentLayerEdit) {
        sourcePixels_ = Below(*document_, *held_.AdjustmentLayerEdit);
        sourceTransform_ = std::nullopt;
    } else {
        return;
    }
    PixelBufferRef working = sourcePixels_.Share();
    while (std::max(working.Get()->Width(), working.Get()->Height()) > HistogramSide)
        working = DownsamplePyramid::Halve(working.Get());
    sourceHistogram_ = Histogram::Measure(working.Get());
}

void CanvasView::ReleaseSource() {
    sourcePixels_.Reset();
    sourceTransform_ = std::nullopt;
    sourceHistogram_ = std::nullopt;
}

PixelBufferRef CanvasView::Below(const CanvasDocument& document, const Guid& id) {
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
