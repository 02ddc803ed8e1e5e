// The selection group of the tool set: answers and refusals as tables, each checked against the document
// afterwards (the selection as get_document describes it, sampled pixels of the composite), one history
// step per fill or copy, and point lists in every form an assistant sends them.
#include "core/automation/SelectionTools.h"

#include <gtest/gtest.h>

#include "core/edit/LayerFilters.h"
#include "core/model/DocumentSelection.h"
#include "tests/core/automation/ToolSessionFixture.h"

namespace ormolite {
namespace {

using testing::Plain;
using testing::RefusalOf;

// Tests for the select, modify_selection, fill_selection and copy_to_layer tools, and for
// SelectionTools::Points, each run against a plain 40 x 30 blue document. Tests call tools through
// the fixture's Text and Refusal helpers. They then check the answer text, the selection as
// get_document describes it, coverage levels at single pixels, sampled composite pixels, the
// history's undo name, and that one undo restores the earlier document. Selection state carries
// over from one table row to the next unless a row sets it again, so the order of rows in each
// table matters.
constexpr std::array<uint8_t, 4> kBlue{0, 0, 255, 255};

// Every test starts from one 40 x 30 layer filled with kBlue; the tools address that layer as
// 'Photo', and Layer(0) is the same layer.
class SelectionToolsTest : public testing::ToolSessionTest {
protected:
    SelectionToolsTest() { Start(Plain(40, 30, kBlue)); }
    // The selection's coverage over the canvas at one pixel.
    uint8_t Covered(int32_t x, int32_t y) {
        // Levels over a 1 x 1 rectangle yields one coverage value, 255 for fully selected and 0
        // for not selected; at(0) throws rather than reading past an empty result.
        return Open().Selection->Levels({x, y, 1, 1}).at(0);
    }
};

// std::search needs the five names to be adjacent and in this order, so this checks both where the
// group sits (right after generate_image) and its internal order.
TEST_F(SelectionToolsTest, TheGroupsToolsFollowTheEffectTools) {
    std::vector<std::string> names;
    for (const ToolDefinition& tool : tools_.Tools()) names.push_back(tool.Name);
    const std::vector<std::string> group = {"generate_image", "select", "modify_selection", "fill_selection",
                                            "copy_to_layer"};
    EXPECT_NE(std::search(names.begin(), names.end(), group.begin(), group.end()), names.end());
}

// Rows run in sequence, and each row acts on whatever selection the previous row left.
TEST_F(SelectionToolsTest, SelectAnswersAndWhatGetDocumentThenDescribes) {
    struct Case {
        const char* Tool;
        const char* Arguments;
        const char* Answer;
        const char* Described;  // the selection member of get_document
    };
    // Worked bounds: the first box spans x 30..50 and y -5..5, and clipping to 40 x 30 leaves 10×5
    // at (30, 0). The added ellipse (2..10, 2..8) joins it to give x 2..40 and y 0..8, so 38×8;
    // the reported bounds do not grow by the feather. The answer rounds the feather to one decimal
    // (2.26 becomes 2.3) while get_document keeps 2.26, and 5000 comes back as 1000 in both. The
    // lasso's trailing odd 99 is ignored, leaving the triangle (0,0) (20,0) (10,16). Rotating it
    // 90° about its centre (10, 8) gives 16 wide by 20 tall starting at y -2, which clips to 16×18
    // at (2, 0).
    const Case cases[] = {
        {"select", R"({"shape": "rectangle", "x": 30, "y": -5, "width": 20, "height": 10})",
         "Selected within x 30, y 0, 10\u00D75.", "empty=false x=30 y=0 width=10 height=5"},
        {"select", R"({"shape": "ellipse", "x": 2, "y": 2, "width": 8, "height": 6, "mode": "add", "feather": 5})",
         "Selected within x 2, y 0, 38\u00D78, feathered 5 px.", "empty=false x=2 y=0 width=38 height=8 feather=5"},
        // Adding keeps the feather; replacing without one resets it.
        {"select", R"({"shape": "rectangle", "x": 0, "y": 20, "width": 4, "height": 4, "mode": "add"})",
         "Selected within x 0, y 0, 40\u00D724, feathered 5 px.", "empty=false x=0 y=0 width=40 height=24 feather=5"},
        {"select", R"({"shape": "all", "feather": 2.26})", "Selected within x 0, y 0, 40\u00D730, feathered 2.3 px.",
         "empty=false x=0 y=0 width=40 height=30 feather=2.26"},
        {"select", R"({"shape": "all", "feather": 5000})", "Selected within x 0, y 0, 40\u00D730, feathered 1000 px.",
         "empty=false x=0 y=0 width=40 height=30 feather=1000"},
        {"select", R"({"shape": "rectangle", "x": 1, "y": 1, "width": 3, "height": 3})",
         "Selected within x 1, y 1, 3\u00D73.", "empty=false x=1 y=1 width=3 height=3"},
        {"modify_selection", R"({"invert": true, "expand": 2})", "Selected within x 0, y 0, 40\u00D730.",
         "empty=false x=0 y=0 width=40 height=30"},
        {"select", R"({"shape": "none"})", "Nothing is selected; tools act on whole layers again.", ""},
        // Far past the canvas on both sides (past what 32-bit pixel rectangles hold) it still covers it.
        {"select", R"({"shape": "rectangle", "x": -3e9, "y": -1e300, "width": 6e9, "height": 2e300})",
         "Selected within x 0, y 0, 40\u00D730.", "empty=false x=0 y=0 width=40 height=30"},
        {"select", R"({"shape": "rectangle", "x": 100, "y": 100, "width": 5, "height": 5})",
         "The selection is empty: pixel tools will change nothing until it is changed or cleared (select shape none).",
         "empty=true"},
        {"select", R"({"shape": "lasso", "points": [0, 0, 20, 0, 10, 16, 99]})", "Selected within x 0, y 0, 20\u00D716.",
         "empty=false x=0 y=0 width=20 height=16"},
        {"modify_selection", R"({"rotation": 90})", "Selected within x 2, y 0, 16\u00D718.",
         "empty=false x=2 y=0 width=16 height=18"},
        {"select", R"({"shape": "all"})", "Selected within x 0, y 0, 40\u00D730.", "empty=false x=0 y=0 width=40 height=30"},
        {"modify_selection", R"({"invert": true})",
         "The selection is empty: pixel tools will change nothing until it is changed or cleared (select shape none).",
         "empty=true"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.Tool, c.Arguments), c.Answer) << c.Arguments;
        EXPECT_EQ(SelectionDescribed(), c.Described) << c.Arguments;
        // The message is printed only on failure; every select and modify_selection row must leave
        // the history with nothing to undo.
        EXPECT_FALSE(Open().History->CanUndo()) << "selections are no history step";
    }
}

// The rectangle covers x 0..10 and the ellipse covers 20..30 × 10..20, so (15, 15) lies between
// them and in neither shape.
TEST_F(SelectionToolsTest, CombiningModesSelectTheRightPixels) {
    Text("select", R"({"shape": "rectangle", "x": 0, "y": 0, "width": 10, "height": 10})");
    Text("select", R"({"shape": "ellipse", "x": 20, "y": 10, "width": 10, "height": 10, "mode": "add"})");
    EXPECT_EQ(Covered(5, 5), 255);
    EXPECT_EQ(Covered(25, 15), 255);
    EXPECT_EQ(Covered(15, 15), 0);
    // Subtracting the 2..6 box removes (3, 3), while (8, 8), still inside the first rectangle,
    // stays selected.
    Text("select", R"({"shape": "rectangle", "x": 2, "y": 2, "width": 4, "height": 4, "mode": "subtract"})");
    EXPECT_EQ(Covered(3, 3), 0);
    EXPECT_EQ(Covered(8, 8), 255);

    // Two overlapping boxes, one at half pixels: the overlap becomes a pixel-exact outline of the pixels both
    // cover at least half.
    Text("select", R"({"shape": "rectangle", "x": 0, "y": 0, "width": 10.5, "height": 10})");
    // The overlap is x 5..10.5 by y 5..10; pixel column 10 is half covered and counts, so the
    // outline is 6 wide (columns 5..10) and 5 tall (rows 5..9).
    EXPECT_EQ(Text("select", R"({"shape": "rectangle", "x": 5, "y": 5, "width": 20, "height": 20, "mode": "intersect"})"),
              "Selected within x 5, y 5, 6\u00D75.");
    EXPECT_FALSE(Open().Selection->IsAntialiased);
    EXPECT_EQ(Covered(10, 9), 255);  // half covered by the first box
    EXPECT_EQ(Covered(11, 9), 0);
    EXPECT_EQ(Covered(4, 5), 0);
    // The box at (30, 20) misses the 6×5 outline entirely, so the intersection is empty.
    Text("select", R"({"shape": "rectangle", "x": 30, "y": 20, "width": 5, "height": 5, "mode": "intersect"})");
    EXPECT_TRUE(Open().Selection->IsEmpty());

    // Intersecting with nothing selected takes the new selection as it is.
    Text("select", R"({"shape": "none"})");
    // With nothing selected, intersect behaves like replace; the ellipse keeps its antialias
    // false, and its centre (4, 4) is fully covered.
    Text("select", R"({"shape": "ellipse", "x": 0, "y": 0, "width": 8, "height": 8, "mode": "intersect", "antialias": false})");
    EXPECT_FALSE(Open().Selection->IsAntialiased);
    EXPECT_EQ(Covered(4, 4), 255);
}

// The feathered 5 x 5 starting selection gives each refusal a selection to leave alone; the loop
// itself compares only the refusal messages.
TEST_F(SelectionToolsTest, SelectRefusalsChangeNothing) {
    Text("select", R"({"shape": "rectangle", "x": 0, "y": 0, "width": 5, "height": 5, "feather": 3})");
    // 1e999 parses as infinity and so is refused as "not a number", like the string "NaN". 1e308 +
    // 1e308 overflows, which is why that box "reaches past any number of pixels".
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", "'shape' is required."},
        {R"({"shape": "Rectangle"})", "'shape' is rectangle, ellipse, lasso, layer, magic_wand, all or none."},
        {R"({"shape": "rectangle", "x": 0, "y": 0, "width": 0, "height": 5})", "'width' and 'height' must be above 0."},
        {R"({"shape": "rectangle", "x": 0, "y": 0, "width": 5})", "'height' is required."},
        {R"({"shape": "rectangle", "x": "NaN", "y": 0, "width": 5, "height": 5})", "'x' should be a number."},
        {R"({"shape": "rectangle", "x": 1e308, "y": 0, "width": 1e308, "height": 5})",
         "That box reaches past any number of pixels."},
        {R"({"shape": "ellipse", "x": 0, "y": 0, "width": 5, "height": 1e999})", "'height' should be a number."},
        {R"({"shape": "all", "mode": "Add"})", "'mode' is replace, add, subtract or intersect."},
        {R"({"shape": ""})", "'shape' is required."},
        // The shape is settled first, then its own numbers, then antialias, then the mode.
        {R"({"shape": "Ellipse", "x": "NaN", "mode": "Add"})",
         "'shape' is rectangle, ellipse, lasso, layer, magic_wand, all or none."},
        {R"({"shape": "ellipse", "x": 0, "y": 0, "width": 5, "mode": "Add"})", "'height' is required."},
        {R"({"shape": "rectangle", "x": 0, "y": 0, "width": 5, "height": 5, "antialias": "maybe", "mode": "Add"})",
         "'antialias' should be true or false."},
        {R"({"shape": "rectangle", "x": 0, "y": 0, "width": 5, "height": 5, "mode": "Add"})",
         "'mode' is replace, add, subtract or intersect."},
        {R"({"shape": "all", "feather": "Infinity"})", "'feather' should be a number."},
        {R"({"shape": "lasso", "points": [[0, 0], [100, 0]]})", "A lasso needs at least three points."},
        {R"({"shape": "lasso"})", "A lasso needs at least three points."},
        {R"({"shape": "layer", "layer": "Nobody"})",
         "No layer 'Nobody'. Call get_document to see the layers and their ids."},
        {R"({"shape": "magic_wand", "x": 5})", "'y' is required."},
        {R"({"shape": "magic_wand", "x": 500, "y": 5, "layer": "Photo"})",
         "Nothing there matched: the point is outside the layer or on a transparent pixel."},
        {R"({"shape": "magic_wand", "x": 5, "y": 5, "layer": "Photo", "tolerance": "lots"})",
         "'tolerance' should be a number."},
    };
    for (const auto& [arguments, message] : cases) EXPECT_EQ(Refusal("select", arguments), message) << arguments;

    // Once the selection is cleared, subtracting has nothing to act on and modify_selection has no
    // selection to change; both are refused.
    Text("select", R"({"shape": "none"})");
    EXPECT_EQ(Refusal("select", R"({"shape": "all", "mode": "subtract"})"), "Nothing is selected to subtract from.");
    EXPECT_EQ(Refusal("modify_selection", R"({"dx": 3})"), "Nothing is selected. Call select first.");
}

// Each row re-runs select with its Start arguments, so the modify rows do not depend on one
// another.
TEST_F(SelectionToolsTest, ModifySelectionStepsAndRefusals) {
    struct Case {
        const char* Start;  // select's arguments
        const char* Modify;
        const char* Answer;
    };
    // Worked: the 20 x 4 box centred on (20, 12) rotated 90° becomes 4 x 20 at (18, 2); 36090 is
    // 100 turns plus 90 and gives the same result. Moving the 4 x 4 box by dy -2.5 puts it at y
    // 7.5..11.5, which touches rows 7..11, so 5 tall. Scale 2 about the centre (12, 12) gives 8 x
    // 8 at (8, 8). Expanding by 2 and contracting by 1 nets out to 1 pixel, giving 6 x 6 at (9,
    // 9). Contracting by 3 removes the whole 4-pixel box.
    const Case cases[] = {
        {R"({"shape": "rectangle", "x": 10, "y": 10, "width": 20, "height": 4})", R"({"rotation": 90})",
         "Selected within x 18, y 2, 4\u00D720."},
        {R"({"shape": "rectangle", "x": 10, "y": 10, "width": 20, "height": 4})", R"({"rotation": 36090})",
         "Selected within x 18, y 2, 4\u00D720."},
        {R"({"shape": "rectangle", "x": 10, "y": 10, "width": 4, "height": 4})", R"({"dx": 10, "dy": -2.5})",
         "Selected within x 20, y 7, 4\u00D75."},
        {R"({"shape": "rectangle", "x": 10, "y": 10, "width": 4, "height": 4})", R"({"scale": 2})",
         "Selected within x 8, y 8, 8\u00D78."},
        {R"({"shape": "rectangle", "x": 10, "y": 10, "width": 4, "height": 4})", R"({"expand": 2, "contract": 1})",
         "Selected within x 9, y 9, 6\u00D76."},
        {R"({"shape": "rectangle", "x": 10, "y": 10, "width": 4, "height": 4})", R"({"contract": 3})",
         "The selection is empty: pixel tools will change nothing until it is changed or cleared (select shape none)."},
        // Amounts past the 32-bit range saturate: the whole canvas, without a runaway computation.
        {R"({"shape": "rectangle", "x": 10, "y": 10, "width": 4, "height": 4})", R"({"expand": 1e300})",
         "Selected within x 0, y 0, 40\u00D730."},
        {R"({"shape": "rectangle", "x": 10, "y": 10, "width": 4, "height": 4})", R"({"feather": 7.24, "scale": 1})",
         "Selected within x 10, y 10, 4\u00D74, feathered 7.2 px."},
    };
    for (const Case& c : cases) {
        Text("select", c.Start);
        EXPECT_EQ(Text("modify_selection", c.Modify), c.Answer) << c.Modify;
    }

    // The refusal rows all act on this 4 x 4 box at (10, 10). A negative scale is refused even
    // alongside invert, and scaling by 1e308 is refused before the dx is applied.
    Text("select", R"({"shape": "rectangle", "x": 10, "y": 10, "width": 4, "height": 4})");
    const std::pair<const char*, const char*> refusals[] = {
        {R"({"scale": 0})", "'scale' must be above 0."},
        {R"({"scale": -2, "invert": true})", "'scale' must be above 0."},
        {R"({"scale": 1e308, "dx": 1})",
         "That would take the selection past any number of pixels; use a smaller scale or move."},
        {R"({"rotation": "Infinity"})", "'rotation' should be a number."},
        {R"({"dy": "-Infinity"})", "'dy' should be a number."},
    };
    for (const auto& [arguments, message] : refusals)
        EXPECT_EQ(Refusal("modify_selection", arguments), message) << arguments;
    // Far away is allowed; past any number is not.
    EXPECT_EQ(Text("modify_selection", R"({"dx": 1e308})"),
              "The selection is empty: pixel tools will change nothing until it is changed or cleared (select shape none).");
    // The same move is refused the second time because it adds to the selection already moved
    // 1e308 away, and the total goes past the finite range.
    EXPECT_EQ(Refusal("modify_selection", R"({"dx": 1e308})"),
              "That would take the selection past any number of pixels; use a smaller scale or move.");
}

TEST_F(SelectionToolsTest, MagicWandPicksMatchingPixelsInTheDocumentsSpace) {
    // A layer of its own placement: 20 x 10 pixels stretched over 40 x 20 document pixels at (0, 10),
    // the left half red, the right half blue.
    PixelBufferPtr picture = Plain(20, 10, kBlue);
    // Only image columns 0..9 turn red, so once the layer is stretched to 40 wide, document
    // columns 0..19 are red and 20..39 are blue.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) testing::SetPixel(*picture, x, y, 255, 0, 0, 255);
    ImageLayer layer;
    layer.Name = "Flag";
    layer.Image = picture;
    layer.Transform.Origin = {0, 10};
    layer.Transform.Size = {40, 20};
    layer.Transform.Sampling = LayerSampling::Nearest;
    // A single session edit puts Flag above Photo; the wand rows below then sample Flag unless
    // sample_all_layers is set.
    session_.Edit(Open(), "test", [&](const CanvasDocumentPtr& document) {
        return std::make_shared<const CanvasDocument>(document->WithLayers(EquatableList<ImageLayerPtr>(
            std::vector<ImageLayerPtr>{document->Layers[0], std::make_shared<const ImageLayer>(layer)})));
    });
    // With Flag active, the wand rows that give no 'layer' sample Flag.
    Open().ActiveLayer = layer.Id;

    // Document point (5, 15) falls on a red Flag pixel, and the contiguous red area fills document
    // x 0..20 and y 10..30, giving 20×20.
    EXPECT_EQ(Text("select", R"({"shape": "magic_wand", "x": 5, "y": 15})"), "Selected within x 0, y 10, 20\u00D720.");
    EXPECT_FALSE(Open().Selection->IsAntialiased);
    // Tolerance 300 lets the blue half match as well, so the whole 40 x 20 placement is selected.
    EXPECT_EQ(Text("select", R"({"shape": "magic_wand", "x": 5, "y": 15, "tolerance": 300})"),
              "Selected within x 0, y 10, 40\u00D720.");
    EXPECT_EQ(Text("select", R"({"shape": "magic_wand", "x": 5, "y": 15, "sample_all_layers": true})"),
              "Selected within x 0, y 10, 20\u00D720.");
    // At (30, 5) the composite shows only Photo's blue. Non-contiguous matching collects that blue
    // plus Flag's blue half, so the bounds are the whole canvas. A negative tolerance is not
    // refused.
    EXPECT_EQ(Text("select", R"({"shape": "magic_wand", "x": 30, "y": 5, "sample_all_layers": true, "contiguous": false, "tolerance": -4})"),
              "Selected within x 0, y 0, 40\u00D730.");
    // A layer-shaped selection reports the layer's document placement (0, 10, 40 x 20), not its 20
    // x 10 image size.
    EXPECT_EQ(Text("select", R"({"shape": "layer", "layer": "Flag"})"), "Selected within x 0, y 10, 40\u00D720.");

    // With no active layer, the wand has no layer to fall back on unless 'layer' or
    // sample_all_layers is given.
    Open().ActiveLayer.reset();
    EXPECT_EQ(Refusal("select", R"({"shape": "magic_wand", "x": 5, "y": 15})"),
              "Say which layer to sample with 'layer', or use sample_all_layers.");
    Text("add_layer", R"({"name": "Empty"})");
    EXPECT_EQ(Refusal("select", R"({"shape": "layer", "layer": "Empty"})"), "'Empty' covers no pixels.");
}

// Points accepts [x, y] pairs (extra elements ignored), {"x", "y"} objects, flat number runs and
// numeric strings, and names the list ("pts") in its refusals.
TEST(SelectionPointsTest, ReadsEveryFormAndRefusesWithTheListsName) {
    struct Case {
        const char* List;
        std::vector<Point> Points;
        const char* Refusal;
    };
    // In the mixed flat row, the nested [7, 8] comes out first; the loose numbers then pair up in
    // order, and the odd trailing 9 is dropped. A string standing for a whole point, a one-number
    // pair, or an object in place of the list gets the list-shaped refusal. Infinity (1e999) and
    // "NaN" get the "not a number" one.
    const Case cases[] = {
        {R"([[1, 2], [3.5, -4]])", {{1, 2}, {3.5, -4}}, nullptr},
        {R"([{"x": 1, "y": 2}, [3, 4, 99]])", {{1, 2}, {3, 4}}, nullptr},
        {R"([0, 0, [7, 8], 100, 0, 50, 80, 9])", {{7, 8}, {0, 0}, {100, 0}, {50, 80}}, nullptr},
        {R"([["10", " 20 "]])", {{10, 20}}, nullptr},
        {R"([])", {}, nullptr},
        {R"([[1]])", {}, "'pts' should be a list of points, [[x, y], \u2026]."},
        {R"([[1, 2], "3, 4"])", {}, "'pts' should be a list of points, [[x, y], \u2026]."},
        {R"({"x": 1, "y": 2})", {}, "'pts' should be a list of points, [[x, y], \u2026]."},
        {R"([["ten", 20]])", {}, "A point's coordinates should be numbers."},
        {R"([[true, 20]])", {}, "A point's coordinates should be numbers."},
        {R"([{"x": 1}])", {}, "'y' is required."},
        {R"([{"x": 1, "y": "NaN"}])", {}, "'y' should be a number."},
        {R"([["NaN", 20]])", {}, "'pts' has a point that is not a number."},
        {R"([[1e999, 20]])", {}, "'pts' has a point that is not a number."},
        {R"([1, -1e999])", {}, "'pts' has a point that is not a number."},
    };
    for (const Case& c : cases) {
        const JsonValue list = JsonValue::Parse(c.List);
        if (c.Refusal) {
            // RefusalOf runs the call and returns the refusal it produced, so the refusing rows
            // never reach the points comparison.
            EXPECT_EQ(RefusalOf([&] { SelectionTools::Points(list, "pts"); }), c.Refusal) << c.List;
            continue;
        }
        const std::vector<Point> points = SelectionTools::Points(list, "pts");
        EXPECT_EQ(points, c.Points) << c.List;
    }
    // A missing argument yields no points rather than a refusal; the lasso row in the select
    // refusals then turns that empty list into "at least three points".
    EXPECT_TRUE(SelectionTools::Points(ToolArguments(), "points").empty());
}

// ---- fill_selection

TEST_F(SelectionToolsTest, FillSelectionFillsClearsAndRebuildsInsideTheSelection) {
    struct Case {
        const char* Select;  // select's arguments, or none
        const char* Fill;
        const char* Step;
        const char* Answer;
        std::array<uint8_t, 4> Inside, Outside;  // composite pixels at (12, 12) and (2, 2)
    };
    // Answers name the layer by both name and id, so the expected text is built from Layer(0)'s
    // id.
    const std::string id = Layer(0).Id.ToString();
    // Half opacity over blue gives {128, 0, 128, 255}. Opacity 50 and 0.5 both mean half: clearing
    // at 0.5 halves the blue pixel to {0, 0, 127, 127}. Without a selection the fill covers the
    // whole layer, so (2, 2) changes too.
    const Case cases[] = {
        {R"({"shape": "rectangle", "x": 10, "y": 10, "width": 10, "height": 10})", R"({"color": "#FF0000"})", "Fill",
         " inside the selection.", {255, 0, 0, 255}, kBlue},
        {R"({"shape": "rectangle", "x": 10, "y": 10, "width": 10, "height": 10})",
         R"({"color": "#FF0000", "opacity": 50})", "Fill", " inside the selection.", {128, 0, 128, 255}, kBlue},
        {R"({"shape": "rectangle", "x": 10, "y": 10, "width": 10, "height": 10})",
         R"({"color": "transparent", "opacity": 0.5})", "Fill", " inside the selection.", {0, 0, 127, 127}, kBlue},
        {nullptr, R"({"color": "#00FF00", "opacity": 100})", "Fill", " (whole layer).", {0, 255, 0, 255},
         {0, 255, 0, 255}},
        {nullptr, R"({"color": "none"})", "Fill", " (whole layer).", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Text("select", c.Select ? c.Select : R"({"shape": "none"})");
        const CanvasDocumentPtr before = Open().Document;
        std::string arguments = c.Fill;
        // Position 1 is just after the opening brace, so every row's arguments gain the layer
        // argument.
        arguments.insert(1, R"("layer": "Photo", )");
        EXPECT_EQ(Text("fill_selection", arguments), "Filled 'Photo' " + id + c.Answer) << c.Fill;
        EXPECT_EQ(Open().History->UndoName(), c.Step);
        PixelBufferRef composite = Composite();
        EXPECT_EQ(At(*composite, 12, 12), c.Inside) << c.Fill;
        EXPECT_EQ(At(*composite, 2, 2), c.Outside) << c.Fill;
        Text("undo", "{}");
        // Comparing document pointers after a single undo proves the fill was exactly one history
        // step.
        EXPECT_EQ(Open().Document, before) << "one step";
    }
}

// The white 8 x 8 mark on plain blue gives content-aware fill a known answer: every pixel should
// come back to kBlue.
TEST_F(SelectionToolsTest, FillSelectionRebuildsFromTheSurroundingsAndSoftensAFeatheredEdge) {
    Text("select", R"({"shape": "rectangle", "x": 10, "y": 10, "width": 8, "height": 8})");
    Text("fill_selection", R"({"layer": "Photo", "color": "#FFFFFF"})");
    const CanvasDocumentPtr marked = Open().Document;
    EXPECT_EQ(Text("fill_selection", R"({"layer": "Photo", "content_aware": true})"),
              "Filled 'Photo' " + Layer(0).Id.ToString() + " inside the selection.");
    EXPECT_EQ(Open().History->UndoName(), "Content-Aware Fill");
    PixelBufferRef rebuilt = Composite();
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(At(*rebuilt, x, y), kBlue) << x << "," << y;

    // A feathered selection mixes the rebuilt pixels back by its soft edge.
    Text("undo", "{}");
    // Undo must return exactly the marked document, so the feathered run starts from the same
    // white mark.
    ASSERT_EQ(Open().Document, marked);
    Text("modify_selection", R"({"feather": 4})");
    Text("fill_selection", R"({"layer": "Photo", "content_aware": true})");
    PixelBufferRef soft = Composite();
    EXPECT_EQ(At(*soft, 2, 2), kBlue);
    // (10, 14) sits on the feathered edge of the box; a red channel strictly between 0 and 255
    // shows white and rebuilt blue were mixed there. (2, 2), far outside the box, stays pure blue.
    const auto edge = At(*soft, 10, 14);
    EXPECT_GT(edge[0], 0);
    EXPECT_LT(edge[0], 255);
}

TEST_F(SelectionToolsTest, FillSelectionRefusalsAndLayersWithoutPixels) {
    // Empty has no pixels, Folder is a group and Bright is an adjustment; each is a different kind
    // of target without pixels for the refusals.
    Text("add_layer", R"({"name": "Empty"})");
    Call("group_layers", R"({"layers": ["Empty"], "name": "Folder"})");
    Text("add_adjustment", R"({"kind": "exposure", "name": "Bright"})");
    // No selection exists yet, so the first row exercises the content-aware selection check, and
    // the later rows fail on their own argument.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"layer": "Photo", "content_aware": true})", "content_aware needs a selection: select what to remove first."},
        {R"({"layer": "Photo"})", "Give 'color' (\"transparent\" to clear) or content_aware true."},
        {R"({"layer": "Photo", "color": "mauve"})", "'color' is not a colour: mauve."},
        {R"({"layer": "Photo", "color": "red", "opacity": "half"})", "'opacity' should be a number."},
        {R"({"layer": "Folder", "color": "red"})",
         "'Folder' is a group and has no pixels; paint on a layer, or on its mask with mask true."},
        {R"({"layer": "Bright", "color": "red"})",
         "'Bright' is a adjustment and has no pixels; paint on a layer, or on its mask with mask true."},
        {R"({"color": "red"})", "'layer' is required: a layer id or name from get_document."},
    };
    for (const auto& [arguments, message] : cases) EXPECT_EQ(Refusal("fill_selection", arguments), message) << arguments;

    // Content-aware fill needs opaque pixels around the hole.
    Text("select", R"({"shape": "rectangle", "x": 0, "y": 0, "width": 5, "height": 5})");
    EXPECT_EQ(Refusal("fill_selection", R"({"layer": "Empty", "content_aware": true})"),
              "There is nothing around the selection to rebuild it from.");

    // A layer without pixels gets a canvas-sized image.
    Text("fill_selection", R"({"layer": "Empty", "color": "#FF0000"})");
    const ImageLayerPtr filled = EditorSession::Layer(*Open().Document, "Empty");
    ASSERT_TRUE(filled->Image);
    EXPECT_EQ(filled->Image->Width(), 40);
    EXPECT_EQ(filled->Image->Height(), 30);
    PixelBufferRef composite = Composite();
    EXPECT_EQ(At(*composite, 2, 2)[0], 255);
    EXPECT_EQ(At(*composite, 20, 20)[2], 255);
}

// ---- copy_to_layer

TEST_F(SelectionToolsTest, CopyToLayerCopiesOrCutsTheSelectedPixelsInPlace) {
    struct Case {
        const char* Select;
        const char* Copy;
        const char* Answer;  // after the new layer's name and id
        const char* Name;
        const char* Step;
        std::array<uint8_t, 4> SourceInside;  // the source's own pixel at (12, 12) afterwards
    };
    // The cut row's empty name falls back to "Photo cut" and leaves the source pixel transparent.
    // The half-pixel box 10.5..15.5 touches columns 10..15, so the copy is 6 wide.
    const Case cases[] = {
        {nullptr, R"({"layer": "Photo"})", " at x 0, y 0, 40\u00D730.", "Photo copy", "Layer via Copy", kBlue},
        {R"({"shape": "rectangle", "x": 10, "y": 10, "width": 5, "height": 6})",
         R"({"layer": "Photo", "cut": true, "name": ""})", " at x 10, y 10, 5\u00D76.", "Photo cut", "Layer via Cut",
         {0, 0, 0, 0}},
        {R"({"shape": "rectangle", "x": 10.5, "y": 10, "width": 5, "height": 6})",
         R"({"layer": "Photo", "name": "Patch"})", " at x 10, y 10, 6\u00D76.", "Patch", "Layer via Copy", kBlue},
    };
    for (const Case& c : cases) {
        Text("select", c.Select ? c.Select : R"({"shape": "none"})");
        const CanvasDocumentPtr before = Open().Document;
        PixelBufferRef look = Composite();
        const std::string answer = Text("copy_to_layer", c.Copy);
        const ImageLayer& made = Top();
        // The expected verb is "Cut" only for the cut row, identified by its default name.
        EXPECT_EQ(answer, std::string(c.Name == std::string("Photo cut") ? "Cut" : "Copied") + " to '" + c.Name + "' " +
                              made.Id.ToString() + c.Answer);
        EXPECT_EQ(made.Name, c.Name);
        // The new layer becomes the active one.
        EXPECT_EQ(Open().ActiveLayer, made.Id);
        EXPECT_EQ(Open().History->UndoName(), c.Step);
        EXPECT_EQ(At(*Layer(0).Image, 12, 12), c.SourceInside) << c.Copy;
        // The pixels stand where they came from: the picture looks as it did.
        PixelBufferRef after = Composite();
        // The copy is placed where its pixels came from, so the composite must match the one taken
        // before the copy, whether the row copied or cut.
        EXPECT_TRUE(testing::SamePixels(*look, *after)) << c.Copy;
        Text("undo", "{}");
        // Undo restores the exact earlier document, so copying or cutting is one step.
        EXPECT_EQ(Open().Document, before);
    }
    Text("add_layer", R"({"name": "Empty"})");
    // A layer with no image cannot be copied from.
    EXPECT_EQ(Refusal("copy_to_layer", R"({"layer": "Empty"})"), "'Empty' has no pixels to copy.");
    // Once Empty holds pixels the first refusal no longer applies; a selection that meets none of
    // them gets its own refusal instead.
    Text("fill_selection", R"({"layer": "Empty", "color": "red"})");
    Text("select", R"({"shape": "rectangle", "x": 30, "y": 20, "width": 5, "height": 5})");
    EXPECT_EQ(Refusal("copy_to_layer", R"({"layer": "Empty"})"), "The selection covers none of 'Empty''s pixels.");
}

}  // namespace
}  // namespace ormolite
