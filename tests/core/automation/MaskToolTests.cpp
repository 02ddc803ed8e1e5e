// set_mask: answers and refusals as tables checked against the mask the layer then holds (sampled
// coverage values), one history step per change and none when nothing changes.
#include "core/automation/MaskTool.h"

#include <gtest/gtest.h>

#include "core/base/Base64.h"
#include "core/project/Png.h"
#include "tests/core/automation/ToolSessionFixture.h"

namespace ormolite {
namespace {

using testing::Plain;

class MaskToolTest : public testing::ToolSessionTest {
protected:
    // Every test starts on a 120 by 10 canvas with a layer named 'Photo' (the layer each case
    // targets), no mask and an empty history.
    MaskToolTest() { Start(Plain(120, 10, {0, 0, 255, 255})); }
    // The mask's red values along row y at the columns asked for; "none" without a mask.
    std::string Row(int32_t y, std::initializer_list<int32_t> columns) {
        // Without a mask the text is 'none'; otherwise it starts with the coverage size, such as
        // '120x10:' or '1x1:', then gives one red value per column asked for.
        if (!Top().Mask) return "none";
        PixelBuffer& coverage = *Top().Mask->Coverage;
        std::string text = std::to_string(coverage.Width()) + "x" + std::to_string(coverage.Height()) + ":";
        for (int32_t x : columns) text += " " + std::to_string(At(coverage, x, y)[0]);
        return text;
    }
    // A 4 x 2 picture: its left half opaque white, its right half transparent, as base64 PNG.
    static std::string Picture() {
        PixelBufferRef picture = PixelBuffer::Allocate(4, 2);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x) testing::SetPixel(*picture, x, y, 255, 255, 255, 255);
        return Base64Encode(Png::Encode(*picture));
    }
};

TEST_F(MaskToolTest, ShapesGradientsSelectionsAndPictures) {
    const std::string picture = Picture();
    struct Case {
        std::string Arguments;
        const char* Answer;
        std::string Row;  // mask values of row 5 at columns 0, 1, 49, 99, 100, 119
    };
    // The expected values fit sampling at pixel centres. For the first gradient, column 49's
    // centre 49.5 gives 255 × (1 − 49.5/100) ≈ 129 and column 0 gives ≈ 254. For the rectangle
    // from x 1 to 49.5, column 49 is half covered and reads 128.
    const Case cases[] = {
        {R"({"shape": "linear_gradient", "start": [0, 0], "end": [100, 0]})", "'Photo' mask set.",
         "120x10: 254 251 129 1 0 0"},
        {R"({"shape": "linear_gradient", "start": {"x": 0, "y": 0}, "end": [100, 0], "invert": true})",
         "'Photo' mask set.", "120x10: 1 4 126 254 255 255"},
        {R"({"shape": "radial_gradient", "start": [49.5, 5.5], "end": [49.5, 5.5]})", "'Photo' mask set.",
         "120x10: 0 0 255 0 0 0"},
        {R"({"shape": "hide_all", "invert": true})", "'Photo' mask set.", "1x1: 255"},
        {R"({"shape": "reveal_all", "invert": true, "enabled": false})", "'Photo' mask set (off).", "1x1: 0"},
        {R"({"shape": "rectangle", "x": 1, "y": 0, "width": 48.5, "height": 10})", "'Photo' mask set.",
         "120x10: 0 255 128 0 0 0"},
        {R"({"shape": "ellipse", "x": 1, "y": 0, "width": 48.5, "height": 10, "invert": true})", "'Photo' mask set.",
         "120x10: 255 43 170 255 255 255"},
        {R"({"shape": "image", "data": ")" + picture + R"("})", "'Photo' mask set.", "120x10: 132 140 217 0 0 0"},
        {R"({"shape": "image", "channel": "alpha", "y": 3, "data": ")" + picture + R"("})", "'Photo' mask set.",
         "120x10: 132 140 217 0 0 0"},
        {R"({"shape": "image", "x": 100, "width": 8, "invert": true, "data": ")" + picture + R"("})",
         "'Photo' mask set.", "120x10: 255 255 255 255 255 255"},
        {R"({"shape": "image", "x": 100, "width": 8, "height": 10, "invert": true, "data": ")" + picture + R"("})",
         "'Photo' mask set.", "120x10: 255 255 255 191 64 255"},
        // A picture placed past any number of pixels samples nothing.
        {R"({"shape": "image", "x": -1.7e308, "width": 1e-300, "data": ")" + picture + R"("})", "'Photo' mask set.",
         "120x10: 0 0 0 0 0 0"},
    };
    for (const Case& c : cases) {
        std::string arguments = c.Arguments;
        // Inserting at index 1 puts the layer member right after the opening brace, so no case has
        // to repeat it.
        arguments.insert(1, R"("layer": "Photo", )");
        // The document before the call; undo must bring back this same document so that each case
        // starts from the unmasked layer.
        const CanvasDocumentPtr before = Open().Document;
        EXPECT_EQ(Text("set_mask", arguments), c.Answer) << c.Arguments;
        // Each call is one history step, named 'Layer Mask', which the single undo below reverts.
        EXPECT_EQ(Open().History->UndoName(), "Layer Mask");
        // hide_all and reveal_all store a 1 by 1 coverage, so only its one value is compared.
        if (Top().Mask->Coverage->Width() == 1) EXPECT_EQ(Row(0, {0}), c.Row) << c.Arguments;
        else EXPECT_EQ(Row(5, {0, 1, 49, 99, 100, 119}), c.Row) << c.Arguments;
        // Masks set through this tool come out with IsLinked set and no Placement.
        EXPECT_TRUE(Top().Mask->IsLinked);
        EXPECT_FALSE(Top().Mask->Placement);
        Text("undo", "{}");
        EXPECT_EQ(Open().Document, before);
    }
}

TEST_F(MaskToolTest, ChangesToTheMaskALayerHas) {
    // Starts from a hard-edged mask: full coverage on columns 0 to 59, none from 60 on.
    Text("set_mask", R"({"layer": "Photo", "shape": "rectangle", "x": 0, "y": 0, "width": 60, "height": 10})");
    EXPECT_EQ(Row(5, {0, 59, 60, 119}), "120x10: 255 255 0 0");
    // The step name and document after masking, used to show which cases add no step and which
    // undo back to this.
    const std::string undo = Open().History->UndoName();
    const CanvasDocumentPtr masked = Open().Document;
    struct Case {
        const char* Arguments;
        const char* Answer;
        const char* Row;  // columns 0, 56, 59, 60, 63, 119
        // Whether the call changes the document; calls that don't must leave the last history step
        // as it was.
        bool Changes;
    };
    // A feather of 0, or of -3 with enabled already true, changes nothing. A feather of 4 softens
    // the edge at column 60, giving 153 at column 59 and 102 at column 60. 'none' removes the
    // mask.
    const Case cases[] = {
        {R"({"invert": true})", "'Photo' mask set.", "120x10: 0 0 0 255 255 255", true},
        {R"({"feather": 0})", "'Photo' mask set.", "120x10: 255 255 255 0 0 0", false},
        {R"({"feather": -3, "enabled": true})", "'Photo' mask set.", "120x10: 255 255 255 0 0 0", false},
        {R"({"enabled": false})", "'Photo' mask set (off).", "120x10: 255 255 255 0 0 0", true},
        {R"({"feather": 4})", "'Photo' mask set.", "120x10: 255 249 153 102 6 0", true},
        {R"({"shape": "none"})", "'Photo' has no mask.", "none", true},
    };
    for (const Case& c : cases) {
        std::string arguments = c.Arguments;
        arguments.insert(1, R"("layer": "Photo", )");
        EXPECT_EQ(Text("set_mask", arguments), c.Answer) << c.Arguments;
        EXPECT_EQ(Row(5, {0, 56, 59, 60, 63, 119}), c.Row) << c.Arguments;
        // A call counts as a change when the open document is no longer the one held right after
        // masking.
        EXPECT_EQ(Open().Document != masked, c.Changes) << c.Arguments;
        if (!c.Changes) { EXPECT_EQ(Open().History->UndoName(), undo); }
        if (c.Changes) {
            // Each change is undone so the next case starts again from the hard-edged rectangle.
            Text("undo", "{}");
            EXPECT_EQ(Open().Document, masked);
        }
    }
}

TEST_F(MaskToolTest, RefusalsAndLayersWithoutPixels) {
    // The table fixes which argument is refused first and with what words. Shape names are
    // case-sensitive, and 'selection' needs a selection to exist. Feather or enabled on a layer
    // with no mask is refused, even when shape is none.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"layer": "Photo"})", "Give 'shape', 'invert', 'feather' or 'enabled'."},
        {R"({"layer": "Photo", "invert": false})", "Give 'shape', 'invert', 'feather' or 'enabled'."},
        {R"({"layer": "Photo", "shape": "Rectangle"})",
         "'shape' is reveal_all, hide_all, rectangle, ellipse, linear_gradient, radial_gradient or none."},
        // The refusal names only the shapes made from the arguments alone.
        {R"({"layer": "Photo", "shape": "Image"})",
         "'shape' is reveal_all, hide_all, rectangle, ellipse, linear_gradient, radial_gradient or none."},
        {R"({"layer": "Photo", "shape": ""})",
         "'shape' is reveal_all, hide_all, rectangle, ellipse, linear_gradient, radial_gradient or none."},
        // Invert, feather and enabled are read before the shape is.
        {R"({"layer": "Photo", "shape": "bogus", "feather": "soft"})", "'feather' should be a number."},
        {R"({"layer": "Photo", "shape": "bogus", "invert": "yes"})", "'invert' should be true or false."},
        {R"({"layer": "Photo", "shape": "selection"})", "Nothing is selected. Call select first."},
        {R"({"layer": "Photo", "shape": "linear_gradient", "end": [1, 1]})", "'start' is required."},
        {R"({"layer": "Photo", "shape": "radial_gradient", "start": [1, 1]})", "'end' is required."},
        {R"({"layer": "Photo", "shape": "linear_gradient", "start": [1e300, 1], "end": [-1e300, 1]})",
         "'start' and 'end' must lie within 1,000,000,000 pixels of the canvas."},
        {R"({"layer": "Photo", "shape": "rectangle", "x": 1, "y": 1, "width": 1})", "'height' is required."},
        {R"({"layer": "Photo", "shape": "ellipse", "x": 1, "y": 1e308, "width": 1, "height": 1e308})",
         "That box reaches past any number of pixels."},
        {R"({"layer": "Photo", "shape": "image", "x": 1, "width": 0, "data": "AAAA"})", "The picture could not be read (not a PNG)."},
        {R"({"layer": "Photo", "shape": "image"})", "Give 'path' or 'data'."},
        {R"({"layer": "Photo", "feather": 4})", "'Photo' has no mask to feather."},
        {R"({"layer": "Photo", "enabled": true})", "'Photo' has no mask to switch."},
        {R"({"layer": "Photo", "shape": "hide_all", "feather": "Infinity"})", "'feather' should be a number."},
        {R"({"layer": "Photo", "shape": "none", "feather": 2})", "'Photo' has no mask to feather."},
    };
    for (const auto& [arguments, message] : cases) EXPECT_EQ(Refusal("set_mask", arguments), message) << arguments;
    // With a readable picture the zero width is reached and refused; with 'AAAA' in the table,
    // reading the picture failed first.
    std::string placed = R"({"layer": "Photo", "shape": "image", "x": 1, "width": 0, "data": ")" + Picture() + "\"}";
    EXPECT_EQ(Refusal("set_mask", placed), "'width' and 'height' must be above 0.");

    // Nothing to change: no step.
    EXPECT_EQ(Text("set_mask", R"({"layer": "Photo", "shape": "none"})"), "'Photo' has no mask.");
    // invert alone on a layer with no mask answers that there is no mask rather than refusing, and
    // adds no step.
    EXPECT_EQ(Text("set_mask", R"({"layer": "Photo", "invert": true})"), "'Photo' has no mask.");
    EXPECT_FALSE(Open().History->CanUndo());

    // An adjustment layer's mask covers the canvas; the selection's feathered coverage becomes the mask.
    Text("add_adjustment", R"({"kind": "exposure", "name": "Bright"})");
    Text("select", R"({"shape": "rectangle", "x": 0, "y": 0, "width": 50, "height": 10})");
    EXPECT_EQ(Text("set_mask", R"({"layer": "Bright", "shape": "selection"})"), "'Bright' mask set.");
    EXPECT_EQ(Row(5, {0, 49, 50, 119}), "120x10: 255 255 0 0");
    // After the selection is feathered by 6, the exact values are not pinned; the test checks only
    // the size and that the edge is no longer the hard inverse.
    Text("modify_selection", R"({"feather": 6})");
    Text("set_mask", R"({"layer": "Bright", "shape": "selection", "invert": true})");
    const std::string soft = Row(5, {0, 49, 50, 119});
    EXPECT_EQ(soft.substr(0, 8), "120x10: ");
    EXPECT_NE(soft, "120x10: 0 0 255 255");
}

}  // namespace
}  // namespace ormolite
