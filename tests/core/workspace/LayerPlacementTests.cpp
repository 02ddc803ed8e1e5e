// Where a new layer lands, what the person chose for it, and the bounds text of its answer.
#include "core/workspace/LayerPlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/workspace/BasicEditorServices.h"
#include "tests/core/automation/ToolTestSupport.h"
#include "tests/core/workspace/LayerTreeSupport.h"

namespace ormolite {
namespace {

// Adds a parent and a clipping base, stored by TreeLayer as ParentId and MaskSourceId.
ImageLayerPtr Layer(const char* name, std::optional<Guid> parent = std::nullopt, bool group = false,
                    std::optional<Guid> clippedTo = std::nullopt) {
    return testing::TreeLayer(name, parent, group, clippedTo);
}
// By value, since InsertAt reads a document rather than a pointer.
CanvasDocument DocumentOf(std::vector<ImageLayerPtr> layers) { return testing::TreeDocument(std::move(layers)); }
std::vector<std::string> Names(const CanvasDocument& document) { return testing::TreeNames(document); }

TEST(LayerPlacementTest, NewLayersLandWhereAboveAndIntoSay) {
    const ImageLayerPtr background = Layer("Background");
    const ImageLayerPtr folder = Layer("Folder", std::nullopt, true);
    const ImageLayerPtr inner = Layer("Inner", folder->Id);
    const ImageLayerPtr empty = Layer("Empty", std::nullopt, true);
    const ImageLayerPtr top = Layer("Top");
    // Bottom first: Inner is Folder's only child, Empty is a folder with no children, and Top is
    // the last layer.
    const CanvasDocument document = DocumentOf({background, folder, inner, empty, top});
    const ImageLayer added = *Layer("New");
    struct Case {
        std::optional<std::string> Into, Above;
        std::vector<std::string> Order;
        std::optional<Guid> Parent;
    };
    // With neither, New goes last at the top level; above Inner, it follows Inner and takes
    // Inner's parent; "background" finds Background whatever the case; into Empty, it follows
    // Empty as its child.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {"Background", "Folder", "Inner", "Empty", "Top", "New"}, std::nullopt},
        {std::nullopt, "Inner", {"Background", "Folder", "Inner", "New", "Empty", "Top"}, folder->Id},
        {std::nullopt, "background", {"Background", "New", "Folder", "Inner", "Empty", "Top"}, std::nullopt},
        {"Empty", std::nullopt, {"Background", "Folder", "Inner", "Empty", "New", "Top"}, empty->Id},
        {"Folder", "Top", {"Background", "Folder", "Inner", "New", "Empty", "Top"}, folder->Id},  // into wins
    };
    for (const Case& c : cases) {
        const CanvasDocumentPtr result = LayerPlacement::InsertAt(document, added, c.Into, c.Above);
        EXPECT_EQ(Names(*result), c.Order);
        EXPECT_EQ(result->Layer(added.Id)->ParentId, c.Parent);
        // Every inserted result keeps the document's Id.
        EXPECT_EQ(result->Id, document.Id);
    }
    // Into must name a folder; Top is a plain layer.
    EXPECT_EQ(testing::RefusalOf([&] { LayerPlacement::InsertAt(document, added, "Top", std::nullopt); }),
              "'Top' is not a group.");
    EXPECT_EQ(testing::RefusalOf([&] { LayerPlacement::InsertAt(document, added, std::nullopt, "Nowhere"); }),
              "No layer 'Nowhere'. Call get_document to see the layers and their ids.");
}

// Before the insert Folder is index 0, its seven children 1 to 7 and Outside 8; New lands at 8,
// right after the last direct child, pushing Outside to 9.
TEST(LayerPlacementTest, IntoAFolderGoesPastItsLastDirectChild) {
    const ImageLayerPtr folder = Layer("Folder", std::nullopt, true);
    std::vector<ImageLayerPtr> layers = {folder};
    for (int i = 0; i < 6; ++i) layers.push_back(Layer("Child", folder->Id));
    layers.push_back(Layer("Child 7", folder->Id));  // index 7
    layers.push_back(Layer("Outside"));
    const CanvasDocumentPtr result = LayerPlacement::InsertAt(DocumentOf(layers), *Layer("New"), "Folder", std::nullopt);
    EXPECT_EQ(result->Layers[8]->Name, "New");
}

// Base sits at 0 and Mask, clipped to Base, at 1; either insert puts the new layer at 1 and Mask
// at 2.
TEST(LayerPlacementTest, ALayerUnderAClippingMaskJoinsItsRunAFolderDoesNot) {
    const ImageLayerPtr base = Layer("Base");
    const ImageLayerPtr mask = Layer("Mask", std::nullopt, false, base->Id);
    const CanvasDocument document = DocumentOf({base, mask});
    const CanvasDocumentPtr joined = LayerPlacement::InsertAt(document, *Layer("New"), std::nullopt, "Base");
    // A plain layer above Base joins the clipping run: it takes Base as its mask source and Mask
    // keeps its own.
    EXPECT_EQ(joined->Layers[1]->MaskSourceId, base->Id);
    EXPECT_EQ(joined->Layers[2]->MaskSourceId, base->Id);
    const CanvasDocumentPtr split = LayerPlacement::InsertAt(document, *Layer("Group", std::nullopt, true), std::nullopt, "Base");
    EXPECT_FALSE(split->Layers[1]->MaskSourceId);
    EXPECT_FALSE(split->Layers[2]->MaskSourceId);  // released: its base is no longer right below it
}

TEST(LayerPlacementTest, BoundsAndCanvas) {
    ImageLayer layer = *Layer("Box");
    layer.Transform = LayerTransform{{10.2, 20.7}, {100.5, 50}};
    // The expected text fits whole-pixel edges: 10.2 floors to 10 and the far edge 10.2 + 100.5 =
    // 110.7 rounds up to 111, giving width 101; 20.7 + 50 = 70.7 rounds up to 71, giving height
    // 51.
    EXPECT_EQ(LayerPlacement::Bounds(layer), "x 10, y 20, 101\u00D751");
    layer.Transform = LayerTransform{{10, -4}, {300, 120}};
    EXPECT_EQ(LayerPlacement::Bounds(layer), "x 10, y -4, 300\u00D7120");
    // For the 100 × 50 canvas of an empty document, Canvas answers a transform covering it from
    // the origin.
    const LayerTransform canvas = LayerPlacement::Canvas(DocumentOf({}));
    EXPECT_EQ(canvas, (LayerTransform{{0, 0}, {100, 50}}));
}

TEST(LayerPlacementTest, AddAppliesTheChoicesAsOneStepAndRefusesABadPlacementUnchanged) {
    BasicEditorServices services;
    EditorSession session(services, true);
    const ImageLayerPtr base = Layer("Base");
    // Add answers the entry for the document it opened, which holds the document and its history.
    EditorSession::Open& open = *session.Add(std::make_shared<const CanvasDocument>(DocumentOf({base})), "D", std::nullopt);
    const CanvasDocumentPtr before = open.Document;

    ImageLayer bad = *Layer("Bad");
    bad.Transform.Size = {0, 10};
    // Empty choices; the prepared layer's zero width alone causes the refusal.
    EXPECT_EQ(testing::RefusalOf([&] { LayerPlacement::Add(session, open, "Step", bad, {}); }),
              "That placement is out of range.");
    // The refused Add left neither a new document nor an undo step.
    EXPECT_EQ(open.Document, before);
    EXPECT_FALSE(open.History->CanUndo());

    LayerPlacement::Choices choices;
    choices.Opacity = 0.25;
    choices.BlendMode = LayerBlendMode::Multiply;
    choices.Name = "";  // blank keeps the prepared name
    choices.Above = "Base";
    const ImageLayer added = LayerPlacement::Add(session, open, "Step", *Layer("New"), choices);
    EXPECT_EQ(Names(*open.Document), (std::vector<std::string>{"Base", "New"}));
    EXPECT_EQ(added.Opacity, 0.25);
    EXPECT_EQ(added.BlendMode, LayerBlendMode::Multiply);
    // Add makes the new layer active and leaves an undo step.
    EXPECT_EQ(open.ActiveLayer, added.Id);
    EXPECT_TRUE(open.History->CanUndo());
}

}  // namespace
}  // namespace ormolite
