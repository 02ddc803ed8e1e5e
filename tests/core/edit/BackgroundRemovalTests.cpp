#include "core/edit/BackgroundRemoval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/base/Errors.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;

uint8_t Level(PixelBuffer& grey, int x, int y) { return GetPixel(grey, x, y).R; }

TEST(SubjectMatte, LogitsBecomeOpaqueGreyLevels) {
    LiveBufferCheck check;
    struct Case {
        float logit;
        uint8_t level;
    } cases[] = {{0, 128}, {40, 255}, {-40, 0}, {2, 225}};  // 0.5 x 255 = 127.5 rounds to the even 128
    for (const Case& c : cases) {
        const std::vector<float> logits(4, c.logit);
        PixelBufferRef mask = SubjectMatte::Mask(logits, 2, 3, 5);
        EXPECT_EQ(GetPixel(*mask, 2, 4), (Rgba{c.level, c.level, c.level, 255})) << c.logit;
    }
    // A 2 x 2 grid over 4 x 1 pixels: x maps to 0.5 x (x + 0.5) - 0.5, clamped to the grid.
    const std::vector<float> ramp = {-40, 40, -40, 40};
    PixelBufferRef mask = SubjectMatte::Mask(ramp, 2, 4, 1);
    EXPECT_EQ(Level(*mask, 0, 0), 0);
    EXPECT_EQ(Level(*mask, 1, 0), 64);   // a quarter of the way: 63.75
    EXPECT_EQ(Level(*mask, 2, 0), 191);  // 191.25
    EXPECT_EQ(Level(*mask, 3, 0), 255);
}

TEST(SubjectMatte, RefusesTooFewLogitsWithoutOverflow) {
    const std::vector<float> three(3, 0.f), one(1, 0.f);
    const ArgumentError e = ExpectThrow<ArgumentError>([&] { SubjectMatte::Mask(three, 2, 4, 4); });
    EXPECT_EQ(std::string(e.what()), "one logit per model pixel");
    EXPECT_EQ(e.ParamName(), "logits");
    // 65,536 x 65,536 is 0 in 32 bits.
    ExpectThrow<ArgumentError>([&] { SubjectMatte::Mask(one, 65536, 4, 4); });
    ExpectThrow<ArgumentOutOfRangeError>([&] { SubjectMatte::Mask(one, 0, 4, 4); });
}

TEST(BackgroundRemoval, WorkingSizesRoundHalvesToEven) {
    struct Case {
        int32_t width, height, working, w, h;
    } cases[] = {
        {6000, 4000, 3072, 3072, 2048},
        {6000, 4000, 1400, 1400, 933},
        {300, 200, 1400, 300, 200},  // never scaled up
        {5, 2, 4, 4, 2},             // 1.6 rounds to 2
        {7, 1, 2, 2, 1},             // 0.29 is at least 1
    };
    for (const Case& c : cases) {
        const BackgroundRemoval::WorkingArea a = BackgroundRemoval::WorkingSize(c.width, c.height, c.working);
        EXPECT_EQ(a.Width, c.w) << c.width << "x" << c.height;
        EXPECT_EQ(a.Height, c.h) << c.width << "x" << c.height;
    }
    ExpectThrow<ArgumentOutOfRangeError>([] { BackgroundRemoval::WorkingSize(10, 10, 0); });
}

// A straightforward box mean with clamped indices, one window at a time.
FloatPlane ReferenceBox(const FloatPlane& in, int w, int h, int r) {
    FloatPlane across(in.size()), out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int j = -r; j <= r; ++j) sum += in[size_t(y * w + std::clamp(x + j, 0, w - 1))];
            across[size_t(y * w + x)] = float(sum / (2 * r + 1));
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int j = -r; j <= r; ++j) sum += across[size_t(std::clamp(y + j, 0, h - 1) * w + x)];
            out[size_t(y * w + x)] = float(sum / (2 * r + 1));
        }
    return out;
}

TEST(BackgroundRemoval, BoxIsAReplicatedBorderMean) {
    const int w = 13, h = 7;
    FloatPlane plane(size_t(w * h));
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = float((i * 37) % 11) / 10.0f;
    for (int r : {0, 1, 3, 20}) {
        const FloatPlane box = BackgroundRemoval::Box(plane, w, h, r);
        const FloatPlane expected = ReferenceBox(plane, w, h, r);
        for (size_t i = 0; i < plane.size(); ++i) ASSERT_NEAR(box[i], expected[i], 1e-5) << r << " at " << i;
    }
    ExpectThrow<ArgumentError>([&] { BackgroundRemoval::Box(plane, w, h + 1, 1); });
}

TEST(BackgroundRemoval, RefinementSteps) {
    const BackgroundSettings none = BackgroundSettings().WithRefine(0).WithContrast(0);
    // Contrast 100 stretches by 50 about 0.5.
    const FloatPlane values = {0.49f, 0.51f, 0.5f, 0.0f};
    const FloatPlane guide(4, 0.5f);
    const FloatPlane stretched = BackgroundRemoval::Refined(values, guide, 4, 1, none.WithContrast(100), 1);
    EXPECT_EQ(stretched, (FloatPlane{0.0f, 1.0f, 0.5f, 0.0f}));
    // ShiftEdge 4 at scale 0.5: three boxes of radius 1, then the threshold 0.25 (growing the subject).
    FloatPlane step(20, 0.0f);
    for (int i = 10; i < 20; ++i) step[size_t(i)] = 1;
    const FloatPlane grownEdge = BackgroundRemoval::Refined(step, FloatPlane(20, 0.f), 20, 1, none.WithShiftEdge(4), 0.5);
    FloatPlane spread = step;
    for (int k = 0; k < 3; ++k) spread = BackgroundRemoval::Box(spread, 20, 1, 1);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(grownEdge[i], spread[i] >= 0.25f ? 1.0f : 0.0f) << i;
    // The three boxes weigh offsets -3..3 as 1, 3, 6, 7, 6, 3, 1 (/ 27): pixel 9 sees 10 / 27 of the
    // subject and joins it, pixel 8 sees 4 / 27; shrinking, pixel 10 keeps only 17 / 27 and leaves.
    EXPECT_EQ(grownEdge[9], 1.0f);
    EXPECT_EQ(grownEdge[8], 0.0f);
    const FloatPlane shrunk = BackgroundRemoval::Refined(step, FloatPlane(20, 0.f), 20, 1, none.WithShiftEdge(-4), 0.5);
    EXPECT_EQ(shrunk[10], 0.0f);
    EXPECT_EQ(shrunk[11], 1.0f);
    // The guided filter keeps an edge that its guide shares.
    const FloatPlane guided = BackgroundRemoval::GuidedFilter(step, step, 20, 1, 3, 0.0001f);
    EXPECT_LT(guided[8], 0.05f);
    EXPECT_GT(guided[11], 0.95f);
}

// A layer over an owned image, with an optional mask coverage the test owns too.
struct PhotoLayer {
    PixelBufferRef image = PatternImage(40, 20, 3);
    PixelBufferRef coverage;
    ImageLayer layer;
    PhotoLayer() {
        layer.Image = image.Get();
        layer.Transform = LayerTransform{{0, 0}, {40, 20}};
    }
    void Mask(uint8_t level) {
        coverage = Filled(40, 20, level, level, level, 255);
        layer = layer.WithMask(LayerMask{}.WithCoverage(coverage.Get()));
    }
};

TEST(BackgroundRemoval, MaskCombinesTheMatteTheExistingMaskAndTheSelection) {
    LiveBufferCheck check;
    const std::vector<float> subject = {-40, 40, -40, 40};  // left background, right subject
    PhotoLayer photo;
    const BackgroundSettings basic;
    PixelBufferRef plain = BackgroundRemoval::Mask(photo.layer, subject, 2, basic, std::nullopt, 1400, true);
    ASSERT_EQ(plain->Width(), 40);
    EXPECT_EQ(Level(*plain, 0, 0), 0);
    EXPECT_EQ(Level(*plain, 39, 19), 255);
    // With Basic quality the refinement settings change nothing.
    PixelBufferRef basicOdd = BackgroundRemoval::Mask(
        photo.layer, subject, 2, basic.WithRefine(40).WithContrast(90).WithShiftEdge(-3), std::nullopt, 1400, true);
    EXPECT_EQ(PixelBytes(*basicOdd), PixelBytes(*plain));
    // A selection of the left half leaves the existing mask there as it was (the right half is cut).
    photo.Mask(200);
    const DocumentSelection right = DocumentSelection::Rectangle({0, 0, 20, 20});
    PixelBufferRef selected = BackgroundRemoval::Mask(photo.layer, subject, 2, basic, right, 1400, true);
    EXPECT_EQ(Level(*selected, 1, 5), 0);     // inside: matte 0 cuts the mask
    EXPECT_EQ(Level(*selected, 30, 5), 200);  // outside: the existing mask stays
    // A mask that hides everything stays hidden; a mask placed apart counts as none.
    photo.Mask(0);
    PixelBufferRef hidden = BackgroundRemoval::Mask(photo.layer, subject, 2, basic, std::nullopt, 1400, true);
    for (uint8_t v : PixelBytes(*hidden)) ASSERT_TRUE(v == 0 || v == 255);
    EXPECT_EQ(Level(*hidden, 39, 19), 0);
    photo.layer = photo.layer.WithMask(photo.layer.Mask->WithPlacement(LayerTransform{{3, 3}, {40, 20}}));
    PixelBufferRef apart = BackgroundRemoval::Mask(photo.layer, subject, 2, basic, std::nullopt, 1400, true);
    EXPECT_EQ(PixelBytes(*apart), PixelBytes(*plain));
    // Working at 10 pixels: 10 x 5 unless the full size is asked for.
    PixelBufferRef small = BackgroundRemoval::Mask(photo.layer, subject, 2, basic, std::nullopt, 10, false);
    EXPECT_EQ(small->Width(), 10);
    EXPECT_EQ(small->Height(), 5);
    PixelBufferRef scaled = BackgroundRemoval::Mask(photo.layer, subject, 2, basic, std::nullopt, 10, true);
    EXPECT_EQ(scaled->Width(), 40);
    EXPECT_EQ(scaled->Height(), 20);
    // Advanced refinement runs at the working size.
    PixelBufferRef advanced = BackgroundRemoval::Mask(
        photo.layer, subject, 2, basic.WithQuality(BackgroundQuality::Advanced), std::nullopt, 20, true);
    EXPECT_EQ(advanced->Width(), 40);

    const ArgumentError e = ExpectThrow<ArgumentError>(
        [&] { BackgroundRemoval::Mask(ImageLayer{}, subject, 2, basic, std::nullopt, 1400, true); });
    EXPECT_EQ(std::string(e.what()), "a layer with pixels");
    EXPECT_EQ(e.ParamName(), "layer");
}

TEST(BackgroundRemoval, WithMaskKeepsTheLinkAndScaledHalvesFirst) {
    LiveBufferCheck check;
    PhotoLayer photo;
    PixelBufferRef first = Filled(4, 4, 9, 9, 9, 255);
    const ImageLayer masked = BackgroundRemoval::WithMask(photo.layer, first.Get());
    ASSERT_TRUE(masked.Mask);
    EXPECT_TRUE(masked.Mask->IsLinked);
    EXPECT_TRUE(masked.Mask->IsEnabled);
    EXPECT_FALSE(masked.Mask->Placement);
    const ImageLayer unlinked = masked.WithMask(masked.Mask->WithIsLinked(false).WithIsEnabled(false));
    const ImageLayer again = BackgroundRemoval::WithMask(unlinked, first.Get());
    EXPECT_FALSE(again.Mask->IsLinked);
    EXPECT_TRUE(again.Mask->IsEnabled);

    // 8 x 1 to 2 x 1 halves twice (2 x 2 means), then samples at the pixel centres.
    PixelBufferRef row = PixelBuffer::Allocate(8, 2);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 2; ++y) testing::SetPixel(*row, x, y, uint8_t(x * 30), 0, 0, 255);
    PixelBufferRef scaled = BackgroundRemoval::Scaled(row.Get(), 2, 1);
    EXPECT_EQ(GetPixel(*scaled, 0, 0).R, 45);   // mean of 0, 30, 60, 90
    EXPECT_EQ(GetPixel(*scaled, 1, 0).R, 165);  // mean of 120, 150, 180, 210
    PixelBufferRef up = BackgroundRemoval::Scaled(scaled.Get(), 4, 1);
    EXPECT_EQ(GetPixel(*up, 0, 0).R, 45);
    EXPECT_EQ(GetPixel(*up, 1, 0).R, 75);  // a quarter of the way from 45 to 165
    EXPECT_EQ(row->ReferenceCount(), 1);
    ExpectThrow<ArgumentOutOfRangeError>([&] { BackgroundRemoval::Scaled(row.Get(), 0, 1); });
}

}  // namespace
}  // namespace ormolite
