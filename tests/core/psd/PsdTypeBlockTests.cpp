// The "TySh" block of live text: the type transform from the layer's placement, the text descriptor with
// its engine data, the warp, and the PostScript names and paragraph runs it carries.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/psd/EngineData.h"
#include "core/psd/PsdDescriptor.h"
#include "core/psd/PsdTypeBlock.h"
#include "tests/TestSupport.h"
#include "tests/core/psd/PsdTestBytes.h"

namespace ormolite {
namespace {

TEST(PsdTypeBlockTests, PostScriptNamesTakeKnownFamiliesAndAStyleSuffix) {
    struct Case {
        const char* family;
        int32_t weight;
        bool italic;
        const char* name;
    };
    const Case cases[] = {
        {"Arial", 700, true, "ArialMT-BoldItalic"},
        {"Arial", 400, false, "ArialMT"},
        {" Times New Roman ", 400, true, "TimesNewRomanPSMT-Italic"},
        {"Malgun Gothic", 600, false, "MalgunGothicBold"},
        {"Noto Sans-CJK", 900, false, "NotoSansCJK-Bold"},
        {"-- !", 400, false, "ArialMT"},
        {"", 599, false, "ArialMT"},
    };
    for (const Case& c : cases) {
        LayerText style;
        style.Font = c.family;
        style.Weight = c.weight;
        style.Italic = c.italic;
        EXPECT_EQ(PsdTypeBlock::PostScriptName(style), c.name) << c.family;
    }
    EXPECT_EQ(PsdTypeBlock::WarpName(TextWarpStyle::None), "warpNone");
    EXPECT_EQ(PsdTypeBlock::WarpName(TextWarpStyle::ShellLower), "warpShellLower");
    EXPECT_EQ(PsdTypeBlock::WarpName(TextWarpStyle::Twist), "warpTwist");
}

// Line breaks become one carriage return each (a CR LF pair too); runs follow the styles' identity and
// the last one covers the closing carriage return.
TEST(PsdTypeBlockTests, ParagraphsJoinLineBreaksAndCoverTheClosingReturn) {
    LayerText text;
    text.Text = "ab\r\ncd\ne";
    TextRun bold;
    bold.Start = 3;  // the line feed of the pair and "c"
    bold.Length = 2;
    bold.Weight = 700;
    text.Runs = std::make_shared<const std::vector<TextRun>>(std::vector<TextRun>{bold});
    auto [paragraphs, runs] = PsdTypeBlock::Paragraphs(text);
    EXPECT_EQ(paragraphs, "ab\rcd\re");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].Length, 3);  // "a", "b", CR (the pair's style is its CR's)
    EXPECT_EQ(runs[1].Length, 1);  // "c"
    EXPECT_EQ(runs[1].Style.Weight, 700);
    EXPECT_EQ(runs[2].Length, 4);  // "d", CR, "e" and the closing CR
    EXPECT_EQ(runs[0].Length + runs[1].Length + runs[2].Length, 8);

    LayerText empty;
    auto [none, one] = PsdTypeBlock::Paragraphs(empty);
    EXPECT_EQ(none, "");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Length, 1);
}

struct Block {
    uint16_t Version;
    double Matrix[6];
    PsdDescriptor Text, Warp;
    uint32_t Bounds[4];
};

Block Read(const PsdBlockWriter& writer) {
    const std::vector<uint8_t> bytes = testing::Written(writer.Write);
    PsdReader r(bytes);
    Block b;
    b.Version = r.U16();
    for (double& v : b.Matrix) v = r.F64();
    EXPECT_EQ(r.U16(), 50);
    EXPECT_EQ(r.U32(), 16u);
    b.Text = PsdDescriptor::Read(r);
    EXPECT_EQ(r.U16(), 1);
    EXPECT_EQ(r.U32(), 16u);
    b.Warp = PsdDescriptor::Read(r);
    for (uint32_t& v : b.Bounds) v = r.U32();
    EXPECT_EQ(r.Remaining(), 0);
    return b;
}

TEST(PsdTypeBlockTests, LiveTextWritesItsPlacementTextAndWarp) {
    testing::LiveBufferCheck live;
    PixelBufferRef image = testing::Filled(40, 20, 0, 0, 0, 255);
    LayerText text;
    text.Text = "Hi\nthere";
    text.AnchorX = 4;
    text.AnchorY = 15;
    text.Warp = TextWarp{TextWarpStyle::Arc, 30, -10, 5};
    text.Rendered = image.Get();
    ImageLayer layer;
    layer.Image = image.Get();
    layer.Text = text;
    layer.Transform = LayerTransform{{100, 50}, {80, 40}};  // twice the image's size

    std::optional<PsdBlockWriter> writer = PsdTypeBlock::Writer(layer);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->Key, "TySh");
    Block b = Read(*writer);
    EXPECT_EQ(b.Version, 1);
    const double expected[6] = {2, 0, -0.0, 2, 108, 80};  // anchor (4, 15) at scale 2 from (100, 50)
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(b.Matrix[i], expected[i]) << i;
    EXPECT_EQ(b.Text.ClassId, "TxLr");
    ASSERT_TRUE(b.Text.Get<std::string>("Txt "));
    EXPECT_EQ(*b.Text.Get<std::string>("Txt "), "Hi\rthere");
    const PsdDescriptor* bounds = b.Text.Get<PsdDescriptor>("bounds");
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->Number("Left"), -4);
    EXPECT_EQ(bounds->Number("Btom"), 5);
    const PsdBytes* engine = b.Text.Get<PsdBytes>("EngineData");
    ASSERT_TRUE(engine);
    EXPECT_TRUE(EngineData::Parse(*engine));
    EXPECT_EQ(b.Warp.Get<PsdEnum>("warpStyle")->Value, "warpArc");
    EXPECT_EQ(b.Warp.Number("warpValue"), 30);
    EXPECT_EQ(b.Warp.Number("warpPerspective"), -10);
    EXPECT_EQ(b.Warp.Number("warpPerspectiveOther"), 5);
    for (uint32_t v : b.Bounds) EXPECT_EQ(v, 0u);

    // Turned a quarter: xx and yy near 0, xy = sx, yx = -sy.
    ImageLayer turned = layer.WithTransform(layer.Transform.WithRotation(90));
    Block t = Read(*PsdTypeBlock::Writer(turned));
    EXPECT_NEAR(t.Matrix[0], 0, 1e-12);
    EXPECT_NEAR(t.Matrix[3], 0, 1e-12);
    EXPECT_DOUBLE_EQ(t.Matrix[1], 2);
    EXPECT_DOUBLE_EQ(t.Matrix[2], -2);

    // No warp: style None with zero amounts.
    ImageLayer plain = layer.WithText(text.WithWarp(std::nullopt));
    Block p = Read(*PsdTypeBlock::Writer(plain));
    EXPECT_EQ(p.Warp.Get<PsdEnum>("warpStyle")->Value, "warpNone");
    EXPECT_EQ(p.Warp.Number("warpValue"), 0);

    // Painted over (a new image), or without settings: not live text, no block.
    PixelBufferRef other = testing::Filled(40, 20, 0, 0, 0, 255);
    EXPECT_FALSE(PsdTypeBlock::Writer(layer.WithImage(other.Get())));
    EXPECT_FALSE(PsdTypeBlock::Writer(layer.WithText(std::nullopt)));
}

}  // namespace
}  // namespace ormolite
