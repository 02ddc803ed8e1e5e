/*
 * Tests LayerCommands::PlanMerge, which picks merge down, merge group or merge layers from the
 * chosen ids and the active layer, and LayerCommands::Merge, which renders the planned layers into
 * one new pixel layer of a new document. Trees come from the fixture's Tree builder, listed bottom
 * to top. Picture gives a text form of the resulting tree, and ExpectTreeRules checks its
 * structure. The LayerMerge fixture adds each buffer it makes, and each merged image it takes
 * over, to one set, so every reference is released with the fixture.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/edit/LayerCommands.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"
#include "tests/core/edit/LayerTreeFixture.h"

namespace ormolite {
namespace {

using testing::ExpectTreeRules;
using testing::Filled;
using testing::FixtureLayer;
using testing::GetPixel;
using testing::IdOf;
using testing::LiveBufferCheck;
using testing::Picture;
using testing::PixelBytes;
using testing::Tree;
using MergePlan = LayerCommands::MergePlan;

// Keeps the order and any repeated or unknown names, since the cases test chosen ids that repeat
// or name no layer.
std::vector<Guid> Ids(const std::vector<const char*>& names) {
    std::vector<Guid> ids;
    for (const char* name : names) ids.push_back(IdOf(name));
    return ids;
}

// ---- Planning ----

TEST(LayerMergePlan, WhichMergeAppliesAndWhatTakesPart) {
    // Each fixture layer gives its name, its parent folder, the layer it clips to and whether it
    // is a folder; "" means none.
    const std::vector<FixtureLayer> flat = {{"a"}, {"b"}, {"c"}};
    const std::vector<FixtureLayer> folders = {
        {"a"}, {"F", "", "", true}, {"x", "F"}, {"G", "F", "", true}, {"y", "G"}, {"b"}};
    const std::vector<FixtureLayer> twoFolders = {
        {"F", "", "", true}, {"x", "F"}, {"G", "", "", true}, {"y", "G"}, {"z"}};
    // The expected name is the lower layer's for merge down, the folder's for merge group and the
    // topmost chosen layer's for merge layers. The anchor is the layer whose place the result
    // takes. One distinct existing chosen id acts as no choice at all, and the active layer
    // decides.
    struct Case {
        const char* name;
        std::vector<FixtureLayer> tree;
        std::vector<const char*> chosen;
        const char* active;  // nullptr: no active layer
        std::optional<TextKey> action;  // none: no plan
        const char* merged = "";
        const char* anchor = "";
        const char* parent = "";  // "": top level
        std::vector<const char*> ids = {};
    } cases[] = {
        {"merge down", flat, {}, "b", TextKey::CommandMergeDown, "a", "b", "", {"a", "b"}},
        {"merge down inside a folder", folders, {}, "y", std::nullopt},  // y is alone in G
        {"merge down passes over other folders' layers", {{"a"}, {"F", "", "", true}, {"x", "F"}, {"y", "F"}},
         {}, "y", TextKey::CommandMergeDown, "x", "y", "F", {"x", "y"}},
        {"merge down on the bottom layer of a folder", {{"a"}, {"F", "", "", true}, {"x", "F"}, {"y", "F"}}, {},
         "x", std::nullopt},
        {"merge down with a folder directly below", folders, {}, "b", std::nullopt},
        {"merge down of the bottom layer", flat, {}, "a", std::nullopt},
        {"no active layer", flat, {"a", "b"}, nullptr, std::nullopt},
        {"an active id naming no layer", flat, {}, "gone", std::nullopt},
        {"group", folders, {}, "F", TextKey::CommandMergeGroup, "F", "F", "", {"F", "x", "G", "y"}},
        {"nested group", folders, {}, "G", TextKey::CommandMergeGroup, "G", "G", "F", {"G", "y"}},
        {"empty folder", {{"a"}, {"F", "", "", true}}, {}, "F", std::nullopt},
        {"folder holding only folders", {{"F", "", "", true}, {"G", "F", "", true}}, {}, "F", std::nullopt},
        {"layers from two folders go to the topmost chosen one's folder", twoFolders, {"x", "y"}, "z",
         TextKey::CommandMergeLayers, "y", "y", "G", {"x", "y"}},
        {"a chosen folder brings its contents", twoFolders, {"F", "z"}, "F", TextKey::CommandMergeLayers, "z", "z",
         "", {"F", "x", "z"}},
        {"the order of the chosen ids does not matter", twoFolders, {"z", "F"}, "z", TextKey::CommandMergeLayers,
         "z", "z", "", {"F", "x", "z"}},
        {"the topmost directly chosen layer names the merge, not a descendant above it", {{"a"}, {"F", "", "", true}, {"x", "F"}}, {"a", "F"}, "a", TextKey::CommandMergeLayers, "F", "F", "",
         {"a", "F", "x"}},
        {"a chosen layer inside a chosen folder goes to the folder that stays",
         {{"G", "", "", true}, {"F", "G", "", true}, {"x", "F"}}, {"x", "F"}, "x", TextKey::CommandMergeLayers, "x",
         "x", "G", {"F", "x"}},
        {"... or to the top level", {{"F", "", "", true}, {"x", "F"}, {"a"}}, {"x", "F"}, "x",
         TextKey::CommandMergeLayers, "x", "x", "", {"F", "x"}},
        {"only folders chosen", {{"F", "", "", true}, {"G", "", "", true}}, {"F", "G"}, "F", std::nullopt},
        {"one chosen id: the active layer decides", flat, {"a"}, "c", TextKey::CommandMergeDown, "b", "c", "",
         {"b", "c"}},
        {"the same id chosen twice is one chosen id", flat, {"a", "a"}, "c", TextKey::CommandMergeDown, "b", "c", "",
         {"b", "c"}},
        {"chosen ids naming no layer are left out", flat, {"a", "gone"}, "c", TextKey::CommandMergeLayers, "a", "a",
         "", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Tree(c.tree);
        std::vector<Guid> chosen = Ids(c.chosen);
        std::optional<Guid> active = c.active ? std::optional<Guid>(IdOf(c.active)) : std::nullopt;
        // Chosen ids and the active id may name no layer; such ids must not make planning fail.
        std::optional<MergePlan> plan = LayerCommands::PlanMerge(*doc, chosen, active);
        // A case without an action expects no plan at all, so the other expected fields go
        // unchecked.
        if (!c.action) {
            EXPECT_FALSE(plan.has_value());
            continue;
        }
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->Action, *c.action);
        EXPECT_EQ(plan->Name, c.merged);
        // IdOf("") is never reached here, because every case with an action names its anchor.
        EXPECT_EQ(plan->Anchor, IdOf(c.anchor));
        // An empty parent name stands for the top level, which the plan reports as no parent.
        EXPECT_EQ(plan->Parent, c.parent[0] ? std::optional<Guid>(IdOf(c.parent)) : std::nullopt);
        ASSERT_NE(plan->Ids, nullptr);
        EXPECT_EQ(*plan->Ids, Ids(c.ids));
        ASSERT_NE(plan->Removed, nullptr);
        // The removed set holds exactly the ids that take part, so nothing outside the merge is
        // taken out of the tree.
        EXPECT_EQ(*plan->Removed, std::unordered_set<Guid>(plan->Ids->begin(), plan->Ids->end()));
    }
}

TEST(LayerMergePlan, PrintedFormAndEquality) {
    auto doc = Tree({{"F", "", "", true}, {"a", "F"}, {"b", "F"}});
    // With no chosen ids and b active, b is merged down onto a, inside F.
    std::optional<MergePlan> plan = LayerCommands::PlanMerge(*doc, {}, IdOf("b"));
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->ToString(), "MergePlan { Ids = Guid[], Removed = HashSet<Guid>, Name = a, Parent = " +
                                    IdOf("F").ToString() + ", Anchor = " + IdOf("b").ToString() +
                                    ", Action = CommandMergeDown }");
    // The Guids print in their 36-character hyphenated form, so the expected strings above hold
    // the whole id.
    EXPECT_EQ(IdOf("b").ToString().size(), 36u);
    // A plan with no parent prints "Parent = " followed by nothing.
    EXPECT_EQ(plan->WithParent(std::nullopt).WithAction(TextKey::CommandMergeGroup).ToString(),
              "MergePlan { Ids = Guid[], Removed = HashSet<Guid>, Name = a, Parent = , Anchor = " + IdOf("b").ToString() +
                  ", Action = CommandMergeGroup }");

    // Field by field; the id collections by identity, as every plain list in a record.
    MergePlan same = *plan;
    EXPECT_EQ(same, *plan);
    EXPECT_EQ(same.Hash(), plan->Hash());
    EXPECT_NE(plan->WithName("other"), *plan);
    EXPECT_NE(plan->WithAnchor(IdOf("a")), *plan);
    // The new vector holds the same Guids but is a different object, so the plan no longer
    // compares equal.
    EXPECT_NE(plan->WithIds(std::make_shared<const std::vector<Guid>>(*plan->Ids)), *plan);
}

// ---- Merging ----

class LayerMerge : public ::testing::Test {
protected:
    // A buffer owned by the test.
    PixelBufferPtr Own(PixelBufferRef buffer) { return owned_.Add(std::move(buffer)); }
    // A square of side 10 unless given, filled with one colour and held by the fixture.
    PixelBufferPtr Square(uint8_t r, uint8_t g, uint8_t b, uint8_t a, int side = 10) {
        return Own(Filled(side, side, r, g, b, a));
    }
    // Merge, with the merged image's reference taken over by the test.
    std::optional<LayerCommands::DocumentAndLayer> Merged(const CanvasDocumentPtr& doc, const MergePlan& plan) {
        // Merge hands back a result whose image carries a reference the caller must take over.
        // Adopting it into owned_ releases it when the fixture ends, and is skipped when the merge
        // gives nothing.
        auto result = LayerCommands::Merge(doc, plan);
        if (result) Own(PixelBufferRef::Adopt(result->Document->Layer(result->Layer)->Image));
        return result;
    }
    // Plans with the given chosen names and active name, then merges. A missing plan fails the
    // test and yields nothing.
    std::optional<LayerCommands::DocumentAndLayer> Planned(const CanvasDocumentPtr& doc,
                                                           const std::vector<const char*>& chosen,
                                                           const char* active) {
        std::vector<Guid> ids = Ids(chosen);
        // The active name must not be null, because IdOf is always called on it.
        std::optional<MergePlan> plan = LayerCommands::PlanMerge(*doc, ids, IdOf(active));
        EXPECT_TRUE(plan.has_value());
        if (!plan) return std::nullopt;
        return Merged(doc, *plan);
    }
    // Renders the whole document through the software backend and returns its bytes, so results
    // can be compared byte for byte.
    std::vector<uint8_t> Render(const CanvasDocument& doc) {
        SoftwareRenderBackend backend;
        PixelBufferRef rendered = LayerOrmolite::Render(doc, backend);
        return PixelBytes(*rendered);
    }
    // Builds a new document in which the named layer is hidden. The document passed in is left as
    // it was.
    static CanvasDocumentPtr Hidden(const CanvasDocumentPtr& doc, const char* name) {
        return std::make_shared<const CanvasDocument>(doc->Replacing(doc->Layer(IdOf(name))->WithIsVisible(false)));
    }

    LiveBufferCheck check_;
    PixelBufferSet owned_;
};

TEST_F(LayerMerge, TheMergedLayerLooksTheSame) {
    // Each merge of the bottom layers keeps the whole document's pixels, byte for byte: a blend mode, a
    // half-transparent layer, opacity, a folder's mask and a clipping group inside the merge all end up
    // in the merged pixels.
    auto pattern = Own(testing::PatternImage(12, 9, 7, -1));
    // The coverage is white in its left ten columns and black in the rest. Placed at (10, 0) in
    // the mask below, it lets F show only between document x = 10 and x = 19.
    auto coverage = Own(Filled(20, 20, 0, 0, 0, 255));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) testing::SetPixel(*coverage, x, y, 255, 255, 255, 255);
    // A 30 x 20 document. Layer y clips to x inside folder F, and every layer but the folder has
    // an image and a placement.
    auto doc = Tree(
        {
            {"a", "", "", false, false, Square(200, 30, 30, 255), {{2, 3}, {10, 10}}},
            {"b", "", "", false, false, pattern, {{6, 5}, {12, 9}}},
            {"F", "", "", true},
            {"x", "F", "", false, false, Square(0, 60, 120, 160, 8), {{14, 2}, {8, 8}}},
            {"y", "F", "x", false, false, Square(90, 90, 0, 255, 12), {{12, 0}, {12, 12}}},
            {"top", "", "", false, false, Square(0, 0, 0, 128, 6), {{4, 4}, {6, 6}}},
        },
        30, 20);
    {
        ImageLayer b = *doc->Layer(IdOf("b"));
        b.BlendMode = LayerBlendMode::Multiply;
        b.Opacity = 0.6;
        // The mask goes on the folder, so it takes part only in the merges that include F.
        ImageLayer f = *doc->Layer(IdOf("F"));
        f.Mask = LayerMask{coverage, true, LayerTransform{{10, 0}, {20, 20}}, true};
        doc = std::make_shared<const CanvasDocument>(doc->Replacing(std::move(b)).Replacing(std::move(f)));
    }

    // Compositing in 8 bits is not associative, so the merges are of the bottom layers (a merge group
    // over hidden ones): nothing lies below them that the merged layer is composited over differently.
    struct Case {
        const char* name;
        std::vector<const char*> chosen;
        const char* active;
        const char* picture;
        // When set, a and b are hidden before merging, so the merge group has nothing visible
        // below it.
        bool hideBelow = false;
    } cases[] = {
        {"merge down", {}, "b", "a F[] x/F y~x/F top"},
        {"merge group", {}, "F", "a b F top", true},
        {"merge layers", {"a", "b", "F"}, "a", "F top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasDocumentPtr source = c.hideBelow ? Hidden(Hidden(doc, "a"), "b") : doc;
        // The render before the merge is the reference for the render after it.
        const std::vector<uint8_t> before = Render(*source);
        auto result = Planned(source, c.chosen, c.active);
        ASSERT_TRUE(result.has_value());
        // Merge down of b replaces a and b with one layer named a. Merge group replaces F and its
        // contents with a pixel layer named F. Merging a, b and F leaves one layer named F under
        // top.
        EXPECT_EQ(Picture(*result->Document), c.picture);
        ExpectTreeRules(*result->Document);
        EXPECT_EQ(Render(*result->Document), before);

        // Every setting that shaped the source layers is now baked into the pixels, so the merged
        // layer is plain: visible, full opacity, normal blend, no mask, effects, adjustment or
        // clipping, and not a folder. It is drawn 1:1 with high sampling and no rotation.
        const ImageLayer& merged = *result->Document->Layer(result->Layer);
        EXPECT_TRUE(merged.IsVisible);
        EXPECT_EQ(merged.Opacity, 1.0);
        EXPECT_EQ(merged.BlendMode, LayerBlendMode::Normal);
        EXPECT_FALSE(merged.MaskSourceId || merged.Mask || merged.Effects || merged.Adjustment || merged.IsGroup);
        EXPECT_EQ(merged.Transform.Sampling, LayerSampling::High);
        EXPECT_EQ(merged.Transform.Rotation, 0.0);
        EXPECT_EQ(merged.Transform.Size, (Size{double(merged.Image->Width()), double(merged.Image->Height())}));
        // The merged id is absent from the source document, so the merge makes a new layer and
        // does not reuse a merged one.
        EXPECT_FALSE(source->Layer(result->Layer));  // a new id
    }
}

TEST_F(LayerMerge, TrimmingKeepsTheVisiblePixelsOnly) {
    // The squares sit at opposite corners of a 100 x 100 area. The merged image spans both, with a
    // transparent gap between them.
    auto corners = Tree({{"a", "", "", false, false, Square(255, 0, 0, 255), {{0, 0}, {10, 10}}},
                         {"b", "", "", false, false, Square(0, 0, 255, 255), {{90, 90}, {10, 10}}}});
    auto spread = Planned(corners, {}, "b");
    ASSERT_TRUE(spread.has_value());
    const ImageLayer& wide = *spread->Document->Layer(spread->Layer);
    EXPECT_EQ(wide.Transform.Origin, (Point{0, 0}));
    EXPECT_EQ(wide.Transform.Size, (Size{100, 100}));
    EXPECT_EQ(GetPixel(*wide.Image, 50, 50).A, 0);
    EXPECT_EQ(GetPixel(*wide.Image, 95, 95), (Rgba{0, 0, 255, 255}));

    // b is a fully transparent 100 x 100 layer over a, so trimming cuts the merged image to a's 10
    // x 10 square at (40, 40). The name still comes from a, the lower layer.
    auto withEmpty = Tree({{"a", "", "", false, false, Square(255, 0, 0, 255), {{40, 40}, {10, 10}}},
                           {"b", "", "", false, false, Square(0, 0, 0, 0, 100), {{0, 0}, {100, 100}}}});
    auto small = Planned(withEmpty, {}, "b");
    ASSERT_TRUE(small.has_value());
    const ImageLayer& tight = *small->Document->Layer(small->Layer);
    EXPECT_EQ(tight.Transform.Origin, (Point{40, 40}));
    EXPECT_EQ(tight.Transform.Size, (Size{10, 10}));
    EXPECT_EQ(tight.Image->Width(), 10);
    EXPECT_EQ(tight.Name, "a");
}

TEST_F(LayerMerge, TransparencyAndHiddenLayers) {
    // Two half-transparent layers: the merged layer is opaque in its settings and carries the composited
    // alpha in its pixels (128 over 128 gives 192).
    auto halves = Tree({{"a", "", "", false, false, Square(128, 0, 0, 128)}, {"b", "", "", false, false, Square(0, 0, 128, 128)}});
    auto merged = Planned(halves, {}, "b");
    ASSERT_TRUE(merged.has_value());
    const ImageLayer& layer = *merged->Document->Layer(merged->Layer);
    EXPECT_EQ(layer.Opacity, 1.0);
    Rgba pixel = GetPixel(*layer.Image, 5, 5);
    EXPECT_EQ(pixel.A, 192);
    EXPECT_EQ(pixel.B, 128);
    // Red under blue works out as 128 × (255 − 128) / 255 ≈ 64, and blue stays 128, as when colour
    // channels are weighted by alpha.
    EXPECT_NEAR(pixel.R, 64, 1);

    // A hidden layer below is merged away but adds no pixels; the merged layer is visible.
    auto hidden = Hidden(Tree({{"a", "", "", false, false, Square(255, 0, 0, 255, 30), {{0, 0}, {30, 30}}},
                               {"b", "", "", false, false, Square(0, 255, 0, 255), {{20, 20}, {10, 10}}}}),
                         "a");
    // The merged layer keeps a's name and takes the place of both layers. Its image holds only b's
    // pixels, trimmed to b's 10 x 10 at (20, 20).
    auto down = Planned(hidden, {}, "b");
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(Picture(*down->Document), "a");
    const ImageLayer& only = *down->Document->Layer(down->Layer);
    EXPECT_TRUE(only.IsVisible);
    EXPECT_EQ(only.Transform.Origin, (Point{20, 20}));
    EXPECT_EQ(only.Transform.Size, (Size{10, 10}));
    EXPECT_EQ(GetPixel(*only.Image, 0, 0), (Rgba{0, 255, 0, 255}));

    // A folder whose contents are all hidden is planned, but there is nothing to merge.
    auto quiet = Hidden(Tree({{"F", "", "", true}, {"x", "F", "", false, false, Square(1, 2, 3, 255)}}), "x");
    std::optional<MergePlan> plan = LayerCommands::PlanMerge(*quiet, {}, IdOf("F"));
    ASSERT_TRUE(plan.has_value());
    // Merge gives no result when no pixel is visible, even though the plan exists.
    EXPECT_FALSE(LayerCommands::Merge(quiet, *plan).has_value());
}

TEST_F(LayerMerge, ClippingAndPlacement) {
    auto red = Square(255, 0, 0, 255);
    auto big = Square(0, 0, 255, 255, 20);
    // A mask of a merged layer, not merged itself, clips to the merged layer.
    {
        // C clips to B, and B is merged down into a.
        auto doc = Tree({{"a", "", "", false, false, red}, {"B", "", "", false, false, red}, {"C", "", "B", false, false, red}});
        auto result = Planned(doc, {}, "B");
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(Picture(*result->Document), "a C~a");
        // Layers[1] is C; its clipping base now is the merged layer.
        EXPECT_EQ(*result->Document->Layers[1]->MaskSourceId, result->Layer);
        ExpectTreeRules(*result->Document);
    }
    // A mask merged with its base keeps its clipping inside the merge ...
    auto clipped = Tree({{"B", "", "", false, false, red, {{0, 0}, {10, 10}}},
                         {"C", "", "B", false, false, big, {{0, 0}, {20, 20}}},
                         {"Z", "", "", false, false, red, {{50, 50}, {10, 10}}}});
    {
        auto result = Planned(clipped, {}, "C");
        ASSERT_TRUE(result.has_value());
        const ImageLayer& merged = *result->Document->Layer(result->Layer);
        // Merging C down onto B keeps C inside B's bounds, so the result is B's 10 x 10, blue
        // where C covers it.
        EXPECT_EQ(merged.Transform.Size, (Size{10, 10}));
        EXPECT_EQ(GetPixel(*merged.Image, 5, 5), (Rgba{0, 0, 255, 255}));
    }
    // ... and merged without it, it renders unclipped.
    {
        // Without B, C is drawn whole. The merge of C and Z spans (0, 0) to (60, 60), and the
        // result takes Z's name.
        auto result = Planned(clipped, {"C", "Z"}, "Z");
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(Picture(*result->Document), "B Z");
        const ImageLayer& merged = *result->Document->Layer(result->Layer);
        EXPECT_EQ(merged.Transform.Origin, (Point{0, 0}));
        EXPECT_EQ(merged.Transform.Size, (Size{60, 60}));
        EXPECT_EQ(GetPixel(*merged.Image, 15, 15), (Rgba{0, 0, 255, 255}));
    }
    // A mask whose base is merged into a layer that lands elsewhere is released, not left clipped to a
    // layer above it.
    {
        // M clips to B. Merging B with Z puts the result at Z's place above M, so M can no longer
        // clip to it and stands unclipped.
        auto doc = Tree({{"B", "", "", false, false, red}, {"M", "", "B", false, false, red}, {"Z", "", "", false, false, red}});
        auto result = Planned(doc, {"B", "Z"}, "Z");
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(Picture(*result->Document), "M Z");
        ExpectTreeRules(*result->Document);
    }
    // A folder merged with a layer inside it that is the topmost chosen one: the merged layer stays in the
    // tree (in the folder's place among its siblings) and is drawn.
    {
        // G holds folder F (with x) and then a. Merging x with F leaves G holding the merged x and
        // then a.
        auto doc = Tree({{"G", "", "", true}, {"F", "G", "", true}, {"x", "F", "", false, false, red}, {"a", "G"}});
        auto result = Planned(doc, {"x", "F"}, "x");
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(Picture(*result->Document), "G[] x/G a/G");
        ExpectTreeRules(*result->Document);
        std::vector<uint8_t> pixels = Render(*result->Document);
        // Byte 3 is the alpha of the first rendered pixel. It is opaque only if the merged red
        // layer is drawn.
        EXPECT_EQ(pixels[3], 255);
    }
    // Layers from two folders go into the folder of the topmost chosen one, at its place.
    {
        // F holds x and w, and G holds y and v. y is the topmost chosen layer, so the result lands
        // in G at y's place.
        auto doc = Tree({{"F", "", "", true}, {"x", "F", "", false, false, red}, {"w", "F", "", false, false, red},
                         {"G", "", "", true}, {"y", "G", "", false, false, red}, {"v", "G", "", false, false, red}});
        auto result = Planned(doc, {"x", "y"}, "x");
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(Picture(*result->Document), "F[] w/F G[] y/G v/G");
        // The order after the merge is F, w, G, merged layer, v, so the merged layer is at index
        // 3.
        EXPECT_EQ(result->Document->Layers[3]->Id, result->Layer);
        ExpectTreeRules(*result->Document);
    }
}

TEST_F(LayerMerge, StalePlansNullDocumentsAndFailures) {
    auto doc = Tree({{"a", "", "", false, false, Square(255, 0, 0, 255), {{0, 0}, {10, 10}}},
                     {"b", "", "", false, false, Square(0, 255, 0, 255), {{30, 0}, {10, 10}}},
                     {"c", "", "", false, false, Square(0, 0, 255, 255)}});
    // The plan merges b down onto a. Later changes to the document are made to copies, while this
    // plan stays as it was.
    std::optional<MergePlan> plan = LayerCommands::PlanMerge(*doc, {}, IdOf("b"));
    ASSERT_TRUE(plan.has_value());
    // Everything planned is gone: nothing to render.
    auto emptied = LayerCommands::Delete(doc, Ids({"a", "b"}));
    EXPECT_FALSE(LayerCommands::Merge(emptied, *plan).has_value());
    // Part of it is left: that part is merged; with the anchor gone the merged layer goes on top.
    auto partly = LayerCommands::Delete(doc, Ids({"b"}));
    // Only a is left from the plan. With b, the anchor, gone, the merged layer goes on top above c
    // and keeps a's place at (0, 0).
    auto result = Merged(partly, *plan);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(Picture(*result->Document), "c a");
    EXPECT_EQ(result->Document->Layers[1]->Id, result->Layer);
    EXPECT_EQ(result->Document->Layers[1]->Transform.Origin, (Point{0, 0}));

    // A null document throws ArgumentNullError, even with a valid plan.
    testing::ExpectThrow<ArgumentNullError>([&] { LayerCommands::Merge(nullptr, *plan); });

    // A big image drawn small (the pyramid keeps reduced levels of it), then a layer whose image is
    // already gone: the render fails part-way, and every buffer made on the way is released.
    auto gone = Filled(10, 10, 1, 1, 1, 255);
    gone->Release();
    // A 256 x 256 image is drawn at 16 x 16 in a 64 x 64 document. Below it is b, whose buffer was
    // released just before the tree was built.
    auto failing = Tree({{"a", "", "", false, false, Own(testing::PatternImage(256, 256, 3)), {{0, 0}, {16, 16}}},
                         {"b", "", "", false, false, gone, {{0, 0}, {10, 10}}}},
                        64, 64);
    std::optional<MergePlan> failingPlan = LayerCommands::PlanMerge(*failing, {}, IdOf("b"));
    ASSERT_TRUE(failingPlan.has_value());
    EXPECT_ANY_THROW(LayerCommands::Merge(failing, *failingPlan));
}

}  // namespace
}  // namespace ormolite
