// Pixel planes and colour: sample depths, colour modes, the composite with its white matte, windows, and
// what a hostile file can make the reader take.
#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cmath>

#include "core/psd/PsdColour.h"
#include "core/psd/PsdCompression.h"
#include "core/psd/PsdFile.h"
#include "core/psd/PsdFormat.h"
#include "tests/TestSupport.h"
#include "tests/core/psd/PsdTestFile.h"

namespace ormolite {
namespace {

using testing::BuildPsd;
using testing::Hex;
using testing::TestFile;
using testing::TestLayer;
using testing::Written;

PsdFile Parse(const TestFile& f) { return PsdFile::Read(BuildPsd(f)); }

// A file of the depth and mode whose composite is the given raw planes (code 0).
TestFile Raw(int depth, int mode, uint32_t width, uint32_t height, const std::vector<std::vector<uint8_t>>& planes) {
    TestFile f;
    f.Depth = depth;
    f.Mode = mode;
    f.Width = width;
    f.Height = height;
    f.Channels = static_cast<int>(planes.size());
    f.ImageData = Hex("00 00");
    for (const auto& plane : planes) f.ImageData.insert(f.ImageData.end(), plane.begin(), plane.end());
    return f;
}

std::vector<uint8_t> Floats(std::initializer_list<float> values) {
    return Written([&](PsdWriter& w) {
        for (float v : values) w.F32(v);
    });
}

TEST(PsdPlanesTests, SamplesOfEveryDepthBecomeEightBits) {
    struct Case {
        int depth;
        int mode;
        std::vector<uint8_t> samples;
        uint32_t width;
        std::vector<uint8_t> colour;    // the composite's first (colour) plane
    } cases[] = {
        {16, 1, Hex("80 00 FF FF 00 80 7F FF"), 4, {128, 255, 0, 127}},
        {32, 1, Floats({0.5f, 2.0f, INFINITY, NAN}), 4, {188, 255, 0, 0}},
        {32, 1, Floats({-1.0f, 0.001f, 1.0f, 0.0f}), 4, {0, 3, 255, 0}},
        {32, 9, Floats({0.5f, 0.25f, 1.0f, 0.0f}), 4, {128, 64, 255, 0}},  // Lab: scaled without the curve
        {1, 0, Hex("80 40"), 10, {0, 255, 255, 255, 255, 255, 255, 255, 255, 0}},
        {8, 1, Hex("00 10 FF"), 3, {0, 16, 255}},
    };
    for (const auto& c : cases) {
        auto f = Raw(c.depth, c.mode, c.width, 1, {c.samples});
        if (c.mode == 9) f = Raw(c.depth, c.mode, c.width, 1, {c.samples, c.samples, c.samples});
        PsdFile file = Parse(f);
        EXPECT_EQ(file.Composite()[0], c.colour) << c.depth << " bits, mode " << c.mode;
    }
    // A 32-bit coverage plane is scaled without the sRGB curve.
    auto f = Raw(32, 3, 1, 1, {Floats({0.5f}), Floats({0.5f}), Floats({0.5f}), Floats({0.5f})});
    auto planes = Parse(f).Composite();
    EXPECT_EQ(planes[0][0], 188);
    EXPECT_EQ(planes[3][0], 128);
}

uint32_t Packed(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }

TEST(PsdPlanesTests, ColourModesEndAsRgb) {
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 256; ++i) {
        palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        palette[static_cast<size_t>(256 + i)] = static_cast<uint8_t>(255 - i);
        palette[static_cast<size_t>(512 + i)] = static_cast<uint8_t>(i / 2);
    }
    struct Case {
        int mode;
        std::vector<uint8_t> pixel;  // one sample per plane
        std::vector<uint8_t> palette;
        uint32_t colour;
    } cases[] = {
        {3, {10, 20, 30}, {}, Packed(10, 20, 30)},
        {4, {255, 255, 255, 255}, {}, Packed(255, 255, 255)},  // no ink
        {4, {255, 128, 10, 0}, {}, Packed(0, 0, 0)},           // full black ink
        {4, {255, 128, 10, 128}, {}, Packed(128, 64, 5)},
        {9, {255, 128, 128}, {}, Packed(255, 255, 255)},
        {9, {0, 128, 128}, {}, Packed(0, 0, 0)},
        {2, {5}, palette, Packed(5, 250, 2)},
        {2, {5}, {}, Packed(5, 5, 5)},
        {1, {77}, {}, Packed(77, 77, 77)},
        {8, {77, 200}, {}, Packed(77, 77, 77)},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<uint8_t>> planes;
        for (uint8_t v : c.pixel) planes.push_back({v});
        auto f = Raw(8, c.mode, 1, 1, planes);
        f.ColourModeData = c.palette;
        PsdFile file = Parse(f);
        auto decoded = file.Composite();
        std::vector<const uint8_t*> pointers;
        for (const auto& p : decoded) pointers.push_back(p.data());
        EXPECT_EQ(PsdColour::Colour(file, pointers, 0), c.colour) << "mode " << c.mode;
        testing::LiveBufferCheck live;
        PixelBufferRef flat = PsdColour::Flattened(file);
        const Rgba pixel = testing::GetPixel(*flat, 0, 0);
        EXPECT_EQ(Packed(pixel.R, pixel.G, pixel.B), c.colour) << "mode " << c.mode;
        EXPECT_EQ(pixel.A, 255);
    }
    EXPECT_EQ(PsdColour::FromLab(100, 0, 0), Packed(255, 255, 255));
    EXPECT_EQ(PsdColour::FromLab(0, 0, 0), Packed(0, 0, 0));
}

TEST(PsdPlanesTests, TheCompositeLosesItsWhiteMatte) {
    testing::LiveBufferCheck live;
    struct Case {
        uint8_t grey, alpha;
        Rgba pixel;
    } cases[] = {
        {255, 128, {128, 128, 128, 128}},  // white at half coverage
        {255, 0, {0, 0, 0, 0}},
        {0, 255, {0, 0, 0, 255}},
        {191, 128, {64, 64, 64, 128}},  // 255 x (191 - 127.5) / 128 = 126.5 -> 126 (to even), premultiplied 63.7
    };
    for (const auto& c : cases) {
        auto f = Raw(8, 3, 1, 1, {{c.grey}, {c.grey}, {c.grey}, {c.alpha}});
        // The transparency plane is marked by a layer count stored negative.
        f.NegativeCount = true;
        f.Layers = {TestLayer{}};
        PsdFile file = Parse(f);
        PixelBufferRef flat = PsdColour::Flattened(file);
        const Rgba pixel = testing::GetPixel(*flat, 0, 0);
        EXPECT_EQ(pixel.A, c.pixel.A);
        EXPECT_EQ(pixel.R, c.pixel.R) << int(c.grey) << "/" << int(c.alpha);
    }
    // Without the merged-alpha mark the fourth plane is not transparency.
    auto f = Raw(8, 3, 1, 1, {{255}, {255}, {255}, {0}});
    PsdFile file = Parse(f);
    PixelBufferRef flat = PsdColour::Flattened(file);
    EXPECT_EQ(testing::GetPixel(*flat, 0, 0).A, 255);
}

std::vector<uint8_t> Zipped(const std::vector<uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size + 2);
    out[0] = 0;
    out[1] = 2;
    compress2(out.data() + 2, &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    out.resize(size + 2);
    return out;
}

TEST(PsdPlanesTests, LayerPlanesAndWindows) {
    TestFile f;
    f.Width = 8;
    f.Height = 8;
    TestLayer layer;
    layer.Rect = {-2, -3, 4, 3};  // 6 x 6, partly off the canvas
    std::vector<uint8_t> raw(36);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i);
    auto stored = Hex("00 00");
    stored.insert(stored.end(), raw.begin(), raw.end());
    layer.Channels = {{0, stored}, {1, Zipped(raw)}, {2, Hex("")}, {-1, Hex("00")}};
    f.Layers = {layer};
    PsdFile file = Parse(f);
    const auto& record = file.Layers[0];
    EXPECT_EQ(*file.Plane(record.Channel(0), 6, 6, true), raw);
    EXPECT_EQ(*file.Plane(record.Channel(1), 6, 6, true), raw);
    EXPECT_EQ(*file.Plane(record.Channel(2), 6, 6, true), std::vector<uint8_t>(36, 0));  // no data: zeros
    EXPECT_EQ(*file.Plane(record.Channel(-1), 6, 6, false), std::vector<uint8_t>(36, 0));
    EXPECT_EQ(file.Plane(record.Channel(-2), 6, 6, false), std::nullopt);
    EXPECT_EQ(file.Plane(record.Channel(0), 0, 6, false), std::nullopt);
    // The window on the canvas: columns 3..5, rows 2..5.
    const PsdWindow window{3, 2, 3, 4};
    std::vector<uint8_t> expected;
    for (int y = 2; y < 6; ++y)
        for (int x = 3; x < 6; ++x) expected.push_back(raw[static_cast<size_t>(y * 6 + x)]);
    EXPECT_EQ(*file.Plane(record.Channel(0), 6, 6, true, window), expected);
    EXPECT_EQ(*file.Plane(record.Channel(1), 6, 6, true, window), expected);
    EXPECT_THROW(file.Plane(record.Channel(0), 6, 6, true, PsdWindow{4, 0, 3, 1}), ArgumentError);

    // Into a buffer that is used again: the same bytes as Plane, whatever the buffer held before.
    std::vector<uint8_t> scratch;
    for (const PsdWindow& w : {PsdWindow{0, 0, 6, 6}, window}) {
        for (int16_t id : {0, 1, 2, -1}) {
            std::vector<uint8_t> out(40, 0xAB);
            ASSERT_TRUE(file.PlaneInto(record.Channel(id), 6, 6, id >= 0, w, out, scratch));
            const auto plane = *file.Plane(record.Channel(id), 6, 6, id >= 0, w);
            EXPECT_TRUE(std::equal(plane.begin(), plane.end(), out.begin())) << id;
            EXPECT_EQ(out[plane.size()], 0xAB);  // nothing past the window
        }
    }
    std::vector<uint8_t> small(5);
    EXPECT_FALSE(file.PlaneInto(record.Channel(-2), 6, 6, false, window, small, scratch));
    EXPECT_THROW(file.PlaneInto(record.Channel(0), 6, 6, true, window, small, scratch), ArgumentError);
}

// A file of a few hundred bytes that claims a vast layer: only what lies on the small canvas is ever
// allocated, however large the layer says it is.
TEST(PsdPlanesTests, AHostileSmallFileTakesNoMoreThanItsCanvasWindow) {
    TestFile f;
    f.Width = 16;
    f.Height = 16;
    TestLayer layer;
    layer.Rect = {-1000000000, -1000000000, 1000000000, 1000000000};  // 2e9 x 2e9 pixels
    // Zip data that inflates to far more than the window (a megabyte of zeros in a few hundred bytes).
    std::vector<uint8_t> zeros(1 << 20);
    layer.Channels = {{0, Zipped(zeros)}, {1, Hex("00 00 01 02")}, {2, Hex("00 01 00")}, {-1, Hex("00 00")}};
    f.Layers = {layer};
    const auto bytes = BuildPsd(f);
    ASSERT_LT(bytes.size(), 2000u);
    PsdFile file = PsdFile::Read(bytes);
    const auto& record = file.Layers[0];
    const int64_t width = record.Rect.Width(), height = record.Rect.Height();
    ASSERT_EQ(width, 2000000000);
    const PsdWindow window{1000000000, 1000000000, 16, 16};
    for (int16_t id : {0, 1, -1}) {
        auto plane = file.Plane(record.Channel(id), width, height, id >= 0, window);
        ASSERT_TRUE(plane);
        EXPECT_EQ(plane->size(), 256u);
    }
    EXPECT_THROW(file.Plane(record.Channel(2), width, height, true, window), ProjectException);  // table too long
    // Four windows of 256 pixels (the fourth made before its count table was found short); beside them
    // only the inflater's fixed 32 KiB buffer.
    EXPECT_EQ(file.PlaneBytesAllocated(), 4 * 256);
    // The whole plane cannot be had at all.
    EXPECT_THROW(file.Plane(record.Channel(0), width, height, true), ProjectException);
}

TEST(PsdPlanesTests, OnlyTheCompositePlanesNeededAreDecoded) {
    TestFile f = Raw(8, 3, 64, 64, std::vector<std::vector<uint8_t>>(8, std::vector<uint8_t>(64 * 64, 9)));
    PsdFile file = Parse(f);
    EXPECT_EQ(file.Composite(3).size(), 3u);
    const int64_t afterThree = file.PlaneBytesAllocated();
    EXPECT_EQ(afterThree, 2 * 3 * 64 * 64);  // decoded rows, then the 8-bit planes
    testing::LiveBufferCheck live;
    PixelBufferRef flat = PsdColour::Flattened(file);
    EXPECT_EQ(file.PlaneBytesAllocated() - afterThree, 2 * 3 * 64 * 64);
}

}  // namespace
}  // namespace ormolite
