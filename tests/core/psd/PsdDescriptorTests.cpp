// Descriptors: the id forms, every value type, loose lookups, the round trip and hostile trees.
#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/psd/PsdDescriptor.h"
#include "core/psd/PsdFormat.h"
#include "tests/TestSupport.h"
#include "tests/core/psd/PsdTestBytes.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::Hex;
using testing::Written;

// A descriptor whose items are written by hand (`items` writes count items).
std::vector<uint8_t> Descriptor(uint32_t count, const std::function<void(PsdWriter&)>& items) {
    // Builds a descriptor with an empty name, class id "null" and the given count, then whatever
    // `items` writes; the count is written as given, so tests can claim more items than follow.
    return Written([&](PsdWriter& w) {
        w.Unicode("", true);
        PsdDescriptor::WriteId(w, "null");
        w.U32(count);
        items(w);
    });
}

// Reads one descriptor and checks that every byte was consumed, so a reader that stops early or
// leaves trailing bytes fails the calling test.
PsdDescriptor ReadAll(const std::vector<uint8_t>& bytes) {
    PsdReader r(bytes);
    auto d = PsdDescriptor::Read(r);
    EXPECT_EQ(r.Remaining(), 0);
    return d;
}

TEST(PsdDescriptorTests, IdsInBothForms) {
    // Three ids: a zero length followed by four bytes, an explicit length 4 with the same bytes,
    // and an explicit length 5; the first two both read as "Opct".
    auto bytes = Hex("00 00 00 00 4F 70 63 74  00 00 00 04 4F 70 63 74  00 00 00 05 61 62 63 64 65");
    PsdReader r(bytes);
    EXPECT_EQ(PsdDescriptor::Id(r), "Opct");
    EXPECT_EQ(PsdDescriptor::Id(r), "Opct");
    EXPECT_EQ(PsdDescriptor::Id(r), "abcde");
    // WriteId uses the zero-length form only for a four-character id; "abcde" and the shorter "ab"
    // both get their explicit lengths.
    EXPECT_EQ(Written([](PsdWriter& w) { PsdDescriptor::WriteId(w, "Opct"); }), Hex("00 00 00 00 4F 70 63 74"));
    EXPECT_EQ(Written([](PsdWriter& w) { PsdDescriptor::WriteId(w, "abcde"); }), Hex("00 00 00 05 61 62 63 64 65"));
    EXPECT_EQ(Written([](PsdWriter& w) { PsdDescriptor::WriteId(w, "ab"); }), Hex("00 00 00 02 61 62"));
}

TEST(PsdDescriptorTests, EveryTypeReadsAsItsValue) {
    // One item per value type key, each under its own id, so a type read with the wrong width
    // would shift every item after it and break the later checks.
    auto bytes = Descriptor(13, [](PsdWriter& w) {
        PsdDescriptor::WriteId(w, "Dbl ");
        w.Key("doub");
        w.F64(2.5);
        PsdDescriptor::WriteId(w, "Unit");
        w.Key("UntF");
        w.Key("#Ang");
        w.F64(30);
        PsdDescriptor::WriteId(w, "Flts");
        w.Key("UnFl");
        w.Key("#Pxl");
        // "UnFl" shares one unit across all of its values: count 3, then three bare doubles.
        w.U32(3);
        w.F64(1);
        w.F64(2);
        w.F64(3);
        PsdDescriptor::WriteId(w, "Txt ");
        w.Key("TEXT");
        w.Unicode("Hi", true);
        PsdDescriptor::WriteId(w, "Enm ");
        w.Key("enum");
        PsdDescriptor::WriteId(w, "BlnM");
        PsdDescriptor::WriteId(w, "Mltp");
        PsdDescriptor::WriteId(w, "Long");
        w.Key("long");
        w.I32(7);
        PsdDescriptor::WriteId(w, "Comp");
        w.Key("comp");
        w.U64(1ull << 40);
        PsdDescriptor::WriteId(w, "Bool");
        w.Key("bool");
        // A bool byte of 2 still reads as true.
        w.U8(2);
        PsdDescriptor::WriteId(w, "Type");
        w.Key("type");
        // The type item holds a name and then a class id; only the class id "RGBC" is kept, as a
        // string.
        w.Unicode("Class name", true);
        PsdDescriptor::WriteId(w, "RGBC");
        PsdDescriptor::WriteId(w, "Alis");
        w.Key("alis");
        // The alias holds a length of 2 followed by exactly those two bytes.
        w.U32(2);
        w.U16(0xBEEF);
        PsdDescriptor::WriteId(w, "Ref ");
        // A reference with two parts, an enumerated one and a name, is read through but comes back
        // only as the string "reference".
        w.Key("obj ");
        w.U32(2);
        w.Key("Enmr");
        PsdDescriptor::WriteId(w, "Lyr ");
        PsdDescriptor::WriteId(w, "Ordn");
        PsdDescriptor::WriteId(w, "Trgt");
        w.Key("name");
        PsdDescriptor::WriteId(w, "Lyr ");
        w.Unicode("x", true);
        PsdDescriptor::WriteId(w, "Glb ");
        w.Key("GlbO");
        w.Unicode("", true);
        PsdDescriptor::WriteId(w, "Inner");
        w.U32(0);
        PsdDescriptor::WriteId(w, "List");
        w.Key("VlLs");
        w.U32(2);
        w.Key("long");
        w.I32(1);
        w.Key("TEXT");
        w.Unicode("a", false);
    });
    // Every item here must parse to its end, or ReadAll's remaining-bytes check fails.
    auto d = ReadAll(bytes);
    ASSERT_EQ(d.Items.size(), 13u);
    EXPECT_EQ(d.Number("Dbl "), 2.5);
    EXPECT_EQ(*d.Get<PsdUnitFloat>("Unit"), (PsdUnitFloat{"#Ang", 30}));
    // "UnFl" expands into a list of unit floats, with the shared unit copied into each one.
    EXPECT_EQ(*d.Get<PsdList>("Flts"),
              (PsdList{PsdUnitFloat{"#Pxl", 1}, PsdUnitFloat{"#Pxl", 2}, PsdUnitFloat{"#Pxl", 3}}));
    EXPECT_EQ(*d.Get<std::string>("Txt "), "Hi");
    EXPECT_EQ(*d.Get<PsdEnum>("Enm "), (PsdEnum{"BlnM", "Mltp"}));
    EXPECT_EQ(d.Number("Long"), 7.0);
    // The "comp" value 1 << 40 is 1099511627776.
    EXPECT_EQ(d.Number("Comp"), 1099511627776.0);
    EXPECT_EQ(d.Bool("Bool"), true);
    EXPECT_EQ(*d.Get<std::string>("Type"), "RGBC");
    EXPECT_EQ(*d.Get<PsdBytes>("Alis"), Hex("BE EF"));
    EXPECT_EQ(*d.Get<std::string>("Ref "), "reference");
    EXPECT_EQ(d.Get<PsdDescriptor>("Glb ")->ClassId, "Inner");
    // List items carry only a type key and no id; the long stays an int32_t and is not widened to
    // a double.
    EXPECT_EQ(*d.Get<PsdList>("List"), (PsdList{int32_t{1}, std::string("a")}));
    // Loose typing answers none for the wrong kind and for an absent key.
    EXPECT_EQ(d.Number("Txt "), std::nullopt);
    EXPECT_EQ(d.Bool("Long"), std::nullopt);
    EXPECT_EQ(d.Number("None"), std::nullopt);
    // Indexing with an absent key gives nullptr rather than throwing.
    EXPECT_EQ(d["None"], nullptr);
}

TEST(PsdDescriptorTests, TheFirstOfTwoEqualKeysWins) {
    PsdDescriptor d;
    // Add appends even when the key is already present; lookups return the first match, so the 2.0
    // is kept but never found.
    d.Add("Opct", 1.0).Add("Opct", 2.0);
    EXPECT_EQ(d.Number("Opct"), 1.0);
}

TEST(PsdDescriptorTests, WrittenTreesReadBackInOrder) {
    PsdDescriptor inner;
    inner.ClassId = "RGBC";
    // A nested descriptor with its own class id, so the round trip covers descriptors inside
    // descriptors.
    inner.Add("Rd  ", 255.0).Add("Grn ", 0.5).Add("Bl  ", 0.0);
    PsdDescriptor d;
    // A name with non-ASCII bytes must come back byte for byte.
    d.Name = "Effects \xED\x95\x9C";
    d.ClassId = "Lefx";
    d.Add("Scl ", PsdUnitFloat{"#Prc", 100})
        .Add("enab", true)
        .Add("Md  ", PsdEnum{"BlnM", "Nrml"})
        .Add("Clr ", inner)
        .Add("long", int32_t{-3})
        .Add("Txt ", "text")
        .Add("tdta", PsdBytes{1, 2, 3})
        .Add("list", PsdList{1.5, PsdList{}, PsdDescriptor{}})
        .Add("a longer key", 0.25);
    auto bytes = Written([&](PsdWriter& w) { d.Write(w); });
    // Equality also checks item order, so the read must keep the order in which items were
    // written.
    EXPECT_EQ(ReadAll(bytes), d);

    // An int64_t value has no descriptor type; writing it throws an ArgumentError naming "value".
    auto error = ExpectThrow<ArgumentError>([] {
        PsdDescriptor c;
        c.Add("Comp", int64_t{1});
        Written([&](PsdWriter& w) { c.Write(w); });
    });
    EXPECT_EQ(error.Message(), "a descriptor cannot hold a Int64");
    EXPECT_EQ(error.ParamName(), "value");
}

// Reads forms that the writer never produces and checks what they are written back as: "UnFl"
// becomes a "VlLs" of "UntF", a "GlbC" class becomes "TEXT" holding its class id, "Pth " becomes
// "tdta" with the same bytes, and "GlbO" becomes "Objc".
TEST(PsdDescriptorTests, ReadFormsComeBackInTheirWrittenForms) {
    auto bytes = Descriptor(4, [](PsdWriter& w) {
        PsdDescriptor::WriteId(w, "Flts");
        w.Key("UnFl");
        w.Key("#Prc");
        w.U32(1);
        w.F64(50);
        PsdDescriptor::WriteId(w, "Type");
        w.Key("GlbC");
        w.Unicode("", true);
        PsdDescriptor::WriteId(w, "RGBC");
        PsdDescriptor::WriteId(w, "Path");
        w.Key("Pth ");
        w.U32(1);
        w.U8(9);
        PsdDescriptor::WriteId(w, "Glb ");
        w.Key("GlbO");
        w.Unicode("", true);
        PsdDescriptor::WriteId(w, "null");
        w.U32(0);
    });
    // Written straight from the read tree, so any normalisation has to happen while reading.
    auto written = Written([&](PsdWriter& w) { ReadAll(bytes).Write(w); });
    auto expected = Descriptor(4, [](PsdWriter& w) {
        PsdDescriptor::WriteId(w, "Flts");
        w.Key("VlLs");
        w.U32(1);
        w.Key("UntF");
        w.Key("#Prc");
        w.F64(50);
        PsdDescriptor::WriteId(w, "Type");
        w.Key("TEXT");
        w.Unicode("RGBC", true);
        PsdDescriptor::WriteId(w, "Path");
        w.Key("tdta");
        w.U32(1);
        w.U8(9);
        PsdDescriptor::WriteId(w, "Glb ");
        w.Key("Objc");
        w.Unicode("", true);
        PsdDescriptor::WriteId(w, "null");
        w.U32(0);
    });
    EXPECT_EQ(written, expected);
}

TEST(PsdDescriptorTests, HostileTreesAreFormatErrors) {
    // Each case pairs hostile bytes with the exact message the read must throw.
    struct Case {
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {Descriptor(1,
                    [](PsdWriter& w) {
                        // "what" is no known type key, so the read fails on the value type.
                        PsdDescriptor::WriteId(w, "Bad ");
                        w.Key("what");
                    }),
         PsdFormat::Invalid("descriptor value of type 'what'").Message()},
        {Descriptor(1,
                    [](PsdWriter& w) {
                        PsdDescriptor::WriteId(w, "Ref ");
                        w.Key("obj ");
                        w.U32(1);
                        // "huh?" is no known reference part, so the reference is invalid rather
                        // than skipped.
                        w.Key("huh?");
                    }),
         PsdFormat::Invalid("descriptor reference").Message()},
        // Counts far beyond the data fail as truncated, without allocating for them.
        {Descriptor(0xFFFFFFFF, [](PsdWriter&) {}), PsdFormat::Truncated().Message()},
        {Descriptor(1,
                    [](PsdWriter& w) {
                        PsdDescriptor::WriteId(w, "Flts");
                        w.Key("UnFl");
                        w.Key("#Pxl");
                        // The float count claims about four billion values that are not there.
                        w.U32(0xFFFFFFFF);
                    }),
         PsdFormat::Truncated().Message()},
        {Descriptor(1,
                    [](PsdWriter& w) {
                        PsdDescriptor::WriteId(w, "List");
                        w.Key("VlLs");
                        w.U32(0xFFFFFFFF);
                    }),
         PsdFormat::Truncated().Message()},
        {Descriptor(1,
                    [](PsdWriter& w) {
                        w.U32(0x7FFFFFFF);  // an id longer than the data
                    }),
         PsdFormat::Truncated().Message()},
    };
    for (const auto& c : cases) {
        // The messages are compared to those PsdFormat builds, so the invalid and truncated cases
        // can't be mistaken for each other.
        auto error = ExpectThrow<ProjectException>([&] { ReadAll(c.bytes); });
        EXPECT_EQ(error.Message(), c.message);
    }
}

// Descriptors nested `levels` deep: each holds one "Objc" item, the innermost holds nothing; lists alike.
std::vector<uint8_t> Nested(int levels, bool lists) {
    // The top descriptor counts as the first level; each further level is the single "Item" of the
    // level above, or the single element of the list above.
    return Written([&](PsdWriter& w) {
        w.Unicode("", true);
        PsdDescriptor::WriteId(w, "null");
        // With one level the top holds no items; otherwise it holds one.
        w.U32(levels > 1 ? 1 : 0);
        if (levels > 1) PsdDescriptor::WriteId(w, "Item");
        for (int i = 1; i < levels; ++i) {
            if (lists) {
                w.Key("VlLs");
                // Each list holds one element, the next list, except the innermost, which is
                // empty.
                w.U32(i + 1 < levels ? 1 : 0);
            } else {
                w.Key("Objc");
                w.Unicode("", true);
                PsdDescriptor::WriteId(w, "null");
                w.U32(i + 1 < levels ? 1 : 0);
                if (i + 1 < levels) PsdDescriptor::WriteId(w, "Item");
            }
        }
    });
}

TEST(PsdDescriptorTests, NestingIsLimited) {
    for (bool lists : {false, true}) {
        // With levels L there are L - 1 nested values below the top, so DescriptorDepth nested
        // values are read and one more is rejected; descriptors and lists share the same limit.
        EXPECT_NO_THROW(ReadAll(Nested(PsdLimits::DescriptorDepth + 1, lists)));
        auto error = ExpectThrow<ProjectException>([&] { ReadAll(Nested(PsdLimits::DescriptorDepth + 2, lists)); });
        EXPECT_EQ(error.Message(), PsdFormat::Invalid("descriptors nested too deep").Message());
        // A hostile depth far past the limit fails the same way, without exhausting the stack.
        EXPECT_THROW(ReadAll(Nested(100000, lists)), ProjectException);
    }
}

}  // namespace
}  // namespace ormolite
