// Changes to layers already in a document: the rules a folder keeps, moves among siblings, and refusals that
// leave a layer as it was.
#include "core/workspace/LayerChanges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/automation/ToolTestSupport.h"
#include "tests/core/workspace/LayerTreeSupport.h"

namespace ormolite {
namespace {

using testing::RefusalOf;

// Top-level layer for these tests; group makes it a folder.
ImageLayerPtr Layer(const char* name, bool group = false) { return testing::TreeLayer(name, std::nullopt, group); }
// Shared and const, since MovedBy takes a document pointer and answers with a new one or nullptr.
CanvasDocumentPtr DocumentOf(std::vector<ImageLayerPtr> layers) {
    return std::make_shared<const CanvasDocument>(testing::TreeDocument(std::move(layers)));
}
std::vector<std::string> Names(const CanvasDocumentPtr& document) { return testing::TreeNames(*document); }

// Order is bottom first, A B C: A Up swaps with B to give B A C, A Top moves to the end, C Down
// swaps with B to give A C B, C Bottom goes first; C is already top and A already bottom, so those
// moves answer nullptr.
TEST(LayerChangeRules, StepsMoveALayerAmongItsSiblingsOrChangeNothing) {
    const ImageLayerPtr a = Layer("A"), b = Layer("B"), c = Layer("C");
    const CanvasDocumentPtr document = DocumentOf({a, b, c});
    using Step = LayerChanges::Step;
    struct Case {
        ImageLayerPtr Moved;
        Step Way;
        std::vector<std::string> Order;  // empty: nothing changes
    };
    const Case cases[] = {
        {a, Step::Up, {"B", "A", "C"}},     {a, Step::Top, {"B", "C", "A"}},   {c, Step::Down, {"A", "C", "B"}},
        {c, Step::Bottom, {"C", "A", "B"}}, {c, Step::Up, {}},                 {a, Step::Bottom, {}},
    };
    // Every case moves within the same const document, so each starts again from A B C.
    for (const Case& k : cases) {
        const CanvasDocumentPtr moved = LayerChanges::MovedBy(document, *k.Moved, k.Way);
        if (k.Order.empty()) {
            EXPECT_EQ(moved, nullptr) << k.Moved->Name;
        } else {
            EXPECT_EQ(Names(moved), k.Order) << k.Moved->Name;
        }
    }
}

TEST(LayerChangeRules, AFolderKeepsFullOpacityAndNormalBlending) {
    ImageLayer folder = *Layer("F", true);
    EXPECT_EQ(RefusalOf([&] { LayerChanges::SetOpacity(folder, 0.5); }),
              "A group's opacity stays 1 here; set its layers' opacity instead.");
    EXPECT_EQ(RefusalOf([&] { LayerChanges::SetBlendMode(folder, LayerBlendMode::Multiply); }),
              "Groups pass their layers' blending through; set it on the layers.");
    // The refusals above left the folder's values as they were.
    EXPECT_EQ(folder.Opacity, 1);
    EXPECT_EQ(folder.BlendMode, LayerBlendMode::Normal);
    // Setting the values a folder already holds is accepted, not refused.
    LayerChanges::SetOpacity(folder, 1);
    LayerChanges::SetBlendMode(folder, LayerBlendMode::Normal);

    ImageLayer layer = *Layer("L");
    LayerChanges::SetOpacity(layer, 0.5);
    LayerChanges::SetBlendMode(layer, LayerBlendMode::Multiply);
    EXPECT_EQ(layer.Opacity, 0.5);
    EXPECT_EQ(layer.BlendMode, LayerBlendMode::Multiply);
    // Ungrouped names the layer in its refusal when it is not a folder.
    EXPECT_EQ(RefusalOf([&] { LayerChanges::Ungrouped(*DocumentOf({Layer("L")}), layer); }), "'L' is not a group.");
}

TEST(LayerChangeRules, ScalingKeepsTheCentreAndPlacementsStayInRange) {
    // Scale 2 doubles 10×20 to 20×40 about the centre (5, 10), so the corner moves to (5 − 10, 10
    // − 20) = (−5, −10).
    const LayerTransform scaled = LayerChanges::Scaled(LayerTransform{{0, 0}, {10, 20}}, 2);
    EXPECT_EQ(scaled, (LayerTransform{{-5, -10}, {20, 40}}));
    EXPECT_EQ(RefusalOf([&] { LayerChanges::Scaled(scaled, 0); }), "'scale' must be above 0.");
    const ImageLayerPtr layer = Layer("L");
    const CanvasDocumentPtr document = DocumentOf({layer});
    // A zero width is refused as out of range.
    EXPECT_EQ(RefusalOf([&] { LayerChanges::Placed(*document, *layer, LayerTransform{{0, 0}, {0, 10}}); }),
              "That placement is out of range.");
    // Placed answers a new document whose only layer carries the scaled transform.
    const CanvasDocumentPtr placed = LayerChanges::Placed(*document, *layer, scaled);
    EXPECT_EQ(placed->Layers[0]->Transform, scaled);
}

}  // namespace
}  // namespace ormolite
