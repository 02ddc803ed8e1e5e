#pragma once
// FilterSheet: the dialog of the adjustment or filter session the canvas view has open.
//
// The sheet is a thin editor over the view: every row reads the settings from the view and every change
// hands a new settings record back, so the view's preview is the only copy. The sheet itself keeps only
// the transient state of its panels (an armed eyedropper, a chosen curve point, a targeted drag), which
// is why the chrome makes a new sheet for every session.
#include <array>
#include <cstdint>
#include <optional>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/base/Geometry.h"
#include "core/model/FilterSettings.h"
#include "core/model/LayerAdjustment.h"
#include "core/model/CurvesSettings.h"
#include "core/model/LevelsSettings.h"
#include "core/model/HueSaturationSettings.h"
#include "core/render/HueSampling.h"
#include "core/render/LevelsAutomatic.h"
#include "shell/canvas/FilterCommand.h"
#include "shell/chrome/ChromePainter.h"
#include "shell/chrome/Sheet.h"

namespace ormolite::shell {

class CanvasView;
class Chrome;
class Ui;

class FilterSheet final : public Sheet {
public:
    FilterSheet(CanvasView& view, Chrome& chrome);

    std::string Title() const override;
    double Width() const override;
    void Content(SheetLayout& layout) override;
    void Accept() override;
    void Cancel() override;
    bool CanAccept() const override;
    bool UsesCanvas() const override;
    void CanvasPress(const Point& documentPoint, bool ctrl) override;
    void CanvasDrag(const Point& documentPoint, double travel, bool ctrl) override;
    void CanvasRelease() override;
    std::optional<bool> Preview() const override;
    void SetPreview(std::optional<bool> value) override;
    std::function<void()> Reset() override;
    bool FollowsFilterSession() const override { return true; }

    // The open command; GaussianBlur while the view has none.
    FilterCommand Command() const;
    static double WidthOf(FilterCommand command);

    // Colours of the histogram and the curves per levels channel (composite, red, green, blue).
    static const std::array<Colour, 4> ChannelColours;

    // ---- Levels ----
    void Levels(SheetLayout& layout);
    // Sets one value of the shown channel's range; the result is normalised.
    void SetShownRange(const std::function<LevelRange(const LevelRange&)>& change);
    void DrawHistogram(Ui& ui, const Rect& area, LevelsChannel channel);
    // Triangular handles over levels 0..255; `moved` gets the held handle and the pointer's level.
    static void Handles(Ui& ui, const Rect& area, std::span<const double> values, bool pair,
                        std::function<void(int32_t, double)> moved);
    // The handle a drag starting at level `c` takes (ties: see the implementation).
    static int32_t HandleAt(std::span<const double> values, bool pair, double c);
    void SampleLevels(const Point& documentPoint);
    static TextKey ChannelName(LevelsChannel channel);
    static TextKey SampleName(LevelsSample sample);
    static TextKey SampleHint(LevelsSample sample);
    static TextKey AutoName(LevelsAuto mode);
    // The input level the adjustment maps to the middle of the output.
    static double Midpoint(const LevelRange& range);

    // ---- Curves ----
    // At most this many points per channel through the graph.
    static constexpr int32_t MaxCurvePoints = 32;
    void Curves(SheetLayout& layout);
    void SetShownPoints(const std::vector<CurvePoint>& points);
    // The graph of one channel and its drag region; `setPoints` takes the shown channel's new points.
    void Graph(Ui& ui, const Rect& area, const CurvesSettings& settings, LevelsChannel channel,
               std::function<void(const std::vector<CurvePoint>&)> setPoints);

    // ---- Gradient map ----
    void GradientMap(SheetLayout& layout);
    static Colour Paint(const AdjustmentColor& colour) {
        return {static_cast<float>(colour.Red), static_cast<float>(colour.Green), static_cast<float>(colour.Blue), 1};
    }
    // A colour patch with its label; a click opens the colour sheet over this one.
    void Swatch(Ui& ui, const Rect& area, TextKey label, const AdjustmentColor& colour,
                std::function<void(const AdjustmentColor&)> set);

    // ---- Hue/Saturation ----
    void HueSaturation(SheetLayout& layout);
    // Hands the view a copy of its adjustment holding these hue/saturation settings.
    void SetHsv(const HueSaturationSettings& settings);
    // 72 strips of the hue circle, plain or as the settings move each hue.
    static void Spectrum(Ui& ui, const Rect& area, const HueSaturationSettings& settings, bool shifted);
    // The shown band's four handles and the drag region that moves them.
    void BandHandles(Ui& ui, const Rect& area, const HueSaturationSettings& settings);
    // The handle nearest `hue` on the colour circle; the first of equals.
    static int32_t NearestHandle(const HueBand& band, double hue);
    // The four handle hues rounded to whole degrees, "°" after each, three spaces between.
    static std::string HandleText(const HueBand& band);
    void SampleHue(const Point& documentPoint);
    void BeginTargeting(const Point& documentPoint);
    void DragTargeting(double dx, bool ctrl);
    static TextKey RangeName(ColorRange range);
    static TextKey HueSampleName(HueSampleMode mode);
    static TextKey HueSampleHint(HueSampleMode mode);

    // Transient panel state.
    struct TargetDragState {
        double StartHue = 0;
        double StartSaturation = 0;
        ColorRange Range = ColorRange::Master;
    };
    std::optional<int32_t> SelectedPoint;
    std::optional<LevelsSample> LevelsSampling;
    std::optional<HueSampleMode> HueSample;
    bool Targeting = false;
    std::optional<TargetDragState> TargetDrag;

private:
    // The hue under a document point of the session's source, when it has one.
    std::optional<double> SourceHue(const Point& documentPoint);
    // A copy of the view's settings changed by `change`, handed back, then the preview refreshed.
    void ChangeFilters(const std::function<FilterSettings(const FilterSettings&)>& change);
    void SimpleRows(SheetLayout& layout, FilterCommand command);
    void ExposureRows(SheetLayout& layout);
    void GrainRows(SheetLayout& layout);
    void BackgroundPanel(SheetLayout& layout);

    CanvasView& view_;
    Chrome& chrome_;
};

}  // namespace ormolite::shell
