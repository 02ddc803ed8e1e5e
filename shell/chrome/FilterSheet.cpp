/*
 * Builds the settings sheet of the filter or adjustment the view has open and routes each edit
 * back to the view. The command is read from the view on every call, and Content hands it to one
 * panel builder. Each control callback re-reads the view's settings when it runs, changes one
 * part, writes the whole back, and the view shows the result. The sheet keeps only interaction
 * state: the armed Levels or hue eyedropper, targeted mode with its drag start, and the selected
 * curve point. Canvas presses, drags and releases reach whichever of these is armed.
 */
#include "shell/chrome/FilterSheet.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

#include "core/base/Numeric.h"
#include "core/render/Hsb.h"
#include "core/model/Localizer.h"
#include "shell/canvas/CanvasView.h"
#include "shell/canvas/FilterStart.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/ColourSheet.h"
#include "shell/chrome/SheetLayout.h"

namespace ormolite::shell {

namespace {

std::string_view T(TextKey key) { return Localizer::Text(key); }

// Relies on the enum's order: every command numbered below AdjustmentCommandCount is an
// adjustment, and the rest are filters.
bool IsAdjustment(FilterCommand command) { return static_cast<int32_t>(command) < AdjustmentCommandCount; }

// Pixels are localized; degrees and percent use fixed signs, and any other unit shows no text.
std::string_view UnitText(FilterUnit unit) {
    switch (unit) {
        case FilterUnit::Pixels: return T(TextKey::UnitPx);
        case FilterUnit::Degrees: return "°";
        case FilterUnit::Percent: return "%";
        default: return "";
    }
}

}  // namespace

// Indexed by channel number after clamping to 0..3: the composite channel's grey, then red, green
// and blue.
const std::array<Colour, 4> FilterSheet::ChannelColours = {
    Colour{0.62f, 0.62f, 0.64f, 1}, Colour{0.86f, 0.30f, 0.28f, 1}, Colour{0.36f, 0.76f, 0.38f, 1},
    Colour{0.33f, 0.52f, 0.94f, 1}};

FilterSheet::FilterSheet(CanvasView& view, Chrome& chrome) : view_(view), chrome_(chrome) {}

// With no filter open this falls back to Gaussian Blur, so Title and Width still have a command to
// answer for.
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

// Remove Background can be accepted only once the view reports its result ready; every other
// command can be accepted at any time.
bool FilterSheet::CanAccept() const {
    return Command() != FilterCommand::RemoveBackground || view_.BackgroundReady();
}

// Canvas input is wanted while either eyedropper is armed or targeted mode is on.
bool FilterSheet::UsesCanvas() const { return LevelsSampling.has_value() || HueSample.has_value() || Targeting; }

void FilterSheet::CanvasPress(const Point& documentPoint, bool /*ctrl*/) {
    // One action per press, in this priority: the Levels eyedropper, then the hue eyedropper, then
    // targeted mode.
    if (LevelsSampling) SampleLevels(documentPoint);
    else if (HueSample) SampleHue(documentPoint);
    else if (Targeting) BeginTargeting(documentPoint);
}
// A drag with only the hue eyedropper armed samples nothing more: the press chose the colour.
void FilterSheet::CanvasDrag(const Point& documentPoint, double travel, bool ctrl) {
    // The Levels eyedropper samples again on every move; targeted mode turns the travel into a hue
    // or saturation change.
    if (LevelsSampling) SampleLevels(documentPoint);
    else if (Targeting) DragTargeting(travel, ctrl);
}
// Ends only the targeted drag; targeted mode stays on for the next press.
void FilterSheet::CanvasRelease() { TargetDrag.reset(); }

std::optional<bool> FilterSheet::Preview() const { return view_.Settings().PreviewOn; }

void FilterSheet::SetPreview(std::optional<bool> value) {
    // A cleared value turns the preview on, and the view shows the filter again either way.
    const bool on = value.value_or(true);
    view_.ChangeSettings([on](ToolSettings& s) { s.PreviewOn = on; });
    view_.ShowFilter();
}

std::function<void()> FilterSheet::Reset() {
    // Returns the action rather than running it. The selected curve point is cleared because the
    // point list is about to change. An adjustment resets only its own adjustment within the
    // current settings; any other command returns every filter setting to its start.
    return [this] {
        SelectedPoint.reset();
        const FilterCommand command = Command();
        const FilterSettings current = view_.Settings().Filters;
        // The seed stays, so a noise or grain preview keeps its pattern while the values return.
        const FilterSettings reset =
            IsAdjustment(command) ? current.WithAdjustment(StartingAdjustment(command, current.Seed))
                                  : StartingFilterSettings().WithSeed(current.Seed);
        view_.ChangeSettings([&reset](ToolSettings& s) { s.Filters = reset; });
        view_.ShowFilter();
    };
}

void FilterSheet::ChangeFilters(const std::function<FilterSettings(const FilterSettings&)>& change) {
    // The change applies to the settings the view holds when this runs, not to a copy from the
    // frame that drew the control.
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
        case FilterCommand::Levels: Levels(layout); break;
        case FilterCommand::Curves: Curves(layout); break;
        case FilterCommand::GradientMap: GradientMap(layout); break;
        case FilterCommand::HueSaturation: HueSaturation(layout); break;
        default: SimpleRows(layout, command); break;
    }
    if (view_.FilterLimitedToSelection()) layout.Note(T(TextKey::NoteLimitedToSelection), false);
}

void FilterSheet::ExposureRows(SheetLayout& layout) {
    const ExposureSettings e = view_.FilterAdjustment().ExposureSettings.value_or(ExposureSettings{});
    using Field = double ExposureSettings::*;
    // Each setter writes one field through a pointer to member and reads the adjustment afresh
    // when it runs, so edits made to the other fields since the frame was drawn are kept; absent
    // exposure settings start from the defaults.
    const auto setter = [this](Field field) {
        return [this, field](double v) {
            const LayerAdjustment a = view_.FilterAdjustment();
            ExposureSettings s = a.ExposureSettings.value_or(ExposureSettings{});
            s.*field = v;
            view_.SetFilterAdjustment(a.WithExposureSettings(s));
        };
    };
    // The last argument marks a slider as logarithmic; of the three exposure sliders only gamma
    // is.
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
    // Of the three grain sliders, only Size is logarithmic and carries a unit.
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
    // The filter's numbers, as the filter table describes them; then its switches and notes.
    if (const FilterDescription* filter = DescriptionOf(KindFor(command))) {
        // One slider per parameter the table lists, reading and writing the setting through the
        // parameter's own field pointer.
        for (const FilterParameter& number : filter->Parameters)
            layout.Slider(T(number.Label), f.*number.Field, number.Low, number.High, number.Decimals,
                          setter(number.Field), UnitText(number.Unit), number.Logarithmic);
    }
    // The switches below follow whether or not the table describes the command.
    switch (command) {
        case FilterCommand::AddNoise: {
            // Two options, each setting Gaussian to a fixed value; the checked one follows the
            // setting drawn this frame.
            const std::vector<Ui::Option> noise = {
                {std::string(T(TextKey::NoiseUniform)), !f.Gaussian,
                 [this] { ChangeFilters([](const FilterSettings& s) { return s.WithGaussian(false); }); }},
                {std::string(T(TextKey::NoiseGaussian)), f.Gaussian,
                 [this] { ChangeFilters([](const FilterSettings& s) { return s.WithGaussian(true); }); }}};
            layout.Choice(std::nullopt, noise);
            // The toggle flips the value the view holds when it runs, not the value drawn.
            layout.Check(T(TextKey::LabelMonochromatic), f.Monochromatic, [this] {
                ChangeFilters([](const FilterSettings& s) { return s.WithMonochromatic(!s.Monochromatic); });
            });
            break;
        }
        case FilterCommand::LensCorrection:
            layout.Note(T(TextKey::NoteLensDistortion), false);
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
    // While the subject is being found only the progress note shows; otherwise any failure text
    // shows as a note with the flag set.
    if (view_.BackgroundWorking()) {
        layout.Note(T(TextKey::NoteFindingSubject), false);
    } else if (const auto failure = view_.BackgroundFailure()) {
        layout.Note(*failure, true);
    }
    const BackgroundSettings b = view_.Settings().Filters.Background;
    const auto change = [this](std::function<BackgroundSettings(const BackgroundSettings&)> edit) {
        // The edit is captured by reference because ChangeFilters calls it before this lambda
        // returns.
        ChangeFilters([&edit](const FilterSettings& s) { return s.WithBackground(edit(s.Background)); });
    };
    const std::vector<Ui::Option> quality = {
        {std::string(T(TextKey::QualityBasic)), b.Quality == BackgroundQuality::Basic,
         [change] { change([](const BackgroundSettings& s) { return s.WithQuality(BackgroundQuality::Basic); }); }},
        {std::string(T(TextKey::QualityAdvanced)), b.Quality == BackgroundQuality::Advanced,
         [change] { change([](const BackgroundSettings& s) { return s.WithQuality(BackgroundQuality::Advanced); }); }}};
    layout.Choice(T(TextKey::LabelQuality), quality);
    // Refine, matte contrast and edge shift are shown only in Advanced quality, so Basic stops
    // here.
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

// ---- Levels ----

TextKey FilterSheet::ChannelName(LevelsChannel channel) {
    // Any channel other than the three colours is named as the composite RGB channel.
    switch (channel) {
        case LevelsChannel::Red: return TextKey::ChannelRed;
        case LevelsChannel::Green: return TextKey::ChannelGreen;
        case LevelsChannel::Blue: return TextKey::ChannelBlue;
        default: return TextKey::ChannelRgb;
    }
}

TextKey FilterSheet::SampleName(LevelsSample sample) {
    return sample == LevelsSample::Black  ? TextKey::SampleBlack
           : sample == LevelsSample::Gray ? TextKey::SampleGray
                                          : TextKey::SampleWhite;
}

TextKey FilterSheet::SampleHint(LevelsSample sample) {
    return sample == LevelsSample::Black  ? TextKey::NoteSampleBlack
           : sample == LevelsSample::Gray ? TextKey::NoteSampleGray
                                          : TextKey::NoteSampleWhite;
}

TextKey FilterSheet::AutoName(LevelsAuto mode) {
    return mode == LevelsAuto::Contrast ? TextKey::AutoContrast
           : mode == LevelsAuto::Color  ? TextKey::AutoColor
                                        : TextKey::AutoNeutral;
}

// Where the grey input handle sits: Black 0, White 255 and Gamma 1 give 127.5; Gamma 2 gives
// 63.75. The grey handle's drag inverts this formula.
double FilterSheet::Midpoint(const LevelRange& r) { return r.Black + (r.White - r.Black) * std::pow(0.5, r.Gamma); }

void FilterSheet::SetShownRange(const std::function<LevelRange(const LevelRange&)>& change) {
    // Edits only the channel the panel shows, normalizing the range before and after the change; a
    // channel index past the list does nothing.
    const LayerAdjustment a = view_.FilterAdjustment();
    std::vector<LevelRange> ranges = a.Levels.Ranges.Vector();
    const auto index = static_cast<size_t>(a.Levels.Channel);
    if (index >= ranges.size()) return;
    ranges[index] = change(ranges[index].Normalized()).Normalized();
    view_.SetFilterAdjustment(a.WithLevels(a.Levels.WithRanges(EquatableList<LevelRange>(ranges))));
}

// Picks the value nearest c, and equal distances fall to rank. For a pair, the lower index wins.
// Otherwise a press left of the tied values takes the lower handle and one on or right of them the
// higher: with black, grey and white all at 100, a press at 90 takes black (index 0) and a press
// at 110 takes white (index 2).
int32_t FilterSheet::HandleAt(std::span<const double> values, bool pair, double c) {
    int32_t best = 0;
    const auto rank = [&](int32_t i) {
        // Of coinciding handles, a press left of them takes the lower one, on or right of them the higher.
        if (pair) return static_cast<double>(i);
        return c < values[static_cast<size_t>(i)] ? static_cast<double>(i) : -static_cast<double>(i);
    };
    for (int32_t i = 1; i < static_cast<int32_t>(values.size()); ++i) {
        const double d = std::abs(values[static_cast<size_t>(i)] - c);
        const double bestD = std::abs(values[static_cast<size_t>(best)] - c);
        if (d < bestD || (d == bestD && rank(i) < rank(best))) best = i;
    }
    return best;
}

void FilterSheet::Handles(Ui& ui, const Rect& area, std::span<const double> values, bool pair,
                          std::function<void(int32_t, double)> moved) {
    const double s = ui.Scale();
    const size_t n = values.size();
    for (size_t i = 0; i < n; ++i) {
        // The first handle is black, the last white, and any between them grey.
        const Colour fill = i == 0 ? Colour{0, 0, 0, 1} : i + 1 == n ? Colour{1, 1, 1, 1} : Colour{0.5f, 0.5f, 0.5f, 1};
        ui.Triangle({area.X + values[i] / 255 * area.Width, area.Y + s}, 11 * s, area.Height - 3 * s, fill, Ui::Muted);
    }
    // The handle grabbed at the press is kept in a cell captured by the hit, and the values it
    // chooses among are this frame's copy.
    auto held = std::make_shared<std::optional<int32_t>>();
    const std::vector<double> copy(values.begin(), values.end());
    Ui::Hit hit;
    // The hit reaches 8 DIPs past each end, so handles sitting at 0 or 255 can also be grabbed
    // from outside the track.
    hit.Area = {area.X - 8 * s, area.Y, area.Width + 16 * s, area.Height};
    hit.Drag = [area, copy, pair, held, moved = std::move(moved)](Point p, bool finished) {
        // The pointer maps to a level across the width, clamped to 0..255: with the area at x 10
        // and 255 wide, x 137.5 gives 127.5. The 1e-9 floor keeps a zero width from dividing by
        // zero.
        const double c = std::clamp((p.X - area.X) / std::max(1e-9, area.Width) * 255, 0.0, 255.0);
        if (!*held) *held = HandleAt(copy, pair, c);
        moved(**held, c);
        // Releasing clears the grab, so the next press chooses a handle again.
        if (finished) held->reset();
    };
    ui.AddHit(std::move(hit));
}

void FilterSheet::DrawHistogram(Ui& ui, const Rect& area, LevelsChannel channel) {
    ui.Fill(area, {0.09f, 0.09f, 0.095f, 1});
    // The source is prepared before its histogram is read; with no histogram, only the background
    // and the frame are drawn.
    view_.PrepareSource();
    if (const auto& histogram = view_.SourceHistogram()) {
        const int32_t index = std::clamp(static_cast<int32_t>(channel), 0, 3);
        const auto bins = histogram->Channel(index);
        // Bars are scaled by the channel's display scale and capped at the area's height, so a
        // taller bin draws at full height; a non-positive scale draws no bars. Each bar is 0.6
        // wider than its step, so neighbouring bars overlap.
        const double scale = LevelsAutomatic::DisplayScale(bins);
        if (scale > 0) {
            const Colour colour = ChannelColours[static_cast<size_t>(index)];
            const double step = area.Width / 256;
            for (size_t i = 0; i < bins.size(); ++i) {
                const double h = std::min(1.0, std::max(0.0, bins[i]) / scale) * area.Height;
                if (h > 0)
                    ui.Fill({area.X + static_cast<double>(i) * step, area.Y + area.Height - h, step + 0.6, h}, colour);
            }
        }
    }
    ui.Frame(area, Ui::Deep, 1);
}

void FilterSheet::SampleLevels(const Point& documentPoint) {
    // Needs an armed eyedropper and a colour under the point; the sampled colour then reworks the
    // Levels settings for the armed black, grey or white role.
    if (!LevelsSampling) return;
    const auto colour = view_.FilterSourceColour(documentPoint);
    if (!colour) return;
    const LayerAdjustment a = view_.FilterAdjustment();
    view_.SetFilterAdjustment(
        a.WithLevels(LevelsAutomatic::Sampling(a.Levels, (*colour)[0], (*colour)[1], (*colour)[2], *LevelsSampling)));
}

void FilterSheet::Levels(SheetLayout& layout) {
    const LevelsSettings settings = view_.FilterAdjustment().Levels;
    const auto channelIndex = static_cast<size_t>(settings.Channel);
    // A channel past the range list shows a default range.
    const LevelRange range = channelIndex < settings.Ranges.Vector().size()
                                 ? settings.Ranges.Vector()[channelIndex].Normalized()
                                 : LevelRange{};

    std::vector<Ui::Option> channels;
    for (const LevelsChannel c : {LevelsChannel::Rgb, LevelsChannel::Red, LevelsChannel::Green, LevelsChannel::Blue})
        channels.push_back({std::string(T(ChannelName(c))), settings.Channel == c, [this, c] {
                                const LayerAdjustment a = view_.FilterAdjustment();
                                view_.SetFilterAdjustment(a.WithLevels(a.Levels.WithChannel(c)));
                            }});
    layout.Choice(std::nullopt, channels);

    Ui& ui = layout.Toolkit();
    layout.Custom(130, [&](const Rect& r) { DrawHistogram(ui, r, settings.Channel); });
    const double input[] = {range.Black, Midpoint(range), range.White};
    layout.Custom(14, [&](const Rect& r) {
        // The black handle stays at least one level below white, and white one above black. The
        // grey handle turns its position into a gamma by inverting Midpoint: with black 0 and
        // white 255, level 64 gives t of about 0.251 and gamma about 1.99. Clamping t to
        // 0.001..0.999 keeps gamma finite, between about 0.0014 and 9.97.
        Handles(ui, r, input, false, [this](int32_t handle, double c) {
            // Dragged levels are whole numbers, rounded half to even.
            const double level = RoundHalfEven(c);
            SetShownRange([handle, level](const LevelRange& x) {
                if (handle == 0) return x.WithBlack(std::min(level, x.White - 1));
                if (handle == 2) return x.WithWhite(std::max(level, x.Black + 1));
                const double t = std::clamp((level - x.Black) / (x.White - x.Black), 0.001, 0.999);
                return x.WithGamma(std::log(t) / std::log(0.5));
            });
        });
    });
    // Typed values keep the same one-level gap between black and white as the handles.
    const SheetLayout::NumberItem inputs[] = {
        {std::string(T(TextKey::LabelInputBlack)), range.Black, 0,
         [this](double v) { SetShownRange([v](const LevelRange& x) { return x.WithBlack(std::min(v, x.White - 1)); }); }},
        {std::string(T(TextKey::LabelGamma)), range.Gamma, 2,
         [this](double v) { SetShownRange([v](const LevelRange& x) { return x.WithGamma(v); }); }},
        {std::string(T(TextKey::LabelInputWhite)), range.White, 0,
         [this](double v) { SetShownRange([v](const LevelRange& x) { return x.WithWhite(std::max(v, x.Black + 1)); }); }},
    };
    layout.Numbers(inputs);
    layout.Space(4);
    layout.Custom(12, [&](const Rect& r) {
        // One strip per unit of width, at least one, each a unit wider than its step so no seam
        // shows between them.
        const int32_t n = std::max<int32_t>(1, static_cast<int32_t>(r.Width));
        for (int32_t i = 0; i < n; ++i) {
            const auto g = static_cast<float>(static_cast<double>(i) / n);
            ui.Fill({r.X + i * r.Width / n, r.Y, r.Width / n + 1, r.Height}, {g, g, g, 1});
        }
        ui.Frame(r, Ui::Deep, 1);
    });
    const double output[] = {range.OutputBlack, range.OutputWhite};
    layout.Custom(14, [&](const Rect& r) {
        // Output handles form a pair, so coinciding ones resolve to black; each sets its own level
        // with no limit against the other.
        Handles(ui, r, output, true, [this](int32_t handle, double c) {
            const double level = RoundHalfEven(c);
            SetShownRange([handle, level](const LevelRange& x) {
                return handle == 0 ? x.WithOutputBlack(level) : x.WithOutputWhite(level);
            });
        });
    });
    const SheetLayout::NumberItem outputs[] = {
        {std::string(T(TextKey::LabelOutputBlack)), range.OutputBlack, 0,
         [this](double v) { SetShownRange([v](const LevelRange& x) { return x.WithOutputBlack(v); }); }},
        {std::string(T(TextKey::LabelOutputWhite)), range.OutputWhite, 0,
         [this](double v) { SetShownRange([v](const LevelRange& x) { return x.WithOutputWhite(v); }); }},
    };
    layout.Numbers(outputs);
    layout.Space(4);

    std::vector<Ui::Option> samples;
    for (const LevelsSample s : {LevelsSample::Black, LevelsSample::Gray, LevelsSample::White})
        samples.push_back({std::string(T(SampleName(s))), LevelsSampling == s, [this, s] {
                               if (LevelsSampling == s) LevelsSampling.reset();
                               else LevelsSampling = s;
                           }});
    layout.Buttons(T(TextKey::LabelSample), samples);
    if (LevelsSampling) layout.Note(T(SampleHint(*LevelsSampling)), false);

    // The histogram is prepared as the panel draws; an Auto click made while none exists does
    // nothing.
    view_.PrepareSource();
    std::vector<Ui::Option> autos;
    for (const LevelsAuto mode : {LevelsAuto::Contrast, LevelsAuto::Color, LevelsAuto::ColorNeutral})
        autos.push_back({std::string(T(AutoName(mode))), false, [this, mode] {
                             const auto& histogram = view_.SourceHistogram();
                             if (!histogram) return;
                             // An Auto result disarms the eyedropper and keeps the channel the
                             // panel shows.
                             LevelsSampling.reset();
                             const LayerAdjustment a = view_.FilterAdjustment();
                             view_.SetFilterAdjustment(
                                 a.WithLevels(LevelsAutomatic::Auto(mode, *histogram).WithChannel(a.Levels.Channel)));
                         }});
    layout.Buttons(T(TextKey::LabelAuto), autos);
    layout.Note(T(view_.FilteringLayer() ? TextKey::NoteHistogramBelow : TextKey::NoteHistogramOwn), false);
}

// ---- Curves ----

void FilterSheet::SetShownPoints(const std::vector<CurvePoint>& points) {
    // Replaces the shown channel's points as a whole; a channel past the list does nothing.
    const LayerAdjustment a = view_.FilterAdjustment();
    std::vector<CurvePoints> channels = a.Curves.Channels.Vector();
    const auto index = static_cast<size_t>(a.Curves.Channel);
    if (index >= channels.size()) return;
    channels[index] = CurvePoints(points);
    view_.SetFilterAdjustment(a.WithCurves(a.Curves.WithChannels(EquatableList<CurvePoints>(channels))));
}

void FilterSheet::Graph(Ui& ui, const Rect& area, const CurvesSettings& settings, LevelsChannel channel,
                        std::function<void(const std::vector<CurvePoint>&)> setPoints) {
    // The graph is a square as large as the area's shorter side, centred across it; at() maps
    // levels into the square with output rising upward.
    const double d = std::min(area.Width, area.Height);
    const double left = area.X + (area.Width - d) / 2, top = area.Y;
    const Rect square{left, top, d, d};
    const auto at = [=](double x, double y) { return Point{left + x / 255 * d, top + d - y / 255 * d}; };
    ui.Fill(square, {0.09f, 0.09f, 0.095f, 1});
    for (int32_t i = 1; i <= 3; ++i) {
        ui.Line({left + i / 4.0 * d, top}, {left + i / 4.0 * d, top + d}, Ui::Control, 1);
        ui.Line({left, top + i / 4.0 * d}, {left + d, top + i / 4.0 * d}, Ui::Control, 1);
    }
    ui.Line(at(0, 0), at(255, 255), Ui::Control, 1);
    const int32_t index = std::clamp(static_cast<int32_t>(channel), 0, 3);
    const Colour ink = index == 0 ? Ui::Ink : ChannelColours[static_cast<size_t>(index)];
    const auto value = [&](double x) { return std::clamp(settings.Value(x, index), 0.0, 255.0); };
    Point previous = at(0, value(0));
    // The curve is drawn as 64 segments sampled every 4 levels, with the last sample at 255
    // instead of 256.
    for (int32_t x = 4; x <= 256; x += 4) {
        const double level = std::min(x, 255);
        const Point next = at(level, value(level));
        ui.Line(previous, next, ink, ui.P(2));
        previous = next;
    }
    const auto& channels = settings.Channels.Vector();
    const std::vector<CurvePoint> points =
        static_cast<size_t>(index) < channels.size() ? channels[static_cast<size_t>(index)].Vector() : std::vector<CurvePoint>{};
    for (size_t i = 0; i < points.size(); ++i)
        ui.Dot(at(points[i].X, points[i].Y), ui.P(4),
               SelectedPoint && *SelectedPoint == static_cast<int32_t>(i) ? Ui::Accent : Ui::Ink, Ui::Deep);
    ui.Frame(square, Ui::Deep, 1);

    auto held = std::make_shared<std::optional<size_t>>();
    // The grab distance is in levels and shrinks as the graph grows: a 300-DIP square gives 11.9
    // levels.
    const double hitDistance = 3570 / std::max(1.0, d / ui.Scale());
    Ui::Hit hit;
    hit.Area = square;
    // Each call reads the points from the view, not from this frame, so a drag follows edits
    // committed in the meantime.
    hit.Drag = [this, square, held, hitDistance, setPoints = std::move(setPoints)](Point p, bool finished) {
        const Point f = RectFractions::Of(square, p);
        const double x = f.X * 255, y = (1 - f.Y) * 255;
        const LayerAdjustment a = view_.FilterAdjustment();
        const auto& all = a.Curves.Channels.Vector();
        const auto shown = static_cast<size_t>(a.Curves.Channel);
        std::vector<CurvePoint> points = shown < all.size() ? all[shown].Vector() : std::vector<CurvePoint>{};
        // While nothing is grabbed, a point closer than the grab distance is grabbed. Otherwise a
        // point is added if there are fewer than MaxCurvePoints, x lies strictly between 1 and
        // 254, and no point is within one level of x. The new point is rounded, the list re-sorted
        // by x, and the grab finds it by its x: a press at x 100.4 inserts a point at 100 and
        // holds it. A call that grabs nothing tries again on the next move.
        if (!*held && !points.empty()) {
            size_t nearest = 0;
            double best = std::hypot(points[0].X - x, points[0].Y - y);
            for (size_t i = 1; i < points.size(); ++i) {
                const double distance = std::hypot(points[i].X - x, points[i].Y - y);
                if (distance < best) best = distance, nearest = i;
            }
            const bool room = std::all_of(points.begin(), points.end(), [x](const CurvePoint& q) { return std::abs(q.X - x) > 1; });
            if (best < hitDistance) {
                *held = nearest;
            } else if (static_cast<int32_t>(points.size()) < MaxCurvePoints && x > 1 && x < 254 && room) {
                const double rx = RoundHalfEven(x);
                points.push_back({rx, RoundHalfEven(y)});
                std::stable_sort(points.begin(), points.end(), [](const CurvePoint& l, const CurvePoint& r) { return l.X < r.X; });
                for (size_t i = 0; i < points.size(); ++i)
                    if (points[i].X == rx) *held = i;
            }
        }
        if (*held && **held < points.size()) {
            const size_t i = **held;
            SelectedPoint = static_cast<int32_t>(i);
            CurvePoint& point = points[i];
            // End points keep their x and move only up and down; inner points stay at least one
            // level inside their neighbours.
            if (i > 0 && i + 1 < points.size()) {
                // Inputs that are not whole levels may leave no room; the point then stays where it is.
                const double low = points[i - 1].X + 1, high = points[i + 1].X - 1;
                if (low <= high) point.X = std::clamp(RoundHalfEven(x), low, high);
            }
            point.Y = RoundHalfEven(std::clamp(y, 0.0, 255.0));
            // Every move writes the whole list and marks the point selected, so the fields below
            // follow it.
            setPoints(points);
        }
        if (finished) held->reset();
    };
    ui.AddHit(std::move(hit));
}

void FilterSheet::Curves(SheetLayout& layout) {
    const CurvesSettings settings = view_.FilterAdjustment().Curves;
    std::vector<Ui::Option> channels;
    for (const LevelsChannel c : {LevelsChannel::Rgb, LevelsChannel::Red, LevelsChannel::Green, LevelsChannel::Blue})
        channels.push_back({std::string(T(ChannelName(c))), settings.Channel == c, [this, c] {
                                SelectedPoint.reset();
                                const LayerAdjustment a = view_.FilterAdjustment();
                                view_.SetFilterAdjustment(a.WithCurves(a.Curves.WithChannel(c)));
                            }});
    layout.Choice(std::nullopt, channels);
    Ui& ui = layout.Toolkit();
    layout.Custom(300, [&](const Rect& r) {
        Graph(ui, r, settings, settings.Channel, [this](const std::vector<CurvePoint>& points) { SetShownPoints(points); });
    });
    layout.Note(T(TextKey::NoteCurvesHelp), false);

    const auto shown = static_cast<size_t>(settings.Channel);
    const std::vector<CurvePoint> points =
        shown < settings.Channels.Vector().size() ? settings.Channels.Vector()[shown].Vector() : std::vector<CurvePoint>{};
    // A selection is used only while it indexes the shown points; an end point gets fields but is
    // not inner, so it has no Remove button.
    const bool chosen = SelectedPoint && *SelectedPoint >= 0 && static_cast<size_t>(*SelectedPoint) < points.size();
    const auto i = chosen ? static_cast<size_t>(*SelectedPoint) : 0;
    const bool inner = chosen && i > 0 && i + 1 < points.size();
    if (chosen) {
        // The fields commit on a later frame: they edit the points as the view holds them then.
        const auto edit = [this, i](std::function<void(std::vector<CurvePoint>&)> change) {
            const CurvesSettings now = view_.FilterAdjustment().Curves;
            const auto c = static_cast<size_t>(now.Channel);
            if (c >= now.Channels.Vector().size()) return;
            std::vector<CurvePoint> next = now.Channels.Vector()[c].Vector();
            if (i >= next.size()) return;
            change(next);
            SetShownPoints(next);
        };
        const SheetLayout::NumberItem fields[] = {
            {std::string(T(TextKey::LabelCurveInput)), points[i].X, 0,
             [edit, i](double v) {
                 edit([i, v](std::vector<CurvePoint>& next) {
                     // Only an inner point moves sideways, and only where its neighbours leave room.
                     if (i == 0 || i + 1 >= next.size()) return;
                     const double low = next[i - 1].X + 1, high = next[i + 1].X - 1;
                     if (low <= high) next[i].X = std::clamp(v, low, high);
                 });
             }},
            {std::string(T(TextKey::LabelCurveOutput)), points[i].Y, 0,
             [edit, i](double v) { edit([i, v](std::vector<CurvePoint>& next) { next[i].Y = std::clamp(v, 0.0, 255.0); }); }},
        };
        layout.Numbers(fields);
    }
    std::vector<Ui::Option> buttons;
    if (inner)
        buttons.push_back({std::string(T(TextKey::CurvesRemovePoint)), false, [this, points, i] {
                               std::vector<CurvePoint> next = points;
                               next.erase(next.begin() + static_cast<std::ptrdiff_t>(i));
                               SelectedPoint.reset();
                               SetShownPoints(next);
                           }});
    buttons.push_back({std::string(T(TextKey::CurvesResetCurve)), false, [this] {
                           SelectedPoint.reset();
                           // Reset leaves only the two ends, which draw as the identity line.
                           SetShownPoints({CurvePoint{0, 0}, CurvePoint{255, 255}});
                       }});
    layout.Buttons(std::nullopt, buttons);
}

// ---- Gradient map ----

void FilterSheet::Swatch(Ui& ui, const Rect& area, TextKey label, const AdjustmentColor& colour,
                         std::function<void(const AdjustmentColor&)> set) {
    const double s = ui.Scale();
    // A 24-DIP patch centred vertically, with the label 8 DIPs right of it; the click area stops 8
    // DIPs short of the right edge.
    const Rect patch{area.X, area.Y + (area.Height - 24 * s) / 2, 24 * s, 24 * s};
    ui.Fill(patch, Paint(colour));
    ui.Frame(patch, Ui::Ink, 1);
    const double textX = patch.X + patch.Width + 8 * s;
    ui.Text(T(label), {textX, area.Y, std::max(0.0, area.X + area.Width - textX), area.Height}, Ui::Ink);
    Ui::Hit hit;
    hit.Area = {area.X, area.Y, std::max(0.0, area.Width - 8 * s), area.Height};
    // A click opens a colour sheet starting at this colour. Each live change goes through set,
    // canvas samples read the composite colour under the point, and no end callback is passed.
    hit.Click = [this, label, colour, set = std::move(set)] {
        chrome_.Open(std::make_shared<ColourSheet>(
            label, ColourSheet::Rgb{colour.Red, colour.Green, colour.Blue},
            [set](double r, double g, double b) { set(AdjustmentColor{r, g, b}); },
            [this](const Point& p) { return view_.CompositeColour(p); }, nullptr));
    };
    ui.AddHit(std::move(hit));
}

void FilterSheet::GradientMap(SheetLayout& layout) {
    const GradientMapSettings settings = view_.FilterAdjustment().GradientMap();
    // Each change starts from the view's settings at that moment, so a colour sheet left open across
    // other edits does not undo them.
    const auto change = [this](std::function<GradientMapSettings(GradientMapSettings)> edit) {
        const LayerAdjustment a = view_.FilterAdjustment();
        view_.SetFilterAdjustment(a.WithGradientMapSettings(edit(a.GradientMap())));
    };
    Ui& ui = layout.Toolkit();
    layout.Custom(22, [&](const Rect& r) {
        // The strip previews the two colours Ends gives, from left to right.
        const auto [first, second] = settings.Ends();
        const Colour stops[] = {Paint(first), Paint(second)};
        ui.Gradient(r, false, stops);
        ui.Frame(r, Ui::Deep, 1);
    });
    layout.Custom(30, [&](const Rect& r) {
        const double half = r.Width / 2;
        Swatch(ui, {r.X, r.Y, half, r.Height}, TextKey::LabelShadows, settings.Shadows, [change](const AdjustmentColor& c) {
            change([c](GradientMapSettings g) { g.Shadows = c; return g; });
        });
        Swatch(ui, {r.X + half, r.Y, half, r.Height}, TextKey::LabelHighlights, settings.Highlights,
               [change](const AdjustmentColor& c) { change([c](GradientMapSettings g) { g.Highlights = c; return g; }); });
    });
    layout.Check(T(TextKey::LabelReverse), settings.Reversed,
                 [change] { change([](GradientMapSettings g) { g.Reversed = !g.Reversed; return g; }); });
}

// ---- Hue/Saturation ----

TextKey FilterSheet::RangeName(ColorRange range) {
    switch (range) {
        case ColorRange::Reds: return TextKey::RangeReds;
        case ColorRange::Yellows: return TextKey::RangeYellows;
        case ColorRange::Greens: return TextKey::RangeGreens;
        case ColorRange::Cyans: return TextKey::RangeCyans;
        case ColorRange::Blues: return TextKey::RangeBlues;
        case ColorRange::Magentas: return TextKey::RangeMagentas;
        default: return TextKey::RangeMaster;
    }
}

TextKey FilterSheet::HueSampleName(HueSampleMode mode) {
    switch (mode) {
        case HueSampleMode::Add: return TextKey::HueAddToSample;
        case HueSampleMode::Remove: return TextKey::HueSubtractFromSample;
        default: return TextKey::HueSample;
    }
}

TextKey FilterSheet::HueSampleHint(HueSampleMode mode) {
    switch (mode) {
        case HueSampleMode::Add: return TextKey::NoteHueAddToSample;
        case HueSampleMode::Remove: return TextKey::NoteHueSubtractFromSample;
        default: return TextKey::NoteHueSample;
    }
}

void FilterSheet::SetHsv(const HueSaturationSettings& settings) {
    // Writes the whole hue/saturation settings into the current filter adjustment.
    view_.SetFilterAdjustment(view_.FilterAdjustment().WithHsvSettings(settings));
}

void FilterSheet::Spectrum(Ui& ui, const Rect& area, const HueSaturationSettings& settings, bool shifted) {
    // 72 strips of 5 degrees each; in the shifted strip, each shows the hue that its source hue
    // becomes under the settings.
    constexpr int32_t strips = 72;
    for (int32_t i = 0; i < strips; ++i) {
        const double hue = shifted ? HueSampling::ShiftedHue(i * 5.0, settings) : i * 5.0;
        const std::array<double, 3> rgb = Hsb{hue, 1, 1}.ToRgb();
        ui.Fill({area.X + i * area.Width / strips, area.Y, area.Width / strips + 0.6, area.Height},
                {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]), 1});
    }
    ui.Frame(area, Ui::Deep, 1);
}

int32_t FilterSheet::NearestHandle(const HueBand& band, double hue) {
    const std::array<double, 4> handles = band.Handles();
    int32_t nearest = 0;
    double best = 0;
    for (int32_t i = 0; i < 4; ++i) {
        // Distance is measured around the circle: a handle at 350 and a hue of 5 differ by 345,
        // taken as 15. Ties keep the earlier handle.
        const double d = std::fmod(std::abs(handles[static_cast<size_t>(i)] - hue), 360.0);
        const double around = std::min(d, 360 - d);
        if (i == 0 || around < best) best = around, nearest = i;
    }
    return nearest;
}

std::string FilterSheet::HandleText(const HueBand& band) {
    std::string text;
    for (const double h : band.Handles()) {
        if (!text.empty()) text += "   ";
        // Each handle rounds to a whole degree, with three spaces between handles.
        text += std::to_string(static_cast<int64_t>(RoundHalfEven(h))) + "\u00B0";
    }
    return text;
}

void FilterSheet::BandHandles(Ui& ui, const Rect& area, const HueSaturationSettings& settings) {
    const double s = ui.Scale();
    const std::array<double, 4> handles = settings.Band().Handles();
    const double middle = area.Y + area.Height / 2;
    for (size_t i = 0; i < handles.size(); ++i) {
        const double x = area.X + handles[i] / 360 * area.Width;
        // The inner two handles draw as full-height bars, the outer two as small blocks at
        // mid-height.
        if (i == 1 || i == 2) ui.Fill({x - s, area.Y, 2 * s, area.Height}, Ui::Ink);
        else ui.Fill({x - 3.5 * s, middle - 2.5 * s, 7 * s, 5 * s}, Ui::Ink);
    }
    // The held handle lives with this frame's region, so a drag keeps its handle across frames.
    auto held = std::make_shared<std::optional<int32_t>>();
    Ui::Hit hit;
    hit.Area = area;
    hit.Drag = [this, area, held](Point p, bool finished) {
        // The pointer maps to 0..360 degrees across the width; a width under 1 counts as 1.
        const double hue = std::clamp((p.X - area.X) / std::max(1.0, area.Width), 0.0, 1.0) * 360;
        const HueSaturationSettings now = view_.FilterAdjustment().ResolvedHsv();
        const HueBand band = now.Band();
        // The first call grabs the handle nearest the press around the circle, and the band of the
        // view's current range is written only when the moved handle changes it.
        if (!*held) *held = NearestHandle(band, hue);
        const HueBand moved = HueSampling::WithHandle(band, **held, hue);
        if (moved != band) SetHsv(now.WithBands(now.Bands.With(now.Range, moved)));
        if (finished) held->reset();
    };
    ui.AddHit(std::move(hit));
}

std::optional<double> FilterSheet::SourceHue(const Point& documentPoint) {
    const auto colour = view_.FilterSourceColour(documentPoint);
    // No hue when the view has no source colour at the point.
    if (!colour) return std::nullopt;
    return HueSampling::HueOf((*colour)[0], (*colour)[1], (*colour)[2]);
}

void FilterSheet::SampleHue(const Point& documentPoint) {
    if (!HueSample) return;
    const std::optional<double> hue = SourceHue(documentPoint);
    if (!hue) return;
    const HueSaturationSettings now = view_.FilterAdjustment().ResolvedHsv();
    // The armed mode decides how the sampled hue reworks the settings; they are written only when
    // this changes them.
    const HueSaturationSettings sampled = HueSampling::Sampled(now, *hue, *HueSample);
    if (sampled != now) SetHsv(sampled);
}

void FilterSheet::BeginTargeting(const Point& documentPoint) {
    const std::optional<double> hue = SourceHue(documentPoint);
    if (!hue) return;
    const HueSaturationSettings now = view_.FilterAdjustment().ResolvedHsv();
    // A press picks the colour range the hue under it belongs to, remembers that range's hue and
    // saturation at the press, and switches the shown range to it.
    const ColorRange range = HueSampling::RangeFor(now, *hue);
    const RangeAdjustment start = now.Adjustments.ValueOr(range, RangeAdjustment{});
    TargetDrag = TargetDragState{start.Hue, start.Saturation, range};
    if (now.Range != range) SetHsv(now.WithRange(range));
}

void FilterSheet::DragTargeting(double dx, bool ctrl) {
    if (!TargetDrag) return;
    const HueSaturationSettings now = view_.FilterAdjustment().ResolvedHsv();
    const ColorRange range = TargetDrag->Range;
    const RangeAdjustment current = now.Adjustments.ValueOr(range, RangeAdjustment{});
    // Half the drag travel is added to the value at the press: with Ctrl the hue, within
    // -180..180, otherwise the saturation, within -100..100. A press at saturation 10 and a travel
    // of 60 gives 40.
    const RangeAdjustment next =
        ctrl ? current.WithHue(std::clamp(TargetDrag->StartHue + 0.5 * dx, -180.0, 180.0))
             : current.WithSaturation(std::clamp(TargetDrag->StartSaturation + 0.5 * dx, -100.0, 100.0));
    if (next != current) SetHsv(now.WithAdjustments(now.Adjustments.With(range, next)));
}

void FilterSheet::HueSaturation(SheetLayout& layout) {
    const HueSaturationSettings settings = view_.FilterAdjustment().ResolvedHsv();
    const RangeAdjustment current = settings.Current();
    // Every change starts from the view's settings at that moment: a popup or a field commit runs after
    // the frame that drew it.
    const auto change = [this](std::function<HueSaturationSettings(const HueSaturationSettings&)> edit) {
        SetHsv(edit(view_.FilterAdjustment().ResolvedHsv()));
    };
    using Field = RangeAdjustment (RangeAdjustment::*)(double) const;
    // Each slider replaces one field of the shown range's adjustment through a RangeAdjustment
    // With method.
    const auto slider = [change](Field with) {
        return [change, with](double v) {
            change([with, v](const HueSaturationSettings& s) {
                return s.WithAdjustments(s.Adjustments.With(s.Range, (s.Current().*with)(v)));
            });
        };
    };

    // Colorize has no ranges, so the range list is not offered.
    if (!settings.Colorize)
        layout.Dropdown(std::nullopt, T(RangeName(settings.Range)), [this, change] {
            const ColorRange shown = view_.FilterAdjustment().ResolvedHsv().Range;
            std::vector<PopupItem> items;
            for (const ColorRange r : ColorRanges::All) items.push_back({std::string(T(RangeName(r))), r == shown});
            const int32_t chosen = chrome_.Popup(items);
            // Any index outside the items is ignored.
            if (chosen < 0 || chosen >= static_cast<int32_t>(items.size())) return;
            // Changing the range disarms the hue eyedropper.
            HueSample.reset();
            const ColorRange range = ColorRanges::All[static_cast<size_t>(chosen)];
            change([range](const HueSaturationSettings& s) { return s.WithRange(range); });
        }, 180);
    // Slider ranges depend on Colorize: hue 0..360 and saturation 0..100 with it, -180..180 and
    // -100..100 without.
    layout.Slider(T(TextKey::LabelHue), current.Hue, settings.Colorize ? 0 : -180, settings.Colorize ? 360 : 180, 0,
                  slider(&RangeAdjustment::WithHue), "\u00B0", false);
    layout.Slider(T(TextKey::LabelSaturation), current.Saturation, settings.Colorize ? 0 : -100, 100, 0,
                  slider(&RangeAdjustment::WithSaturation), "", false);
    layout.Slider(T(TextKey::LabelLightness), current.Lightness, -100, 100, 0, slider(&RangeAdjustment::WithLightness), "",
                  false);

    Ui& ui = layout.Toolkit();
    // The band, its handles and the sampling tools show only for a single colour range and outside
    // Colorize.
    if (settings.Range != ColorRange::Master && !settings.Colorize) {
        layout.Custom(14, [&](const Rect& r) { Spectrum(ui, r, settings, false); });
        layout.Custom(12, [&](const Rect& r) { BandHandles(ui, r, settings); });
        layout.Custom(14, [&](const Rect& r) { Spectrum(ui, r, settings, true); });
        layout.Custom(14, [&](const Rect& r) {
            ui.Text(HandleText(settings.Band()), r, Ui::Muted, Ui::TextSize::Small, true, true);
        });
        layout.Check(T(TextKey::LabelInvertRange), settings.InvertRange, [change] {
            change([](const HueSaturationSettings& s) { return s.WithInvertRange(!s.InvertRange); });
        });
        std::vector<Ui::Option> samples;
        for (const HueSampleMode mode : {HueSampleMode::Replace, HueSampleMode::Add, HueSampleMode::Remove})
            samples.push_back({std::string(T(HueSampleName(mode))), HueSample == mode, [this, mode] {
                                   // Arming an eyedropper turns targeted mode off; pressing the
                                   // armed mode's button again disarms it.
                                   Targeting = false;
                                   if (HueSample == mode) HueSample.reset();
                                   else HueSample = mode;
                               }});
        layout.Buttons(std::nullopt, samples);
        if (HueSample) layout.Note(T(HueSampleHint(*HueSample)), false);
    }
    if (!settings.Colorize) {
        const Ui::Option targeted[] = {{std::string(T(TextKey::HueTargeted)), Targeting, [this] {
                                            // Targeted mode and the hue eyedropper exclude each
                                            // other: turning targeted mode on or off clears the
                                            // eyedropper.
                                            HueSample.reset();
                                            Targeting = !Targeting;
                                        }}};
        layout.Buttons(std::nullopt, targeted);
        if (Targeting) layout.Note(T(TextKey::NoteHueTargeted), false);
    }
    layout.Check(T(TextKey::LabelColorize), settings.Colorize, [this] {
        HueSample.reset();
        Targeting = false;
        TargetDrag.reset();
        const bool was = view_.FilterAdjustment().ResolvedHsv().Colorize;
        // Toggling Colorize replaces every hue/saturation setting: off returns to the defaults, on
        // starts from HueSaturationSettings::From(0, 25, 0, true, Master). All canvas tools are
        // disarmed first.
        SetHsv(was ? HueSaturationSettings{} : HueSaturationSettings::From(0, 25, 0, true, ColorRange::Master));
    });
}

}  // namespace ormolite::shell
