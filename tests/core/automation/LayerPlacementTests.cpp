// The shared step of the layer-creating tools: where a new layer lands, the opacity reading, the bounds
// text and the placing properties.
#include "core/automation/LayerPlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/project/JsonReader.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite {
namespace {

// Builds an immutable shared layer with a 10×10 box at the origin. `parent` sets the folder it
// sits in, `group` makes it a folder, and `clippedTo` names the layer it is clipped to.
ImageLayerPtr Layer(const char* name, std::optional<Guid> parent = std::nullopt, bool group = false,
                    std::optional<Guid> clippedTo = std::nullopt) {
    ImageLayer layer;
    layer.Name = name;
    layer.Transform = LayerTransform{{0, 0}, {10, 10}};
    layer.ParentId = parent;
    layer.IsGroup = group;
    layer.MaskSourceId = clippedTo;
    return std::make_shared<const ImageLayer>(std::move(layer));
}

// Builds a 100×50 canvas whose stack holds `layers` in the given order, with index 0 at the
// bottom. That is why a layer placed nowhere in particular is expected at the end of the list.
CanvasDocument DocumentOf(std::vector<ImageLayerPtr> layers) {
    CanvasDocument document;
    document.Width = 100;
    document.Height = 50;
    document.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
    return document;
}

// Gives the stack's names from bottom to top, so a whole ordering can be compared in one check.
std::vector<std::string> Names(const CanvasDocument& document) {
    std::vector<std::string> names;
    for (const ImageLayerPtr& layer : document.Layers) names.push_back(layer->Name);
    return names;
}

// Numbers above 1 are read as percentages and the rest as fractions, and the result is then held
// to 0..1. So "50" gives 0.5, "1.5" gives 0.015 and "0.3" stays 0.3. "1" is a full 1 rather than
// 1%, "-2" gives 0 and "250" gives 1.
TEST(LayerPlacementTest, OpacityReadsFractionsAndPercentages) {
    const std::pair<const char*, double> cases[] = {{"50", 0.5}, {"100", 1}, {"0.3", 0.3}, {"1.5", 0.015},
                                                    {"-2", 0},   {"250", 1}, {"1", 1},     {"0", 0}};
    for (const auto& [text, want] : cases) {
        JsonValue value = JsonValue::Parse(std::string(R"({"opacity": )") + text + "}");
        EXPECT_DOUBLE_EQ(*LayerPlacement::Opacity(ToolArguments(&value)), want) << text;
    }
    // With no opacity argument the reading is empty rather than some default.
    EXPECT_FALSE(LayerPlacement::Opacity(ToolArguments()));
}

TEST(LayerPlacementTest, NewLayersLandWhereAboveAndIntoSay) {
    const ImageLayerPtr background = Layer("Background");
    const ImageLayerPtr folder = Layer("Folder", std::nullopt, true);
    const ImageLayerPtr inner = Layer("Inner", folder->Id);
    const ImageLayerPtr empty = Layer("Empty", std::nullopt, true);
    const ImageLayerPtr top = Layer("Top");
    const CanvasDocument document = DocumentOf({background, folder, inner, empty, top});
    const ImageLayer added = *Layer("New");
    struct Case {
        std::optional<std::string> Into, Above;
        std::vector<std::string> Order;
        std::optional<Guid> Parent;
    };
    // With neither argument, New goes on top of the stack. With `above`, it goes just over that
    // layer and into that layer's folder, and names match in any letter case ("background"). With
    // `into` an empty folder, it goes right above the folder as its child. When both are given,
    // `into` wins over `above`.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {"Background", "Folder", "Inner", "Empty", "Top", "New"}, std::nullopt},
        {std::nullopt, "Inner", {"Background", "Folder", "Inner", "New", "Empty", "Top"}, folder->Id},
        {std::nullopt, "background", {"Background", "New", "Folder", "Inner", "Empty", "Top"}, std::nullopt},
        {"Empty", std::nullopt, {"Background", "Folder", "Inner", "Empty", "New", "Top"}, empty->Id},
        {"Folder", "Top", {"Background", "Folder", "Inner", "New", "Empty", "Top"}, folder->Id},  // into wins
    };
    for (const Case& c : cases) {
        // The same const document feeds every case. InsertAt hands back a new document that keeps
        // the original document's Id.
        const CanvasDocumentPtr result = LayerPlacement::InsertAt(document, added, c.Into, c.Above);
        EXPECT_EQ(Names(*result), c.Order);
        EXPECT_EQ(result->Layer(added.Id)->ParentId, c.Parent);
        EXPECT_EQ(result->Id, document.Id);
    }
    // `into` must name a group, and `above` must name a layer that exists.
    EXPECT_EQ(testing::RefusalOf([&] { LayerPlacement::InsertAt(document, added, "Top", std::nullopt); }),
              "'Top' is not a group.");
    EXPECT_EQ(testing::RefusalOf([&] { LayerPlacement::InsertAt(document, added, std::nullopt, "Nowhere"); }),
              "No layer 'Nowhere'. Call get_document to see the layers and their ids.");
}

// Here the folder is at index 0, its children at 1..7 and Outside at 8. Into the folder, New goes
// to index 8: after the last direct child and before Outside, not straight above the folder as in
// the empty-folder case.
TEST(LayerPlacementTest, IntoAFolderGoesPastItsLastDirectChild) {
    const ImageLayerPtr folder = Layer("Folder", std::nullopt, true);
    std::vector<ImageLayerPtr> layers = {folder};
    for (int i = 0; i < 6; ++i) layers.push_back(Layer("Child", folder->Id));
    layers.push_back(Layer("Child 7", folder->Id));  // index 7
    layers.push_back(Layer("Outside"));
    const CanvasDocumentPtr result = LayerPlacement::InsertAt(DocumentOf(layers), *Layer("New"), "Folder", std::nullopt);
    EXPECT_EQ(result->Layers[8]->Name, "New");
}

// A plain layer inserted above Base lands between Base and its mask, so it joins the clipping run
// and is itself clipped to Base. A folder in that spot gets no clipping, and the mask above it is
// unclipped.
TEST(LayerPlacementTest, ALayerUnderAClippingMaskJoinsItsRunAFolderDoesNot) {
    const ImageLayerPtr base = Layer("Base");
    const ImageLayerPtr mask = Layer("Mask", std::nullopt, false, base->Id);
    const CanvasDocument document = DocumentOf({base, mask});
    const CanvasDocumentPtr joined = LayerPlacement::InsertAt(document, *Layer("New"), std::nullopt, "Base");
    EXPECT_EQ(joined->Layers[1]->MaskSourceId, base->Id);
    EXPECT_EQ(joined->Layers[2]->MaskSourceId, base->Id);
    const CanvasDocumentPtr split = LayerPlacement::InsertAt(document, *Layer("Group", std::nullopt, true), std::nullopt, "Base");
    EXPECT_FALSE(split->Layers[1]->MaskSourceId);
    EXPECT_FALSE(split->Layers[2]->MaskSourceId);  // released: its base is no longer right below it
}

// Bounds gives the whole-pixel box around the transform. For x, floor(10.2)=10 to
// ceil(10.2+100.5=110.7)=111 is 101 wide. For y, 20 to ceil(70.7)=71 is 51 high, even though the
// height is exactly 50. A negative origin is kept as it is.
TEST(LayerPlacementTest, BoundsAndCanvas) {
    ImageLayer layer = *Layer("Box");
    layer.Transform = LayerTransform{{10.2, 20.7}, {100.5, 50}};
    EXPECT_EQ(LayerPlacement::Bounds(layer), "x 10, y 20, 101\u00D751");
    layer.Transform = LayerTransform{{10, -4}, {300, 120}};
    EXPECT_EQ(LayerPlacement::Bounds(layer), "x 10, y -4, 300\u00D7120");
    // Canvas is the transform covering the document: origin 0,0 and the document's 100×50 size.
    const LayerTransform canvas = LayerPlacement::Canvas(DocumentOf({}));
    EXPECT_EQ(canvas, (LayerTransform{{0, 0}, {100, 50}}));
}

// With keeps the tool's own properties first and appends the placing ones after them in a fixed
// order.
TEST(LayerPlacementTest, PlacingPropertiesFollowTheToolsOwn) {
    ToolSchema::Property own;
    own.Name = "text";
    std::vector<std::string> names;
    for (const ToolSchema::Property& p : LayerPlacement::With({own})) names.push_back(p.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"text", "above", "into", "opacity", "blend_mode", "name", "document"}));
}

}  // namespace
}  // namespace ormolite
