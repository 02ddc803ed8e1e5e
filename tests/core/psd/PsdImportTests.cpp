// The import of layered PSD files: the folder tree, clipping, pixel windows, masks, names, type layers
// and fonts, notices, the bound on nesting and the release of everything on failure. Files are built
// through the test writer (PsdTestFile.h) so each case shows one rule.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/ParallelFor.h"
#include "core/base/Utf16.h"
#include "core/model/Localizer.h"
#include "core/project/ProjectException.h"
#include "core/psd/PsdCompression.h"
#include "core/psd/PsdDescriptor.h"
#include "core/psd/PsdEffects.h"
#include "core/psd/PsdFonts.h"
#include "core/psd/PsdImport.h"
#include "core/psd/PsdType.h"
#include "core/psd/PsdTypeBlock.h"
#include "core/render/EffectRendering.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "tests/TestSupport.h"
#include "tests/core/psd/PsdTestFile.h"
#include "tests/core/render/EmptyCacheBufferCheck.h"

namespace ormolite {
namespace {

using testing::TestChannel;
using testing::TestFile;
using testing::TestLayer;

// ---- file builders ----

TestChannel Solid(int16_t id, int64_t pixels, uint8_t value) {
    TestChannel channel{id, std::vector<uint8_t>(2 + static_cast<size_t>(pixels), value)};
    channel.Data[0] = channel.Data[1] = 0;  // the compression code: raw
    return channel;
}

// A layer of one colour over the rectangle (top, left, bottom, right), opaque unless alpha is given.
TestLayer Pixels(std::string name, PsdRect rect, uint8_t r, uint8_t g, uint8_t b, int alpha = -1) {
    TestLayer layer;
    layer.Rect = rect;
    layer.Name = std::move(name);
    const int64_t n = std::max<int64_t>(0, int64_t{rect.Right} - rect.Left) * std::max<int64_t>(0, int64_t{rect.Bottom} - rect.Top);
    if (alpha >= 0) layer.Channels.push_back(Solid(-1, n, static_cast<uint8_t>(alpha)));
    layer.Channels.push_back(Solid(0, n, r));
    layer.Channels.push_back(Solid(1, n, g));
    layer.Channels.push_back(Solid(2, n, b));
    return layer;
}

std::vector<uint8_t> SectionBody(uint32_t type, std::string_view key = {}) {
    return testing::Written([&](PsdWriter& w) {
        w.U32(type);
        if (!key.empty()) {
            w.Key("8BIM");
            w.Key(key);
        }
    });
}

TestLayer Divider() {
    TestLayer layer;
    layer.Rect = {0, 0, 0, 0};
    layer.Name = "</Layer group>";
    layer.Blocks.push_back({"lsct", SectionBody(3)});
    return layer;
}

TestLayer Folder(std::string name, std::string_view key = "pass", uint8_t opacity = 255) {
    TestLayer layer;
    layer.Rect = {0, 0, 0, 0};
    layer.Name = std::move(name);
    layer.Opacity = opacity;
    layer.BlendKey = std::string(key);
    layer.Blocks.push_back({"lsct", SectionBody(1, key)});
    return layer;
}

TestFile Canvas(uint32_t width, uint32_t height) {
    TestFile file;
    file.Width = width;
    file.Height = height;
    return file;
}

struct Imported {
    PsdImportResult Result;
    ~Imported() {
        if (!Result.Document) return;
        for (const ImageLayerPtr& layer : Result.Document->Layers) {
            if (layer->Image) layer->Image->Release();
            if (layer->Mask && layer->Mask->Coverage) layer->Mask->Coverage->Release();
        }
    }
    const CanvasDocument& Document() const { return *Result.Document; }
    const ImageLayer& Layer(size_t i) const { return *Result.Document->Layers[i]; }
    int32_t Count(PsdNote note) const { return Result.Notes.Count(note); }
};

std::unique_ptr<Imported> Import(const TestFile& file, std::optional<std::span<const std::string>> fonts = std::nullopt) {
    auto imported = std::make_unique<Imported>();
    imported->Result = PsdImport::Read(testing::BuildPsd(file), fonts);
    return imported;
}

class PsdImportTest : public ::testing::Test {
protected:
    testing::EmptyCacheBufferCheck live_;
};

// ---- fonts and type ----

TEST(PsdFontsTests, ResolvesPostScriptNamesAgainstInstalledFamilies) {
    const std::vector<std::string> arial{"Arial"}, malgun{"Malgun Gothic"}, both{"Arial Black", "Arial"};
    struct Case {
        const char* Name;
        const std::vector<std::string>* Installed;
        PsdFontMatch Expected;
    } cases[] = {
        {"Arial-BoldMT", &arial, {"Arial", 700, false, true}},
        {"MalgunGothicBold", &malgun, {"Malgun Gothic", 700, false, true}},
        {"SomeSansPS-LightIt", nullptr, {"Some Sans", 300, true, false}},
        {"Arial-BoldMT", &both, {"Arial", 700, false, true}},  // "arialblack" does not start "arial"
        {"  ArialMT  ", &arial, {"Arial", 400, false, true}},
        {"Helvetica-ExtraBoldOblique", nullptr, {"Helvetica", 800, true, false}},
        {"MinionPro-SemiboldIt", &arial, {"Minion Pro", 600, true, false}},
        {"-Black", nullptr, {"-Black", 400, false, false}},  // a hyphen at the start splits nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::optional<std::span<const std::string>> installed;
        if (c.Installed) installed = std::span<const std::string>(*c.Installed);
        EXPECT_EQ(PsdFonts::Resolve(c.Name, installed), c.Expected);
    }
}

TEST(PsdTypeTests, PostScriptNamesWritten) {
    struct Case {
        const char* Family;
        int32_t Weight;
        bool Italic;
        const char* Expected;
    } cases[] = {
        {"Arial", 700, true, "ArialMT-BoldItalic"},
        {"Malgun Gothic", 600, false, "MalgunGothicBold"},
        {"Times New Roman", 400, true, "TimesNewRomanPSMT-Italic"},
        {"Noto Sans", 900, false, "NotoSans-Bold"},
        {"!?. ", 400, false, "ArialMT"},
    };
    for (const Case& c : cases) {
        LayerText text;
        text.Font = c.Family;
        text.Weight = c.Weight;
        text.Italic = c.Italic;
        EXPECT_EQ(PsdTypeBlock::PostScriptName(text), c.Expected) << c.Family;
    }
    EXPECT_EQ(PsdTypeBlock::WarpName(TextWarpStyle::ShellLower), "warpShellLower");
    EXPECT_EQ(PsdTypeBlock::WarpName(TextWarpStyle::None), "warpNone");
    EXPECT_EQ(PsdType::WarpStyleOf("warpTwist"), TextWarpStyle::Twist);
    EXPECT_EQ(PsdType::WarpStyleOf("warpNone"), std::nullopt);
}

struct TypeBlock {
    double Xx = 1, Xy = 0, Yx = 0, Yy = 1, Tx = 10, Ty = 20;
    std::string Engine;
    std::string WarpStyle = "warpNone";
    double Bend = 0;
    bool CutShort = false;
};

std::vector<uint8_t> TypeBody(const TypeBlock& t) {
    auto body = testing::Written([&](PsdWriter& w) {
        w.U16(1);
        for (double v : {t.Xx, t.Xy, t.Yx, t.Yy, t.Tx, t.Ty}) w.F64(v);
        w.U16(50);
        w.U32(16);
        PsdDescriptor text;
        text.ClassId = "TxLr";
        text.Add("Txt ", "x");
        text.Add("EngineData", PsdBytes(t.Engine.begin(), t.Engine.end()));
        text.Write(w);
        w.U16(1);
        w.U32(16);
        PsdDescriptor warp;
        warp.ClassId = "warp";
        warp.Add("warpStyle", PsdEnum{"warpStyle", t.WarpStyle});
        warp.Add("warpValue", t.Bend);
        warp.Add("warpPerspective", 0.0);
        warp.Add("warpPerspectiveOther", 0.0);
        warp.Add("warpRotate", PsdEnum{"Ornt", "Hrzn"});
        warp.Write(w);
        for (int i = 0; i < 4; ++i) w.U32(0);
    });
    if (t.CutShort) body.resize(body.size() / 2);
    return body;
}

// Engine data with one style run per entry of `runs` (its style dictionary body and its length).
std::string Engine(const std::string& text, const std::vector<std::pair<std::string, int>>& runs,
                   const std::string& fonts = "<< /Name (ArialMT) >>") {
    std::string array, lengths;
    for (const auto& [style, length] : runs) {
        array += "<< /StyleSheet << /StyleSheetData << " + style + " >> >> >> ";
        lengths += std::to_string(length) + " ";
    }
    return "<< /EngineDict << /Editor << /Text (" + text + ") >> /StyleRun << /RunArray [ " + array +
           "] /RunLengthArray [ " + lengths + "] >> >> /ResourceDict << /FontSet [ " + fonts + " ] >> >>";
}

std::optional<PsdTypeLayer> ReadType(const TypeBlock& block) {
    const auto body = TypeBody(block);
    return PsdType::Read(PsdReader(body));
}

TEST(PsdTypeTests, TransformScaleBecomesTheFontSize) {
    TypeBlock block;
    block.Xx = block.Yy = 2;
    block.Engine = Engine("ab\r", {{"/Font 0 /FontSize 24", 3}});
    auto type = ReadType(block);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->Text.Size, 48);
    EXPECT_EQ(type->Text.Text, "ab");
    EXPECT_EQ(type->PostScriptName, "ArialMT");
    EXPECT_EQ(type->Text.Font, "ArialMT");
    EXPECT_EQ(type->AnchorX, 10);
    EXPECT_EQ(type->AnchorY, 20);
    EXPECT_FALSE(type->Simplified);

    block.Yy = 2.01;  // unevenly scaled type is not text this program can place
    EXPECT_FALSE(ReadType(block));
    block.Yy = 2;
    block.Xy = 2;  // rotated or skewed
    EXPECT_FALSE(ReadType(block));
}

TEST(PsdTypeTests, TextCapsRunsAndWarp) {
    struct Case {
        std::string Text;
        std::string Style;
        std::string Expected;
        bool Simplified;
    } cases[] = {
        {"a\rb\r", "/FontSize 12", "a\nb", false},
        {"ab\r", "/FontSize 12 /FontCaps 2", "AB", false},
        {"ab\r", "/FontSize 12 /FontCaps 1", "ab", true},
        {"ab\r", "/FontSize 12 /Underline true", "ab", true},
        {"ab\r", "/FontSize 12 /AutoKerning false", "ab", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Style);
        TypeBlock block;
        block.Engine = Engine(c.Text, {{c.Style, Utf16Length(c.Text)}});
        auto type = ReadType(block);
        ASSERT_TRUE(type);
        EXPECT_EQ(type->Text.Text, c.Expected);
        EXPECT_EQ(type->Simplified, c.Simplified);
    }

    // A warp that bends nothing is no warp; one that bends is kept.
    TypeBlock arc;
    arc.Engine = Engine("ab\r", {{"/FontSize 12", 3}});
    arc.WarpStyle = "warpArc";
    EXPECT_EQ(ReadType(arc)->Text.Warp, std::nullopt);
    arc.Bend = 40;
    EXPECT_EQ(ReadType(arc)->Text.Warp, (TextWarp{TextWarpStyle::Arc, 40, 0, 0}));
    // Box text and engine data that does not parse are not read.
    TypeBlock box;
    box.Engine = "<< /EngineDict << /Editor << /Text (ab) >> /Rendered << /Shapes << /Children [ << /ShapeType 1 >> ] >> >> >> >>";
    EXPECT_FALSE(ReadType(box));
    box.Engine = "<< /EngineDict << /Editor";
    EXPECT_FALSE(ReadType(box));
}

TEST(PsdTypeTests, RunsPickTheLargestStyleAndNeverCoverTheFinalReturn) {
    const auto engine = EngineData::Parse(testing::Ascii(Engine(
        "abcdef", {{"/FontSize 10", 3}, {"/FontSize 10 /Tracking 50", 3}})));
    ASSERT_TRUE(engine);
    const EngineValue& d = *engine->Find("EngineDict");
    const PsdType::Styles styles = PsdType::StylesOf(d, *engine->Find("ResourceDict"), 6);
    ASSERT_EQ(styles.Runs.size(), 2u);
    EXPECT_EQ(styles.Runs[0].second, 3);
    EXPECT_EQ(styles.Runs[1].second, 2);  // [3 3] over six units: the last one is the final return
    EXPECT_TRUE(styles.Simplified);       // they differ in tracking, a paragraph-level setting
    // Main style: the signature with the larger total (3 against 2).
    EXPECT_EQ(PsdType::Number(styles.Main.Find("Tracking")), std::nullopt);

    // Two runs of one signature and one of another: the larger total wins even when it comes later.
    const auto three = EngineData::Parse(testing::Ascii(Engine(
        "abcdefgh\r", {{"/FontSize 30", 3}, {"/FontSize 10", 2}, {"/FontSize 10", 4}})));
    const PsdType::Styles mixed = PsdType::StylesOf(*three->Find("EngineDict"), *three->Find("ResourceDict"), 9);
    EXPECT_EQ(PsdType::Number(mixed.Main.Find("FontSize")), 10);
    EXPECT_FALSE(mixed.Simplified);

    TypeBlock block;
    block.Engine = Engine("abcdefgh\r", {{"/Font 0 /FontSize 30", 4}, {"/Font 1 /FontSize 10 /FauxBold true", 5}},
                          "<< /Name (ArialMT) >> << /Name (Georgia-Italic) >>");
    auto type = ReadType(block);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->PostScriptName, "ArialMT");  // 4 against 4 (the final return is not counted): the first
    ASSERT_TRUE(type->Text.Runs);
    EXPECT_EQ(TextRuns::StyleAt(type->Text, 5).Font, "Georgia-Italic");
    EXPECT_EQ(TextRuns::StyleAt(type->Text, 5).Weight, 700);
    EXPECT_EQ(TextRuns::StyleAt(type->Text, 0).Size, 30);
}

// ---- the importer ----

TEST_F(PsdImportTest, FileWithoutLayersOpensAsItsComposite) {
    TestFile file = Canvas(3, 2);
    file.ImageData = {0, 0};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 6; ++i) file.ImageData.push_back(static_cast<uint8_t>(40 * (c + 1)));
    auto imported = Import(file);
    ASSERT_EQ(imported->Document().Layers.Count(), 1);
    EXPECT_EQ(imported->Layer(0).Name, Localizer::Text(TextKey::LayerBackground));
    EXPECT_EQ(testing::GetPixel(*imported->Layer(0).Image, 2, 1), (Rgba{40, 80, 120, 255}));
    EXPECT_EQ(imported->Count(PsdNote::FlattenedOnly), 1);

    // Only adjustments the model lacks: the composite again, without FlattenedOnly.
    TestFile adjustments = Canvas(3, 2);
    TestLayer invert = Pixels("Invert", {0, 0, 0, 0}, 0, 0, 0);
    invert.Blocks.push_back({"nvrt", {}});
    adjustments.Layers = {invert, invert};
    auto only = Import(adjustments);
    ASSERT_EQ(only->Document().Layers.Count(), 1);
    EXPECT_EQ(only->Count(PsdNote::FlattenedOnly), 0);
    EXPECT_EQ(only->Count(PsdNote::AdjustmentDropped), 2);
}

// A fill layer is kept as the pixels the file stores for it; a file that stores only its settings (as
// files of 16 and 32 bits a channel do) opens it empty and says so. An artboard's background colour has
// no place in a folder: left out and counted, unless it is transparent.
TEST_F(PsdImportTest, FillLayersWithoutPixelsAndArtboardBackgroundsAreCounted) {
    const auto artboard = [](int32_t background) {
        PsdDescriptor d;
        d.ClassId = "artboard";
        d.Add("artboardBackgroundType", background);
        return testing::Written([&](PsdWriter& w) {
            w.U32(16);
            d.Write(w);
        });
    };
    struct Case {
        const char* name;
        TestLayer top;  // above a plain pixel layer
        bool folder;
        std::string blockKey;
        std::vector<uint8_t> block;
        PsdNote note;
        int count;
    } cases[] = {
        {"a gradient fill without pixels", Pixels("Gradient Fill 1", {0, 0, 0, 0}, 0, 0, 0), false, "GdFl", {0, 0, 0, 16}, PsdNote::FillLayerDropped, 1},
        {"a colour fill without pixels", Pixels("Color Fill 1", {0, 0, 0, 0}, 0, 0, 0), false, "SoCo", {0, 0, 0, 16}, PsdNote::FillLayerDropped, 1},
        {"a colour fill with its pixels", Pixels("Color Fill 1", {0, 0, 4, 4}, 9, 9, 9), false, "SoCo", {0, 0, 0, 16}, PsdNote::FillLayerDropped, 0},
        {"an artboard painted white", Folder("Artboard 1"), true, "artb", artboard(1), PsdNote::ArtboardBackgroundDropped, 1},
        {"an artboard of its own colour", Folder("Artboard 1"), true, "artb", artboard(4), PsdNote::ArtboardBackgroundDropped, 1},
        {"a transparent artboard", Folder("Artboard 1"), true, "artb", artboard(3), PsdNote::ArtboardBackgroundDropped, 0},
        {"an artboard block cut short", Folder("Artboard 1"), true, "artb", {0, 0}, PsdNote::ArtboardBackgroundDropped, 1},
    };
    for (Case& c : cases) {
        TestFile file = Canvas(4, 4);
        c.top.Blocks.push_back({c.blockKey, c.block});
        if (c.folder)
            file.Layers = {Divider(), Pixels("inside", {0, 0, 2, 2}, 255, 0, 0), c.top};
        else
            file.Layers = {Pixels("below", {0, 0, 2, 2}, 255, 0, 0), c.top};
        auto imported = Import(file);
        EXPECT_EQ(imported->Count(c.note), c.count) << c.name;
        EXPECT_EQ(imported->Document().Layers.Count(), 2) << c.name;
    }
}

// A fill layer's vector mask is its shape and already in its pixels, except a mask that hides everything
// (no subpath, a path that starts empty, or starts full and is inverted): a file may still store the
// colour over the canvas, which the saving program never shows, so the layer opens empty and unnoticed.
TEST_F(PsdImportTest, AFillLayerWhoseVectorMaskHidesEverythingOpensEmpty) {
    const auto vectorMask = [](uint32_t flags, uint16_t startsFull, bool rectangle) {
        return testing::Written([&](PsdWriter& w) {
            const auto record = [&w](uint16_t selector, std::vector<int32_t> words) {
                w.U16(selector);
                if (selector == 8 || selector == 0) {
                    w.U16(uint16_t(words[0]));
                    for (int i = 0; i < 22; ++i) w.U8(0);
                    return;
                }
                for (int32_t v : words) w.U32(uint32_t(v));
                for (size_t i = words.size() * 4; i < 24; ++i) w.U8(0);
            };
            w.U32(3);
            w.U32(flags);
            record(6, {});
            record(8, {startsFull});
            if (rectangle) {
                record(0, {4});
                for (int k = 0; k < 4; ++k) record(1, {1 << 22, 1 << 22, 1 << 22, 1 << 22, 1 << 22, 1 << 22});
            }
        });
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> mask;
        bool shown;
    } cases[] = {
        {"an empty path that starts empty", vectorMask(0, 0, false), false},
        {"an empty path that starts full", vectorMask(0, 1, false), true},
        {"an empty path, inverted", vectorMask(1, 0, false), true},
        {"an empty path that starts full, inverted", vectorMask(1, 1, false), false},
        {"an empty path, the mask turned off", vectorMask(4, 0, false), true},
        {"a rectangle", vectorMask(0, 0, true), true},
        {"a block cut short", {0, 0, 0, 3}, true},
    };
    for (const Case& c : cases) {
        TestFile file = Canvas(4, 4);
        TestLayer fill = Pixels("Color Fill 1", {0, 0, 4, 4}, 9, 9, 9);
        fill.Blocks.push_back({"SoCo", {0, 0, 0, 16}});
        fill.Blocks.push_back({"vmsk", c.mask});
        file.Layers = {Pixels("below", {0, 0, 2, 2}, 255, 0, 0), fill};
        auto imported = Import(file);
        ASSERT_EQ(imported->Document().Layers.Count(), 2) << c.name;
        EXPECT_EQ(imported->Layer(1).Image != nullptr, c.shown) << c.name;
        EXPECT_TRUE(imported->Result.Notes.Empty()) << c.name;
    }
}

// The saving program fades only a layer's content by its fill opacity and draws the effects from the
// layer's own shape; the model's effects come from the pixels, where the fill opacity is, so a layer with
// visible effects and a fill opacity below 255 is counted.
TEST_F(PsdImportTest, EffectsOfALayerWithAFillOpacityAreCounted) {
    LayerEffects stroke;
    stroke.Stroke = StrokeEffect{}.WithSize(2);
    LayerEffects shadow;
    shadow.Shadow = ShadowEffect{}.WithSize(3).WithOpacity(0.8);
    LayerEffects hidden;
    hidden.Stroke = StrokeEffect{}.WithOpacity(0);
    struct Case {
        const char* name;
        std::optional<LayerEffects> effects;
        std::optional<uint8_t> fill;
        int count;
        bool folder = false;  // the effects and the fill on a folder around the layer (merged)
    } cases[] = {
        {"a stroke at fill 0", stroke, 0, 1},
        {"a shadow at fill 128", shadow, 128, 1},
        {"a stroke at full fill", stroke, 255, 0},
        {"a stroke without a fill block", stroke, std::nullopt, 0},
        {"fill 0 without effects", std::nullopt, 0, 0},
        {"a stroke at opacity 0 and fill 0", hidden, 0, 0},
        {"a folder with a shadow at fill 128", shadow, 128, 1, true},
        {"a folder with a shadow at full fill", shadow, 255, 0, true},
    };
    for (const Case& c : cases) {
        TestFile file = Canvas(8, 8);
        TestLayer shape = Pixels("shape", {2, 2, 6, 6}, 40, 90, 200);
        TestLayer folder = Folder("Group", "norm");
        TestLayer& top = c.folder ? folder : shape;
        if (c.effects) top.Blocks.push_back({"lfx2", testing::Written(PsdEffects::Writer(*c.effects))});
        if (c.fill) top.Blocks.push_back({"iOpa", {*c.fill, 0, 0, 0}});
        file.Layers = {Pixels("below", {0, 0, 8, 8}, 255, 255, 255)};
        if (c.folder)
            file.Layers.insert(file.Layers.end(), {Divider(), shape, folder});
        else
            file.Layers.push_back(shape);
        auto imported = Import(file);
        EXPECT_EQ(imported->Count(PsdNote::EffectsFadedByFill), c.count) << c.name;
    }
}

// A 32-bit document is blended in linear light, the model blends sRGB: a layer that covers what lies
// below only in part, or blends it otherwise than Normal at full opacity, is counted; one that covers it
// fully or not at all, and the bottom layer, blend alike either way.
TEST_F(PsdImportTest, LayersThatBlendInLinearLightAreCounted) {
    const auto layer = [](int depth, uint8_t opacity, std::string blend, float alpha) {
        TestLayer l;
        l.Rect = {0, 0, 2, 2};
        l.Opacity = opacity;
        l.BlendKey = std::move(blend);
        for (int16_t id = -1; id < 3; ++id) {
            const float value = id == -1 ? alpha : (id == 2 ? 1.0f : 0.25f);
            TestChannel channel{id, {0, 0}};
            for (int i = 0; i < 4; ++i) {
                if (depth == 8) {
                    channel.Data.push_back(static_cast<uint8_t>(255 * value));
                } else {
                    const uint32_t bits = std::bit_cast<uint32_t>(value);
                    for (int shift = 24; shift >= 0; shift -= 8) channel.Data.push_back(static_cast<uint8_t>(bits >> shift));
                }
            }
            l.Channels.push_back(std::move(channel));
        }
        return l;
    };
    struct Case {
        const char* name;
        int depth;
        std::vector<TestLayer> layers;
        int count;
    } cases[] = {
        {"opaque layers", 32, {layer(32, 255, "norm", 1), layer(32, 255, "norm", 1)}, 0},
        {"half opacity", 32, {layer(32, 255, "norm", 1), layer(32, 128, "norm", 1)}, 1},
        {"half cover", 32, {layer(32, 255, "norm", 1), layer(32, 255, "norm", 0.5f)}, 1},
        {"multiply", 32, {layer(32, 255, "norm", 1), layer(32, 255, "mul ", 1)}, 1},
        {"the bottom layer alone", 32, {layer(32, 128, "norm", 0.5f)}, 0},
        {"half opacity at 8 bits", 8, {layer(8, 255, "norm", 1), layer(8, 128, "norm", 1)}, 0},
    };
    for (const Case& c : cases) {
        TestFile file = Canvas(2, 2);
        file.Depth = c.depth;
        file.Layers = c.layers;
        auto imported = Import(file);
        EXPECT_EQ(imported->Count(PsdNote::LinearBlendingApproximated), c.count) << c.name;
    }
}

TEST_F(PsdImportTest, PassThroughFoldersStayFoldersOthersMerge) {
    const auto folderFile = [](std::string_view key, uint8_t opacity, uint8_t fill = 255) {
        TestFile file = Canvas(8, 8);
        TestLayer folder = Folder("Group", key, opacity);
        if (fill != 255) folder.Blocks.push_back({"iOpa", {fill, 0, 0, 0}});
        file.Layers = {Divider(), Pixels("a", {1, 1, 3, 3}, 255, 0, 0), Pixels("b", {2, 2, 4, 5}, 0, 255, 0),
                       Pixels("c", {0, 0, 0, 0}, 0, 0, 0), folder};
        return file;
    };
    auto kept = Import(folderFile("pass", 255));
    ASSERT_EQ(kept->Document().Layers.Count(), 4);
    EXPECT_TRUE(kept->Layer(0).IsGroup);
    EXPECT_EQ(kept->Layer(0).Name, "Group");
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(kept->Layer(i).ParentId, kept->Layer(0).Id);
    EXPECT_EQ(kept->Layer(1).Name, "a");
    EXPECT_EQ(kept->Layer(3).Name, "c");
    EXPECT_EQ(kept->Layer(3).Image, nullptr);  // zero width: no pixels, the canvas transform
    EXPECT_EQ(kept->Layer(3).Transform, (LayerTransform{{0, 0}, {8, 8}}));
    EXPECT_TRUE(kept->Result.Notes.Empty());

    // A pass-through folder with a fill opacity is composed alone by the saving program, so it merges too;
    // any folder's fill opacity fades the merged pixels as it fades a pixel layer's.
    struct Case {
        std::string_view Key;
        uint8_t Opacity, Fill;
        LayerBlendMode Mode;
    } cases[] = {{"pass", 128, 255, LayerBlendMode::Normal},
                 {"mul ", 255, 255, LayerBlendMode::Multiply},
                 {"pass", 255, 128, LayerBlendMode::Normal},
                 {"norm", 204, 128, LayerBlendMode::Normal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + " at opacity " + std::to_string(c.Opacity) + ", fill " + std::to_string(c.Fill));
        auto merged = Import(folderFile(c.Key, c.Opacity, c.Fill));
        const uint8_t full = c.Fill == 255 ? 255 : 128;  // (255 x 128 + 127) / 255
        ASSERT_EQ(merged->Document().Layers.Count(), 1);
        const ImageLayer& layer = merged->Layer(0);
        EXPECT_FALSE(layer.IsGroup);
        EXPECT_EQ(layer.BlendMode, c.Mode);
        EXPECT_DOUBLE_EQ(layer.Opacity, c.Opacity / 255.0);
        EXPECT_EQ(layer.Transform, (LayerTransform{{1, 1}, {4, 3}}));  // trimmed to the visible content
        EXPECT_EQ(testing::GetPixel(*layer.Image, 0, 0), (Rgba{full, 0, 0, full}));
        EXPECT_EQ(testing::GetPixel(*layer.Image, 3, 2), (Rgba{0, full, 0, full}));
        EXPECT_EQ(testing::GetPixel(*layer.Image, 3, 0), (Rgba{0, 0, 0, 0}));
        EXPECT_EQ(merged->Count(PsdNote::GroupMerged), 1);
    }
}

TEST_F(PsdImportTest, MergedFoldersRenderWhereShadowsLandAsTheWholeCanvasWould) {
    // A small layer with a drop shadow inside a folder; as a pass-through folder it stays a layer of its own,
    // and the whole canvas rendered from it is what the merged folder must hold, pixel for pixel.
    const auto file = [](std::string_view key, double distance, double angle) {
        TestFile f = Canvas(120, 90);
        TestLayer dot = Pixels("dot", {40, 30, 43, 35}, 200, 40, 10);
        LayerEffects effects;
        effects.Shadow = ShadowEffect{}.WithDistance(distance).WithAngle(angle).WithSize(6).WithOpacity(0.9);
        dot.Blocks.push_back({"lfx2", testing::Written(PsdEffects::Writer(effects))});
        f.Layers = {Divider(), dot, Folder("Group", key)};
        return f;
    };
    const struct {
        const char* Name;
        double Distance, Angle;
    } cases[] = {
        {"beside", 12, 120}, {"a fractional offset", 23.7, 31}, {"partly off the canvas", 70, 90},
        {"off the canvas", 30000, 200}, {"no offset", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto kept = Import(file("pass", c.Distance, c.Angle));
        ASSERT_TRUE(kept->Layer(1).Effects);
        SoftwareRenderBackend backend;
        PixelBufferRef whole = LayerOrmolite::Render(kept->Document(), backend);
        backend.Dispose();
        auto merged = Import(file("norm", c.Distance, c.Angle));
        ASSERT_EQ(merged->Document().Layers.Count(), 1);
        const ImageLayer& layer = merged->Layer(0);
        ASSERT_TRUE(layer.Image);
        const int32_t left = int32_t(layer.Transform.Origin.X), top = int32_t(layer.Transform.Origin.Y);
        for (int32_t y = 0; y < 90; ++y)
            for (int32_t x = 0; x < 120; ++x) {
                const bool inside = x >= left && y >= top && x < left + layer.Image->Width() && y < top + layer.Image->Height();
                const Rgba expected = testing::GetPixel(*whole.Get(), x, y);
                const Rgba got = inside ? testing::GetPixel(*layer.Image, x - left, y - top) : Rgba{0, 0, 0, 0};
                ASSERT_EQ(got, expected) << x << ", " << y;
            }
    }

    // Many folders on a large canvas, each a dot whose shadow falls far off it: each renders its dot's
    // surroundings, not the canvas between the dot and its shadow.
    TestFile many = Canvas(10000, 10000);
    many.ImageData = {0, 0};
    LayerEffects far;
    far.Shadow = ShadowEffect{}.WithDistance(30000).WithAngle(45).WithSize(20);
    for (int i = 0; i < 40; ++i) {
        TestLayer dot = Pixels("dot", {100 + 10 * i, 200, 101 + 10 * i, 201}, 1, 2, 3);
        dot.Blocks.push_back({"lfx2", testing::Written(PsdEffects::Writer(far))});
        many.Layers.insert(many.Layers.end(), {Divider(), dot, Folder("F" + std::to_string(i), "norm")});
    }
    auto imported = Import(many);
    ASSERT_EQ(imported->Document().Layers.Count(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(imported->Layer(size_t(i)).Transform, (LayerTransform{{200, 100 + 10.0 * i}, {1, 1}})) << i;
}

TEST_F(PsdImportTest, ClippingNeedsAPixelBaseInItsFolder) {
    TestFile file = Canvas(4, 4);
    TestLayer base = Pixels("base", {0, 0, 2, 2}, 10, 10, 10);
    base.Flags = 2;  // hidden
    TestLayer clipped = Pixels("clipped", {0, 0, 4, 4}, 20, 20, 20);
    clipped.Clipping = 1;
    TestLayer adjustment = Pixels("levels", {0, 0, 0, 0}, 0, 0, 0);
    adjustment.Blocks.push_back({"nvrt", {}});
    // bottom to top: a clipped layer at the bottom, base, two clipped, a left-out adjustment (which ends
    // the chain), one more clipped, a folder and a clipped layer above it.
    file.Layers = {clipped, base, clipped, clipped, adjustment, clipped, Divider(), Pixels("in", {0, 0, 1, 1}, 1, 1, 1),
                   Folder("F"), clipped};
    auto imported = Import(file);
    const CanvasDocument& document = imported->Document();
    ASSERT_EQ(document.Layers.Count(), 8);
    EXPECT_EQ(imported->Layer(0).MaskSourceId, std::nullopt);
    EXPECT_TRUE(imported->Layer(0).IsVisible);
    const Guid baseId = imported->Layer(1).Id;
    for (size_t i : {2u, 3u}) {
        EXPECT_EQ(imported->Layer(i).MaskSourceId, baseId) << i;
        EXPECT_FALSE(imported->Layer(i).IsVisible) << i;  // the base is hidden
    }
    EXPECT_EQ(imported->Layer(4).MaskSourceId, std::nullopt);
    EXPECT_TRUE(imported->Layer(4).IsVisible);
    EXPECT_TRUE(imported->Layer(5).IsGroup);
    EXPECT_EQ(imported->Layer(7).MaskSourceId, std::nullopt);
    EXPECT_EQ(imported->Count(PsdNote::ClippingDropped), 3);
    EXPECT_EQ(imported->Count(PsdNote::AdjustmentDropped), 1);
}

TEST_F(PsdImportTest, PixelWindowsNamesAndFillOpacity) {
    TestFile file = Canvas(100, 50);
    TestLayer off = Pixels("  ", {0, -200, 2, -198}, 9, 9, 9);  // blank name, left of the canvas
    TestLayer wide = Pixels("wide", {10, -20, 11, 49980}, 50, 60, 70);  // 50000 x 1: cut to the canvas
    TestLayer faded = Pixels("faded", {0, 0, 1, 1}, 200, 100, 0, 255);
    faded.Blocks.push_back({"iOpa", {128, 0, 0, 0}});
    TestLayer named = Pixels("ignored", {0, 0, 1, 1}, 0, 0, 0);
    named.Blocks.push_back({"luni", testing::Written([](PsdWriter& w) { w.Unicode("\xED\x95\x9C\xEA\xB8\x80", true); })});
    file.Layers = {Pixels("a", {0, 0, 1, 1}, 0, 0, 0), Pixels("b", {0, 0, 1, 1}, 0, 0, 0),
                   Pixels("c", {0, 0, 1, 1}, 0, 0, 0), off, wide, faded, named};
    auto imported = Import(file);
    EXPECT_EQ(imported->Layer(3).Name, "Layer 4");
    EXPECT_EQ(imported->Layer(3).Transform, (LayerTransform{{-200, 0}, {2, 2}}));
    EXPECT_EQ(imported->Layer(4).Transform, (LayerTransform{{0, 10}, {100, 1}}));
    EXPECT_EQ(testing::GetPixel(*imported->Layer(4).Image, 99, 0), (Rgba{50, 60, 70, 255}));
    // Fill 128 of 255: coverage (255 x 128 + 127) / 255 = 128, colour premultiplied by it.
    EXPECT_EQ(testing::GetPixel(*imported->Layer(5).Image, 0, 0), (Rgba{100, 50, 0, 128}));
    EXPECT_EQ(imported->Layer(5).Opacity, 1);
    EXPECT_EQ(imported->Layer(6).Name, "\xED\x95\x9C\xEA\xB8\x80");
}

// Layer planes are decoded band by band into buffers a worker keeps for its next band: a plane whose data
// ends early reads as zeros in every later band, never as what the band before left there, at any number
// of threads.
TEST_F(PsdImportTest, PlanesThatEndEarlyKeepNothingFromTheBandBefore) {
    constexpr int32_t width = 700, height = 300;  // several bands of rows
    const auto redAt = [](int64_t x, int64_t y) { return static_cast<uint8_t>(y < 40 ? (x * 7 + y * 3) & 0xFF : 0); };
    const auto greenAt = [](int64_t x, int64_t y) { return static_cast<uint8_t>(y < 100 ? (x / 5 + y) & 0xFF : 0); };
    const auto alphaAt = [](int64_t x, int64_t y) { return static_cast<uint8_t>((x + 2 * y) % 300 > 255 ? 255 : (x + 2 * y) % 300); };
    TestLayer layer;
    layer.Rect = {0, 0, height, width};
    layer.Name = "ragged";
    TestChannel red{0, {0, 0}};  // raw rows that stop after row 40
    for (int64_t y = 0; y < 40; ++y)
        for (int64_t x = 0; x < width; ++x) red.Data.push_back(redAt(x, y));
    TestChannel green{1, {0, 1}};  // PackBits rows whose counts are 0 from row 100 on
    std::vector<uint8_t> packed;
    for (int64_t y = 0; y < height; ++y) {
        int64_t count = 0;
        if (y < 100) {
            std::vector<uint8_t> row;
            for (int64_t x = 0; x < width; ++x) row.push_back(greenAt(x, y));
            count = PsdCompression::PackRow(row, packed);
        }
        green.Data.push_back(static_cast<uint8_t>(count >> 8));
        green.Data.push_back(static_cast<uint8_t>(count));
    }
    green.Data.insert(green.Data.end(), packed.begin(), packed.end());
    TestChannel alpha{-1, {0, 0}};
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) alpha.Data.push_back(alphaAt(x, y));
    layer.Channels = {alpha, red, green, Solid(2, int64_t{width} * height, 200)};
    TestFile file = Canvas(width, height);
    file.Layers = {layer};

    for (int threads : {1, 3, 0}) {
        SetParallelism(threads);
        auto imported = Import(file);
        SetParallelism(0);
        PixelBuffer& image = *imported->Layer(0).Image;
        ASSERT_EQ(image.Width(), width);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const int a = alphaAt(x, y);
                const auto times = [&](int v) { return static_cast<uint8_t>(a == 255 ? v : (v * a + 127) / 255); };
                const Rgba expected = a == 0 ? Rgba{0, 0, 0, 0}
                                             : Rgba{times(redAt(x, y)), times(greenAt(x, y)), times(200), static_cast<uint8_t>(a)};
                ASSERT_EQ(testing::GetPixel(image, x, y), expected) << x << ", " << y << " at " << threads << " threads";
            }
    }
}

std::vector<uint8_t> MaskData(PsdRect rect, uint8_t fallback, uint8_t flags) {
    return testing::Written([&](PsdWriter& w) {
        w.I32(rect.Top);
        w.I32(rect.Left);
        w.I32(rect.Bottom);
        w.I32(rect.Right);
        w.U8(fallback);
        w.U8(flags);
        w.U16(0);
    });
}

TEST_F(PsdImportTest, MasksFollowTheirLayerOrKeepTheirPlace) {
    TestFile file = Canvas(10, 10);
    TestLayer revealAll = Pixels("reveal", {0, 0, 2, 2}, 1, 1, 1);
    revealAll.MaskData = MaskData({0, 0, 0, 0}, 255, 0);
    revealAll.Channels.push_back({-2, {0, 0}});
    TestLayer disabled = Pixels("disabled", {2, 2, 6, 6}, 1, 1, 1);
    disabled.MaskData = MaskData({3, 3, 5, 9}, 0, 2 | 16);  // reaches past the layer's right edge
    disabled.Channels.push_back(Solid(-2, 12, 200));
    TestLayer folder = Folder("F");
    folder.MaskData = MaskData({1, 1, 3, 4}, 255, 0);
    folder.Channels.push_back(Solid(-2, 6, 7));
    file.Layers = {revealAll, disabled, Divider(), folder};
    auto imported = Import(file);

    const LayerMask& reveal = *imported->Layer(0).Mask;
    EXPECT_TRUE(reveal.IsEnabled);
    EXPECT_EQ(reveal.Beyond(), 255);
    EXPECT_EQ(testing::GetPixel(*reveal.Coverage, 0, 0), (Rgba{255, 255, 255, 255}));

    const LayerMask& cut = *imported->Layer(1).Mask;
    EXPECT_FALSE(cut.IsEnabled);
    EXPECT_EQ(cut.Placement, std::nullopt);
    EXPECT_EQ(cut.Coverage->Width(), 4);
    EXPECT_EQ(testing::GetPixel(*cut.Coverage, 0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(testing::GetPixel(*cut.Coverage, 1, 1), (Rgba{200, 200, 200, 255}));
    EXPECT_EQ(testing::GetPixel(*cut.Coverage, 3, 2), (Rgba{200, 200, 200, 255}));
    EXPECT_EQ(imported->Count(PsdNote::MaskParametersDropped), 1);

    const LayerMask& placed = *imported->Layer(2).Mask;
    EXPECT_EQ(placed.Placement, (LayerTransform{{0, 0}, {5, 4}}));
    EXPECT_EQ(testing::GetPixel(*placed.Coverage, 1, 1), (Rgba{7, 7, 7, 255}));
    EXPECT_EQ(testing::GetPixel(*placed.Coverage, 0, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(placed.Beyond(), 255);
}

TEST_F(PsdImportTest, NestingIsBoundedAndMergedFoldersRenderOnlyTheirBox) {
    // Pass-through folders 64 deep: the innermost is merged, the 63 around it stay folders.
    const auto nested = [](int depth, std::string_view key, uint32_t side) {
        TestFile file = Canvas(side, side);
        file.ImageData = {0, 0};
        for (int i = 0; i < depth; ++i) file.Layers.push_back(Divider());
        file.Layers.push_back(Pixels("dot", {5, 6, 9, 10}, 90, 80, 70));
        for (int i = 0; i < depth; ++i) file.Layers.push_back(Folder("F" + std::to_string(i), key));
        return file;
    };
    auto deep = Import(nested(64, "pass", 16));
    ASSERT_EQ(deep->Document().Layers.Count(), 64);
    EXPECT_TRUE(deep->Layer(62).IsGroup);
    EXPECT_FALSE(deep->Layer(63).IsGroup);
    EXPECT_EQ(deep->Layer(63).Transform, (LayerTransform{{6, 5}, {4, 4}}));
    EXPECT_EQ(deep->Count(PsdNote::GroupMerged), 1);

    // Folders that merge, 100 deep on a canvas of 10000 x 10000: each level renders the 4 x 4 box only.
    auto merged = Import(nested(100, "norm", 10000));
    ASSERT_EQ(merged->Document().Layers.Count(), 1);
    EXPECT_EQ(merged->Layer(0).Transform, (LayerTransform{{6, 5}, {4, 4}}));
    EXPECT_EQ(testing::GetPixel(*merged->Layer(0).Image, 3, 3), (Rgba{90, 80, 70, 255}));
    EXPECT_EQ(merged->Count(PsdNote::GroupMerged), 100);

    // Deeper than the bound: refused as invalid, not a deep recursion.
    try {
        Import(nested(PsdImport::MaxFolderNesting + 1, "norm", 16));
        FAIL() << "a file nested past the bound was read";
    } catch (const ProjectException& error) {
        EXPECT_EQ(error.Kind(), ProjectErrorKind::Invalid);
        EXPECT_NE(std::string(error.what()).find("nested"), std::string::npos);
    }
    auto limit = Import(nested(PsdImport::MaxFolderNesting, "norm", 16));
    EXPECT_EQ(limit->Document().Layers.Count(), 1);
}

TEST_F(PsdImportTest, FailuresReleaseEverythingMade) {
    // A layer whose name breaks the project rules: refused after its pixels were made.
    TestFile file = Canvas(8, 8);
    TestLayer named = Pixels("x", {0, 0, 8, 8}, 1, 2, 3);
    named.Blocks.push_back({"luni", testing::Written([](PsdWriter& w) { w.Unicode(std::string(20000, 'n'), false); })});
    TestLayer masked = Pixels("m", {0, 0, 4, 4}, 1, 2, 3);
    masked.MaskData = MaskData({0, 0, 2, 2}, 0, 0);
    masked.Channels.push_back(Solid(-2, 4, 9));
    file.Layers = {masked, Divider(), Pixels("in", {0, 0, 2, 2}, 5, 5, 5), Folder("merged", "mul "), named};
    EXPECT_THROW(Import(file), ProjectException);

    TestFile multichannel = Canvas(2, 2);
    multichannel.Mode = 7;
    try {
        Import(multichannel);
        FAIL();
    } catch (const ProjectException& error) {
        EXPECT_EQ(std::string(error.what()).find("multichannel documents") != std::string::npos, true) << error.what();
    }
}

// Layers whose planes can be read band by band are decoded ahead of the others, yet a damaged file is
// refused for the first damaged layer in the file's order, at any number of threads.
TEST_F(PsdImportTest, TheFirstDamagedLayerNamesTheFailure) {
    TestLayer zipped = Pixels("zip", {0, 0, 4, 4}, 1, 2, 3);
    zipped.Channels[0] = TestChannel{0, {0, 2, 0xFF, 0xFF, 0xFF, 0xFF}};  // not a zlib stream
    TestLayer packed = Pixels("packed", {0, 0, 4, 4}, 1, 2, 3);
    packed.Channels[0] = TestChannel{0, {0, 1, 0}};  // a count table longer than the data
    const struct {
        std::vector<TestLayer> layers;
        std::string message;
    } cases[] = {
        {{Pixels("fine", {0, 0, 4, 4}, 1, 2, 3), zipped, packed}, "PSD: damaged zip data"},
        {{Pixels("fine", {0, 0, 4, 4}, 1, 2, 3), packed, zipped}, "the PSD ends before its data does"},
    };
    for (const auto& c : cases) {
        TestFile file = Canvas(4, 4);
        file.Layers = c.layers;
        for (int threads : {1, 0}) {
            SetParallelism(threads);
            try {
                Import(file);
                ADD_FAILURE() << c.message;
            } catch (const ProjectException& error) {
                EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            }
            SetParallelism(0);
        }
    }
}

TEST_F(PsdImportTest, TypeLayersBecomeTextThatShowsTheStoredPixels) {
    TypeBlock block;
    block.Xx = block.Yy = 2;
    block.Tx = 12;
    block.Ty = 30;
    block.Engine = Engine("Hi\r", {{"/Font 0 /FontSize 10 /FauxItalic true", 3}}, "<< /Name (Arial-BoldMT) >>");
    const auto typeFile = [&](const TypeBlock& b, uint8_t fill) {
        TestFile file = Canvas(40, 40);
        TestLayer text = Pixels("Hi", {20, 10, 32, 30}, 0, 0, 0, 255);
        text.Blocks.push_back({"TySh", TypeBody(b)});
        if (fill != 255) text.Blocks.push_back({"iOpa", {fill, 0, 0, 0}});
        file.Layers = {text};
        return file;
    };
    const std::vector<std::string> fonts{"Arial"};
    auto live = Import(typeFile(block, 255), std::span<const std::string>(fonts));
    const ImageLayer& layer = live->Layer(0);
    ASSERT_TRUE(layer.Text);
    EXPECT_TRUE(layer.IsLiveText());
    EXPECT_EQ(layer.Text->Font, "Arial");
    EXPECT_EQ(layer.Text->Weight, 700);
    EXPECT_TRUE(layer.Text->Italic);
    EXPECT_EQ(layer.Text->Size, 20);
    EXPECT_EQ(layer.Text->AnchorX, 2);
    EXPECT_EQ(layer.Text->AnchorY, 10);
    EXPECT_TRUE(live->Result.Notes.Empty());
    EXPECT_TRUE(live->Result.MissingFonts.empty());

    auto missing = Import(typeFile(block, 255), std::span<const std::string>());
    EXPECT_EQ(missing->Layer(0).Text->Font, "Arial");
    EXPECT_EQ(missing->Count(PsdNote::FontMissing), 1);
    EXPECT_EQ(missing->Result.MissingFonts, std::vector<std::string>{"Arial-BoldMT"});

    auto faded = Import(typeFile(block, 200));
    EXPECT_FALSE(faded->Layer(0).Text);
    EXPECT_EQ(faded->Count(PsdNote::TypeRasterized), 1);
    TypeBlock cut = block;
    cut.CutShort = true;
    auto shortBlock = Import(typeFile(cut, 255));
    EXPECT_FALSE(shortBlock->Layer(0).Text);
    EXPECT_EQ(shortBlock->Count(PsdNote::TypeRasterized), 1);
}

TEST(PsdImportNoticeTests, NoticeTextListsKindsInOrderThenTheMissingFonts) {
    PsdNotes notes;
    notes.Note(PsdNote::GroupMerged);
    notes.Note(PsdNote::FontMissing);
    notes.Note(PsdNote::FontMissing);
    const std::vector<std::string> fonts{"Arial-BoldMT", "Gulim"};
    const auto text = PsdImport::NoticeText(notes, TextKey::PsdNotesOpened, "poster.psd", fonts, Language::English);
    ASSERT_TRUE(text);
    const std::string heading = Localizer::Text(TextKey::PsdNotesOpened, Language::English).data();
    EXPECT_EQ(text->substr(0, text->find('\n')), heading.substr(0, heading.find("{0}")) + "poster.psd" +
                                                     heading.substr(heading.find("{0}") + 3));
    const size_t font = text->find("\u2022 "), group = text->rfind("\u2022 ");
    EXPECT_LT(font, group);  // FontMissing (7) before GroupMerged (11): ascending kind order
    EXPECT_NE(text->find("2", font), std::string::npos);
    EXPECT_TRUE(text->ends_with("\n   Not installed: Arial-BoldMT, Gulim")) << *text;
    EXPECT_EQ(notes.Reported(), (std::vector<PsdNote>{PsdNote::GroupMerged, PsdNote::FontMissing}));

    EXPECT_EQ(PsdImport::NoticeText(PsdNotes(), TextKey::PsdNotesOpened, "a.psd", fonts, Language::English),
              std::nullopt);  // missing fonts alone show nothing
}

}  // namespace
}  // namespace ormolite
