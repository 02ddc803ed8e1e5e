/*
 * Checks ClipStack, which starts at the whole surface, narrows to the intersection of each pushed
 * rectangle, restores the previous clip on Pop and ignores Pop when empty. Also checks the render
 * records LayerDraw, MaskClip and LiveEdit: defaults, equality and hashing (sources, masks and
 * clip lists compared by identity, other fields by value), their With copies and printed forms,
 * and the message and parameter name ThrowNotSurfaceSize raises.
 */
#include "core/render/RenderBackend.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

TEST(ClipStack, NestedClipsOnlyNarrow) {
    ClipStack clips(100, 50);
    EXPECT_EQ(clips.Current(), PixelRect(0, 0, 100, 50));
    EXPECT_EQ(clips.Top(), std::nullopt);
    clips.Pop();  // nothing on an empty stack
    EXPECT_TRUE(clips.Empty());

    // Left -10.4 becomes -10 then 0, top 10.5 becomes 11, right 49.6 becomes 50, bottom 110.5
    // becomes 111 then 50, so 0, 11, 50 wide, 39 high.
    clips.Push({-10.4, 10.5, 60, 100});  // edges rounded half away from zero, then cut to the surface
    EXPECT_EQ(clips.Current(), PixelRect(0, 11, 50, 39));
    clips.Push({20, 0, 1000, 20});
    // Intersected with the current clip: x from 20 to 50 gives 30 wide, y from 11 to 20 gives 9
    // high.
    EXPECT_EQ(clips.Current(), PixelRect(20, 11, 30, 9));
    clips.Push({200, 200, 5, 5});  // outside: an empty clip until popped
    EXPECT_TRUE(clips.Current().IsEmpty());
    clips.Pop();
    // Top is the innermost pushed clip, already narrowed, not the raw rectangle pushed.
    EXPECT_EQ(clips.Top(), PixelRect(20, 11, 30, 9));
    clips.Pop();
    // Two pops empty the stack, so Current falls back to the whole 100 x 50 surface.
    clips.Pop();
    EXPECT_EQ(clips.Current(), PixelRect(0, 0, 100, 50));
}

TEST(RenderRecords, EqualityByIdentityAndValue) {
    testing::LiveBufferCheck check;
    PixelBufferRef image = PixelBuffer::Allocate(2, 2);
    PixelBufferRef mask = PixelBuffer::Allocate(2, 2);
    auto source = std::make_shared<BufferSource>(image.Get(), true);
    auto sameBuffer = std::make_shared<BufferSource>(image.Get(), true);
    LayerTransform box{{0, 0}, {2, 2}};
    LayerDraw draw{source, box};
    EXPECT_EQ(draw.Opacity, 1.0);
    EXPECT_EQ(draw.Blend, LayerBlendMode::Normal);
    EXPECT_TRUE(draw.ClipList().empty());

    EXPECT_EQ(draw, (LayerDraw{source, LayerTransform{{0, 0}, {2, 2}}}));
    EXPECT_EQ(draw.Hash(), (LayerDraw{source, box}).Hash());
    EXPECT_NE(draw, draw.WithSource(sameBuffer));  // sources by identity
    EXPECT_NE(draw, draw.WithOpacity(0.5));
    EXPECT_NE(draw, draw.WithBlend(LayerBlendMode::Hue));
    EXPECT_NE(draw, draw.WithMask(mask.Get()));
    // Equality treats two NaN opacities as equal, where plain == on doubles would not.
    EXPECT_EQ(draw.WithOpacity(NAN), draw.WithOpacity(NAN));

    auto clips = std::make_shared<const std::vector<MaskClip>>(std::vector<MaskClip>{{mask.Get(), box, 255}});
    auto equalClips = std::make_shared<const std::vector<MaskClip>>(*clips);
    EXPECT_EQ(draw.WithClips(clips), draw.WithClips(clips));
    EXPECT_NE(draw.WithClips(clips), draw.WithClips(equalClips));  // lists by identity
    EXPECT_EQ((*clips)[0], (*equalClips)[0]);                        // clips by value, coverage by identity
    EXPECT_NE((*clips)[0], (*clips)[0].WithCoverage(image.Get()));
    EXPECT_NE((*clips)[0], (*clips)[0].WithOutside(0));

    Guid id = Guid::NewGuid();
    LiveEdit edit{id, source};
    EXPECT_EQ(edit, (LiveEdit{id, source}));
    EXPECT_NE(edit, edit.WithPlacement(box));
    EXPECT_NE(edit, edit.WithSource(sameBuffer));
    EXPECT_NE(edit, edit.WithMask(mask.Get()));
}

TEST(RenderRecords, PrintedForms) {
    testing::LiveBufferCheck check;
    PixelBufferRef image = PixelBuffer::Allocate(1, 1);
    auto source = std::make_shared<BufferSource>(image.Get(), false);
    LayerTransform box{{0, 0}, {1, 1}, 0, false, false, LayerSampling::Nearest};
    auto clips = std::make_shared<const std::vector<MaskClip>>(std::vector<MaskClip>{{image.Get(), box, 255}});
    LayerDraw draw{source, box, 0.5, LayerBlendMode::ColorDodge, image.Get(), clips};
    const std::string placement = box.ToString();
    // Sources and buffers print as their type names rather than contents, and the placement uses
    // its own ToString.
    EXPECT_EQ(draw.ToString(),
              "LayerDraw { Source = Ormolite_rodedi_rov.Core.BufferSource, Placement = " + placement +
                  ", Opacity = 0.5, Blend = ColorDodge, Mask = Ormolite_rodedi_rov.Core.PixelBuffer, Clips = "
                  "[MaskClip { Coverage = Ormolite_rodedi_rov.Core.PixelBuffer, Placement = " +
                  placement + ", Outside = 255 }] }");
    LiveEdit edit{Guid::Parse("0A1B2C3D-0000-4000-8000-00000000000F")};
    // Unset fields print as nothing after the equals sign, and the id prints in lower case.
    EXPECT_EQ(edit.ToString(),
              "LiveEdit { LayerId = 0a1b2c3d-0000-4000-8000-00000000000f, Source = , Placement = , Mask =  }");
}

TEST(RenderRecords, SurfaceSizeRefusal) {
    auto error = testing::ExpectThrow<ArgumentError>([] { ThrowNotSurfaceSize(); });
    EXPECT_STREQ(error.what(), "not the surface's size");
    EXPECT_EQ(error.ParamName(), "pixels");
}

}  // namespace
}  // namespace ormolite
