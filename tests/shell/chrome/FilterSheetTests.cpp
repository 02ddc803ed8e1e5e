/*
 * Drives each filter sheet through the panels fixture. A command starts a filter session on the
 * canvas view. Frame copies the view's filtering state into the window facts and draws, the chrome
 * then opens a FilterSheet, and the tests find it among the open sheets. Edits go through the
 * toolkit (focus, typed characters, commit) or through clicks and drags placed by painted text and
 * fill colours. Assertions read the view's filter settings, history and document. The Levels,
 * Curves and Hue/Saturation subclasses build ramp and colour-block images, plus helpers that map
 * levels or hues onto the painted panels.
 */
#include "shell/chrome/FilterSheet.h"

#include <gtest/gtest.h>

#include "core/model/Localizer.h"
#include "shell/canvas/FilterStart.h"
#include "shell/chrome/ColourSheet.h"
#include "tests/shell/chrome/PanelsFixture.h"

namespace ormolite::shell {
namespace {

using testing::PixelLayer;

class FilterSheetTest : public testing::PanelsFixture {
protected:
    // Layer ids from OpenDocument; the first is the layer chosen as the filter's target.
    std::vector<Guid> ids;

    void SetUp() override {
        PanelsFixture::SetUp();
        // A 40 by 30 document whose single pixel layer covers it, chosen so pixel filters have
        // something to work on.
        ids = OpenDocument(40, 30, {PixelLayer("a", 40, 30)});
        View->Choose(ids[0]);
    }
    void TearDown() override {
        // A session can leave background tasks running; waiting here keeps them from outliving the
        // view the base teardown disposes.
        CanvasView::WaitForBackgroundTasks();
        PanelsFixture::TearDown();
    }
    // The window's facts follow the canvas view, as the program's bridge does.
    void Frame() {
        // Without this copy the chrome would never see a session start or end, and the sheet would
        // neither open nor close.
        Facts.filtering = View->IsFiltering();
        Draw();
    }
    // Starts a session on the view and lets the chrome pick it up, as a menu command would.
    FilterSheet* Start(FilterCommand command) {
        // False starts an ordinary session; tests that pass true get an extra adjustment layer at
        // the top of the stack, which cancelling removes again.
        View->StartFilter(command, false);
        Frame();
        return Sheet();
    }
    FilterSheet* Sheet() {
        // Returns the first open FilterSheet, skipping others such as a colour sheet stacked over
        // it; null when none is open.
        for (const auto& s : TheChrome().OpenSheets())
            if (auto* f = dynamic_cast<FilterSheet*>(s.get())) return f;
        return nullptr;
    }
    void TypeInto(const std::string& id, const std::string& text) {
        Ui& ui = TheChrome().Toolkit();
        // A field is focused by its id, which here is its English label. Each byte is cast to one
        // UTF-16 unit, so only ASCII text types correctly. The commit applies the text to the
        // setting.
        ui.Focus(id, "");
        for (const char c : text) ui.Char(static_cast<char16_t>(c));
        ui.CommitFocus();
        Frame();
    }
    // Painted text and field ids are compared against the English labels.
    static std::string English(TextKey key) { return std::string(Localizer::Text(key, Language::English)); }
    // The live settings the view holds for the current session.
    const FilterSettings& Filters() const { return View->Settings().Filters; }
};

TEST_F(FilterSheetTest, EveryCommandOpensItsSheetWithTitleWidthPreviewAndReset) {
    struct Case {
        FilterCommand Command;
        const char* Title;
        double Width;
    };
    // Levels is 440 wide, Curves 400, Hue/Saturation 460, and every other sheet 380.
    const Case cases[] = {
        {FilterCommand::Levels, "Levels", 440},         {FilterCommand::Curves, "Curves", 400},
        {FilterCommand::HueSaturation, "Hue/Saturation", 460}, {FilterCommand::Exposure, "Exposure", 380},
        {FilterCommand::GradientMap, "Gradient Map", 380}, {FilterCommand::Grain, "Grain", 380},
        {FilterCommand::GaussianBlur, "Gaussian Blur", 380}, {FilterCommand::MotionBlur, "Motion Blur", 380},
        {FilterCommand::AddNoise, "Add Noise", 380},     {FilterCommand::LensCorrection, "Lens Correction", 380},
        {FilterCommand::RemoveBackground, "Remove Background", 380}, {FilterCommand::Pinch, "Pinch", 380},
        {FilterCommand::Spherize, "Spherize", 380},      {FilterCommand::Twirl, "Twirl", 380},
        {FilterCommand::Wave, "Wave", 380},              {FilterCommand::PolarCoordinates, "Polar Coordinates", 380},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        FilterSheet* sheet = Start(c.Command);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->Title(), c.Title);
        EXPECT_EQ(sheet->Width(), c.Width);
        EXPECT_TRUE(Drawn(c.Title));
        EXPECT_TRUE(Drawn(English(TextKey::LabelPreview)));
        EXPECT_TRUE(Drawn(English(TextKey::DialogReset)));
        // Preview starts switched on for every sheet.
        EXPECT_EQ(sheet->Preview(), std::optional<bool>(true));
        // Remove Background never allows OK here, because no model is present.
        EXPECT_EQ(sheet->CanAccept(), c.Command != FilterCommand::RemoveBackground);
        // Lets any background work started for the session finish before it is cancelled.
        CanvasView::WaitForBackgroundTasks();
        TheChrome().Cancel(*sheet);
        Frame();
        EXPECT_EQ(Sheet(), nullptr);
        EXPECT_FALSE(View->IsFiltering());
        // Cancelling leaves no undo step behind.
        EXPECT_FALSE(View->CanUndo());
    }
}

TEST_F(FilterSheetTest, SliderFieldsAndChoicesEditTheirOwnField) {
    struct Case {
        FilterCommand Command;
        TextKey Label;
        std::string Typed;
        std::function<double(const FilterSettings&)> Read;
        double Expected;
    };
    // Adjustment-based filters keep their values inside the adjustment, read through its typed
    // accessor rather than a plain field.
    const auto exposure = [](const FilterSettings& s) { return s.Adjustment->Exposure(); };
    const auto grain = [](const FilterSettings& s) { return s.Adjustment->Grain(); };
    // Typed values are limited and rounded per field. For example, 12.34 is kept to 12.3, 9999
    // stops at the radius limit 250, noise amount 0 rises to 0.1, wavelength 1 rises to 2, gamma 0
    // rises to 0.01, 1.555 becomes 1.56 and 0.12345 becomes 0.1234.
    const Case cases[] = {
        {FilterCommand::GaussianBlur, TextKey::LabelRadius, "12.34", [](auto& s) { return s.Radius; }, 12.3},
        {FilterCommand::GaussianBlur, TextKey::LabelRadius, "9999", [](auto& s) { return s.Radius; }, 250},
        {FilterCommand::MotionBlur, TextKey::LabelAngle, "-45", [](auto& s) { return s.Angle; }, -45},
        {FilterCommand::MotionBlur, TextKey::LabelDistance, "33", [](auto& s) { return s.Distance; }, 33},
        {FilterCommand::AddNoise, TextKey::LabelAmount, "0", [](auto& s) { return s.Amount; }, 0.1},
        {FilterCommand::LensCorrection, TextKey::LabelRemoveDistortion, "-70", [](auto& s) { return s.Distortion; }, -70},
        {FilterCommand::Pinch, TextKey::LabelAmount, "-30", [](auto& s) { return s.Strength; }, -30},
        {FilterCommand::Spherize, TextKey::LabelAmount, "80", [](auto& s) { return s.Strength; }, 80},
        {FilterCommand::Twirl, TextKey::LabelAngle, "500", [](auto& s) { return s.TwirlAngle; }, 500},
        {FilterCommand::Wave, TextKey::LabelWavelength, "1", [](auto& s) { return s.Wavelength; }, 2},
        {FilterCommand::Wave, TextKey::LabelAmplitude, "40", [](auto& s) { return s.Amplitude; }, 40},
        {FilterCommand::Exposure, TextKey::LabelExposure, "1.555", [=](auto& s) { return exposure(s).Exposure; }, 1.56},
        {FilterCommand::Exposure, TextKey::LabelOffset, "0.12345", [=](auto& s) { return exposure(s).Offset; }, 0.1234},
        {FilterCommand::Exposure, TextKey::LabelGamma, "0", [=](auto& s) { return exposure(s).Gamma; }, 0.01},
        {FilterCommand::Grain, TextKey::LabelAmount, "70", [=](auto& s) { return grain(s).Amount; }, 70},
        {FilterCommand::Grain, TextKey::LabelSize, "3.25", [=](auto& s) { return grain(s).Size; }, 3.2},
        {FilterCommand::Grain, TextKey::LabelRoughness, "5", [=](auto& s) { return grain(s).Roughness; }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(English(c.Label) + " " + c.Typed);
        FilterSheet* sheet = Start(c.Command);
        ASSERT_NE(sheet, nullptr);
        const FilterSettings before = Filters();
        TypeInto(English(c.Label), c.Typed);
        EXPECT_DOUBLE_EQ(c.Read(Filters()), c.Expected);
        // Editing a field must never reseed the random parts of a filter.
        EXPECT_EQ(Filters().Seed, before.Seed);
        // Each case cancels, so the next Start opens a fresh session instead of finding a sheet
        // already open.
        TheChrome().Cancel(*sheet);
        Frame();
    }
    // Pinch and Spherize show the same single row.
    Start(FilterCommand::Pinch);
    EXPECT_TRUE(Drawn("Amount"));
    // The row's unit is drawn as a separate "%" text.
    EXPECT_TRUE(Drawn("%"));
    TheChrome().Cancel(*Sheet());
}

TEST_F(FilterSheetTest, NoiseAndPolarChoicesAndTheMonochromaticBox) {
    FilterSheet* sheet = Start(FilterCommand::AddNoise);
    ASSERT_NE(sheet, nullptr);
    // Clicks the centre of the painted text for a label and redraws. If the label is missing, the
    // ASSERT leaves only the lambda, and the test goes on.
    const auto click = [&](TextKey key) {
        const testing::PaintCall* call = Painter.TextCall(English(key));
        ASSERT_NE(call, nullptr) << English(key);
        Click({call->area.X + call->area.Width / 2, call->area.Y + call->area.Height / 2});
        Frame();
    };
    // The sheet opens on uniform noise and on rectangular to polar, whatever the record's defaults say.
    EXPECT_FALSE(Filters().Gaussian);
    EXPECT_TRUE(FilterSettings{}.Gaussian);
    click(TextKey::NoiseGaussian);
    EXPECT_TRUE(Filters().Gaussian);
    click(TextKey::NoiseUniform);
    EXPECT_FALSE(Filters().Gaussian);
    // The box is checked as a toggle from whatever it starts at, not against a fixed value.
    const bool mono = Filters().Monochromatic;
    click(TextKey::LabelMonochromatic);
    EXPECT_EQ(Filters().Monochromatic, !mono);
    TheChrome().Cancel(*sheet);
    Frame();

    sheet = Start(FilterCommand::PolarCoordinates);
    EXPECT_TRUE(Filters().ToPolar);
    // The plain record's default is the opposite of what the sheet opens on.
    EXPECT_FALSE(FilterSettings{}.ToPolar);
    click(TextKey::PolarToRectangular);
    EXPECT_FALSE(Filters().ToPolar);
    click(TextKey::PolarFromRectangular);
    EXPECT_TRUE(Filters().ToPolar);
    TheChrome().Cancel(*sheet);
}

TEST_F(FilterSheetTest, AcceptRecordsOneStepAndTheNextSessionStartsFromIt) {
    FilterSheet* sheet = Start(FilterCommand::GaussianBlur);
    TypeInto("Radius", "4");
    // Kept so the accepted document can be shown to differ by value, not merely by pointer.
    const CanvasDocumentPtr before = View->Document();
    TheChrome().Accept(*sheet);
    Frame();
    EXPECT_EQ(Sheet(), nullptr);
    ASSERT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Gaussian Blur");
    EXPECT_NE(*View->Document(), *before);

    // Reopened: the accepted radius; cancelling a change keeps the accepted one remembered.
    sheet = Start(FilterCommand::GaussianBlur);
    EXPECT_EQ(Filters().Radius, 4);
    // A live preview of radius 9 replaces the shown document until the cancel below.
    TypeInto("Radius", "9");
    const CanvasDocumentPtr accepted = View->Document();
    TheChrome().Cancel(*sheet);
    Frame();
    // Cancelling restores the document as it was after the accepted blur, and adds no history.
    EXPECT_EQ(*View->Document(), *accepted);
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    Start(FilterCommand::GaussianBlur);
    // The remembered radius is the accepted 4, not the cancelled 9.
    EXPECT_EQ(Filters().Radius, 4);
    TheChrome().Cancel(*Sheet());
}

TEST_F(FilterSheetTest, AnAdjustmentAcceptedIsOneStepNamedAfterIt) {
    FilterSheet* sheet = Start(FilterCommand::Exposure);
    TypeInto("Exposure", "2");
    TheChrome().Accept(*sheet);
    Frame();
    ASSERT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Exposure");
}

TEST_F(FilterSheetTest, ResetKeepsTheSeedAndGivesDefaults) {
    FilterSheet* sheet = Start(FilterCommand::AddNoise);
    // Read before any edit, because reset must give this seed back rather than a new one.
    const uint32_t seed = Filters().Seed;
    TypeInto("Amount", "200");
    // Panel state set directly, to see which parts Reset clears (the selected point) and which it
    // keeps (the armed eyedropper).
    sheet->SelectedPoint = 3;
    sheet->LevelsSampling = LevelsSample::Gray;
    // Reset returns a callable; the second pair of parentheses runs it.
    sheet->Reset()();
    // Reset goes to the sheet's starting settings (uniform noise), not to the record's defaults,
    // which would have Gaussian on.
    EXPECT_EQ(Filters(), StartingFilterSettings().WithSeed(seed));
    EXPECT_FALSE(Filters().Gaussian);
    EXPECT_FALSE(sheet->SelectedPoint);
    // An armed eyedropper stays armed.
    EXPECT_EQ(sheet->LevelsSampling, LevelsSample::Gray);
    // An armed eyedropper is what makes the sheet take canvas input.
    EXPECT_TRUE(sheet->UsesCanvas());
    sheet->LevelsSampling.reset();
    TheChrome().Cancel(*sheet);
    Frame();

    sheet = Start(FilterCommand::Grain);
    const uint32_t grainSeed = Filters().Seed;
    TypeInto("Amount", "80");
    sheet->Reset()();
    ASSERT_TRUE(Filters().Adjustment);
    // For an adjustment filter, Reset rebuilds the adjustment from its starting values with the
    // session's own seed.
    EXPECT_EQ(*Filters().Adjustment, StartingAdjustment(FilterCommand::Grain, grainSeed));
    TheChrome().Cancel(*sheet);
}

TEST_F(FilterSheetTest, PreviewOffShowsTheDocumentUnchanged) {
    FilterSheet* sheet = Start(FilterCommand::GaussianBlur);
    TypeInto("Radius", "5");
    // Previewing gives a value only while a preview image is being shown.
    EXPECT_TRUE(View->Previewing(40, 30).has_value());
    sheet->SetPreview(false);
    EXPECT_EQ(sheet->Preview(), std::optional<bool>(false));
    EXPECT_FALSE(View->Previewing(40, 30).has_value());
    // Absent means on.
    sheet->SetPreview(std::nullopt);
    EXPECT_EQ(sheet->Preview(), std::optional<bool>(true));
    EXPECT_TRUE(View->Previewing(40, 30).has_value());
    TheChrome().Cancel(*sheet);

    // An adjustment layer being edited is hidden while the box is off, and comes back with the settings.
    View->StartFilter(FilterCommand::Exposure, true);
    Frame();
    sheet = Sheet();
    ASSERT_NE(sheet, nullptr);
    // The session's layer is the last in the stack.
    const Guid layer = View->Document()->Layers.Vector().back()->Id;
    TypeInto("Exposure", "3");
    sheet->SetPreview(false);
    EXPECT_FALSE(Layer(layer)->IsVisible);
    sheet->SetPreview(true);
    EXPECT_TRUE(Layer(layer)->IsVisible);
    // Turning preview back on restores visibility and keeps the typed exposure on the layer.
    EXPECT_EQ(Layer(layer)->Adjustment->Exposure().Exposure, 3);
    TheChrome().Cancel(*sheet);
    Frame();
    EXPECT_FALSE(View->CanUndo());
    // Cancelling removes the added layer and leaves nothing to undo.
    EXPECT_EQ(View->Document()->Layers.Vector().size(), 1u);
}

TEST_F(FilterSheetTest, RemoveBackgroundWithoutAModelWarnsAndNeverEnablesOk) {
    FilterSheet* sheet = Start(FilterCommand::RemoveBackground);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->CanAccept());
    CanvasView::WaitForBackgroundTasks();
    // After the background check finishes, Tick lets the view pick up its result, and the next
    // frame draws the warning.
    View->Tick();
    Frame();
    EXPECT_TRUE(Drawn(English(TextKey::NoteAiUnavailable)));
    EXPECT_FALSE(sheet->CanAccept());
    // Quality Advanced brings the three sliders, each editing the background settings.
    EXPECT_FALSE(Drawn(English(TextKey::LabelRefine)));
    const testing::PaintCall* advanced = Painter.TextCall(English(TextKey::QualityAdvanced));
    ASSERT_NE(advanced, nullptr);
    Click({advanced->area.X + advanced->area.Width / 2, advanced->area.Y + advanced->area.Height / 2});
    Frame();
    EXPECT_EQ(Filters().Background.Quality, BackgroundQuality::Advanced);
    EXPECT_TRUE(Drawn(English(TextKey::LabelRefine)));
    // Refine stops at 40, so typing 50 reads back 40.
    TypeInto(English(TextKey::LabelRefine), "50");
    TypeInto(English(TextKey::LabelMatteContrast), "40");
    TypeInto(English(TextKey::LabelShiftEdge), "-3");
    EXPECT_EQ(Filters().Background.Refine, 40);
    EXPECT_EQ(Filters().Background.Contrast, 40);
    EXPECT_EQ(Filters().Background.ShiftEdge, -3);
    // Enter does not accept while OK is disabled.
    TheChrome().Accept(*sheet);
    EXPECT_TRUE(View->IsFiltering());
    TheChrome().Cancel(*sheet);
    Frame();
    EXPECT_FALSE(View->CanUndo());
}

TEST_F(FilterSheetTest, TheSelectionNoteShowsForPixelSessionsOnly) {
    const std::string note = English(TextKey::NoteLimitedToSelection);
    FilterSheet* sheet = Start(FilterCommand::Twirl);
    EXPECT_FALSE(Drawn(note));
    TheChrome().Cancel(*sheet);
    // With everything selected, a pixel filter applies only inside the selection, and the note
    // appears.
    View->SelectAll();
    sheet = Start(FilterCommand::Twirl);
    EXPECT_TRUE(Drawn(note));
    TheChrome().Cancel(*sheet);
    // The selection is still active, but an adjustment-layer session shows no note.
    View->StartFilter(FilterCommand::Levels, true);
    Frame();
    ASSERT_NE(Sheet(), nullptr);
    EXPECT_FALSE(Drawn(note));
    TheChrome().Cancel(*Sheet());
}

// ---- Levels ----

TEST(FilterSheetHandles, APressTakesTheNearestHandleAndTiesFollowTheSide) {
    // values holds the handles' levels, pair marks a two-handle row, and c is the pressed level;
    // HandleAt returns the nearest handle's index.
    struct Case {
        std::vector<double> values;
        bool pair;
        double c;
        int32_t expected;
    };
    // With three handles tied at 50, a press at 49 takes the lower index, while 50 or 51 takes the
    // higher. A pair always prefers index 0 on a tie.
    const Case cases[] = {
        {{0, 127.5, 255}, false, 40, 0},
        {{0, 127.5, 255}, false, 100, 1},
        {{0, 127.5, 255}, false, 200, 2},
        // Black and grey at the same level: left of them the lower, on or right of them the higher.
        {{50, 50, 255}, false, 49, 0},
        {{50, 50, 255}, false, 50, 1},
        {{50, 50, 255}, false, 51, 1},
        {{50, 200, 200}, false, 199, 1},
        {{50, 200, 200}, false, 201, 2},
        // A pair keeps index order on a tie wherever the press is.
        {{100, 100}, true, 99, 0},
        {{100, 100}, true, 101, 0},
        {{10, 240}, true, 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(FilterSheet::HandleAt(c.values, c.pair, c.c), c.expected);
    }
}

// Reuses the filter sheet helpers, but calls the panels fixture's SetUp directly so the base's 40
// by 30 document is never opened. It opens the 64 by 32 ramp and starts Levels instead.
class LevelsPanelTest : public FilterSheetTest {
protected:
    FilterSheet* sheet = nullptr;
    void SetUp() override {
        testing::PanelsFixture::SetUp();
        ids = OpenDocument(64, 32, {Gradient()});
        View->Choose(ids[0]);
        sheet = Start(FilterCommand::Levels);
        ASSERT_NE(sheet, nullptr);
    }
    // A horizontal ramp: red rises left to right, green falls, blue stays at 64.
    static ImageLayerPtr Gradient() {
        PixelBufferRef pixels = PixelBuffer::Allocate(64, 32);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 64; ++x)
                ormolite::testing::SetPixel(*pixels, x, y, static_cast<uint8_t>(x * 4), static_cast<uint8_t>(255 - x * 4), 64, 255);
        ImageLayer layer;
        layer.Name = "ramp";
        layer.Transform = LayerTransform{{0, 0}, Size{64, 32}};
        layer.Image = pixels.Detach();
        return std::make_shared<const ImageLayer>(std::move(layer));
    }
    LevelsSettings Levels() const { return View->FilterAdjustment().Levels; }
    // Ranges is indexed by the channel enum. Index 0 is the combined channel the sheet opens on,
    // then red, green and blue at 1 to 3, as the eyedropper test reads them.
    LevelRange Shown() const { return Levels().Ranges.Vector()[static_cast<size_t>(Levels().Channel)]; }
    // The histogram's background, found by its colour.
    Rect Histogram() const {
        for (const auto& call : Painter.calls)
            if (call.kind == testing::PaintCall::Fill && call.colour == Colour{0.09f, 0.09f, 0.095f, 1}) return call.area;
        ADD_FAILURE() << "no histogram";
        return {};
    }
    // Drags a handle of the input row (the row after the histogram and its gap) between two levels.
    void DragInput(double from, double to, double rowOffset = 130 + 10) {
        const Rect h = Histogram();
        const double y = h.Y + rowOffset + 7;
        Drag({h.X + from / 255 * h.Width, y}, {h.X + to / 255 * h.Width, y});
        Frame();
    }
    void ClickText(TextKey key, int32_t nth = 0) {
        const std::string text = English(key);
        for (const auto& call : Painter.calls)
            if (call.kind == testing::PaintCall::Text && call.text == text && nth-- == 0) {
                Click({call.area.X + call.area.Width / 2, call.area.Y + call.area.Height / 2});
                Frame();
                return;
            }
        ADD_FAILURE() << text;
    }
};

TEST_F(LevelsPanelTest, TypedInputLevelsKeepTheirOrder) {
    TypeInto("Input White", "100");
    EXPECT_EQ(Shown().White, 100);
    TypeInto("Input Black", "180");
    // Black cannot reach white, so 180 typed against white 100 stops at 99.
    EXPECT_EQ(Shown().Black, 99);
    TypeInto("Input White", "20");
    // White cannot drop to black either, so 20 typed against black 99 stays at 100.
    EXPECT_EQ(Shown().White, 100);
    TypeInto("Gamma", "2.5");
    EXPECT_EQ(Shown().Gamma, 2.5);
    // Output black may pass output white.
    TypeInto("Output White", "40");
    TypeInto("Output Black", "200");
    // Output black and output white are not kept in order.
    EXPECT_EQ(Shown().OutputBlack, 200);
    EXPECT_EQ(Shown().OutputWhite, 40);
    // Another channel edits only its own range.
    ClickText(TextKey::ChannelRed);
    EXPECT_EQ(Levels().Channel, LevelsChannel::Red);
    EXPECT_EQ(Levels().Ranges.Vector()[0].White, 100);
    TypeInto("Input Black", "30");
    // Typing in the red channel changed Ranges[1] only; the combined range at 0 keeps its black
    // 99.
    EXPECT_EQ(Levels().Ranges.Vector()[1].Black, 30);
    EXPECT_EQ(Levels().Ranges.Vector()[0].Black, 99);
}

TEST_F(LevelsPanelTest, DraggedHandlesFollowTheirTieRules) {
    DragInput(0, 60);
    EXPECT_EQ(Shown().Black, 60);
    // The grey handle (at the midpoint) dragged onto the black point.
    DragInput(FilterSheet::Midpoint(Shown()), 60);
    EXPECT_NEAR(Shown().Gamma, std::log(0.001) / std::log(0.5), 1e-9);
    // Black and grey now (nearly) coincide: a press just right of them takes grey.
    DragInput(255, 250);
    EXPECT_EQ(Shown().White, 250);
    // 60.4 lies on or right of the tied black and grey, so the press takes grey. Dragging it onto
    // white at 250 drives gamma to its lowest value, 0.1.
    DragInput(60.4, 250);
    EXPECT_NEAR(Shown().Gamma, 0.1, 1e-12);  // onto the white point: raised to the lowest gamma
    EXPECT_EQ(Shown().Black, 60);
    // The white handle cannot pass the black one.
    DragInput(250, 10);
    // White stops at 61, one level above black at 60.
    EXPECT_EQ(Shown().White, 61);
    // Output handles: the row below the ramp.
    const double outputRow = 130 + 10 + 14 + 10 + 28 + 10 + 4 + 12 + 10;
    DragInput(255, 30, outputRow);
    EXPECT_EQ(Shown().OutputWhite, 30);
    DragInput(0, 120, outputRow);
    EXPECT_EQ(Shown().OutputBlack, 120);
}

TEST_F(LevelsPanelTest, EyedroppersArmSampleAndResetLeavesThemArmed) {
    EXPECT_FALSE(sheet->UsesCanvas());
    ClickText(TextKey::SampleWhite);
    EXPECT_EQ(sheet->LevelsSampling, LevelsSample::White);
    EXPECT_TRUE(Drawn(English(TextKey::NoteSampleWhite)));
    EXPECT_TRUE(sheet->UsesCanvas());
    // Column 32: red 128, green 127, blue 64.
    sheet->CanvasPress({32.5, 5.5}, false);
    EXPECT_EQ(Levels().Ranges.Vector()[1].White, 128);
    EXPECT_EQ(Levels().Ranges.Vector()[2].White, 127);
    EXPECT_EQ(Levels().Ranges.Vector()[3].White, 64);
    // Dragging keeps sampling; outside the document nothing changes.
    sheet->CanvasDrag({16.5, 5.5}, 10, false);
    EXPECT_EQ(Levels().Ranges.Vector()[1].White, 64);
    const LevelsSettings before = Levels();
    sheet->CanvasPress({500, 500}, false);
    EXPECT_EQ(Levels(), before);
    sheet->Reset()();
    EXPECT_EQ(sheet->LevelsSampling, LevelsSample::White);
    // The same button again disarms; another replaces.
    Frame();
    ClickText(TextKey::SampleBlack);
    EXPECT_EQ(sheet->LevelsSampling, LevelsSample::Black);
    ClickText(TextKey::SampleBlack);
    EXPECT_FALSE(sheet->LevelsSampling);
}

TEST_F(LevelsPanelTest, AutoDisarmsAndKeepsTheChannel) {
    ClickText(TextKey::ChannelGreen);
    ClickText(TextKey::SampleGray);
    // Auto works from the view's source histogram, which must exist.
    ASSERT_TRUE(View->SourceHistogram());
    ClickText(TextKey::AutoColor);
    EXPECT_FALSE(sheet->LevelsSampling);
    EXPECT_EQ(Levels().Channel, LevelsChannel::Green);
    // The result is exactly the automatic colour levels for that histogram, with the green channel
    // kept as the shown one.
    EXPECT_EQ(Levels(), LevelsAutomatic::Auto(LevelsAuto::Color, *View->SourceHistogram()).WithChannel(LevelsChannel::Green));
    EXPECT_TRUE(Drawn(English(TextKey::NoteHistogramOwn)));
    TheChrome().Accept(*sheet);
    Frame();
    EXPECT_EQ(UndoName(), "Levels");
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
}

// ---- Curves ----

class CurvesPanelTest : public LevelsPanelTest {
protected:
    // Same ramp document as Levels, but with the Curves sheet.
    void SetUp() override {
        testing::PanelsFixture::SetUp();
        ids = OpenDocument(64, 32, {Gradient()});
        View->Choose(ids[0]);
        sheet = Start(FilterCommand::Curves);
        ASSERT_NE(sheet, nullptr);
    }
    // The curve's points for one channel, indexed like the Levels ranges.
    std::vector<CurvePoint> Points(LevelsChannel channel = LevelsChannel::Rgb) const {
        return View->FilterAdjustment().Curves.Channels.Vector()[static_cast<size_t>(channel)].Vector();
    }
    // Maps a curve point in levels to window coordinates; y is flipped, so output 255 is at the
    // graph's top edge.
    Point At(double x, double y) const {
        const Rect g = Histogram();  // the graph's square has the same background
        return {g.X + x / 255 * g.Width, g.Y + g.Height - y / 255 * g.Height};
    }
    void Press(double x, double y) {
        Click(At(x, y));
        Frame();
    }
    void DragLevels(double x0, double y0, double x1, double y1) {
        Drag(At(x0, y0), At(x1, y1));
        Frame();
    }
};

TEST_F(CurvesPanelTest, AClickAddsAPointAndNearClicksGrabInstead) {
    Press(100.2, 150.4);
    // The press adds a point rounded to whole levels (100.2 and 150.4 become 100 and 150), kept in
    // input order between the end points.
    EXPECT_EQ(Points(), (std::vector<CurvePoint>{{0, 0}, {100, 150}, {255, 255}}));
    EXPECT_EQ(sheet->SelectedPoint, 1);
    EXPECT_TRUE(Drawn(English(TextKey::LabelCurveInput)));
    EXPECT_TRUE(Drawn(English(TextKey::CurvesRemovePoint)));
    // Within the hit distance (14 DIPs, about 12 levels on this graph) grabs the point.
    Press(104, 150);
    EXPECT_EQ(Points().size(), 3u);
    // Inputs at 1 or less, 254 or more, or within a level of a point add nothing.
    for (const double x : {0.6, 254.4}) {
        Press(x, 128);
        EXPECT_EQ(Points().size(), 3u) << x;
    }
    // Typed fields: Input held between its neighbours, Output limited to 0..255.
    TypeInto("Input", "300");
    // Input 300 stops at 254, one level below the next point at 255.
    EXPECT_EQ(Points()[1].X, 254);
    TypeInto("Output", "-5");
    // Output -5 is limited to 0.
    EXPECT_EQ(Points()[1].Y, 0);
    // Remove Point is offered for inner points only.
    ClickText(TextKey::CurvesRemovePoint);
    EXPECT_EQ(Points().size(), 2u);
    EXPECT_FALSE(sheet->SelectedPoint);
}

TEST_F(CurvesPanelTest, DragsStopShortOfNeighboursAndEndsMoveOnlyVertically) {
    Press(60, 60);
    Press(180, 180);
    ASSERT_EQ(Points().size(), 4u);
    DragLevels(60, 60, 220, 90);
    // Dragging toward x 220 stops at 179, one level short of the neighbour at 180; the output
    // follows freely to 90.
    EXPECT_EQ(Points()[1], (CurvePoint{179, 90}));
    DragLevels(0.5, 0.5, 40, 30);
    // An end point keeps its input of 0 and moves only in output; it becomes the selected point.
    EXPECT_EQ(Points()[0], (CurvePoint{0, 30}));
    EXPECT_EQ(sheet->SelectedPoint, 0);
    // No Remove Point for an end; Reset Curve returns only the shown channel to the diagonal.
    EXPECT_FALSE(Drawn(English(TextKey::CurvesRemovePoint)));
    ClickText(TextKey::ChannelRed);
    // Switching channels clears the selection.
    EXPECT_FALSE(sheet->SelectedPoint);
    Press(128, 30);
    EXPECT_EQ(Points(LevelsChannel::Red).size(), 3u);
    ClickText(TextKey::CurvesResetCurve);
    EXPECT_EQ(Points(LevelsChannel::Red), (std::vector<CurvePoint>{{0, 0}, {255, 255}}));
    // The combined channel still has its four points.
    EXPECT_EQ(Points().size(), 4u);
}

TEST_F(CurvesPanelTest, TheThirtyThirdPointIsNotAddedButPointsStillMove) {
    std::vector<CurvePoint> points{{0, 0}};
    // Thirty inner points at 8, 16, ..., 240, plus the two ends, make 32.
    for (int32_t i = 1; i <= 30; ++i) points.push_back({i * 8.0, i * 8.0});
    points.push_back({255, 255});
    const LayerAdjustment a = View->FilterAdjustment();
    std::vector<CurvePoints> channels = a.Curves.Channels.Vector();
    channels[0] = CurvePoints(points);
    // The crowded curve is installed through the view directly, not through clicks.
    View->SetFilterAdjustment(a.WithCurves(a.Curves.WithChannels(EquatableList<CurvePoints>(channels))));
    Frame();
    Press(251, 10);  // far from every point, in a free input
    // The press adds nothing because the curve already holds 32 points.
    EXPECT_EQ(Points().size(), 32u);
    DragLevels(240, 240, 240, 200);
    // The point at 240 is index 30 (i = 30); with the input unchanged, it moves down to 200.
    EXPECT_EQ(Points()[30], (CurvePoint{240, 200}));
}

// ---- Gradient map ----

TEST_F(FilterSheetTest, GradientMapBarFollowsReverseWhileSwatchesKeepTheirColours) {
    FilterSheet* sheet = Start(FilterCommand::GradientMap);
    ASSERT_NE(sheet, nullptr);
    // The bar's colours are the stops of the first gradient painted.
    const auto bar = [&]() -> std::vector<Colour> {
        for (const auto& call : Painter.calls)
            if (call.kind == testing::PaintCall::Gradient) return call.stops;
        return {};
    };
    // Black to white before Reverse.
    EXPECT_EQ(bar(), (std::vector<Colour>{{0, 0, 0, 1}, {1, 1, 1, 1}}));
    const testing::PaintCall* reverse = Painter.TextCall(English(TextKey::LabelReverse));
    ASSERT_NE(reverse, nullptr);
    // Clicks just inside the left end of the Reverse label's area.
    Click({reverse->area.X + 2, reverse->area.Y + reverse->area.Height / 2});
    Frame();
    EXPECT_TRUE(View->FilterAdjustment().GradientMap().Reversed);
    EXPECT_EQ(bar(), (std::vector<Colour>{{1, 1, 1, 1}, {0, 0, 0, 1}}));
    // The swatches still show Shadows (black) first.
    const testing::PaintCall* shadows = Painter.TextCall(English(TextKey::LabelShadows));
    ASSERT_NE(shadows, nullptr);
    const testing::PaintCall* highlights = Painter.TextCall(English(TextKey::LabelHighlights));
    ASSERT_NE(highlights, nullptr);
    EXPECT_LT(shadows->area.X, highlights->area.X);

    // The shadows swatch opens the colour sheet over the filter sheet; its changes show live, and
    // cancelling it puts the colour back.
    Click({shadows->area.X - 10, shadows->area.Y + shadows->area.Height / 2});
    Frame();
    // The colour sheet opens on top, as the last open sheet.
    auto* colour = dynamic_cast<ColourSheet*>(TheChrome().OpenSheets().back().get());
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->Title(), "Shadows");
    colour->SetRgb(1, 0, 0);
    // The colour change reaches the filter adjustment at once, before the colour sheet is closed.
    EXPECT_EQ(View->FilterAdjustment().GradientMap().Shadows, (AdjustmentColor{1, 0, 0}));
    TheChrome().Cancel(*colour);
    Frame();
    EXPECT_EQ(View->FilterAdjustment().GradientMap().Shadows, (AdjustmentColor{0, 0, 0}));
    // Cancelling the colour sheet leaves the filter sheet open and the session running.
    EXPECT_EQ(Sheet(), sheet);
    EXPECT_TRUE(View->IsFiltering());
    TheChrome().Accept(*sheet);
    Frame();
    EXPECT_EQ(UndoName(), "Gradient Map");
}

// ---- Hue/Saturation ----

class HueSaturationPanelTest : public LevelsPanelTest {
protected:
    // A 56 by 32 document of seven colour blocks, starting Hue/Saturation.
    void SetUp() override {
        testing::PanelsFixture::SetUp();
        ids = OpenDocument(56, 32, {Blocks()});
        View->Choose(ids[0]);
        sheet = Start(FilterCommand::HueSaturation);
        ASSERT_NE(sheet, nullptr);
    }
    // Seven blocks 8 pixels wide: red, yellow, green, cyan, blue, magenta, grey.
    static ImageLayerPtr Blocks() {
        static constexpr uint8_t colours[7][3] = {{255, 0, 0},   {255, 255, 0}, {0, 255, 0},    {0, 255, 255},
                                                  {0, 0, 255},   {255, 0, 255}, {128, 128, 128}};
        PixelBufferRef pixels = PixelBuffer::Allocate(56, 32);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 56; ++x) {
                // x / 8 picks the block, so block i covers columns 8i to 8i + 7.
                const auto& c = colours[x / 8];
                ormolite::testing::SetPixel(*pixels, x, y, c[0], c[1], c[2], 255);
            }
        ImageLayer layer;
        layer.Name = "blocks";
        layer.Transform = LayerTransform{{0, 0}, Size{56, 32}};
        layer.Image = pixels.Detach();
        return std::make_shared<const ImageLayer>(std::move(layer));
    }
    // The middle of block i, in document points.
    static Point BlockAt(int32_t i) { return {i * 8 + 4.5, 16.5}; }
    HueSaturationSettings Hsv() const { return View->FilterAdjustment().ResolvedHsv(); }
    // The host answers the popup with the range's enum value as an item index; the popup is opened
    // by clicking the current range's name.
    void ChooseRange(ColorRange range) {
        Host.popupAnswer = static_cast<int32_t>(range);
        ClickText(FilterSheet::RangeName(Hsv().Range));
    }
    // The plain spectrum's row: its first strip is the only pure red fill before it.
    Rect PlainSpectrum() const {
        for (const auto& call : Painter.calls)
            if (call.kind == testing::PaintCall::Fill && call.colour == Colour{1, 0, 0, 1})
                return {call.area.X, call.area.Y, (call.area.Width - 0.6) * 72, call.area.Height};
        ADD_FAILURE() << "no spectrum";
        return {};
    }
    // Drags on the band handle row (below the plain spectrum and its gap) from one hue to another.
    void DragBand(double from, double to) {
        const Rect s = PlainSpectrum();
        // 14 for the spectrum row, 10 for the gap, and 6 into the band handle row.
        const double y = s.Y + 14 + 10 + 6;
        Drag({s.X + from / 360 * s.Width, y}, {s.X + to / 360 * s.Width, y});
        Frame();
    }
    void SetHsvBand(const HueBand& band) {
        const HueSaturationSettings now = Hsv();
        // Replaces only the current range's band, leaving the other ranges' bands and settings
        // alone.
        sheet->SetHsv(now.WithBands(now.Bands.With(now.Range, band)));
        Frame();
    }
    // A targeted drag as the chrome reports it: a press, two moves and the release.
    void TargetedDrag(const Point& document, double dx, bool ctrl) {
        sheet->CanvasPress(document, ctrl);
        sheet->CanvasDrag({document.X + dx / 2, document.Y}, dx / 2, ctrl);
        sheet->CanvasDrag({document.X + dx, document.Y}, dx, ctrl);
        sheet->CanvasRelease();
        Frame();
    }
};

TEST(FilterSheetHueNames, RangeSampleAndHandleTexts) {
    EXPECT_EQ(FilterSheet::RangeName(ColorRange::Master), TextKey::RangeMaster);
    EXPECT_EQ(FilterSheet::RangeName(ColorRange::Magentas), TextKey::RangeMagentas);
    // A value outside the enum falls back to the Master name.
    EXPECT_EQ(FilterSheet::RangeName(static_cast<ColorRange>(42)), TextKey::RangeMaster);
    EXPECT_EQ(FilterSheet::HueSampleName(HueSampleMode::Remove), TextKey::HueSubtractFromSample);
    EXPECT_EQ(FilterSheet::HueSampleHint(HueSampleMode::Add), TextKey::NoteHueAddToSample);
    // Handles are listed as falloff start, range start, range end and falloff end, three spaces
    // apart.
    EXPECT_EQ(FilterSheet::HandleText(ColorRanges::DefaultBand(ColorRange::Reds)), "315°   345°   15°   45°");
    // Degrees are rounded to whole numbers: -0.4 gives 0, 10.5 gives 10, 11.5 gives 12, and 359.6
    // shows 360 rather than wrapping.
    EXPECT_EQ(FilterSheet::HandleText(HueBand{-0.4, 10.5, 11.5, 359.6}), "0°   10°   12°   360°");
    // Nearest on the circle, the first of equals.
    const HueBand reds = ColorRanges::DefaultBand(ColorRange::Reds);
    // The reds band is 315, 345, 15, 45. At 359, 345 is 14 away against 16 for 15, so index 1
    // wins. At 0, both are 15 away, and the first of the two wins.
    EXPECT_EQ(FilterSheet::NearestHandle(reds, 359), 1);
    EXPECT_EQ(FilterSheet::NearestHandle(reds, 0), 1);
    EXPECT_EQ(FilterSheet::NearestHandle(reds, 30), 2);
    // At 200, 315 is 115 away and 45 is 155 away, so index 0 wins.
    EXPECT_EQ(FilterSheet::NearestHandle(reds, 200), 0);
}

TEST_F(HueSaturationPanelTest, TheRangePopupSwitchesRangesAndTheSlidersEditOnlyThatRange) {
    // Master: no band rows or eyedroppers, Targeted Adjustment offered.
    EXPECT_TRUE(Drawn("Master"));
    EXPECT_FALSE(Drawn(English(TextKey::HueSample)));
    EXPECT_FALSE(Drawn(English(TextKey::LabelInvertRange)));
    EXPECT_TRUE(Drawn(English(TextKey::HueTargeted)));
    // Hue is limited to -180 in the ranged mode.
    TypeInto("Hue", "-400");
    EXPECT_EQ(Hsv().Adjustments.Get(ColorRange::Master), (RangeAdjustment{-180, 0, 0}));

    ChooseRange(ColorRange::Greens);
    // Seven ranges, Master first and checked as the current one, with no separators.
    ASSERT_EQ(Host.lastPopupItems.size(), 7u);
    EXPECT_TRUE(Host.lastPopupItems[0].Checked);
    EXPECT_EQ(Host.lastPopupItems[6].Label, "Magentas");
    EXPECT_TRUE(Host.lastPopupSeparators.empty());
    EXPECT_EQ(Hsv().Range, ColorRange::Greens);
    EXPECT_TRUE(Drawn(FilterSheet::HandleText(ColorRanges::DefaultBand(ColorRange::Greens))));
    EXPECT_TRUE(Drawn(English(TextKey::HueSample)));
    EXPECT_TRUE(Drawn(English(TextKey::LabelInvertRange)));
    TypeInto("Saturation", "35");
    TypeInto("Lightness", "-12");
    EXPECT_EQ(Hsv().Adjustments.Get(ColorRange::Greens), (RangeAdjustment{0, 35, -12}));
    // Editing Greens leaves the Master adjustment as it was.
    EXPECT_EQ(Hsv().Adjustments.Get(ColorRange::Master), (RangeAdjustment{-180, 0, 0}));
    ClickText(TextKey::LabelInvertRange);
    EXPECT_TRUE(Hsv().InvertRange);

    // A dismissed popup changes nothing.
    Host.popupAnswer = -1;
    ClickText(TextKey::RangeGreens);
    EXPECT_EQ(Hsv().Range, ColorRange::Greens);
}

TEST_F(HueSaturationPanelTest, BandHandlesMoveOnlyWhereTheBandStaysSound) {
    ChooseRange(ColorRange::Reds);
    struct Case {
        double From, To;
        HueBand Expected;
    };
    // Each drag starts from the default reds band (315, 345, 15, 45); the press itself moves the held
    // handle, so the refused drags press right on their handle.
    const Case cases[] = {
        {350, 340, {315, 340, 15, 45}},  // the range start, nearest across the wrap
        {44, 60, {315, 345, 15, 60}},    // the falloff end
        {300, 330, {330, 345, 15, 45}},  // the falloff start
        {15, 50, {315, 345, 15, 45}},    // the range end past the falloff end: out of order
        {45, 310, {315, 345, 15, 45}},   // 355 degrees wide: refused
        {15, 340, {315, 345, 15, 45}},   // the range end before the range start
        {15, 359, {315, 345, 359, 45}},  // still after the range start: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.From) + " -> " + std::to_string(c.To));
        // Each case starts from the default reds band, so the cases do not build on one another.
        SetHsvBand(HueSaturationSettings{}.Bands.ValueOr(ColorRange::Reds, {}));
        DragBand(c.From, c.To);
        const HueBand band = Hsv().Band();
        // Half a degree allows for the rounding between pixels and hue.
        EXPECT_NEAR(band.FalloffStart, c.Expected.FalloffStart, 0.5);
        EXPECT_NEAR(band.RangeStart, c.Expected.RangeStart, 0.5);
        EXPECT_NEAR(band.RangeEnd, c.Expected.RangeEnd, 0.5);
        EXPECT_NEAR(band.FalloffEnd, c.Expected.FalloffEnd, 0.5);
    }
    // A band 2 degrees wide cannot shrink to 1.
    SetHsvBand(HueBand{100, 100.5, 101, 102});
    DragBand(102, 101);
    EXPECT_EQ(Hsv().Band(), (HueBand{100, 100.5, 101, 102}));
    // Past the bar's right end the pointer reads 360, which wraps to 0.
    SetHsvBand(ColorRanges::DefaultBand(ColorRange::Reds));
    const Rect s = PlainSpectrum();
    // The drag runs along the handle row, from range start 345 to 50 pixels past the bar's end.
    Drag({s.X + 345.0 / 360 * s.Width, s.Y + 30}, {s.X + s.Width + 50, s.Y + 30});
    Frame();
    EXPECT_EQ(Hsv().Band().RangeStart, 0);
}

TEST_F(HueSaturationPanelTest, TheTargetedDragChangesThePressedColoursRange) {
    ClickText(TextKey::HueTargeted);
    EXPECT_TRUE(sheet->Targeting);
    EXPECT_TRUE(sheet->UsesCanvas());
    EXPECT_TRUE(Drawn(English(TextKey::NoteHueTargeted)));
    struct Case {
        int32_t Block;
        double Dx;
        bool Ctrl;
        ColorRange Range;
        RangeAdjustment Expected;
    };
    // Adjustments add up from one case to the next within a range.
    const Case cases[] = {
        {2, 100, false, ColorRange::Greens, {0, 50, 0}},
        {2, -40, true, ColorRange::Greens, {-20, 50, 0}},
        {4, -300, false, ColorRange::Blues, {0, -100, 0}},
        {1, 500, true, ColorRange::Yellows, {180, 0, 0}},
        {2, 30, false, ColorRange::Greens, {-20, 65, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Block);
        TargetedDrag(BlockAt(c.Block), c.Dx, c.Ctrl);
        EXPECT_EQ(Hsv().Range, c.Range);
        EXPECT_EQ(Hsv().Adjustments.Get(c.Range), c.Expected);
        // Releasing always ends the targeted drag.
        EXPECT_FALSE(sheet->TargetDrag);
    }
    // Grey, or outside the source, starts nothing.
    const HueSaturationSettings before = Hsv();
    // A grey pixel has no hue to pick a range from.
    TargetedDrag(BlockAt(6), 80, false);
    TargetedDrag({200, 200}, 80, false);
    EXPECT_EQ(Hsv(), before);
    // Through the chrome: the canvas press reaches the sheet, Ctrl read from the host, dx in DIPs.
    const Point cyan{BlockAt(3).X + Facts.documentArea.X, BlockAt(3).Y + Facts.documentArea.Y};
    Host.ctrl = true;
    Frame_->PointerDown(cyan, false);
    Frame_->PointerMoved({cyan.X + 30, cyan.Y});
    // The drag state holds only while the pointer is down.
    EXPECT_TRUE(sheet->TargetDrag);
    // The total move is 60 DIPs, so with Ctrl held the cyans hue gains 30.
    Frame_->PointerUp({cyan.X + 60, cyan.Y});
    Host.ctrl = false;
    Frame();
    EXPECT_FALSE(sheet->TargetDrag);
    EXPECT_EQ(Hsv().Range, ColorRange::Cyans);
    EXPECT_EQ(Hsv().Adjustments.Get(ColorRange::Cyans), (RangeAdjustment{30, 0, 0}));
    // The panel shows the range the drag chose; the eyedroppers and Targeting exclude each other.
    EXPECT_TRUE(Drawn("Cyans"));
    ClickText(TextKey::HueAddToSample);
    EXPECT_EQ(sheet->HueSample, HueSampleMode::Add);
    // Arming an eyedropper turns Targeting off, and the reverse holds as well.
    EXPECT_FALSE(sheet->Targeting);
    ClickText(TextKey::HueTargeted);
    EXPECT_FALSE(sheet->HueSample);
    EXPECT_TRUE(sheet->Targeting);
    ClickText(TextKey::HueTargeted);
    EXPECT_FALSE(sheet->Targeting);
    EXPECT_FALSE(sheet->UsesCanvas());
}

TEST_F(HueSaturationPanelTest, EyedroppersMoveTheBandAndARangeChoiceDisarmsThem) {
    ChooseRange(ColorRange::Reds);
    ClickText(TextKey::HueSample);
    EXPECT_EQ(sheet->HueSample, HueSampleMode::Replace);
    EXPECT_TRUE(Drawn(English(TextKey::NoteHueSample)));
    const HueSaturationSettings before = Hsv();
    sheet->CanvasPress(BlockAt(1), false);  // yellow, hue 60
    EXPECT_EQ(Hsv(), HueSampling::Sampled(before, 60, HueSampleMode::Replace));
    // Replace centres the band's widths on the sampled hue: 30 of range and 30 of falloff each
    // side around 60 give 15, 45, 75, 105.
    EXPECT_EQ(Hsv().Band(), (HueBand{15, 45, 75, 105}));
    // A drag does not sample again; grey samples nothing; the eyedropper stays armed.
    sheet->CanvasDrag(BlockAt(4), 30, false);
    sheet->CanvasPress(BlockAt(6), false);
    EXPECT_EQ(Hsv().Band(), (HueBand{15, 45, 75, 105}));
    EXPECT_EQ(sheet->HueSample, HueSampleMode::Replace);
    ClickText(TextKey::HueSubtractFromSample);
    // Choosing another eyedropper replaces the armed one; choosing the same one again disarms it.
    EXPECT_EQ(sheet->HueSample, HueSampleMode::Remove);
    ClickText(TextKey::HueSubtractFromSample);
    EXPECT_FALSE(sheet->HueSample);
    ClickText(TextKey::HueSample);
    ChooseRange(ColorRange::Blues);
    // Picking a range disarms any eyedropper.
    EXPECT_FALSE(sheet->HueSample);
    // Reset keeps an armed eyedropper and returns the settings to the defaults.
    ClickText(TextKey::HueSample);
    sheet->Reset()();
    EXPECT_EQ(sheet->HueSample, HueSampleMode::Replace);
    // Reset returns the plain default settings, yet the armed eyedropper stays.
    EXPECT_EQ(Hsv(), HueSaturationSettings{});
}

TEST_F(HueSaturationPanelTest, ColorizeHidesTheRangeRowsAndTurningItOffClearsEverything) {
    ChooseRange(ColorRange::Cyans);
    TypeInto("Hue", "20");
    ClickText(TextKey::HueTargeted);
    // Colorize turns Targeting off and replaces the cyans edit with hue 0 and saturation 25 in
    // Master.
    ClickText(TextKey::LabelColorize);
    EXPECT_FALSE(sheet->Targeting);
    EXPECT_EQ(Hsv(), HueSaturationSettings::From(0, 25, 0, true, ColorRange::Master));
    for (const TextKey hidden : {TextKey::RangeMaster, TextKey::HueTargeted, TextKey::HueSample, TextKey::LabelInvertRange})
        EXPECT_FALSE(Drawn(English(hidden))) << English(hidden);
    // Hue runs 0 to 360 and saturation 0 to 100.
    TypeInto("Hue", "300");
    // Saturation below 0 stops at 0 in Colorize.
    TypeInto("Saturation", "-50");
    EXPECT_EQ(Hsv().Current(), (RangeAdjustment{300, 0, 0}));
    // Turning Colorize off discards everything, back to the plain defaults.
    ClickText(TextKey::LabelColorize);
    EXPECT_EQ(Hsv(), HueSaturationSettings{});
    EXPECT_TRUE(Drawn("Master"));
}

TEST_F(HueSaturationPanelTest, AcceptRecordsOneStepCancelNoneAndPreviewOffShowsTheDocument) {
    const CanvasDocumentPtr before = View->Document();
    TypeInto("Hue", "90");
    ASSERT_TRUE(View->Previewing(56, 32).has_value());
    sheet->SetPreview(false);
    EXPECT_FALSE(View->Previewing(56, 32).has_value());
    // With preview off, the document is the untouched original, even though the hue edit is still
    // held.
    EXPECT_EQ(*View->Document(), *before);
    TheChrome().Cancel(*sheet);
    Frame();
    // Cancelling leaves nothing to undo and the document unchanged.
    EXPECT_FALSE(View->CanUndo());
    EXPECT_EQ(*View->Document(), *before);

    sheet = Start(FilterCommand::HueSaturation);
    ASSERT_NE(sheet, nullptr);
    ChooseRange(ColorRange::Reds);
    TypeInto("Hue", "120");
    TheChrome().Accept(*sheet);
    Frame();
    ASSERT_EQ(View->History().UndoEntries().size(), 1u);
    EXPECT_EQ(UndoName(), "Hue/Saturation");
    // The red block turned green; the blue block is outside the reds band and stays.
    PixelBufferRef image = PixelBufferRef::RetainOf(Layer(ids[0])->Image);
    // Column 4 is the red block; a +120 hue shift in the reds range turns it green.
    const Rgba red = ormolite::testing::GetPixel(*image, 4, 16);
    EXPECT_LT(red.R, 40);
    EXPECT_GT(red.G, 200);
    // Column 36 is block 4, the blue one; it lies outside the reds band and keeps its exact value.
    EXPECT_EQ(ormolite::testing::GetPixel(*image, 36, 16), (Rgba{0, 0, 255, 255}));
}

}  // namespace
}  // namespace ormolite::shell
