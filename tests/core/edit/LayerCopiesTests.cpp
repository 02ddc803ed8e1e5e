#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/edit/LayerCommands.h"
#include "tests/TestSupport.h"
#include "tests/core/edit/LayerTreeFixture.h"

namespace ormolite {
namespace {

using testing::ExpectTreeRules;
using testing::IdOf;
using testing::FixtureLayer;
using testing::LiveBufferCheck;
using testing::MakeLayer;
using testing::Picture;
using testing::Tree;

LayerTransform Box(double x, double y, double w, double h, double rotation = 0) {
    LayerTransform t{{x, y}, {w, h}};
    t.Rotation = rotation;
    return t;
}

CanvasDocumentPtr WithMaskPlacement(const CanvasDocumentPtr& doc, const std::string& name, const LayerTransform& at,
                                    PixelBufferPtr coverage = nullptr) {
    LayerMask mask{std::move(coverage), true, at, true};
    return std::make_shared<const CanvasDocument>(doc->Replacing(doc->Layer(IdOf(name))->WithMask(mask)));
}

TEST(LayerFlip, MirrorsTheChosenLayersAcrossTheirCommonBounds) {
    auto doc = Tree({{"a", "", "", false, false, nullptr, Box(0, 0, 10, 10)},
                     {"b", "", "", false, false, nullptr, Box(90, 5, 10, 20)},
                     {"r", "", "", false, false, nullptr, Box(40, 40, 20, 10, 30)},
                     {"F", "", "", true}});
    // One layer alone keeps its box and inverts its flag; flipped twice it is back as it was.
    auto once = LayerCommands::Flip(doc, std::vector{IdOf("b")}, true);
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(once->Layer(IdOf("b"))->Transform, Box(90, 5, 10, 20).WithFlipX(true));
    auto twice = LayerCommands::Flip(once, std::vector{IdOf("b")}, true);
    EXPECT_EQ(twice->Layer(IdOf("b"))->Transform, Box(90, 5, 10, 20));

    // Two layers at x = 0 … 10 and 90 … 100 swap places.
    auto pair = LayerCommands::Flip(doc, std::vector{IdOf("a"), IdOf("b")}, true);
    EXPECT_EQ(pair->Layer(IdOf("a"))->Transform, Box(90, 0, 10, 10).WithFlipX(true));
    EXPECT_EQ(pair->Layer(IdOf("b"))->Transform, Box(0, 5, 10, 20).WithFlipX(true));
    EXPECT_EQ(pair->Layer(IdOf("r")), doc->Layer(IdOf("r")));  // not chosen: the same record
    // Vertically the bounds run from y = 0 to 25.
    auto vertical = LayerCommands::Flip(doc, std::vector{IdOf("a"), IdOf("b")}, false);
    EXPECT_EQ(vertical->Layer(IdOf("a"))->Transform, Box(0, 15, 10, 10).WithFlipY(true));

    // A rotated layer turns the other way, whichever the direction.
    for (bool horizontal : {true, false}) {
        auto turned = LayerCommands::Flip(doc, std::vector{IdOf("r")}, horizontal);
        EXPECT_EQ(turned->Layer(IdOf("r"))->Transform.Rotation, -30);
        Point center = turned->Layer(IdOf("r"))->Transform.Center();
        EXPECT_NEAR(center.X, 50, 1e-9);
        EXPECT_NEAR(center.Y, 45, 1e-9);
    }

    EXPECT_EQ(LayerCommands::Flip(doc, std::vector{IdOf("F")}, true), nullptr);
    EXPECT_EQ(LayerCommands::Flip(doc, std::vector{IdOf("missing")}, true), nullptr);
    EXPECT_EQ(LayerCommands::Flip(doc, {}, true), nullptr);

    // A mask with its own placement stays where it is on the canvas.
    auto masked = WithMaskPlacement(doc, "a", Box(3, 3, 4, 4));
    auto flipped = LayerCommands::Flip(masked, std::vector{IdOf("a"), IdOf("b")}, true);
    EXPECT_EQ(flipped->Layer(IdOf("a"))->Mask->Placement, Box(3, 3, 4, 4));
}

TEST(LayerFlip, FlipCanvasMirrorsEveryLayerAndOwnMaskPlacement) {
    auto doc = Tree({{"a", "", "", false, false, nullptr, Box(10, 0, 40, 10)},
                     {"F", "", "", true, false, nullptr, Box(0, 0, 200, 100)}},
                    200, 100);
    doc = WithMaskPlacement(doc, "a", Box(20, 5, 10, 10));
    auto flipped = LayerCommands::FlipCanvas(doc, true);
    ASSERT_NE(flipped, nullptr);
    EXPECT_EQ(flipped->Layer(IdOf("a"))->Transform, Box(150, 0, 40, 10).WithFlipX(true));
    EXPECT_EQ(flipped->Layer(IdOf("a"))->Mask->Placement, Box(170, 5, 10, 10).WithFlipX(true));
    EXPECT_EQ(flipped->Layer(IdOf("F"))->Transform, Box(0, 0, 200, 100).WithFlipX(true));
    auto vertical = LayerCommands::FlipCanvas(doc, false);
    EXPECT_EQ(vertical->Layer(IdOf("a"))->Transform, Box(10, 90, 40, 10).WithFlipY(true));

    auto empty = LayerCommands::FlipCanvas(Tree({}), true);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->Layers.IsEmpty());
}

TEST(LayerCopyAcross, CopiesChosenLayersWithTheirContent) {
    LiveBufferCheck live;
    PixelBufferRef image = PixelBuffer::Allocate(10, 10);
    PixelBufferRef coverage = PixelBuffer::Allocate(4, 4);
    auto source = Tree({{"A"},
                        {"m", "", "A", false, false, image.Get(), Box(20, 30, 10, 10)},
                        {"F", "", "", true},
                        {"x", "F", "", false, false, image.Get(), Box(0, 0, 10, 10)},
                        {"y", "F", "x"},
                        {"G", "F", "", true},
                        {"z", "G"},
                        {"B"}});
    source = WithMaskPlacement(source, "x", Box(1, 2, 4, 4), coverage.Get());
    auto target = Tree({{"T"}}, 200, 100);

    // y inside the chosen F is copied once, with F; m arrives without its base, unclipped.
    std::vector<Guid> ids{IdOf("F"), IdOf("y"), IdOf("m"), IdOf("missing")};
    auto copied = LayerCommands::CopyAcross(*source, ids, target, std::nullopt);
    ASSERT_TRUE(copied);
    const CanvasDocument& result = *copied->Document;
    EXPECT_EQ(Picture(result), "T m F[] x/F y~x/F G[]/F z/G");
    ExpectTreeRules(result);
    EXPECT_EQ(result.Id, target->Id);
    EXPECT_EQ(result.Width, 200);
    EXPECT_EQ(result.Layers[0], target->Layers[0]);
    // The ids of the copies of the chosen roots, in the order given.
    ASSERT_EQ(copied->Layers.size(), 2u);
    EXPECT_EQ(result.Layer(copied->Layers[0])->Name, "F");
    EXPECT_EQ(result.Layer(copied->Layers[1])->Name, "m");
    for (int32_t i = 1; i < result.Layers.Count(); ++i) EXPECT_FALSE(source->Layer(result.Layers[i]->Id));

    // The bottom-most root (m, centred at (25, 35)) is centred on the canvas; the others keep their
    // places relative to it.
    EXPECT_EQ(result.Layers[1]->Transform, Box(95, 45, 10, 10));
    EXPECT_EQ(result.Layers[3]->Transform, Box(75, 15, 10, 10));
    EXPECT_EQ(result.Layers[3]->Mask->Placement, Box(76, 17, 4, 4));
    auto atPoint = LayerCommands::CopyAcross(*source, ids, target, Point{10, 20});
    ASSERT_TRUE(atPoint);
    EXPECT_EQ(atPoint->Document->Layers[1]->Transform, Box(5, 15, 10, 10));

    // One more reference for each distinct buffer, not one per copy: image is held by m and x.
    EXPECT_EQ(image->ReferenceCount(), 3);
    EXPECT_EQ(coverage->ReferenceCount(), 3);
    EXPECT_EQ(result.Layers[1]->Image, image.Get());
    for (int k = 0; k < 2; ++k) {
        image->Release();
        coverage->Release();
    }

    EXPECT_FALSE(LayerCommands::CopyAcross(*source, std::vector{IdOf("missing")}, target, std::nullopt));
    EXPECT_FALSE(LayerCommands::CopyAcross(*source, {}, target, std::nullopt));
    EXPECT_FALSE(LayerCommands::CopyAcross(*source, ids, target, Point{NAN, 0}));
    EXPECT_EQ(image->ReferenceCount(), 1);
}

TEST(LayerCopyAcross, ReleasesClippingThatTheCopiesCannotKeep) {
    // a and b~a are chosen from one folder, c from another; at the top level of the target c lies
    // between them, so b arrives unclipped.
    auto source = Tree({{"F1", "", "", true}, {"a", "F1"}, {"F2", "", "", true}, {"c", "F2"}, {"b", "F1", "a"}});
    auto copied = LayerCommands::CopyAcross(*source, std::vector{IdOf("a"), IdOf("c"), IdOf("b")}, Tree({}), std::nullopt);
    ASSERT_TRUE(copied);
    EXPECT_EQ(Picture(*copied->Document), "a c b");
    ExpectTreeRules(*copied->Document);
}

TEST(LayerCopyAcross, KeepsTheTargetWithinItsLayerLimit) {
    std::vector<FixtureLayer> many;
    for (int i = 0; i < LayerCommands::MaxLayers - 1; ++i) many.push_back({"t" + std::to_string(i)});
    auto target = Tree(many);
    auto source = Tree({{"a"}, {"b"}});
    EXPECT_TRUE(LayerCommands::CopyAcross(*source, std::vector{IdOf("a")}, target, std::nullopt));
    EXPECT_FALSE(LayerCommands::CopyAcross(*source, std::vector{IdOf("a"), IdOf("b")}, target, std::nullopt));
}

TEST(LayerCopyAcross, KeepsTheTargetWithinItsPixelLimitAndOwnsEachBufferOnce) {
    LiveBufferCheck live;
    // 10,000,000 pixels; its memory is never touched.
    PixelBufferRef big = PixelBuffer::Allocate(5000, 2000);
    PixelBufferRef small = PixelBuffer::Allocate(1, 1);
    std::vector<FixtureLayer> nine;
    for (int i = 0; i < 9; ++i) nine.push_back({"t" + std::to_string(i), "", "", false, false, big.Get()});
    auto target = Tree(nine);
    auto source = Tree({{"a", "", "", false, false, big.Get()}, {"b", "", "", false, false, small.Get()}});

    // Exactly 100,000,000 pixels is within the limit; one pixel more is not, and takes no reference.
    EXPECT_FALSE(LayerCommands::CopyAcross(*source, std::vector{IdOf("a"), IdOf("b")}, target, std::nullopt));
    EXPECT_EQ(small->ReferenceCount(), 1);
    auto copied = LayerCommands::CopyAcross(*source, std::vector{IdOf("a")}, target, std::nullopt);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->Document->Layers.Count(), 10);
    // The target already holds big and owns a reference of it: the copy adds none.
    EXPECT_EQ(big->ReferenceCount(), 1);
}

}  // namespace
}  // namespace ormolite
