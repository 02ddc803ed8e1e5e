// Filter previews, adjustment-layer sessions, their keys and remembered settings, and the samplers.
#include <functional>
#include <numeric>

#include "core/base/Utf16.h"
#include "core/model/TextTable.h"
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {
namespace {

using ormolite::testing::SetPixel;

// A layer of varied opaque colours, so that every filter and adjustment changes some pixel.
ImageLayerPtr PatternLayer(const std::string& name, int32_t width, int32_t height, Point origin = {0, 0}) {
    // Fills every pixel opaquely: red is (x * 37 + y * 11) % 256, green is (y * 23) % 256, and
    // blue alternates between 20 and 220 in 4 by 4 blocks. For example, (4, 0) gives red 148,
    // green 0 and blue 220.
    PixelBufferRef pixels = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            SetPixel(*pixels, x, y, static_cast<uint8_t>((x * 37 + y * 11) % 256), static_cast<uint8_t>((y * 23) % 256),
                     static_cast<uint8_t>(((x / 4 + y / 4) % 2) * 200 + 20), 255);
    ImageLayer layer;
    layer.Name = name;
    // The layer's box has the buffer's own size at the given origin, so one image pixel covers one
    // document unit.
    layer.Transform = LayerTransform{origin, Size{static_cast<double>(width), static_cast<double>(height)}};
    // The layer takes the buffer out of the ref as its image; the ref is not used again.
    layer.Image = pixels.Detach();
    return std::make_shared<const ImageLayer>(std::move(layer));
}

// Copies the English text of a key into a string, so that it can be compared with the expected
// titles and undo names.
std::string English(TextKey key) { return std::string(TextTable::Lookup(key, Language::English)); }

// ---- The command table ----

struct CommandRow {
    FilterCommand Command;
    const char* Title;
    FilterKind Kind;
};

TEST(FilterCommandTable, TitlesKindsAndAdjustmentsFollowTheTable) {
    // One row for each of the sixteen commands: its English title and the filter kind it runs
    // under. Every adjustment command, Remove Background included, runs as FilterKind::Adjustment.
    const CommandRow rows[] = {
        {FilterCommand::Levels, "Levels", FilterKind::Adjustment},
        {FilterCommand::Curves, "Curves", FilterKind::Adjustment},
        {FilterCommand::HueSaturation, "Hue/Saturation", FilterKind::Adjustment},
        {FilterCommand::Exposure, "Exposure", FilterKind::Adjustment},
        {FilterCommand::GradientMap, "Gradient Map", FilterKind::Adjustment},
        {FilterCommand::Grain, "Grain", FilterKind::Adjustment},
        {FilterCommand::GaussianBlur, "Gaussian Blur", FilterKind::GaussianBlur},
        {FilterCommand::MotionBlur, "Motion Blur", FilterKind::MotionBlur},
        {FilterCommand::AddNoise, "Add Noise", FilterKind::AddNoise},
        {FilterCommand::LensCorrection, "Lens Correction", FilterKind::LensCorrection},
        {FilterCommand::RemoveBackground, "Remove Background", FilterKind::Adjustment},
        {FilterCommand::Pinch, "Pinch", FilterKind::Pinch},
        {FilterCommand::Spherize, "Spherize", FilterKind::Spherize},
        {FilterCommand::Twirl, "Twirl", FilterKind::Twirl},
        {FilterCommand::Wave, "Wave", FilterKind::Wave},
        {FilterCommand::PolarCoordinates, "Polar Coordinates", FilterKind::PolarCoordinates},
    };
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.Title);
        // Titles are compared in their Localizer::Plain form, the same form the undo names are
        // checked against later.
        EXPECT_EQ(Localizer::Plain(English(FilterTitle(row.Command))), row.Title);
        EXPECT_EQ(KindFor(row.Command), row.Kind);
    }
    // Values past the last command and below the first both fall back to the Lens Correction
    // title, not to an error.
    EXPECT_EQ(FilterTitle(static_cast<FilterCommand>(16)), TextKey::FilterLensCorrection);
    EXPECT_EQ(FilterTitle(static_cast<FilterCommand>(-1)), TextKey::FilterLensCorrection);

    // The seed argument is ignored for these kinds: the starting adjustment equals a default-built
    // LayerAdjustment of the same kind.
    EXPECT_EQ(StartingAdjustment(FilterCommand::Levels, 5), LayerAdjustment(AdjustmentKind::Levels));
    EXPECT_EQ(StartingAdjustment(FilterCommand::Curves, 5), LayerAdjustment(AdjustmentKind::Curves));
    EXPECT_EQ(StartingAdjustment(FilterCommand::HueSaturation, 5).Kind, AdjustmentKind::Hsv);
    EXPECT_EQ(StartingAdjustment(FilterCommand::Exposure, 5).ExposureSettings, ExposureSettings{});
    EXPECT_EQ(StartingAdjustment(FilterCommand::GradientMap, 5).Kind, AdjustmentKind::GradientMap);
    // Grain and the two checked non-adjustment commands all start from the same grain adjustment.
    // The fixed Amount, Size and Roughness are listed below, and the seed is the one passed in.
    for (FilterCommand command : {FilterCommand::Grain, FilterCommand::GaussianBlur, FilterCommand::Wave}) {
        const LayerAdjustment grain = StartingAdjustment(command, 77);
        ASSERT_EQ(grain.Kind, AdjustmentKind::Grain);
        ASSERT_TRUE(grain.GrainSettings);
        EXPECT_EQ(grain.GrainSettings->Amount, 25);
        EXPECT_EQ(grain.GrainSettings->Size, 1.5);
        EXPECT_EQ(grain.GrainSettings->Roughness, 50);
        EXPECT_EQ(grain.GrainSettings->Seed, 77u);
    }

    // CommandFor maps each of the six adjustment kinds back to the command that opens it, the
    // reverse of StartingAdjustment.
    EXPECT_EQ(CommandFor(AdjustmentKind::Hsv), FilterCommand::HueSaturation);
    EXPECT_EQ(CommandFor(AdjustmentKind::Levels), FilterCommand::Levels);
    EXPECT_EQ(CommandFor(AdjustmentKind::Curves), FilterCommand::Curves);
    EXPECT_EQ(CommandFor(AdjustmentKind::Exposure), FilterCommand::Exposure);
    EXPECT_EQ(CommandFor(AdjustmentKind::GradientMap), FilterCommand::GradientMap);
    EXPECT_EQ(CommandFor(AdjustmentKind::Grain), FilterCommand::Grain);
}

// ---- Every command: previewed, edited, cancelled, accepted, remembered ----

struct FilterScript {
    // The command the script opens, paired with the edit the test applies in place of the sheet.
    FilterCommand Command;
    // The sheet's edit of the settings (for the adjustments, of the adjustment).
    std::function<FilterSettings(const FilterSettings&)> Edit;
};

// Edits build on the adjustment the session already holds. When the settings carry none yet, they
// start from the command's StartingAdjustment with the session's seed, so no script dereferences
// an empty adjustment.
LayerAdjustment Edited(const FilterSettings& s, FilterCommand command) {
    return s.Adjustment ? *s.Adjustment : StartingAdjustment(command, s.Seed);
}

const FilterScript Scripts[] = {
    {FilterCommand::Levels,
     [](const FilterSettings& s) {
         LayerAdjustment a = Edited(s, FilterCommand::Levels);
         // The ranges are copied into a vector because EquatableList is rebuilt, not changed in
         // place. Only the first range gets the new black point (60) and gamma (1.6).
         std::vector<LevelRange> ranges = a.Levels.Ranges.Vector();
         ranges[0] = ranges[0].WithBlack(60).WithGamma(1.6);
         return s.WithAdjustment(a.WithLevels(a.Levels.WithRanges(EquatableList<LevelRange>(ranges))));
     }},
    {FilterCommand::Curves,
     [](const FilterSettings& s) {
         LayerAdjustment a = Edited(s, FilterCommand::Curves);
         // The first curve channel is replaced by three points that lift the middle (128 to 210)
         // and keep the ends at 0 and 255.
         std::vector<CurvePoints> channels = a.Curves.Channels.Vector();
         channels[0] = CurvePoints{CurvePoint{0, 0}, CurvePoint{128, 210}, CurvePoint{255, 255}};
         return s.WithAdjustment(a.WithCurves(a.Curves.WithChannels(EquatableList<CurvePoints>(channels))));
     }},
    {FilterCommand::HueSaturation,
     [](const FilterSettings& s) {
         // Each call to WithX returns new settings; the result of the chain is what the session
         // receives.
         return s.WithAdjustment(Edited(s, FilterCommand::HueSaturation)
                                     .WithHsvSettings(HueSaturationSettings::From(120, 30, 0, false, ColorRange::Master)));
     }},
    {FilterCommand::Exposure,
     [](const FilterSettings& s) {
         // Only Exposure is set; every other field keeps its ExposureSettings default.
         ExposureSettings e;
         e.Exposure = 1.5;
         return s.WithAdjustment(Edited(s, FilterCommand::Exposure).WithExposureSettings(e));
     }},
    {FilterCommand::GradientMap, [](const FilterSettings& s) { return s.WithAdjustment(Edited(s, FilterCommand::GradientMap)); }},
    {FilterCommand::Grain,
     [](const FilterSettings& s) {
         // Grain() reads the adjustment's grain settings so that Amount alone changes and the seed
         // the session started with is kept.
         LayerAdjustment a = Edited(s, FilterCommand::Grain);
         GrainSettings g = a.Grain();
         g.Amount = 90;
         return s.WithAdjustment(a.WithGrainSettings(g));
     }},
    {FilterCommand::GaussianBlur, [](const FilterSettings& s) { return s.WithRadius(3); }},
    {FilterCommand::MotionBlur, [](const FilterSettings& s) { return s.WithDistance(15).WithAngle(30); }},
    {FilterCommand::AddNoise, [](const FilterSettings& s) { return s.WithAmount(60); }},
    {FilterCommand::LensCorrection, [](const FilterSettings& s) { return s.WithDistortion(60); }},
    {FilterCommand::Pinch, [](const FilterSettings& s) { return s.WithStrength(90); }},
    {FilterCommand::Spherize, [](const FilterSettings& s) { return s.WithStrength(-80); }},
    {FilterCommand::Twirl, [](const FilterSettings& s) { return s.WithTwirlAngle(300); }},
    {FilterCommand::Wave, [](const FilterSettings& s) { return s.WithAmplitude(25).WithWavelength(30); }},
    {FilterCommand::PolarCoordinates, [](const FilterSettings& s) { return s.WithToPolar(true); }},
};

// Runs the full session script once for each entry of Scripts.
class FilterScriptTable : public CanvasFixture, public ::testing::WithParamInterface<FilterScript> {
protected:
    void Edit() {
        // The edit goes through ChangeSettings, so the view's own filter settings change.
        // ShowFilter follows, and after it the active preview holds exactly these settings, as the
        // test checks.
        View->ChangeSettings([&](ToolSettings& s) { s.Filters = GetParam().Edit(s.Filters); });
        View->ShowFilter();
    }
};

TEST_P(FilterScriptTable, PreviewEditCancelAcceptAndRemember) {
    const FilterScript& script = GetParam();
    // Two layers, so the test can check that the filter replaces only the chosen top layer and
    // leaves the one below untouched.
    const std::vector<Guid> ids = OpenDocument(48, 40, {PixelLayer("Below", 48, 40), PatternLayer("Pattern", 48, 40)});
    View->Resize(320, 240, 1);
    View->Choose(ids[1]);
    const PixelBufferPtr original = Layer(ids[1])->Image;
    const ViewState before = ViewState::Of(*View);
    ASSERT_TRUE(View->CanFilter());

    // Previewed and edited, then cancelled: no trace, no buffer left.
    View->StartFilter(script.Command, false);
    ASSERT_TRUE(View->IsFiltering());
    EXPECT_EQ(View->OpenFilter(), script.Command);
    EXPECT_FALSE(View->CanEdit());
    EXPECT_FALSE(View->CanFilter());
    // While open, a session offers a live edit of the chosen layer for a 320 by 240 view, even
    // before any settings change.
    const std::optional<LiveEdit> first = View->Previewing(320, 240);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->LayerId, ids[1]);
    Edit();
    ASSERT_TRUE(View->ActiveFilterPreview());
    EXPECT_EQ(View->ActiveFilterPreview()->Settings(), View->Settings().Filters);
    EXPECT_TRUE(View->Previewing(320, 240));
    EXPECT_EQ(View->Document(), before.Document) << "a preview never touches the document";
    View->FinishFilter(false);
    EXPECT_FALSE(View->IsFiltering());
    EXPECT_FALSE(View->OpenFilter());
    // Cancelling must restore everything ViewState captures, the document and history included.
    EXPECT_EQ(ViewState::Of(*View), before);
    EXPECT_TRUE(View->RememberedFilters().empty()) << "only accepted sessions are remembered";

    // Accepted: one step named after the filter, the layer's pixels replaced.
    View->StartFilter(script.Command, false);
    Edit();
    // Captured before FinishFilter so it can be compared with what the view remembers for this
    // command.
    const FilterSettings accepted = View->Settings().Filters;
    View->FinishFilter(true);
    EXPECT_FALSE(View->IsFiltering());
    // The undo name is the command's title, and the layer gets a new image buffer instead of a
    // changed shared one.
    EXPECT_EQ(View->History().UndoEntries().size(), before.UndoCount + 1);
    EXPECT_EQ(UndoName(), Localizer::Plain(English(FilterTitle(script.Command))));
    EXPECT_NE(Layer(ids[1])->Image, original);
    // The lower layer is still the same shared pointer as before, so the filter built no copy of
    // it.
    EXPECT_EQ(Layer(ids[0]), before.Document->Layer(ids[0]));
    ASSERT_TRUE(View->RememberedFilters().contains(script.Command));
    EXPECT_EQ(View->RememberedFilters().at(script.Command), accepted);

    // The next session: filters start from what was accepted, with a new seed; adjustments start over.
    View->StartFilter(script.Command, false);
    const FilterSettings next = View->Settings().Filters;
    // Every new session draws a fresh seed, so the seed is not part of the remembered state.
    EXPECT_NE(next.Seed, accepted.Seed);
    // Commands with a value below AdjustmentCommandCount are the adjustments. Their next session
    // starts from a fresh StartingAdjustment with the new seed, while the other filters reopen
    // with the accepted settings and only the seed changed.
    if (static_cast<int32_t>(script.Command) < AdjustmentCommandCount)
        EXPECT_EQ(next, FilterSettings{}.WithAdjustment(StartingAdjustment(script.Command, next.Seed)).WithSeed(next.Seed));
    else
        EXPECT_EQ(next, accepted.WithSeed(next.Seed));
    // FilterAdjustment gives the session's adjustment. For a filter with none, it gives the grain
    // adjustment StartingAdjustment falls back to.
    EXPECT_EQ(View->FilterAdjustment(), next.Adjustment ? *next.Adjustment : StartingAdjustment(script.Command, next.Seed));
    View->FinishFilter(false);

    // Undo brings back the layer as it was.
    View->Undo();
    // Undo restores the original buffer itself, compared as a pointer, not a pixel-equal copy.
    EXPECT_EQ(Layer(ids[1])->Image, original);
}

INSTANTIATE_TEST_SUITE_P(Commands, FilterScriptTable, ::testing::ValuesIn(Scripts),
                         [](const ::testing::TestParamInfo<FilterScript>& info) {
                             // Each instance is named after its command's enum name, so a failure
                             // names the filter.
                             return std::string(EnumName(info.param.Command));
                         });

TEST_F(CanvasFixture, RemoveBackgroundIsTheSixteenthSessionAndEndsWithoutAStep) {
    const std::vector<Guid> ids = OpenDocument(32, 32, {PatternLayer("Pattern", 32, 32)});
    View->Choose(ids[0]);
    const ViewState before = ViewState::Of(*View);
    // Remove Background runs as a background job, not a live preview, so Previewing reports
    // nothing.
    View->StartFilter(FilterCommand::RemoveBackground, false);
    EXPECT_TRUE(View->IsFiltering());
    EXPECT_EQ(View->OpenFilter(), FilterCommand::RemoveBackground);
    EXPECT_FALSE(View->Previewing(100, 100)) << "the job previews through the document, not a live edit";
    // The wait lets the job finish and Tick collects its result; here the result is a failure.
    // Accepting a failed job then leaves the view as before, with no step and nothing remembered.
    CanvasView::WaitForBackgroundTasks();
    View->Tick();
    EXPECT_TRUE(View->BackgroundFailure());
    View->FinishFilter(true);
    EXPECT_FALSE(View->IsFiltering());
    EXPECT_EQ(ViewState::Of(*View), before);
    EXPECT_TRUE(View->RememberedFilters().empty());
}

// ---- Sessions and the gate ----

TEST_F(CanvasFixture, NothingOpensWithoutAPrimaryPixelLayer) {
    // Opening chooses the top pixel layer: a document of a folder and an empty layer has none.
    const std::vector<Guid> ids = OpenDocument(20, 20, {EmptyLayer("Folder", 20, 20, true), EmptyLayer("Empty", 20, 20)});
    // Tries three states in turn: no explicit choice, the folder chosen, and the empty layer
    // chosen. None of them gives a primary pixel layer, so no command starts.
    for (const std::optional<Guid>& chosen : {std::optional<Guid>(), std::optional<Guid>(ids[0]), std::optional<Guid>(ids[1])}) {
        if (chosen) View->Choose(*chosen);
        const ViewState before = ViewState::Of(*View);
        EXPECT_FALSE(View->CanFilter());
        for (FilterCommand command : {FilterCommand::GaussianBlur, FilterCommand::Levels, FilterCommand::RemoveBackground}) {
            View->StartFilter(command, false);
            EXPECT_FALSE(View->IsFiltering());
        }
        // The refused starts must not change the view at all, the history included.
        EXPECT_EQ(ViewState::Of(*View), before);
    }
}

// While a session is open, the commands below that could change the document are refused.
TEST_F(CanvasFixture, AnOpenSessionHoldsTheDocumentAndIgnoresASecondStart) {
    const std::vector<Guid> ids = OpenDocument(20, 20, {PatternLayer("A", 20, 20)});
    View->Choose(ids[0]);
    View->StartFilter(FilterCommand::GaussianBlur, false);
    EXPECT_FALSE(View->CanAddAdjustmentLayer());
    // A second start and an adjustment-layer edit are both ignored: the open command stays
    // Gaussian Blur.
    View->StartFilter(FilterCommand::Twirl, false);
    View->EditAdjustmentLayer(ids[0]);
    EXPECT_EQ(View->OpenFilter(), FilterCommand::GaussianBlur);
    // Changing the tool is refused too, so the tool stays Move and the session keeps its layer.
    View->SetTool(CanvasTool::Brush);
    EXPECT_EQ(View->Tool(), CanvasTool::Move);
    View->AddLayer();
    EXPECT_EQ(View->Document()->Layers.Count(), 1);
    View->FinishFilter(false);
}

// FilterKey returns whether the open session consumed the key.
TEST_F(CanvasFixture, FilterKeysTakeEverythingButTheZoomShortcuts) {
    const std::vector<Guid> ids = OpenDocument(20, 20, {PatternLayer("A", 20, 20)});
    View->Choose(ids[0]);
    EXPECT_FALSE(View->FilterKey('A', false)) << "nothing open";
    View->StartFilter(FilterCommand::AddNoise, false);
    // With the flag set, '0' and '1' are not consumed, so the zoom shortcuts still reach the view.
    EXPECT_FALSE(View->FilterKey('0', true));
    EXPECT_FALSE(View->FilterKey('1', true));
    EXPECT_TRUE(View->FilterKey('0', false));
    EXPECT_TRUE(View->FilterKey('A', false));
    EXPECT_TRUE(View->FilterKey('B', true));
    EXPECT_TRUE(View->IsFiltering());
    // Key 27 (Escape) cancels the session and records nothing. Key 13 (Enter) accepts it and
    // records one step named after the filter.
    EXPECT_TRUE(View->FilterKey(27, false));
    EXPECT_FALSE(View->IsFiltering());
    EXPECT_TRUE(View->History().UndoEntries().empty());
    View->StartFilter(FilterCommand::AddNoise, false);
    EXPECT_TRUE(View->FilterKey(13, false));
    EXPECT_FALSE(View->IsFiltering());
    EXPECT_EQ(UndoName(), "Add Noise");
}

TEST_F(CanvasFixture, AdjustmentLayerAtTheTopWhenNothingIsChosen) {
    // Opening chooses the top plain layer: a document of folders alone leaves nothing chosen.
    OpenDocument(30, 20, {EmptyLayer("A", 30, 20, true), EmptyLayer("B", 30, 20, true)});
    // With nothing chosen, the new adjustment layer goes to the top of the stack.
    ASSERT_TRUE(View->Chosen().Empty());
    const ViewState before = ViewState::Of(*View);

    // The flag true makes the session add an adjustment layer to the open document at once, so the
    // preview runs through the document itself.
    View->StartFilter(FilterCommand::Levels, true);
    ASSERT_TRUE(View->FilteringLayer());
    const CanvasDocumentPtr open = View->Document();
    ASSERT_EQ(open->Layers.Count(), 3);
    // Index 2 is the top of three layers. The new layer has no image, the command's default
    // adjustment, and a transform covering the whole 30 by 20 canvas with high sampling.
    const ImageLayer& added = *open->Layers[2];
    EXPECT_EQ(added.Name, "Levels");
    EXPECT_EQ(added.Adjustment, LayerAdjustment(AdjustmentKind::Levels));
    EXPECT_FALSE(added.Image);
    EXPECT_EQ(added.Transform, LayerTransform(Point{0, 0}, Size{30, 20}).WithSampling(LayerSampling::High));
    EXPECT_TRUE(View->Chosen().Empty()) << "the chosen layers stay as they were";
    // Cancelling removes the added layer, so the view matches the state captured before the
    // session.
    View->FinishFilter(false);
    EXPECT_EQ(ViewState::Of(*View), before);

    View->StartFilter(FilterCommand::Levels, true);
    const Guid id = View->Document()->Layers[2]->Id;
    // Accepting keeps the layer as the step "New Levels Layer" and makes it the primary layer.
    // Sessions that add an adjustment layer never fill RememberedFilters.
    View->FinishFilter(true);
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "New Levels Layer");
    EXPECT_EQ(View->Primary(), id);
    EXPECT_TRUE(View->RememberedFilters().empty()) << "adjustment-layer sessions are not remembered";
}

TEST_F(CanvasFixture, AdjustmentLayerGoesJustAbovetheChosenLayerInItsFolder) {
    const Guid folder = Guid::NewGuid();
    ImageLayer group = *EmptyLayer("Folder", 20, 20, true);
    group.Id = folder;
    ImageLayer inside = *PatternLayer("Inside", 20, 20);
    inside.ParentId = folder;
    // Stack order: the folder, its child "Inside", then "Top". The chosen layer is the child at
    // index 1.
    const std::vector<Guid> ids = OpenDocument(
        20, 20, {std::make_shared<const ImageLayer>(group), std::make_shared<const ImageLayer>(inside), PatternLayer("Top", 20, 20)});
    View->Choose(ids[1]);
    View->StartFilter(FilterCommand::Curves, true);
    // The new layer lands at index 2, just above the chosen child and under "Top", and takes the
    // child's folder as its parent.
    const ImageLayer& added = *View->Document()->Layers[2];
    EXPECT_EQ(added.Adjustment->Kind, AdjustmentKind::Curves);
    EXPECT_EQ(added.ParentId, folder);
    View->FinishFilter(true);
    // Four layers after accepting: the three opened plus the one added.
    EXPECT_EQ(View->Document()->Layers.Count(), 4);
}

TEST_F(CanvasFixture, OnlyTheSixAdjustmentsBecomeLayers) {
    const std::vector<Guid> ids = OpenDocument(20, 20, {PatternLayer("A", 20, 20)});
    View->Choose(ids[0]);
    // Gaussian Blur has no adjustment kind, so a request for an adjustment layer falls back to a
    // pixel preview on the chosen layer.
    View->StartFilter(FilterCommand::GaussianBlur, true);
    EXPECT_FALSE(View->FilteringLayer());
    EXPECT_TRUE(View->ActiveFilterPreview());
    EXPECT_EQ(View->Document()->Layers.Count(), 1);
    View->FinishFilter(false);
}

TEST_F(CanvasFixture, EditingAnAdjustmentLayerWithPreviewOffHidesItUntilAccepted) {
    ImageLayer levels = *EmptyLayer("Levels", 20, 20);
    levels.Adjustment = LayerAdjustment(AdjustmentKind::Exposure).WithExposureSettings(ExposureSettings{});
    ImageLayer hidden = *EmptyLayer("Hidden", 20, 20);
    hidden.Adjustment = LayerAdjustment(AdjustmentKind::Grain).WithGrainSettings(GrainSettings{30, 2, 40, 99});
    hidden.IsVisible = false;
    // Layer 0 is pixels, layer 1 a visible exposure layer, layer 2 a hidden grain layer that
    // carries its own seed.
    const std::vector<Guid> ids = OpenDocument(20, 20, {PatternLayer("A", 20, 20), std::make_shared<const ImageLayer>(levels),
                                                        std::make_shared<const ImageLayer>(hidden)});
    const ViewState before = ViewState::Of(*View);

    View->EditAdjustmentLayer(ids[1]);
    EXPECT_TRUE(View->FilteringLayer());
    EXPECT_EQ(View->OpenFilter(), FilterCommand::Exposure);
    EXPECT_EQ(View->Primary(), ids[1]);
    // The exposure layer carries no seed, so the session's seed is 0.
    EXPECT_EQ(View->Settings().Filters.Seed, 0u);
    ExposureSettings brighter;
    brighter.Exposure = 2;
    // The adjustment is written into the layer as it is edited. A cancel must therefore put the
    // original document back, which the check below confirms.
    View->SetFilterAdjustment(levels.Adjustment->WithExposureSettings(brighter));
    EXPECT_EQ(Layer(ids[1])->Adjustment->ExposureSettings, brighter) << "the document carries the edit";
    // With preview off, the layer being edited is hidden so that the canvas shows its look without
    // the adjustment.
    View->ChangeSettings([](ToolSettings& s) { s.PreviewOn = false; });
    View->ShowFilter();
    EXPECT_FALSE(Layer(ids[1])->IsVisible);
    View->FinishFilter(false);
    EXPECT_EQ(View->Document(), before.Document);
    EXPECT_EQ(View->History().UndoEntries().size(), 0u);

    View->EditAdjustmentLayer(ids[1]);
    View->SetFilterAdjustment(levels.Adjustment->WithExposureSettings(brighter));
    View->ChangeSettings([](ToolSettings& s) { s.PreviewOn = false; });
    View->ShowFilter();
    // Accepting with preview off makes the layer visible again and records "Edit Exposure Layer".
    View->FinishFilter(true);
    EXPECT_TRUE(Layer(ids[1])->IsVisible);
    EXPECT_EQ(Layer(ids[1])->Adjustment->ExposureSettings, brighter);
    EXPECT_EQ(UndoName(), "Edit Exposure Layer");

    // The grain layer's session takes its seed (99) from the layer's grain settings.
    View->EditAdjustmentLayer(ids[2]);
    EXPECT_EQ(View->OpenFilter(), FilterCommand::Grain);
    EXPECT_EQ(View->Settings().Filters.Seed, 99u);
    // Accepting an unedited session on a hidden layer leaves it hidden and adds no step, so the
    // history still holds one entry.
    EXPECT_TRUE(View->FilterKey(13, false));
    EXPECT_FALSE(Layer(ids[2])->IsVisible) << "a hidden adjustment layer stays hidden";
    EXPECT_EQ(View->History().UndoEntries().size(), 1u) << "an unchanged session records nothing";

    // Only layers that carry an adjustment open a session; the pixel layer is refused.
    View->EditAdjustmentLayer(ids[0]);
    EXPECT_FALSE(View->IsFiltering()) << "a pixel layer is no adjustment layer";
}

TEST_F(CanvasFixture, AdjustmentLayerSessionSamplesTheLayersBelow) {
    ImageLayer levels = *EmptyLayer("Levels", 16, 16);
    levels.Adjustment = LayerAdjustment(AdjustmentKind::Levels);
    // Red lies below the adjustment layer and Blue above it, so a source made from the layers
    // below must show only Red.
    const std::vector<Guid> ids = OpenDocument(16, 16, {PixelLayer("Red", 16, 16, Rgba{255, 0, 0, 255}),
                                                        std::make_shared<const ImageLayer>(levels),
                                                        PixelLayer("Blue", 16, 16, Rgba{0, 0, 255, 255})});
    View->EditAdjustmentLayer(ids[1]);
    // FilterSourceColour gives the 0 to 1 colour of the source under a document point, here pure
    // red.
    const std::optional<std::array<double, 3>> colour = View->FilterSourceColour(Point{3.5, 4.5});
    ASSERT_TRUE(colour);
    EXPECT_EQ(*colour, (std::array<double, 3>{1, 0, 0}));
    ASSERT_TRUE(View->SourceHistogram());
    const auto red = View->SourceHistogram()->Channel(1);
    // The 16 by 16 source gives 256 pixels, and all of them fall into bin 255 of channel 1.
    EXPECT_EQ(red[255], 256);
    View->FinishFilter(false);
    // The source histogram is dropped when the session ends.
    EXPECT_FALSE(View->SourceHistogram()) << "the source goes with the session";
}

// ---- Samplers ----

TEST_F(CanvasFixture, CompositeColourIsStraightAndCachedPerDocument) {
    // Four pixels in a row: fully transparent, half-covered (alpha 128), opaque white, and an
    // untouched fourth.
    PixelBufferRef pixels = PixelBuffer::Allocate(4, 1);
    SetPixel(*pixels, 0, 0, 0, 0, 0, 0);
    SetPixel(*pixels, 1, 0, 64, 32, 0, 128);
    SetPixel(*pixels, 2, 0, 255, 255, 255, 255);
    ImageLayer layer;
    layer.Transform = LayerTransform{Point{0, 0}, Size{4, 1}};
    layer.Image = pixels.Detach();
    OpenDocument(4, 1, {std::make_shared<const ImageLayer>(std::move(layer))});
    // A pixel with alpha 0 has no colour, so the sampler returns nothing.
    EXPECT_FALSE(View->CompositeColour(Point{0.5, 0.5})) << "alpha 0";
    // The point is floored to pixel 1. Channels 64 and 32 at alpha 128 come back as 0.5 and 0.25,
    // so the colour is divided by alpha.
    const std::optional<std::array<double, 3>> half = View->CompositeColour(Point{1.9, 0.2});
    ASSERT_TRUE(half);
    EXPECT_DOUBLE_EQ((*half)[0], 0.5);
    EXPECT_DOUBLE_EQ((*half)[1], 0.25);
    EXPECT_EQ(View->CompositeColour(Point{2, 0}), (std::array<double, 3>{1, 1, 1}));
    // x 4 is past the last column and x -0.1 is left of the first, so both fall outside.
    EXPECT_FALSE(View->CompositeColour(Point{4, 0}));
    EXPECT_FALSE(View->CompositeColour(Point{-0.1, 0}));
    // The first samples flattened the document into one cached buffer. A further sample of the
    // same document allocates nothing, and ReleaseComposite frees exactly that one buffer.
    const int32_t cached = PixelBuffer::LiveCount();
    View->CompositeColour(Point{1, 0});
    EXPECT_EQ(PixelBuffer::LiveCount(), cached) << "the same document flattens once";
    View->ReleaseComposite();
    EXPECT_EQ(PixelBuffer::LiveCount(), cached - 1);
}

TEST_F(CanvasFixture, SourceColourOfAFlippedLayerReadsTheMirroredColumn) {
    // Column x of the image has red x * 80: 0, 80, 160 and 240.
    PixelBufferRef pixels = PixelBuffer::Allocate(4, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) SetPixel(*pixels, x, y, static_cast<uint8_t>(x * 80), 0, 0, 255);
    ImageLayer layer;
    // The 4 by 2 image fills an 8 by 4 box at (10, 10), so each image pixel covers 2 by 2 document
    // units, and FlipX mirrors the columns.
    layer.Transform = LayerTransform{Point{10, 10}, Size{8, 4}}.WithFlipX(true);
    layer.Image = pixels.Detach();
    const Guid id = layer.Id;
    OpenDocument(40, 40, {std::make_shared<const ImageLayer>(std::move(layer))});
    View->Choose(id);
    // With no session open there is no source to sample.
    EXPECT_FALSE(View->FilterSourceColour(Point{11, 11})) << "no session, no source";
    View->StartFilter(FilterCommand::GaussianBlur, false);
    // Document x 11 is the box's first column: with FlipX it shows the image's last one.
    const std::optional<std::array<double, 3>> left = View->FilterSourceColour(Point{11, 11});
    ASSERT_TRUE(left);
    EXPECT_DOUBLE_EQ((*left)[0], 240.0 / 255);
    // x 17.5 is box column 7.5, image column 3, which the flip turns into column 0 with red 0.
    const std::optional<std::array<double, 3>> right = View->FilterSourceColour(Point{17.5, 13});
    ASSERT_TRUE(right);
    EXPECT_DOUBLE_EQ((*right)[0], 0);
    // The box spans x 10 up to 18 but not including it; 18 and 9.9 both lie outside.
    EXPECT_FALSE(View->FilterSourceColour(Point{18, 12})) << "the box's right edge is outside";
    EXPECT_FALSE(View->FilterSourceColour(Point{9.9, 12}));
    View->FinishFilter(false);
}

TEST_F(CanvasFixture, HistogramOfALargeSourceComesFromACopyOfAtMost1024Pixels) {
    const std::vector<Guid> ids = OpenDocument(4000, 3000, {PixelLayer("Big", 4000, 3000, Rgba{10, 20, 30, 255})});
    View->Choose(ids[0]);
    View->StartFilter(FilterCommand::Levels, false);
    // Counted after the session opens, so the change below comes only from PrepareSource.
    const int32_t live = PixelBuffer::LiveCount();
    View->PrepareSource();
    EXPECT_EQ(PixelBuffer::LiveCount(), live) << "the source is the layer's own image; the copies are gone";
    ASSERT_TRUE(View->SourceHistogram());
    const auto composite = View->SourceHistogram()->Channel(1);
    // The histogram counts total 1000 by 750, a quarter of the 4000 by 3000 layer along each side,
    // which keeps the copy within 1024 pixels a side.
    EXPECT_EQ(std::accumulate(composite.begin(), composite.end(), 0.0), 1000.0 * 750.0);
    View->FinishFilter(false);
}

TEST_F(CanvasFixture, BelowFlattensTheLayersUnderOneAndLiftsOrphansOutOfTheirFolder) {
    const Guid folder = Guid::NewGuid();
    ImageLayer inside = *PixelLayer("Inside", 8, 8, Rgba{0, 255, 0, 255});
    inside.ParentId = folder;
    ImageLayer group = *EmptyLayer("Folder", 8, 8, true);
    group.Id = folder;
    group.IsVisible = false;  // hidden: its content shows below the cut only once lifted out
    ImageLayerPtr base = PixelLayer("Base", 8, 8, Rgba{255, 0, 0, 255});
    ImageLayerPtr top = PixelLayer("Top", 8, 8, Rgba{0, 0, 255, 255});
    // Stack order: Base (red), the folder's green child, Top (blue), then the hidden folder, which
    // is listed after its child.
    const std::vector<Guid> ids = OpenDocument(
        8, 8, {base, std::make_shared<const ImageLayer>(inside), top, std::make_shared<const ImageLayer>(group)});
    {
        // Flattening below Top covers Base and the green child. At pixel (3, 3), with four bytes a
        // pixel, green is 255 and blue 0, so the child shows even though its folder is hidden.
        PixelBufferRef below = CanvasView::Below(*View->Document(), ids[2]);
        ASSERT_EQ(below.Get()->Width(), 8);
        EXPECT_EQ(below.Get()->Row(3)[3 * 4 + 1], 255) << "the folder's child, lifted to the top level";
        EXPECT_EQ(below.Get()->Row(3)[3 * 4 + 2], 0);
    }
    {
        PixelBufferRef below = CanvasView::Below(*View->Document(), ids[0]);
        // Below the first layer, and below an id that is not in the document, the result is fully
        // transparent (alpha byte 0).
        EXPECT_EQ(below.Get()->Row(0)[3], 0) << "nothing lies below the first layer";
    }
    {
        PixelBufferRef below = CanvasView::Below(*View->Document(), Guid::NewGuid());
        EXPECT_EQ(below.Get()->Row(0)[3], 0);
    }
}

TEST_F(CanvasFixture, DocumentAtTurnsAWindowPixelIntoADocumentPoint) {
    // With no document open, no window point maps to a document point.
    EXPECT_FALSE(View->DocumentAt(Point{1, 1}));
    OpenDocument(100, 50, {PatternLayer("A", 100, 50)});
    View->Resize(Rect{20, 10, 296, 146}, 316, 156, 1);
    View->ActualPixels();
    // DocumentAt drops the fractional part of the window pixel, so (168.9, 83.7) maps like (168,
    // 83) taken through ToView and the viewport.
    const Point centre = View->Viewport().DocumentPoint(View->ToView(168, 83), Size{100, 50});
    EXPECT_EQ(View->DocumentAt(Point{168.9, 83.7}), centre);
}

TEST_F(CanvasFixture, ClosingTheTabEndsTheSessionAndReleasesItsSource) {
    const std::vector<Guid> ids = OpenDocument(20, 20, {PatternLayer("A", 20, 20)});
    OpenDocument(20, 20, {PatternLayer("B", 20, 20)});
    View->ChooseTopImageLayer();
    // The session runs on the second tab, the one shown, and PrepareSource builds its source
    // before the tab is closed.
    View->StartFilter(FilterCommand::Levels, true);
    View->PrepareSource();
    // Closing the shown tab ends its session and frees its source. Editing is allowed again, and
    // the first tab's document, layer A, is the one shown.
    View->Close();
    EXPECT_FALSE(View->IsFiltering());
    EXPECT_FALSE(View->SourceHistogram());
    EXPECT_TRUE(View->CanEdit());
    EXPECT_EQ(View->Document()->Layers[0]->Id, ids[0]);
}

}  // namespace
}  // namespace ormolite::shell::testing
