#include "shell/chrome/FilterSheet.h"

#include <functional>
#include <string_view>
#include <vector>

#include "core/model/Localizer.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/SheetLayout.h"

namespace ormolite::shell {

namespace {

std::string_view T(TextKey key) { return Localizer::Text(key); }

bool IsAdjustment(FilterCommand command) { return static_cast<int32_t>(command) < AdjustmentCommandCount; }

}  // namespace

const std::array<Colour, 4> FilterSheet::ChannelColours = {
    Colour{0.62f, 0.62f, 0.64f, 1}, Colour{0.86f, 0.30f, 0.28f, 1}, Colour{0.36f, 0.76f, 0.38f, 1},
    Colour{0.33f, 0.52f, 0.94f, 1}};

FilterSheet::FilterSheet(CanvasView& view, Chrome& chrome) : view_(view), chrome_(chrome) {}

FilterCommand FilterSheet::Command() const { return view_.OpenFilter().value_or(FilterCommand::GaussianBlur); }

double FilterSheet::WidthOf(FilterCommand command) {
    switch (command) {
        case FilterCommand::Levels: return 440;
        case FilterCommand::Curves: return 400;
        case FilterCommand::HueSaturation: return 460;
        default: return 380;
    }
}

std::string FilterSheet::Title() const { return std::string(T(FilterTitle(Command()))); }
double FilterSheet::Width() const { return WidthOf(Command()); }

void FilterSheet::Accept() { view_.FinishFilter(true); }
void FilterSheet::Cancel() { view_.FinishFilter(false); }

bool FilterSheet::CanAccept() const {
    return Command() != FilterCommand::RemoveBackground || view_.BackgroundReady();
}

bool FilterSheet::UsesCanvas() const { return LevelsSampling.has_value() || HueSample.has_value() || Targeting; }

// The eyedroppers and the targeted drag belong to the panels that arm them; without those panels an
// armed state cannot arise, so presses fall through to nothing.
void FilterSheet::CanvasPress(const Point& /*documentPoint*/, bool /*ctrl*/) {}
void FilterSheet::CanvasDrag(const Point& /*documentPoint*/, double /*travel*/, bool /*ctrl*/) {}
void FilterSheet::CanvasRelease() { TargetDrag.reset(); }

std::optional<bool> FilterSheet::Preview() const { return view_.Settings().PreviewOn; }

void FilterSheet::SetPreview(std::optional<bool> value) {
    const bool on = value.value_or(true);
    view_.ChangeSettings([on](ToolSettings& s) { s.PreviewOn = on; });
    view_.ShowFilter();
}

std::function<void()> FilterSheet::Reset() {
    return [this] {
        SelectedPoint.reset();
        const FilterCommand command = Command();
        const FilterSettings current = view_.Settings().Filters;
        // The seed stays, so a noise or grain preview keeps its pattern while the values return.
        const FilterSettings reset =
            IsAdjustment(command) ? current.WithAdjustment(StartingAdjustment(command, current.Seed))
                                  : FilterSettings{}.WithSeed(current.Seed);
        view_.ChangeSettings([&reset](ToolSettings& s) { s.Filters = reset; });
        view_.ShowFilter();
    };
}

void FilterSheet::ChangeFilters(const std::function<FilterSettings(const FilterSettings&)>& change) {
    const FilterSettings next = change(view_.Settings().Filters);
    view_.ChangeSettings([&next](ToolSettings& s) { s.Filters = next; });
    view_.ShowFilter();
}

void FilterSheet::Content(SheetLayout& layout) {
    const FilterCommand command = Command();
    switch (command) {
        case FilterCommand::Exposure: ExposureRows(layout); break;
        case FilterCommand::Grain: GrainRows(layout); break;
        case FilterCommand::RemoveBackground: BackgroundPanel(layout); break;
        case FilterCommand::Levels:
        case FilterCommand::Curves:
        case FilterCommand::HueSaturation:
        case FilterCommand::GradientMap: break;
        default: SimpleRows(layout, command); break;
    }
    if (view_.FilterLimitedToSelection()) layout.Note(T(TextKey::NoteLimitedToSelection), false);
}

void FilterSheet::ExposureRows(SheetLayout& layout) {
    const ExposureSettings e = view_.FilterAdjustment().ExposureSettings.value_or(ExposureSettings{});
    using Field = double ExposureSettings::*;
    const auto setter = [this](Field field) {
        return [this, field](double v) {
            const LayerAdjustment a = view_.FilterAdjustment();
            ExposureSettings s = a.ExposureSettings.value_or(ExposureSettings{});
            s.*field = v;
            view_.SetFilterAdjustment(a.WithExposureSettings(s));
        };
    };
    layout.Slider(T(TextKey::LabelExposure), e.Exposure, -20, 20, 2, setter(&ExposureSettings::Exposure), "", false);
    layout.Slider(T(TextKey::LabelOffset), e.Offset, -0.5, 0.5, 4, setter(&ExposureSettings::Offset), "", false);
    layout.Slider(T(TextKey::LabelGamma), e.Gamma, 0.01, 9.99, 2, setter(&ExposureSettings::Gamma), "", true);
}

void FilterSheet::GrainRows(SheetLayout& layout) {
    const GrainSettings g = view_.FilterAdjustment().GrainSettings.value_or(GrainSettings{});
    using Field = double GrainSettings::*;
    const auto setter = [this](Field field) {
        return [this, field](double v) {
            const LayerAdjustment a = view_.FilterAdjustment();
            GrainSettings s = a.GrainSettings.value_or(GrainSettings{});
            s.*field = v;
            view_.SetFilterAdjustment(a.WithGrainSettings(s));
        };
    };
    layout.Slider(T(TextKey::LabelAmount), g.Amount, 0, 100, 0, setter(&GrainSettings::Amount), "", false);
    layout.Slider(T(TextKey::LabelSize), g.Size, 0.5, 20, 1, setter(&GrainSettings::Size), T(TextKey::UnitPx), true);
    layout.Slider(T(TextKey::LabelRoughness), g.Roughness, 0, 100, 0, setter(&GrainSettings::Roughness), "", false);
}

void FilterSheet::SimpleRows(SheetLayout& layout, FilterCommand command) {
    const FilterSettings f = view_.Settings().Filters;
    using Field = double FilterSettings::*;
    const auto setter = [this](Field field) {
        return [this, field](double v) {
            ChangeFilters([field, v](const FilterSettings& s) {
                FilterSettings c = s;
                c.*field = v;
                return c;
            });
        };
    };
    const std::string_view px = T(TextKey::UnitPx);
    switch (command) {
        case FilterCommand::GaussianBlur:
            layout.Slider(T(TextKey::LabelRadius), f.Radius, 0.1, 250, 1, setter(&FilterSettings::Radius), px, true);
            break;
        case FilterCommand::MotionBlur:
            layout.Slider(T(TextKey::LabelAngle), f.Angle, -90, 90, 0, setter(&FilterSettings::Angle), "°", false);
            layout.Slider(T(TextKey::LabelDistance), f.Distance, 1, 2000, 0, setter(&FilterSettings::Distance), px, true);
            break;
        case FilterCommand::AddNoise: {
            layout.Slider(T(TextKey::LabelAmount), f.Amount, 0.1, 400, 1, setter(&FilterSettings::Amount), "%", true);
            const std::vector<Ui::Option> noise = {
                {std::string(T(TextKey::NoiseUniform)), !f.Gaussian,
                 [this] { ChangeFilters([](const FilterSettings& s) { return s.WithGaussian(false); }); }},
                {std::string(T(TextKey::NoiseGaussian)), f.Gaussian,
                 [this] { ChangeFilters([](const FilterSettings& s) { return s.WithGaussian(true); }); }}};
            layout.Choice(std::nullopt, noise);
            layout.Check(T(TextKey::LabelMonochromatic), f.Monochromatic, [this] {
                ChangeFilters([](const FilterSettings& s) { return s.WithMonochromatic(!s.Monochromatic); });
            });
            break;
        }
        case FilterCommand::LensCorrection:
            layout.Slider(T(TextKey::LabelRemoveDistortion), f.Distortion, -100, 100, 0,
                          setter(&FilterSettings::Distortion), "", false);
            layout.Note(T(TextKey::NoteLensDistortion), false);
            break;
        case FilterCommand::Pinch:
        case FilterCommand::Spherize:
            layout.Slider(T(TextKey::LabelAmount), f.Strength, -100, 100, 0, setter(&FilterSettings::Strength), "%", false);
            break;
        case FilterCommand::Twirl:
            layout.Slider(T(TextKey::LabelAngle), f.TwirlAngle, -999, 999, 0, setter(&FilterSettings::TwirlAngle), "°",
                          false);
            break;
        case FilterCommand::Wave:
            layout.Slider(T(TextKey::LabelWavelength), f.Wavelength, 2, 999, 0, setter(&FilterSettings::Wavelength), px,
                          true);
            layout.Slider(T(TextKey::LabelAmplitude), f.Amplitude, 0, 999, 0, setter(&FilterSettings::Amplitude), px,
                          false);
            break;
        case FilterCommand::PolarCoordinates: {
            const std::vector<Ui::Option> polar = {
                {std::string(T(TextKey::PolarFromRectangular)), f.ToPolar,
                 [this] { ChangeFilters([](const FilterSettings& s) { return s.WithToPolar(true); }); }},
                {std::string(T(TextKey::PolarToRectangular)), !f.ToPolar,
                 [this] { ChangeFilters([](const FilterSettings& s) { return s.WithToPolar(false); }); }}};
            layout.Choice(std::nullopt, polar);
            break;
        }
        default: break;
    }
}

void FilterSheet::BackgroundPanel(SheetLayout& layout) {
    layout.Note(T(TextKey::NoteRemoveBackground), false);
    if (view_.BackgroundWorking()) {
        layout.Note(T(TextKey::NoteFindingSubject), false);
    } else if (const auto failure = view_.BackgroundFailure()) {
        layout.Note(*failure, true);
    }
    const BackgroundSettings b = view_.Settings().Filters.Background;
    const auto change = [this](std::function<BackgroundSettings(const BackgroundSettings&)> edit) {
        ChangeFilters([&edit](const FilterSettings& s) { return s.WithBackground(edit(s.Background)); });
    };
    const std::vector<Ui::Option> quality = {
        {std::string(T(TextKey::QualityBasic)), b.Quality == BackgroundQuality::Basic,
         [change] { change([](const BackgroundSettings& s) { return s.WithQuality(BackgroundQuality::Basic); }); }},
        {std::string(T(TextKey::QualityAdvanced)), b.Quality == BackgroundQuality::Advanced,
         [change] { change([](const BackgroundSettings& s) { return s.WithQuality(BackgroundQuality::Advanced); }); }}};
    layout.Choice(T(TextKey::LabelQuality), quality);
    if (b.Quality != BackgroundQuality::Advanced) return;
    const std::string_view px = T(TextKey::UnitPx);
    layout.Slider(T(TextKey::LabelRefine), b.Refine, 0, 40, 0,
                  [change](double v) { change([v](const BackgroundSettings& s) { return s.WithRefine(v); }); }, px, false);
    layout.Slider(T(TextKey::LabelMatteContrast), b.Contrast, 0, 100, 0,
                  [change](double v) { change([v](const BackgroundSettings& s) { return s.WithContrast(v); }); }, "%",
                  false);
    layout.Slider(T(TextKey::LabelShiftEdge), b.ShiftEdge, -10, 10, 0,
                  [change](double v) { change([v](const BackgroundSettings& s) { return s.WithShiftEdge(v); }); }, px,
                  false);
}

}  // namespace ormolite::shell
