// The file structure: header refusals, resources, layer info in place and in "Lr16", records, masks,
// tagged blocks and their padding, PSB lengths, and the blend keys.
#include <gtest/gtest.h>

#include "core/psd/PsdBlend.h"
#include "core/psd/PsdFile.h"
#include "core/psd/PsdFormat.h"
#include "tests/TestSupport.h"
#include "tests/core/psd/PsdTestFile.h"

namespace ormolite {
namespace {

using testing::BuildPsd;
using testing::ExpectThrow;
using testing::Hex;
using testing::TestFile;
using testing::TestLayer;
using testing::Written;

// Builds the bytes a TestFile describes and reads them, so any refusal propagates to the test as a
// thrown exception.
PsdFile Parse(const TestFile& f) { return PsdFile::Read(BuildPsd(f)); }

// Turns a read into one comparable string: the message of a ProjectException, or "read" when the
// bytes are accepted. Any other exception type is not caught and fails the calling test.
std::string Refusal(std::vector<uint8_t> bytes) {
    try {
        PsdFile::Read(std::move(bytes));
    } catch (const ProjectException& error) {
        return error.Message();
    }
    return "read";
}

TEST(PsdFileTests, HeaderRefusals) {
    // Each case starts from a default TestFile, applies one header change and builds it, so every
    // other field stays valid and the refusal comes from that change alone.
    auto with = [](auto change) {
        TestFile f;
        f.ImageData = Hex("00 00");  // no composite: the header is refused before it
        change(f);
        return BuildPsd(f);
    };
    // Corrupting the fourth byte breaks the four-byte signature while the rest of the file stays
    // well formed.
    auto bad = BuildPsd(TestFile{});
    bad[3] = 'X';
    struct Case {
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {bad, PsdFormat::Invalid("not a PSD").Message()},
        {Hex("38 42 50"), PsdFormat::Invalid("not a PSD").Message()},
        {with([](TestFile& f) { f.Version = 3; }), PsdFormat::Invalid("version 3").Message()},
        {with([](TestFile& f) { f.Channels = 0; }), PsdFormat::Invalid("0 channels").Message()},
        {with([](TestFile& f) { f.Channels = 57; }), PsdFormat::Invalid("57 channels").Message()},
        {with([](TestFile& f) { f.Depth = 7; }), PsdFormat::Invalid("7 bits a channel").Message()},
        {with([](TestFile& f) { f.Depth = 24; }), PsdFormat::Invalid("24 bits a channel").Message()},
        {with([](TestFile& f) { f.Width = 0; }), PsdFormat::Invalid("an empty canvas").Message()},
        {with([](TestFile& f) { f.Height = 0; }), PsdFormat::Invalid("an empty canvas").Message()},
        {with([](TestFile& f) { f.Width = 30001; f.Height = 1; }), PsdFormat::TooLarge().Message()},
        {with([](TestFile& f) { f.Width = 10001; f.Height = 10000; }), PsdFormat::TooLarge().Message()},
        {with([](TestFile& f) { f.Width = 0x80000001u; f.Height = 1; }), PsdFormat::TooLarge().Message()},
        {Hex("38 42 50 53 00 01 00 00 00 00 00 00 00 03"), PsdFormat::Truncated().Message()},
    };
    // Table rows show the rules: a three-byte input is "not a PSD" rather than truncated; 0 and 57
    // channels are both refused; 30001 by 1 trips a per-side limit, while 10001 by 10000 trips an
    // area limit; a width above 2^31 is reported too large, not wrapped negative; and 14 bytes
    // ending after the channel count are truncated.
    for (auto& c : cases) EXPECT_EQ(Refusal(c.bytes), c.message);
}

// Writes one image resource: "8BIM", the 16-bit id, an empty Pascal name padded to two bytes, a
// 32-bit length that counts the data only, the data, and a zero byte when the length is odd.
std::vector<uint8_t> Resource(int id, const std::vector<uint8_t>& data) {
    return Written([&](PsdWriter& w) {
        w.Key("8BIM");
        w.U16(static_cast<uint16_t>(id));
        w.Pascal("", 2);
        w.U32(static_cast<uint32_t>(data.size()));
        w.Bytes(data);
        if (data.size() % 2) w.U8(0);
    });
}

// Writes resource 1005 with the resolution as 16.16 fixed point (300 becomes 19660800), then the
// unit and ten zero bytes for the fields the reader does not check.
std::vector<uint8_t> Resolution(double value, int unit) {
    return Resource(1005, Written([&](PsdWriter& w) {
                        w.I32(static_cast<int32_t>(std::lround(value * 65536)));
                        w.U16(static_cast<uint16_t>(unit));
                        w.Zeros(10);
                    }));
}

TEST(PsdFileTests, ResolutionAndGlobalAngle) {
    // Rows show that unit 2 converts per-centimetre figures (118.11 × 2.54 is 299.9994, expected
    // as 299.999), that 0.5 and 10000 fall back to 72, that resource 1037 sets the angle only when
    // it holds four bytes, and that resource 1000 changes nothing.
    struct Case {
        std::vector<uint8_t> resources;
        double resolution;
        int angle;
    } cases[] = {
        {Resolution(300, 1), 300, 120},
        {Resolution(118.11, 2), 299.999, 120},
        {Resolution(0.5, 1), 72, 120},
        {Resolution(10000, 1), 72, 120},
        {Resource(1037, Hex("00 00 00 5A")), 72, 90},
        {Resource(1037, Hex("00 00 5A")), 72, 120},  // too short to hold the angle
        {Resource(1000, Hex("01 02 03")), 72, 120},
    };
    for (auto& c : cases) {
        TestFile f;
        f.Resources = c.resources;
        // An unknown resource before them is skipped, odd padding and all.
        auto odd = Resource(7, Hex("AA"));
        // Putting the padded resource first means the tested one is found only if the reader steps
        // over the pad byte as well as the declared length.
        f.Resources.insert(f.Resources.begin(), odd.begin(), odd.end());
        PsdFile file = Parse(f);
        EXPECT_EQ(file.Resolution, c.resolution);
        EXPECT_EQ(file.GlobalAngle, c.angle);
    }
}

// Every layer is 2 by 2 with channels -1 to 2, each six bytes: a compression word of 0 and one
// byte per pixel.
TestLayer Layer(std::string name) {
    TestLayer layer;
    layer.Name = std::move(name);
    layer.Rect = {0, 0, 2, 2};
    for (int16_t id : {-1, 0, 1, 2}) layer.Channels.push_back({id, Hex("00 00 01 02 03 04")});
    return layer;
}

TEST(PsdFileTests, RecordsInPlaceAndInBlocks) {
    TestFile f;
    f.Layers = {Layer("a"), Layer("b"), Layer("c")};
    f.Layers[1].BlendKey = "mul ";
    f.Layers[1].Opacity = 128;
    f.Layers[1].Clipping = 1;
    f.Layers[1].Flags = 2;
    // Writes the layer count negative; the reader must still see three layers and report it
    // through MergedAlpha.
    f.NegativeCount = true;
    PsdFile file = Parse(f);
    ASSERT_EQ(file.Layers.size(), 3u);
    EXPECT_TRUE(file.MergedAlpha);
    EXPECT_EQ(file.Layers[0].Name, "a");
    EXPECT_EQ(file.Layers[1].BlendKey, "mul ");
    EXPECT_EQ(file.Layers[1].Opacity, 128);
    EXPECT_EQ(file.Layers[1].Clipping, 1);
    EXPECT_EQ(file.Layers[1].Flags, 2);
    // Channel data follows the records, in record and channel order.
    const auto& c = *file.Layers[2].Channel(2);
    EXPECT_EQ(c.Length, 6);
    // Offset points at the compression word, so two bytes past it is the first pixel byte, written
    // as 1.
    EXPECT_EQ(file.Bytes()[static_cast<size_t>(c.Offset) + 2], 1);
    // An id the layer was never given yields nullptr rather than a throw.
    EXPECT_EQ(file.Layers[2].Channel(-2), nullptr);

    // A version-1 file whose layers are only in an "Lr16" block; a second one (or an "Lr32") is ignored.
    TestFile sixteen;
    sixteen.Layers = {Layer("deep")};
    sixteen.LayersInLr16 = true;
    TestFile other;
    other.Layers = {Layer("x"), Layer("y")};
    // Both global blocks hold two layers, so finding one layer proves that the "Lr32" block and
    // the second "Lr16" were skipped.
    sixteen.GlobalBlocks = {{"Lr32", testing::LayerInfo(other)}, {"Lr16", testing::LayerInfo(other)}};
    PsdFile deep = Parse(sixteen);
    ASSERT_EQ(deep.Layers.size(), 1u);
    EXPECT_EQ(deep.Layers[0].Name, "deep");
    // The channel length comes out as six here too, so channel data is located after the records
    // inside the block.
    EXPECT_EQ(deep.Layers[0].Channel(0)->Length, 6);
}

TEST(PsdFileTests, LayerCountsAreCheckedFirst) {
    TestFile f;
    f.Layers = {Layer("a")};
    auto bytes = BuildPsd(f);
    // Find the count (I16 1 right after the layer info length) and make it hostile.
    const auto info = testing::LayerInfo(f);
    // The first twelve bytes of the layer info locate it in the file; its first two bytes are the
    // count, which patched overwrites big-endian.
    auto at = std::search(bytes.begin(), bytes.end(), info.begin(), info.begin() + 12) - bytes.begin();
    auto patched = [&](int16_t count) {
        auto copy = bytes;
        copy[static_cast<size_t>(at)] = static_cast<uint8_t>(count >> 8);
        copy[static_cast<size_t>(at) + 1] = static_cast<uint8_t>(count);
        return copy;
    };
    EXPECT_EQ(Refusal(patched(20001)), PsdFormat::Invalid("20001 layers").Message());
    EXPECT_EQ(Refusal(patched(-20001)), PsdFormat::Invalid("20001 layers").Message());
    // 20000 passes the count check, yet only one record is present, so the read fails as
    // truncated. Both signs of 20001 give the same message, so the magnitude is what is limited.
    EXPECT_EQ(Refusal(patched(20000)), PsdFormat::Truncated().Message());  // more records than bytes
}

TEST(PsdFileTests, RecordRefusals) {
    TestFile f;
    f.Layers = {Layer("a")};
    // "8B64" is refused in a layer record, even though tagged blocks accept it.
    f.Layers[0].Signature = "8B64";
    EXPECT_EQ(Refusal(BuildPsd(f)), PsdFormat::Invalid("a layer record without its blend signature").Message());
    f.Layers[0].Signature = "8BIM";
    // Pads the layer out to 57 channels, each a two-byte entry with id 0, to reach the per-layer
    // channel limit.
    f.Layers[0].Channels.resize(57, {0, Hex("00 00")});
    EXPECT_EQ(Refusal(BuildPsd(f)), PsdFormat::Invalid("a layer with 57 channels").Message());
}

TEST(PsdFileTests, TaggedBlocksAbsorbPadding) {
    for (int padding = 0; padding <= 4; ++padding) {
        // The section holds a one-byte "luni" block, a variable run of zero bytes, then an "8B64"
        // "lyid" block whose value is 7.
        auto section = Written([&](PsdWriter& w) {
            w.Key("8BIM");
            w.Key("luni");
            w.U32(1);
            w.U8(0x41);
            w.Zeros(padding);
            w.Key("8B64");
            w.Key("lyid");
            w.U32(4);
            w.U32(7);
        });
        PsdFile file;
        PsdReader reader(section);
        auto blocks = file.TaggedBlocks(reader);
        // Up to three bytes of padding are skipped; four end the walk.
        ASSERT_EQ(blocks.size(), padding < 4 ? 2u : 1u) << padding;
        EXPECT_EQ(blocks[0].first, "luni");
        // A block's reader covers only its declared length, so padding never shows up as block
        // data.
        EXPECT_EQ(blocks[0].second.Remaining(), 1);
        if (padding < 4) {
            EXPECT_EQ(blocks[1].second.U32(), 7u);
        }
    }
}

TEST(PsdFileTests, TheFirstBlockOfAKeyWins) {
    TestFile f;
    f.Layers = {Layer("a")};
    // The second "luni" differs in length (one byte against six), so the length read back shows
    // which copy was kept.
    f.Layers[0].Blocks = {{"luni", Hex("00 00 00 01 00 41")}, {"lyid", Hex("00 00 00 07")}, {"luni", Hex("09")}};
    PsdFile file = Parse(f);
    EXPECT_EQ(file.Layers[0].Blocks.at("luni").Length, 6);
    // OpenBlock gives a reader positioned at the block's data; a key the layer lacks gives an
    // empty result.
    EXPECT_EQ(file.OpenBlock(file.Layers[0], "lyid")->U32(), 7u);
    EXPECT_FALSE(file.OpenBlock(file.Layers[0], "none"));
}

TEST(PsdFileTests, BlockLengthWidthsInPsb) {
    for (int version : {1, 2}) {
        TestFile f;
        f.Version = version;
        f.Layers = {Layer("a")};
        // The same two keys are written in a version 1 and a version 2 file. The lengths and the
        // channel data read back the same only if the reader uses, for each key, the length width
        // the builder wrote in that version.
        f.Layers[0].Blocks = {{"Lr16", Hex("00 00")}, {"luni", Hex("00 00 00 01 00 41")}};
        PsdFile file = Parse(f);
        EXPECT_EQ(file.Layers[0].Blocks.at("Lr16").Length, 2);
        EXPECT_EQ(file.Layers[0].Blocks.at("luni").Length, 6);
        EXPECT_EQ(file.OpenBlock(file.Layers[0], "luni")->Unicode(), "A");
        EXPECT_EQ(file.Layers[0].Channel(0)->Length, 6);
    }
}

// Writes a layer mask: the rectangle as top, left, bottom, right, a default colour of 255, the
// flags and any tail bytes. Without a tail that is 18 bytes.
std::vector<uint8_t> MaskData(PsdRect rect, uint8_t flags, const std::vector<uint8_t>& tail) {
    return Written([&](PsdWriter& w) {
        w.I32(rect.Top);
        w.I32(rect.Left);
        w.I32(rect.Bottom);
        w.I32(rect.Right);
        w.U8(255);
        w.U8(flags);
        w.Bytes(tail);
    });
}

TEST(PsdFileTests, MasksAndTheRealMask) {
    const PsdRect user{1, 2, 3, 4}, real{10, 20, 30, 40};
    // The real-mask fields: flags 1, default colour 0, then the real rectangle, 18 bytes in all.
    const auto realFields = Written([&](PsdWriter& w) {
        w.U8(1);
        w.U8(0);
        w.I32(real.Top);
        w.I32(real.Left);
        w.I32(real.Bottom);
        w.I32(real.Right);
    });
    struct Case {
        std::vector<uint8_t> mask;
        bool realChannel;
        bool hasReal;
    } cases[] = {
        {MaskData(user, 0, Hex("00 00")), true, false},  // 20 bytes with padding: no real mask
        {MaskData(user, 0, realFields), true, true},
        {MaskData(user, 0, realFields), false, false},  // no channel -3: not read
        // Density and feather parameters (flags bit 4) stand before the real mask and are skipped.
        {MaskData(user, 16, [&] {
             // The two parameter cases skip different lengths (10 and 19 bytes) before the same
             // real-mask fields, so the reader has to size the skip from the leading parameter
             // byte.
             auto bytes = Hex("03 80 3F F0 00 00 00 00 00 00");
             bytes.insert(bytes.end(), realFields.begin(), realFields.end());
             return bytes;
         }()),
         true, true},
        {MaskData(user, 16, [&] {
             auto bytes = Hex("0F 80 3F F0 00 00 00 00 00 00 40 40 00 00 00 00 00 00 00");
             bytes.insert(bytes.end(), realFields.begin(), realFields.end());
             return bytes;
         }()),
         true, true},
    };
    for (const auto& c : cases) {
        TestFile f;
        f.Layers = {Layer("m")};
        f.Layers[0].MaskData = c.mask;
        f.Layers[0].Channels.push_back({-2, Hex("00 00")});
        // Channel -2 is the user mask and -3 the real one; the real-mask fields are read only when
        // a -3 channel exists.
        if (c.realChannel) f.Layers[0].Channels.push_back({-3, Hex("00 00")});
        PsdFile file = Parse(f);
        ASSERT_TRUE(file.Layers[0].Mask);
        const auto& mask = *file.Layers[0].Mask;
        EXPECT_EQ(mask.Rect, user);
        EXPECT_EQ(mask.DefaultColour, 255);
        EXPECT_EQ(mask.HasReal, c.hasReal);
        if (c.hasReal) {
            EXPECT_EQ(mask.RealRect, real);
            EXPECT_EQ(mask.RealFlags, 1);
        }
    }
}

TEST(PsdFileTests, RectanglesAreSixtyFourBit) {
    struct Case {
        PsdRect rect;
        int64_t width, height;
    } cases[] = {
        {{0, 0, 10, 20}, 20, 10},
        {{5, 5, 5, 4}, 0, 0},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0, 0},  // 2^32 - 1: no pixels
        {{-1073741824, -1073741824, 1073741823, 1073741823}, 2147483647, 2147483647},
        {{0, INT32_MIN, 1, 0}, 0, 1},  // exactly 2^31
    };
    for (const auto& c : cases) {
        // Rows show that extents are computed in 64 bits, so no subtraction overflows. A negative
        // extent gives 0, 2^31 - 1 is kept, and 2^31 and 2^32 - 1 both give 0.
        EXPECT_EQ(c.rect.Width(), c.width);
        EXPECT_EQ(c.rect.Height(), c.height);
    }
}

TEST(PsdBlendTests, KeysBothWays) {
    for (int i = 0; i < LayerBlendModeCount; ++i) {
        const auto mode = static_cast<LayerBlendMode>(i);
        // Every mode round-trips through both its four-character key and its descriptor name.
        EXPECT_EQ(PsdBlend::FromKey(PsdBlend::ToKey(mode)), mode);
        EXPECT_EQ(PsdBlend::FromDescriptor(PsdBlend::ToDescriptor(mode)), mode);
    }
    struct Case {
        LayerBlendMode mode;
        const char* key;
        const char* descriptor;
    } cases[] = {{LayerBlendMode::Normal, "norm", "Nrml"},   {LayerBlendMode::Multiply, "mul ", "Mltp"},
                 {LayerBlendMode::ColorDodge, "div ", "CDdg"}, {LayerBlendMode::ColorBurn, "idiv", "CBrn"},
                 {LayerBlendMode::Hue, "hue ", "H   "},       {LayerBlendMode::Luminosity, "lum ", "Lmns"}};
    for (const auto& c : cases) {
        EXPECT_EQ(PsdBlend::ToKey(c.mode), c.key);
        EXPECT_EQ(PsdBlend::ToDescriptor(c.mode), c.descriptor);
    }
    // Lookups match exactly: modes that have no enumerator, case changes, extra or missing
    // characters, and a descriptor name passed as a key all give nullopt.
    for (const char* unknown : {"pass", "diss", "NORM", "norm ", "nor", "", "Nrml"}) EXPECT_EQ(PsdBlend::FromKey(unknown), std::nullopt);
    EXPECT_EQ(PsdBlend::FromDescriptor("norm"), std::nullopt);
    // Values outside the enumeration fall back to the normal mode's key and descriptor.
    EXPECT_EQ(PsdBlend::ToKey(static_cast<LayerBlendMode>(99)), "norm");
    EXPECT_EQ(PsdBlend::ToDescriptor(static_cast<LayerBlendMode>(-1)), "Nrml");
}

}  // namespace
}  // namespace ormolite
