// The pixel group of the tool set: answers, history steps and refusals as tables checked against the
// document afterwards (sampled pixels of the composite, of the layer and of its mask), arguments that
// must act exactly as their clamped values, and numbers far past any canvas that must neither crash nor
// stall.
#include "core/automation/PixelTools.h"

#include <gtest/gtest.h>

#include "core/base/Limits.h"
#include "core/workspace/LayerPlacement.h"
#include "core/base/Numeric.h"
#include "core/edit/BrushStroke.h"
#include "core/edit/QuadWarp.h"
#include "core/edit/WarpMesh.h"
#include "tests/core/automation/ToolSessionFixture.h"

namespace ormolite {
namespace {

using testing::Plain;
using testing::SamePixels;

// Pixel values are red, green, blue, alpha; kClear is fully transparent.
constexpr std::array<uint8_t, 4> kBlue{0, 0, 255, 255};
constexpr std::array<uint8_t, 4> kRed{255, 0, 0, 255};
constexpr std::array<uint8_t, 4> kClear{0, 0, 0, 0};

// A 40 x 30 blue photo with a red 10 x 10 square at (20, 10).
PixelBufferPtr Photo() {
    // The blue fill covers the whole canvas, and the loops then paint rows 10 to 19 and columns 20
    // to 29 red.
    PixelBufferPtr picture = Plain(40, 30, kBlue);
    for (int32_t y = 10; y < 20; ++y)
        for (int32_t x = 20; x < 30; ++x) testing::SetPixel(*picture, x, y, 255, 0, 0, 255);
    return picture;
}

// Every test starts from a session whose single layer, 'Photo', holds the picture above, with no
// steps in its history.
class PixelToolsTest : public testing::ToolSessionTest {
protected:
    PixelToolsTest() { Start(Photo()); }
    // Samples the composite, which is what the canvas shows after masks and blending, not the
    // layer's own pixels.
    std::array<uint8_t, 4> Shown(int32_t x, int32_t y) {
        PixelBufferRef composite = Composite();
        return At(*composite, x, y);
    }
    // The call's answer, checking that it recorded `step` and that one undo brings the document back.
    std::string Stepped(const std::string& tool, const std::string& arguments, const std::string& step) {
        // Documents are compared by pointer: an edit must swap in a new document object, and the
        // undo name must be the expected step.
        const CanvasDocumentPtr before = Open().Document;
        const std::string answer = Text(tool, arguments);
        EXPECT_EQ(Open().History->UndoName(), step) << arguments;
        EXPECT_NE(Open().Document, before) << arguments;
        return answer;
    }
    // The document after the undo must be the same object as before, not merely an equal one, so
    // an undo restores the recorded state exactly.
    void UndoTo(const CanvasDocumentPtr& before) {
        Text("undo", "{}");
        EXPECT_EQ(Open().Document, before);
    }
    // The bytes of the layer's image after a call, the call undone.
    std::vector<uint8_t> ImageAfter(const std::string& tool, const std::string& arguments) {
        const CanvasDocumentPtr before = Open().Document;
        Text(tool, arguments);
        // The image is read before the undo; the undo then puts the document back so the other
        // half of a pair starts from the same state.
        PixelBuffer& image = *Top().Image;
        std::vector<uint8_t> bytes;
        bytes.push_back(uint8_t(image.Width()));
        for (int32_t y = 0; y < image.Height(); ++y)
            bytes.insert(bytes.end(), image.Row(y).begin(), image.Row(y).begin() + image.Width() * 4);
        UndoTo(before);
        return bytes;
    }
};

TEST_F(PixelToolsTest, TheGroupsStandInTheListsOrder) {
    std::vector<std::string> names;
    // The test needs the definitions in the order Tools() lists them.
    for (const ToolDefinition& tool : tools_.Tools()) names.push_back(tool.Name);
    // std::search finds each run only as adjacent names in this exact order; run[2] identifies
    // which run failed.
    for (const std::vector<std::string>& run :
         {std::vector<std::string>{"rasterize_layer", "set_clipping", "set_mask", "set_effects"},
          std::vector<std::string>{"copy_to_layer", "paint_stroke", "liquify", "warp_layer", "distort_layer"}})
        EXPECT_NE(std::search(names.begin(), names.end(), run.begin(), run.end()), names.end()) << run[2];
}

// ---- paint_stroke

TEST_F(PixelToolsTest, PaintStrokeAnswersStepsAndPixels) {
    // Sample is a document position and Shown the composite pixel expected there after the call.
    struct Case {
        const char* Arguments;
        const char* Answer;
        const char* Step;
        Point Sample;
        std::array<uint8_t, 4> Shown;
    };
    // The second case counts 'strokes' and 'points' together: two strokes of 1 and 2 points plus
    // 'points' as a third gives 3 strokes and 4 points. In the third, the empty stroke is dropped
    // and half-strength red over blue shows as 128, 0, 128. On the mask, erasing leaves the layer
    // showing, while the default brush colour hides it. Heal and blur are sampled away from their
    // strokes, and the blur sample shows that a radius of 1e308 finishes without disturbing
    // distant pixels.
    const Case cases[] = {
        {R"({"tool": "brush", "color": "#FF0000", "size": 4, "points": [[2, 5], [14, 5]]})",
         "Painted 1 stroke (2 points) with brush on 'Photo'.", "Brush", {8, 5}, kRed},
        {R"({"tool": "brush", "color": "red", "size": 4, "strokes": [[[2, 25]], [[10, 25], [12, 25]]], "points": [[2, 2]]})",
         "Painted 3 strokes (4 points) with brush on 'Photo'.", "Brush", {11, 25}, kRed},
        {R"({"tool": "brush", "color": "red", "size": 4, "strokes": [[], [[2, 2]]], "opacity": 50})",
         "Painted 1 stroke (1 points) with brush on 'Photo'.", "Brush", {2, 2}, {128, 0, 128, 255}},
        {R"({"tool": "eraser", "size": 6, "points": [[5, 5]], "hardness": 7})",
         "Painted 1 stroke (1 points) with eraser on 'Photo'.", "Eraser", {5, 5}, kClear},
        {R"({"tool": "eraser", "size": 6, "points": [[5, 5]], "mask": true})",
         "Painted 1 stroke (1 points) with eraser on 'Photo''s mask.", "Eraser", {5, 5}, kBlue},
        {R"({"tool": "brush", "size": 6, "points": [[5, 5]], "mask": true})",
         "Painted 1 stroke (1 points) with brush on 'Photo''s mask.", "Brush", {5, 5}, kClear},
        // Copies from 15 pixels to the left and 10 up: the red square's corner lands at (35, 20).
        {R"({"tool": "clone", "size": 6, "source": {"x": 22, "y": 12}, "points": [[37, 22]]})",
         "Painted 1 stroke (1 points) with clone on 'Photo'.", "Clone Stamp", {36, 21}, kRed},
        {R"({"tool": "clone", "size": 6, "source": [22, 12], "points": [[37, 22]], "sample_all_layers": true})",
         "Painted 1 stroke (1 points) with clone on 'Photo'.", "Clone Stamp", {36, 21}, kRed},
        {R"({"tool": "heal", "size": 8, "points": [[22, 12], [27, 17]], "heal_mode": "proximity_match"})",
         "Painted 1 stroke (2 points) with heal on 'Photo'.", "Spot Healing", {30, 25}, kBlue},
        {R"({"tool": "blur", "size": 10, "points": [[20, 15]], "blur_radius": 1e308})",
         "Painted 1 stroke (1 points) with blur on 'Photo'.", "Blur", {2, 2}, kBlue},
    };
    for (const Case& c : cases) {
        std::string arguments = c.Arguments;
        // Inserting right after the opening brace adds the layer to every case without repeating
        // it in each string.
        arguments.insert(1, R"("layer": "Photo", )");
        const CanvasDocumentPtr before = Open().Document;
        EXPECT_EQ(Stepped("paint_stroke", arguments, c.Step), c.Answer);
        EXPECT_EQ(Shown(int32_t(c.Sample.X), int32_t(c.Sample.Y)), c.Shown) << c.Arguments;
        // Undoing after each case makes every case paint on the untouched photo.
        UndoTo(before);
    }
}

TEST_F(PixelToolsTest, HealingMakesABlemishVanishIntoItsSurroundings) {
    // A short white stroke over blue forms the blemish; the ASSERT confirms it landed before any
    // healing is tried.
    Text("paint_stroke", R"({"layer": "Photo", "tool": "brush", "color": "#FFFFFF", "size": 4, "points": [[8, 8], [9, 9]]})");
    ASSERT_EQ(Shown(8, 8), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    for (const char* mode : {"content_aware", "create_texture", "proximity_match"}) {
        const CanvasDocumentPtr blemished = Open().Document;
        // The mode is spliced into the JSON text so each of the three heal modes runs over the
        // same two points.
        Text("paint_stroke", std::string(R"({"layer": "Photo", "tool": "heal", "size": 10, "points": [[8, 8], [9, 9]], "heal_mode": ")") +
                                 mode + "\"}");
        // (7, 9) lies beside the stroke line rather than on it, so the check covers the blemish's
        // edge as well as its points.
        for (const auto& [x, y] : {std::pair{8, 8}, std::pair{9, 9}, std::pair{7, 9}}) {
            const auto healed = Shown(x, y);
            // A healed pixel must be close to the surrounding blue: red under 40 and blue over
            // 215, a tolerance rather than an exact colour.
            EXPECT_LT(healed[0], 40) << mode << " " << x << "," << y;
            EXPECT_GT(healed[2], 215) << mode << " " << x << "," << y;
        }
        // Each mode heals the same blemish because the undo returns to the blemished document, not
        // to the clean photo.
        UndoTo(blemished);
    }
}

TEST_F(PixelToolsTest, PaintStrokeOnAMaskPaintsItsLightness) {
    Text("paint_stroke", R"({"layer": "Photo", "tool": "brush", "color": "#808080", "size": 4, "points": [[5, 5]], "mask": true})");
    // Painting with mask true gives the layer a mask when it had none; the ASSERT stops before a
    // missing mask could be dereferenced.
    ASSERT_TRUE(Top().Mask);
    PixelBuffer& mask = *Top().Mask->Coverage;
    // Grey 808080 becomes mask value 128 at the dab, and parts of the new mask that were not
    // painted stay white.
    EXPECT_EQ(At(mask, 5, 5), (std::array<uint8_t, 4>{128, 128, 128, 255}));
    EXPECT_EQ(At(mask, 30, 20), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    // Half coverage shows the blue layer at alpha 128 as 0, 0, 128, 128, so the composite holds
    // colour already scaled by alpha.
    EXPECT_EQ(Shown(5, 5), (std::array<uint8_t, 4>{0, 0, 128, 128}));
}

TEST_F(PixelToolsTest, PaintStrokeScalesTheTipToTheLayersPixelsAndPaintsNewLayersOverTheCanvas) {
    // A layer whose 80 x 60 image stands in a 40 x 30 box: a 10-pixel tip is 20 of its pixels.
    ImageLayer dense;
    dense.Name = "Dense";
    dense.Image = Plain(80, 60, kBlue);
    dense.Transform.Size = {40, 30};
    // The edit swaps in a document whose layer list is the photo followed by Dense, which makes
    // Dense the top layer.
    session_.Edit(Open(), "test", [&](const CanvasDocumentPtr& document) {
        return std::make_shared<const CanvasDocument>(document->WithLayers(EquatableList<ImageLayerPtr>(
            std::vector<ImageLayerPtr>{document->Layers[0], std::make_shared<const ImageLayer>(dense)})));
    });
    Text("paint_stroke", R"({"layer": "Dense", "tool": "brush", "color": "red", "size": 10, "points": [[20, 15]]})");
    PixelBuffer& image = *Top().Image;
    int32_t painted = 0;
    // Document point (20, 15) falls on layer row 30 at 2 layer pixels per document pixel, and the
    // count takes pixels over half red along that row.
    for (int32_t x = 0; x < 80; ++x) painted += At(image, x, 30)[0] > 127;
    EXPECT_EQ(painted, 20);

    Text("add_layer", R"({"name": "Empty"})");
    // An empty layer has nothing for the eraser to remove and nothing for clone to copy, so both
    // are refused before painting.
    EXPECT_EQ(Refusal("paint_stroke", R"({"layer": "Empty", "tool": "eraser", "points": [[1, 1]]})"),
              "'Empty' has no pixels yet for eraser to work on.");
    EXPECT_EQ(Refusal("paint_stroke", R"({"layer": "Empty", "tool": "clone", "source": [1, 1], "points": [[1, 1]]})"),
              "'Empty' has no pixels to copy from; use sample_all_layers.");
    // The brush, by contrast, gives the empty layer an image sized to the 40 x 30 canvas and
    // placed at the origin.
    Text("paint_stroke", R"({"layer": "Empty", "tool": "brush", "points": [[1, 1]]})");
    ASSERT_TRUE(Top().Image);
    EXPECT_EQ(Top().Image->Width(), 40);
    EXPECT_EQ(Top().Transform, (LayerTransform{{0, 0}, {40, 30}}));
}

TEST_F(PixelToolsTest, PaintStrokeKeepsToTheSelectionAndFadesAcrossItsFeather) {
    const std::string stroke = R"({"layer": "Photo", "tool": "brush", "color": "#FF0000", "size": 12, "points": [[2, 5], [38, 5]]})";
    // The selection covers columns 10 to 29; its right edge at 30 is exclusive.
    Text("select", R"({"shape": "rectangle", "x": 10, "y": 0, "width": 20, "height": 30})");
    Text("paint_stroke", stroke);
    // The 12-pixel stroke along row 5 spans nearly the whole width, so the result shows exactly
    // where the selection clips it.
    EXPECT_EQ(Shown(9, 5), kBlue);
    EXPECT_EQ(Shown(10, 5), kRed);
    EXPECT_EQ(Shown(29, 5), kRed);
    EXPECT_EQ(Shown(30, 5), kBlue);
    Text("undo", "{}");

    // With a feather of 4 the edge column gets some red but less than the middle, and pixels well
    // outside stay blue.
    Text("modify_selection", R"({"feather": 4})");
    Text("paint_stroke", stroke);
    const auto edge = Shown(10, 5), inside = Shown(20, 5), outside = Shown(2, 5);
    EXPECT_GT(edge[0], 0);
    EXPECT_LT(edge[0], inside[0]);
    EXPECT_EQ(outside, kBlue);
    Text("undo", "{}");

    // A selection reaching past what 32-bit rectangles hold still covers the whole canvas.
    Text("select", R"({"shape": "rectangle", "x": -3e9, "y": -3e9, "width": 6e9, "height": 6e9})");
    Text("paint_stroke", stroke);
    // Column 4 lies outside the earlier 10 to 30 rectangle, so red there shows the huge selection
    // is not clipped down to nothing.
    EXPECT_EQ(Shown(4, 5), kRed);
}

TEST_F(PixelToolsTest, PaintStrokeRecordsNothingWhenNoDabReachesTheLayer) {
    // Each stroke lies wholly off the layer or at coordinates far past it. The answer still counts
    // the strokes and points given, and on a mask no mask is created either.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"tool": "brush", "points": [[-500, -500], [-400, -500]]})", "Painted 1 stroke (2 points) with brush on 'Photo'."},
        {R"({"tool": "brush", "points": [[1e300, 5], [1.7e308, -1.7e308]]})", "Painted 1 stroke (2 points) with brush on 'Photo'."},
        {R"({"tool": "eraser", "points": [[-500, -500]], "mask": true})", "Painted 1 stroke (1 points) with eraser on 'Photo''s mask."},
    };
    for (const auto& [arguments, answer] : cases) {
        std::string call = arguments;
        call.insert(1, R"("layer": "Photo", )");
        const CanvasDocumentPtr before = Open().Document;
        EXPECT_EQ(Text("paint_stroke", call), answer);
        // The same document object and an empty history mean that a call which changes no pixel
        // records no step.
        EXPECT_EQ(Open().Document, before) << arguments;
        EXPECT_FALSE(Open().History->CanUndo()) << arguments;
    }
}

TEST_F(PixelToolsTest, PaintStrokeHoldsHugeNumbersToTheirRanges) {
    // Each pair must paint the same pixels: the first argument set acts as its clamped twin.
    const std::pair<const char*, const char*> same[] = {
        {R"({"tool": "brush", "size": 1e300, "points": [[5, 5]]})", R"({"tool": "brush", "size": 5000, "points": [[5, 5]]})"},
        {R"({"tool": "brush", "size": -3, "points": [[5, 5]]})", R"({"tool": "brush", "size": 0.5, "points": [[5, 5]]})"},
        {R"({"tool": "brush", "size": 8, "hardness": -1e300, "points": [[5, 5]]})",
         R"({"tool": "brush", "size": 8, "hardness": 0, "points": [[5, 5]]})"},
        {R"({"tool": "brush", "size": 8, "opacity": 1e300, "points": [[5, 5]]})",
         R"({"tool": "brush", "size": 8, "opacity": 1, "points": [[5, 5]]})"},
        {R"({"tool": "brush", "size": 8, "points": [[5, 5], [1e300, 5]]})",
         R"({"tool": "brush", "size": 8, "points": [[5, 5], [1e9, 5]]})"},
        {R"({"tool": "clone", "size": 8, "source": [1e308, -1e308], "points": [[5, 5]]})",
         R"({"tool": "clone", "size": 8, "source": [1e9, -1e9], "points": [[5, 5]]})"},
    };
    // The huge value and its held twin each run on the same photo, since ImageAfter undoes its
    // call. Matching bytes show, for example, that size 1e300 paints like 5000 and size -3 like
    // 0.5.
    for (const auto& [huge, held] : same) {
        std::string a = huge, b = held;
        a.insert(1, R"("layer": "Photo", )");
        b.insert(1, R"("layer": "Photo", )");
        EXPECT_EQ(ImageAfter("paint_stroke", a), ImageAfter("paint_stroke", b)) << huge;
    }
}

// The adjustment layer 'Bright' is added first so one case can paint on a layer that has no
// pixels.
TEST_F(PixelToolsTest, PaintStrokeRefusals) {
    Text("add_adjustment", R"({"kind": "exposure", "name": "Bright"})");
    const std::pair<const char*, const char*> cases[] = {
        {R"({"layer": "Photo", "tool": "brush"})", "Give 'points' ([[x, y], \u2026]) or 'strokes'."},
        {R"({"layer": "Photo", "tool": "brush", "strokes": [[]], "points": []})", "Give 'points' ([[x, y], \u2026]) or 'strokes'."},
        {R"({"layer": "Photo", "tool": "pencil", "points": [[1, 1]]})", "'tool' is brush, eraser, clone, heal or blur."},
        {R"({"layer": "Photo", "tool": "Brush", "points": [[1, 1]]})", "'tool' is brush, eraser, clone, heal or blur."},
        {R"({"layer": "Photo", "points": [[1, 1]]})", "'tool' is required."},
        {R"({"layer": "Photo", "tool": "heal", "heal_mode": "magic", "points": [[1, 1]]})",
         "'heal_mode' is content_aware, create_texture or proximity_match."},
        {R"({"layer": "Photo", "tool": "clone", "points": [[1, 1]]})", "clone needs 'source': where to copy from."},
        {R"({"layer": "Photo", "tool": "clone", "source": [1, 1], "points": [[1, 1]], "mask": true})",
         "A mask takes brush, eraser or blur."},
        {R"({"layer": "Photo", "tool": "heal", "points": [[1, 1]], "mask": true})", "A mask takes brush, eraser or blur."},
        {R"({"layer": "Photo", "tool": "brush", "points": [["a", 1]]})", "A point's coordinates should be numbers."},
        {R"({"layer": "Photo", "tool": "brush", "strokes": [[[1, "NaN"]]]})", "'strokes' has a point that is not a number."},
        {R"({"layer": "Photo", "tool": "brush", "points": [[1, 1]], "size": "Infinity"})", "'size' should be a number."},
        {R"({"layer": "Bright", "tool": "brush", "points": [[1, 1]]})",
         "'Bright' is a adjustment and has no pixels; paint on a layer, or on its mask with mask true."},
        {R"({"layer": "Nobody", "tool": "brush", "points": [[1, 1]]})",
         "No layer 'Nobody'. Call get_document to see the layers and their ids."},
    };
    // Messages are compared in full, including each curly ellipsis.
    for (const auto& [arguments, message] : cases) EXPECT_EQ(Refusal("paint_stroke", arguments), message) << arguments;
    // Painting an adjustment's mask is allowed: it gets one.
    Text("paint_stroke", R"({"layer": "Bright", "tool": "brush", "points": [[1, 1]], "mask": true})");
    // The top layer now has a mask, created by the brush call above.
    EXPECT_TRUE(Top().Mask);
}

// paint_stroke's brush: each tool word gives its mode, sizes are held in document pixels and then scaled
// to the layer's, and a word that is no tool is refused with the list rather than painted as a brush.
TEST(PixelToolsBrush, ToolWordsAndSizesReadIntoTheBrush) {
    struct Case {
        const char* tool;
        const char* json;
        BrushMode mode;
        double diameter, hardness, blurRadius;  // at 2 layer pixels per document pixel
    };
    // Each brush is read at 2 layer pixels per document pixel. The default size gives diameter 40,
    // and size 1e300 is held at 5000 and doubled to 10000. Size -3 is held at 0.5 and doubled to
    // 1, and the string "7" is read as 7, giving 14. Hardness is held within 0 to 1, and blur
    // radii of 0 and 0.2 both end at 0.5.
    const Case cases[] = {
        {"brush", R"({})", BrushMode::Paint, 40, 1, 8},
        {"eraser", R"({"size": 1e300, "hardness": 0.25})", BrushMode::Erase, 10000, 0.25, 8},
        {"clone", R"({"size": -3, "hardness": -1})", BrushMode::Clone, 1, 0, 8},
        {"heal", R"({"size": "7", "hardness": 1e300})", BrushMode::Heal, 14, 1, 8},
        {"blur", R"({"blur_radius": 0})", BrushMode::Blur, 40, 1, 0.5},
        {"blur", R"({"blur_radius": 0.2})", BrushMode::Blur, 40, 1, 0.5},
        {"blur", R"({"blur_radius": 1e300})", BrushMode::Blur, 40, 1, 10000},
    };
    for (const Case& c : cases) {
        const JsonValue json = JsonValue::Parse(c.json);
        // BrushFor takes the tool word, its arguments, the layer-to-document scale and a colour,
        // and builds the brush without touching a document.
        const BrushSettings brush = PixelTools::BrushFor(c.tool, ToolArguments(&json), 2, Rgba::White());
        EXPECT_EQ(brush.Mode, c.mode) << c.tool << c.json;
        EXPECT_EQ(brush.Diameter, c.diameter) << c.tool << c.json;
        EXPECT_EQ(brush.Hardness, c.hardness) << c.tool << c.json;
        EXPECT_EQ(brush.BlurRadius, c.blurRadius) << c.tool << c.json;
    }
    const JsonValue none = JsonValue::Parse("{}");
    // The empty word and words near a real one are refused with the list of tools rather than
    // falling back to the brush.
    for (const char* word : {"pencil", "Brush", "", "paint"})
        EXPECT_EQ(testing::RefusalOf([&] { PixelTools::BrushFor(word, ToolArguments(&none), 1, Rgba::Black()); }),
                  "'tool' is brush, eraser, clone, heal or blur.")
            << word;
}

// ---- liquify

TEST_F(PixelToolsTest, LiquifyAnswersAndRecordsOneStep) {
    struct Case {
        const char* Arguments;
        const char* Answer;
    };
    // The second case gives no tool and still moves pixels. The third case sets a tool, and one
    // size, per stroke, with the outer size used where a stroke gives none. The last case only
    // freezes, so it moves nothing and reports that.
    const Case cases[] = {
        {R"({"tool": "twirl", "points": [[25, 15]], "repeat": 3, "size": 20})", "Liquified 'Photo' with 1 stroke."},
        {R"({"points": [[10, 15], [30, 15]], "size": 30})", "Liquified 'Photo' with 1 stroke."},
        {R"({"strokes": [{"points": [[25, 15]], "tool": "bloat"}, {"points": [[25, 15]], "tool": "pucker", "size": 10}], "size": 50})",
         "Liquified 'Photo' with 2 strokes."},
        {R"({"tool": "freeze", "strokes": [{"points": [[25, 15]]}], "points": [[25, 15], [35, 15]], "size": 10})",
         "Nothing moved: the strokes were outside the layer or too short to push."},
    };
    for (const Case& c : cases) {
        std::string arguments = c.Arguments;
        arguments.insert(1, R"("layer": "Photo", )");
        const CanvasDocumentPtr before = Open().Document;
        PixelBufferRef look = Composite();
        const std::string answer = Text("liquify", arguments);
        EXPECT_EQ(answer, c.Answer) << c.Arguments;
        if (Open().Document == before) continue;  // freezing alone moves nothing
        EXPECT_EQ(Open().History->UndoName(), "Liquify");
        PixelBufferRef after = Composite();
        // A recorded step must also change what is shown; otherwise the liquify was an empty edit.
        EXPECT_FALSE(SamePixels(*look, *after)) << c.Arguments;
        UndoTo(before);
    }
    // A single point with the default tool has no segment to push along, and a bloat far outside
    // the layer reaches no pixels; in both cases the answer says nothing moved.
    EXPECT_EQ(Text("liquify", R"({"layer": "Photo", "points": [[25, 15]]})"),
              "Nothing moved: the strokes were outside the layer or too short to push.");
    EXPECT_EQ(Text("liquify", R"({"layer": "Photo", "tool": "bloat", "points": [[-900, -900]]})"),
              "Nothing moved: the strokes were outside the layer or too short to push.");
    // Neither call above left a step, so the history is still empty.
    EXPECT_FALSE(Open().History->CanUndo());
}

TEST_F(PixelToolsTest, LiquifyHoldsItsNumbersToTheirRanges) {
    // Each pair must give the same pixels.
    const std::pair<const char*, const char*> same[] = {
        {R"({"tool": "bloat", "points": [[25, 15]], "size": 5000})", R"({"tool": "bloat", "points": [[25, 15]], "size": 2000})"},
        {R"({"tool": "bloat", "points": [[25, 15]], "size": 30, "pressure": 0})",
         R"({"tool": "bloat", "points": [[25, 15]], "size": 30, "pressure": 0.01})"},
        {R"({"tool": "bloat", "points": [[25, 15]], "size": 30, "repeat": 0})",
         R"({"tool": "bloat", "points": [[25, 15]], "size": 30, "repeat": 1})"},
        {R"({"tool": "bloat", "points": [[25, 15]], "size": 30, "repeat": 1e300})",
         R"({"tool": "bloat", "points": [[25, 15]], "size": 30, "repeat": 200})"},
        {R"({"strokes": [{"points": [[25, 15]], "tool": "bloat"}], "size": 50})",
         R"({"strokes": [{"points": [[25, 15]], "tool": "bloat", "size": 50}]})"},
        // A segment between points far past the canvas crosses it as the held one does, without billions
        // of dabs on the way.
        {R"({"points": [[-1e300, 15], [1e300, 15]], "size": 30})", R"({"points": [[-1e9, 15], [1e9, 15]], "size": 30})"},
    };
    for (const auto& [huge, held] : same) {
        std::string a = huge, b = held;
        a.insert(1, R"("layer": "Photo", )");
        b.insert(1, R"("layer": "Photo", )");
        EXPECT_EQ(ImageAfter("liquify", a), ImageAfter("liquify", b)) << huge;
    }
    // The far segment moves pixels where it crosses the layer.
    const std::vector<uint8_t> far = ImageAfter("liquify", R"({"layer": "Photo", "points": [[-1e300, 15], [1e300, 15]], "size": 30})");
    // The second segment runs along y 500, below the 30-pixel-high layer; differing bytes show the
    // first one was dabbed where it crosses the layer and not skipped as out of range.
    EXPECT_NE(far, ImageAfter("liquify", R"({"layer": "Photo", "points": [[-1e300, 500], [1e300, 500]], "size": 30})"));
}

TEST_F(PixelToolsTest, LiquifyRefusals) {
    Text("add_layer", R"({"name": "Empty"})");
    const std::pair<const char*, const char*> cases[] = {
        {R"({"layer": "Empty", "points": [[1, 1]]})", "'Empty' has no pixels to liquify."},
        {R"({"layer": "Photo"})", "Give 'points' ([[x, y], \u2026]) or 'strokes'."},
        {R"({"layer": "Photo", "strokes": [[[1, 1]]]})", "Each of 'strokes' is an object with 'points'."},
        {R"({"layer": "Photo", "strokes": [{"tool": "twirl"}]})", "A liquify stroke needs 'points'."},
        {R"({"layer": "Photo", "tool": "smudge", "points": [[1, 1]]})",
         "'smudge' is not a liquify tool: forward, push_left, twirl, pucker, bloat, reconstruct, freeze or thaw."},
        {R"({"layer": "Photo", "strokes": [{"points": [[1, 1]], "tool": "Twirl"}]})",
         "'Twirl' is not a liquify tool: forward, push_left, twirl, pucker, bloat, reconstruct, freeze or thaw."},
        {R"({"layer": "Photo", "points": [[1, 1]], "pressure": "NaN"})", "'pressure' should be a number."},
    };
    for (const auto& [arguments, message] : cases) EXPECT_EQ(Refusal("liquify", arguments), message) << arguments;

    // Points times repeats times the nodes a dab covers (here the whole layer) past what one call may do:
    // counted over every stroke of the request and refused before a dab is laid. 150 points of 200 dabs each
    // pass alone; two such strokes do not.
    const auto points = [](int count) {
        std::string list;
        for (int i = 0; i < count; ++i) list += std::string(i ? ", " : "") + "[25, 15]";
        return "\"points\": [" + list + "]";
    };
    // Twirl repeats in place and a size of 2000 covers the whole 40 x 30 layer, so every dab
    // touches every node.
    const std::string heavy = R"({"layer": "Photo", "tool": "twirl", "repeat": 200, "size": 2000, )";
    const JsonValue half = JsonValue::Parse(heavy + points(150) + "}");
    ImageLayer layer;
    layer.Transform.Size = {40, 30};
    // A 40 x 30 field has one more node than pixels each way, 41 x 31, which is the 1271 nodes per
    // dab used below.
    const LiquifyField field(40, 30);
    // 150 points of 200 dabs, each over the whole 41 x 31 grid.
    EXPECT_EQ(PixelTools::LiquifyWork(field, layer, ToolArguments(&half), ToolArguments()), 150 * 200 * 41 * 31);
    // 150 × 200 × 1271 is 38,130,000, within the limit; 300 points or two strokes of 150 give
    // 76,260,000, which is refused.
    EXPECT_LE(150 * 200 * 41 * 31, Limits::MaxLiquifyNodes);
    const char* tooMuch = "That liquify is too much work for one call: give fewer points, a smaller size or fewer "
                          "repeats, or split it over several calls.";
    EXPECT_EQ(Refusal("liquify", heavy + points(300) + "}"), tooMuch);
    // The work is summed over every stroke of the request, so splitting the same points into two
    // strokes does not get past the limit.
    EXPECT_EQ(Refusal("liquify", heavy + "\"strokes\": [{" + points(150) + "}, {" + points(150) + "}]}"), tooMuch);
}

// Dabbing only where a dab reaches the field leaves it exactly as dabbing every step of every segment.
TEST(PixelToolsLiquify, SkipsOnlyDabsThatCannotReachTheField) {
    struct Case {
        const char* Stroke;
        LiquifyTool Tool;
        std::vector<Point> Points;
    };
    const Case cases[] = {
        {R"({"points": [[-3000, 15], [3000, 17], [30, -2000]], "size": 30})", LiquifyTool::Forward,
         {{-3000, 15}, {3000, 17}, {30, -2000}}},
        {R"({"tool": "twirl", "repeat": 2, "points": [[-900, 5], [900, 35]], "size": 40})", LiquifyTool::Twirl,
         {{-900, 5}, {900, 35}}},
    };
    ImageLayer layer;
    layer.Transform.Size = {60, 40};
    for (const Case& c : cases) {
        const JsonValue stroke = JsonValue::Parse(c.Stroke);
        // Both fields start flat: one is shaped by PixelTools::Liquify, the other by dabbing every
        // step by hand.
        LiquifyField tool(60, 40), every(60, 40);
        PixelTools::Liquify(tool, layer, ToolArguments(&stroke), ToolArguments());

        // Twirl acts in place and repeats its dabs at each point; forward only moves along
        // segments, so a lone point gives it nothing to do.
        const bool inPlace = c.Tool == LiquifyTool::Twirl;
        // The dab radius is half the size: 15 for the first case and 20 for the second.
        const double radius = ToolArguments(&stroke).Number("size").value() * 0.5;
        const int32_t repeat = inPlace ? 2 : 10;
        every.BeginStroke();
        if (inPlace)
            for (int32_t k = 0; k < repeat; ++k) every.Dab(c.Tool, c.Points[0], radius, 0.5, {0, 0}, false);
        for (size_t i = 1; i < c.Points.size(); ++i) {
            const Point a = c.Points[i - 1], b = c.Points[i];
            // Steps are the segment length over a spacing of radius/4, at least 1, rounded up and
            // never fewer than one. For the first segment, hypot(6000, 2) is about 6000.0003, and
            // dividing by 3.75 and rounding up gives 1601 steps.
            const double steps = std::max(1.0, std::ceil(std::hypot(b.X - a.X, b.Y - a.Y) / std::max(1.0, radius / 4)));
            Point last = a;
            for (double j = 1; j <= steps; ++j) {
                const Point here{a.X + j / steps * (b.X - a.X), a.Y + j / steps * (b.Y - a.Y)};
                // Each dab gets the move from the previous dab position, which is what forward
                // pushes along.
                every.Dab(c.Tool, here, radius, 0.5, {here.X - last.X, here.Y - last.Y}, false);
                last = here;
            }
            if (inPlace)
                for (int32_t k = 1; k < repeat; ++k) every.Dab(c.Tool, b, radius, 0.5, {0, 0}, false);
        }
        every.EndStroke();

        // The reference must have moved something; otherwise two flat fields would match
        // trivially.
        ASSERT_FALSE(every.IsIdentity()) << c.Stroke;
        for (int32_t j = 0; j < every.GridHeight(); ++j)
            for (int32_t i = 0; i < every.GridWidth(); ++i) {
                const LiquifyField::Sample want = every.Node(i, j), got = tool.Node(i, j);
                // Offsets are compared exactly, not within a tolerance, so skipping out-of-reach
                // dabs must leave every node bit for bit as dabbing them would.
                ASSERT_TRUE(want.Dx == got.Dx && want.Dy == got.Dy && want.Frozen == got.Frozen)
                    << c.Stroke << " node " << i << "," << j;
            }
    }
}

// ---- warp_layer and distort_layer

TEST_F(PixelToolsTest, WarpLayerByStylePointsOrMoves) {
    const std::string id = Layer(0).Id.ToString();
    const CanvasDocumentPtr before = Open().Document;
    const std::string arc = Stepped("warp_layer", R"({"layer": "Photo", "style": "Arc-Lower"})", "Warp");
    // The answer names the layer and its id, then gives the new span in the form
    // LayerPlacement::Bounds formats for the warped layer.
    EXPECT_EQ(arc, "Warped 'Photo' " + id + "; it now spans " + LayerPlacement::Bounds(Top()) + ".");
    UndoTo(before);

    // A move of the top-left point gives what the sixteen points with that point moved give.
    std::vector<Point> points = WarpMesh::Flat(Top().Transform).Points();
    points[0].X += 10;
    std::string list;
    // Builds "[x, y], [x, y], …" from the points using the same number formatting the tools read
    // back.
    for (const Point& p : points) list += (list.empty() ? "[" : ", [") + FormatDouble(p.X) + ", " + FormatDouble(p.Y) + "]";
    EXPECT_EQ(ImageAfter("warp_layer", R"({"layer": "Photo", "moves": [{"row": 0, "column": 0, "dx": 10}]})"),
              ImageAfter("warp_layer", R"({"layer": "Photo", "points": [)" + list + "]}"));
    // A bend of 1e300 warps exactly like a bend of 100.
    EXPECT_EQ(ImageAfter("warp_layer", R"({"layer": "Photo", "style": "arc", "bend": 1e300})"),
              ImageAfter("warp_layer", R"({"layer": "Photo", "style": "arc", "bend": 100})"));

    Text("add_layer", R"({"name": "Empty"})");
    const std::pair<const char*, const char*> refusals[] = {
        {R"({"layer": "Empty", "style": "arc"})", "'Empty' has no pixels to warp."},
        {R"({"layer": "Photo"})", "Give 'style', 'points' or 'moves'."},
        {R"({"layer": "Photo", "style": "none"})", "'none' is not a warp style."},
        {R"({"layer": "Photo", "style": "zigzag"})", "'zigzag' is not a warp style."},
        {R"({"layer": "Photo", "points": [[0, 0], [1, 1]]})", "'points' needs all sixteen grid points, row by row."},
        {R"({"layer": "Photo", "moves": {"row": 0}})", "Give 'style', 'points' or 'moves'."},
        {R"({"layer": "Photo", "moves": [[0, 0]]})", "Each move is {\"row\", \"column\", \"dx\", \"dy\"}."},
        {R"({"layer": "Photo", "moves": [{"column": 0}]})", "A move needs 'row'."},
        {R"({"layer": "Photo", "moves": [{"row": 0}]})", "A move needs 'column'."},
        {R"({"layer": "Photo", "moves": [{"row": 4, "column": 0}]})", "'row' and 'column' are 0\u20133."},
        {R"({"layer": "Photo", "moves": [{"row": 1e300, "column": 0}]})", "'row' and 'column' are 0\u20133."},
        {R"({"layer": "Photo", "moves": [{"row": 0, "column": 0, "dx": 1e308}, {"row": 0, "column": 0, "dx": 1e308}]})",
         "That grid leaves nothing of the layer."},
        {R"({"layer": "Photo", "moves": [{"row": 3, "column": 3, "dx": 1e7}]})", "That grid leaves nothing of the layer."},
    };
    for (const auto& [arguments, message] : refusals) EXPECT_EQ(Refusal("warp_layer", arguments), message) << arguments;
}

TEST_F(PixelToolsTest, DistortLayerByCornersOrMoves) {
    const std::string id = Layer(0).Id.ToString();
    const CanvasDocumentPtr before = Open().Document;
    // Moving the top-right corner 50 to the right takes it from (40, 0) to (90, 0), so the span
    // grows to 90 wide while staying 30 high.
    EXPECT_EQ(Stepped("distort_layer", R"({"layer": "Photo", "moves": {"top_right": {"dx": 50}}})", "Distort"),
              "Distorted 'Photo' " + id + "; it now spans x 0, y 0, 90\u00D730.");
    UndoTo(before);
    // "bottom_left": 3 is not a move object and has no effect: the pixels match the corners with
    // only the top-right moved.
    EXPECT_EQ(ImageAfter("distort_layer", R"({"layer": "Photo", "moves": {"top_right": {"dx": 50}, "bottom_left": 3}})"),
              ImageAfter("distort_layer", R"({"layer": "Photo", "corners": [[0, 0], [90, 0], [40, 30], [0, 30]]})"));
    // Moves apply on top of given corners: top-left (10, 0) plus dy 5 is (10, 5), so the span runs
    // x 10 to 40 and y 5 to 30, which is 30 by 25.
    EXPECT_EQ(Stepped("distort_layer", R"({"layer": "Photo", "corners": [[10, 0], [40, 5], [40, 25], [10, 30]], "moves": {"top_left": {"dy": 5}}})",
                      "Distort"),
              "Distorted 'Photo' " + id + "; it now spans x 10, y 5, 30\u00D725.");
    UndoTo(before);

    Text("add_layer", R"({"name": "Empty"})");
    const std::pair<const char*, const char*> refusals[] = {
        {R"({"layer": "Empty", "corners": [[0, 0], [1, 0], [1, 1], [0, 1]]})", "'Empty' has no pixels to distort."},
        {R"({"layer": "Photo", "corners": [[0, 0], [1, 0], [1, 1]]})",
         "'corners' needs four points: top-left, top-right, bottom-right, bottom-left."},
        {R"({"layer": "Photo", "corners": [[0, 0], [40, 30], [40, 0], [0, 30]]})",
         "Those corners fold over or collapse; they must make a convex shape."},
        {R"({"layer": "Photo", "moves": {"top_right": {"dx": 1e300}}})",
         "Those corners fold over or collapse; they must make a convex shape."},
        {R"({"layer": "Photo", "moves": {"top_right": {"dx": "Infinity"}}})", "'dx' should be a number."},
        {R"({"layer": "Photo", "corners": [[0, 0], [1e6, 0], [1e6, 1e6], [0, 1e6]]})", "Those corners leave nothing of the layer."},
    };
    for (const auto& [arguments, message] : refusals) EXPECT_EQ(Refusal("distort_layer", arguments), message) << arguments;
}

}  // namespace
}  // namespace ormolite
