// Byte order, the three string forms, section lengths, back-patched lengths, the format errors and the
// notice table.
#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/model/Localizer.h"
#include "core/psd/PsdFormat.h"
#include "core/psd/PsdNote.h"
#include "core/psd/PsdReader.h"
#include "core/psd/PsdWriter.h"
#include "tests/TestSupport.h"
#include "tests/core/psd/PsdTestBytes.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::Hex;
using testing::Written;

// This is the exact text of the error raised when reading runs past the end of the bytes.
const std::string TruncatedMessage =
    "This is not a valid Ormolite project, or its metadata is damaged (the PSD ends before its data does).";

// Runs read and requires it to throw a ProjectException of kind Invalid carrying TruncatedMessage.
void ExpectTruncated(const std::function<void()>& read) {
    auto error = ExpectThrow<ProjectException>(read);
    EXPECT_EQ(error.Kind(), ProjectErrorKind::Invalid);
    EXPECT_EQ(error.Message(), TruncatedMessage);
}

// Each PsdFormat factory is checked for its kind and its full message. Invalid wraps its argument
// as "(PSD: …)", while TooLarge is the only one of kind TooLarge.
TEST(PsdFormatTests, ErrorsCarryTheirExactTexts) {
    struct Case {
        ProjectException error;
        ProjectErrorKind kind;
        std::string message;
    } cases[] = {
        {PsdFormat::Truncated(), ProjectErrorKind::Invalid, TruncatedMessage},
        {PsdFormat::Invalid("not a PSD"), ProjectErrorKind::Invalid,
         "This is not a valid Ormolite project, or its metadata is damaged (PSD: not a PSD)."},
        {PsdFormat::Invalid("compression 4"), ProjectErrorKind::Invalid,
         "This is not a valid Ormolite project, or its metadata is damaged (PSD: compression 4)."},
        {PsdFormat::TooLarge(), ProjectErrorKind::TooLarge,
         "This project exceeds the supported canvas, layer, file-size, or 100-megapixel limit (the PSD is larger "
         "than 30000 pixels a side or 100000000 pixels in all)."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.Kind(), c.kind);
        EXPECT_EQ(c.error.Message(), c.message);
    }
}

TEST(PsdReaderTests, NumbersAreBigEndian) {
    // Bytes are read most significant first. 01 02 gives 0x0102, FF FE gives −2, eight FF bytes
    // give −1, 3F F0 00… gives the double 1.0, and the last four bytes give the float nearest π.
    // These 28 bytes are used up exactly, so one more U8 throws.
    auto bytes = Hex("01 02 FF FE 00 00 00 2A FF FF FF FF FF FF FF FF 3F F0 00 00 00 00 00 00 40 49 0F DB");
    PsdReader r(bytes);
    EXPECT_EQ(r.U16(), 0x0102);
    EXPECT_EQ(r.I16(), -2);
    EXPECT_EQ(r.U32(), 42u);
    EXPECT_EQ(r.I64(), -1);
    EXPECT_EQ(r.F64(), 1.0);
    EXPECT_FLOAT_EQ(r.F32(), 3.14159274f);
    EXPECT_EQ(r.Remaining(), 0);
    ExpectTruncated([&] { r.U8(); });
}

// Pascal(pad) reads a count byte and that many characters, then skips padding until count byte
// plus text fill a multiple of pad. "03 61 62 63" takes 1 + 3 = 4 bytes, so nothing is skipped.
// "04 61 62 63 64" takes 5, which rounds up to 8. An empty string still consumes a full pad. The
// byte E9 is read as ISO-8859-1 and returned as the UTF-8 bytes C3 A9.
TEST(PsdReaderTests, PascalStringsConsumeTheirPadding) {
    struct Case {
        const char* hex;
        int pad;
        std::string text;
        int64_t consumed;
    } cases[] = {
        {"00 00 00 00 FF", 4, "", 4},
        {"00 00 FF", 2, "", 2},
        {"03 61 62 63 FF", 4, "abc", 4},
        {"04 61 62 63 64 00 00 00 FF", 4, "abcd", 8},
        {"01 E9 FF", 2, "\xC3\xA9", 2},  // ISO-8859-1 e-acute
        {"02 41 42 00 FF", 2, "AB", 4},
    };
    for (const auto& c : cases) {
        auto bytes = Hex(c.hex);
        PsdReader r(bytes);
        EXPECT_EQ(r.Pascal(c.pad), c.text) << c.hex;
        EXPECT_EQ(r.Position(), c.consumed) << c.hex;
    }
    // The count says 5 but only 2 bytes follow, so Pascal throws rather than returning a short
    // string.
    auto shortName = Hex("05 61 62");
    PsdReader r(shortName);
    ExpectTruncated([&] { r.Pascal(4); });
}

TEST(PsdReaderTests, UnicodeDropsTrailingZerosAndRefusesLongCounts) {
    // Unicode reads a 32-bit count of UTF-16 units, then the units. Here four units, H, i and two
    // zeros, consume all 12 bytes, and the trailing zero units are dropped from the result.
    auto bytes = Hex("00 00 00 04 00 48 00 69 00 00 00 00");
    PsdReader r(bytes);
    EXPECT_EQ(r.Unicode(), "Hi");
    EXPECT_EQ(r.Remaining(), 0);

    // The units D55C and AE00 come back as their UTF-8 encodings, three bytes each.
    auto korean = Hex("00 00 00 02 D5 5C AE 00");
    PsdReader k(korean);
    EXPECT_EQ(k.Unicode(), "\xED\x95\x9C\xEA\xB8\x80");

    // A count of 0x7FFFFFFF units needs far more than the two bytes that remain, so the read
    // throws instead of allocating.
    auto huge = Hex("7F FF FF FF 00 41");
    PsdReader h(huge);
    ExpectTruncated([&] { h.Unicode(); });
}

TEST(PsdReaderTests, LengthsAreCheckedAgainstWhatRemains) {
    // Length(false) reads 32 bits, and FFFFFFFF is read as a length far beyond the 2 bytes left.
    auto all = Hex("FF FF FF FF 00 00");
    PsdReader narrow(all);
    ExpectTruncated([&] { narrow.Length(false); });

    // Length(true) reads 64 bits, and this value is −2, so a negative length is refused as
    // truncated too.
    auto negative = Hex("FF FF FF FF FF FF FF FE 00 00");
    PsdReader wide(negative);
    ExpectTruncated([&] { wide.Length(true); });

    auto fits = Hex("00 00 00 02 AA BB CC");
    PsdReader ok(fits);
    const int64_t length = ok.Length(false);
    EXPECT_EQ(length, 2);
    // Section hands the next length bytes to a reader with its own end. Positions stay absolute in
    // the shared bytes (4 to 6), the parent skips past them to 6, and reading past the section's
    // end throws even though the parent still holds CC.
    PsdReader section = ok.Section(length);
    EXPECT_EQ(section.Position(), 4);
    EXPECT_EQ(section.End(), 6);
    EXPECT_EQ(ok.Position(), 6);
    EXPECT_EQ(section.U16(), 0xAABB);
    ExpectTruncated([&] { section.U8(); });
    EXPECT_EQ(ok.U8(), 0xCC);
}

TEST(PsdReaderTests, WindowsRefuseNegativeAndOverlongRequests) {
    // At(bytes, start, length) opens a window. A negative start or length, or start + length past
    // 16, throws. The INT64_MAX pair shows that a sum which overflows int64 is still refused.
    std::vector<uint8_t> bytes(16, 7);
    ExpectTruncated([&] { PsdReader::At(bytes, -1, 2); });
    ExpectTruncated([&] { PsdReader::At(bytes, 2, -1); });
    ExpectTruncated([&] { PsdReader::At(bytes, 10, 7); });
    ExpectTruncated([&] { PsdReader::At(bytes, INT64_MAX, INT64_MAX); });
    // The window covers bytes 10 to 16. Take(−1) and Skip(7) throw with 6 bytes left, while
    // SkipClamped(100) stops at the end instead.
    PsdReader r = PsdReader::At(bytes, 10, 6);
    EXPECT_EQ(r.Position(), 10);
    ExpectTruncated([&] { r.Take(-1); });
    ExpectTruncated([&] { r.Skip(7); });
    ExpectTruncated([&] { r.Section(INT64_MAX); });
    r.SkipClamped(100);
    EXPECT_EQ(r.Remaining(), 0);
}

TEST(PsdWriterTests, NumbersKeysAndStrings) {
    auto bytes = Written([](PsdWriter& w) {
        // The writer mirrors the reader in big-endian order. 1.0f is written as 3F 80 00 00, −2.0
        // as C0 00 00 00 00 00 00 00, Key("8BIM") as its four ASCII bytes, and Zeros(3) as three
        // zero bytes.
        w.U16(0x0102);
        w.I16(-2);
        w.U32(42);
        w.F32(1.0f);
        w.F64(-2.0);
        w.Key("8BIM");
        w.Zeros(3);
    });
    EXPECT_EQ(bytes, Hex("01 02 FF FE 00 00 00 2A 3F 80 00 00 C0 00 00 00 00 00 00 00 38 42 49 4D 00 00 00"));

    // A key that is not exactly four characters throws ArgumentError naming the parameter "key".
    auto error = ExpectThrow<ArgumentError>([] { Written([](PsdWriter& w) { w.Key("abc"); }); });
    EXPECT_EQ(error.Message(), "'abc' is not a four-character code");
    EXPECT_EQ(error.ParamName(), "key");
}

// Pascal writes each UTF-8 character outside 32..126 as one "?". The two-byte é and the three-byte
// Hangul character therefore each count as a single character. Padding follows the reader's rule:
// "café" gives 1 + 4 = 5 bytes, padded to 6.
TEST(PsdWriterTests, PascalAndUnicodeForms) {
    struct Case {
        std::string text;
        int pad;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"", 4, Hex("00 00 00 00")},
        {"", 2, Hex("00 00")},
        {"abc", 4, Hex("03 61 62 63")},
        {"ab", 2, Hex("02 61 62 00")},
        {"caf\xC3\xA9", 2, Hex("04 63 61 66 3F 00")},  // outside 32..126: "?"
        {"\xED\x95\x9C", 2, Hex("01 3F")},
    };
    for (const auto& c : cases) EXPECT_EQ(Written([&](PsdWriter& w) { w.Pascal(c.text, c.pad); }), c.expected) << c.text;

    // Text longer than 255 characters is cut to 255. 1 + 255 = 256 is already a multiple of 4, so
    // no padding is added.
    auto longName = Written([](PsdWriter& w) { w.Pascal(std::string(300, 'x'), 4); });
    ASSERT_EQ(longName.size(), 256u);  // 255 characters and the count fill a multiple of 4
    EXPECT_EQ(longName[0], 255);

    // Unicode(text, true) adds a zero terminator and counts it: "café" is 4 units plus 1, giving
    // 5. With false there is no terminator, so "A" has count 1.
    EXPECT_EQ(Written([](PsdWriter& w) { w.Unicode("caf\xC3\xA9", true); }),
              Hex("00 00 00 05 00 63 00 61 00 66 00 E9 00 00"));
    EXPECT_EQ(Written([](PsdWriter& w) { w.Unicode("A", false); }), Hex("00 00 00 01 00 41"));
}

// BeginLength reserves a 32-bit slot and returns where it starts. EndLength pads the body with
// zeros to a multiple of align and writes the padded length into that slot. For {5, 4, 8, 13}: 1
// marker byte, 4 length bytes and a 5-byte body padded to 8 make 13 bytes, with length 8. An empty
// body needs no padding, and align 1 never pads.
TEST(PsdWriterTests, EndLengthPadsAndPatches) {
    struct Case {
        int bodyBytes;
        int align;
        uint32_t length;
        size_t total;
    } cases[] = {{5, 2, 6, 11}, {4, 2, 4, 9}, {5, 4, 8, 13}, {0, 2, 0, 5}, {3, 1, 3, 8}};
    for (const auto& c : cases) {
        auto bytes = Written([&](PsdWriter& w) {
            w.U8(0xEE);
            const int64_t start = w.BeginLength();
            for (int i = 0; i < c.bodyBytes; ++i) w.U8(0xAB);
            w.EndLength(start, c.align);
            EXPECT_EQ(w.Position(), static_cast<int64_t>(c.total));
        });
        ASSERT_EQ(bytes.size(), c.total);
        PsdReader r(bytes);
        r.Skip(1);
        EXPECT_EQ(r.U32(), c.length);
        r.Skip(c.bodyBytes);
        while (r.Remaining() > 0) EXPECT_EQ(r.U8(), 0);
    }
}

// A block is written as "8BIM", its key, a 32-bit length, and the body padded to an even size.
// Here the 3 body bytes become length 4 with one zero byte.
TEST(PsdWriterTests, BlockWriterFramesTheBodyEvenly) {
    PsdBlockWriter block{"lfx2", [](PsdWriter& w) { w.Bytes(Hex("01 02 03")); }};
    auto bytes = Written([&](PsdWriter& w) { block.WriteTo(w); });
    EXPECT_EQ(bytes, Hex("38 42 49 4D 6C 66 78 32 00 00 00 04 01 02 03 00"));
}

// Note and the callable from Sink add to the same counts. Lines gives one line for each kind
// noted, ordered by kind rather than by call order, so BlendModeReplaced, noted last, comes first.
// Two of these lines end with their count; the FlattenedOnly line carries none.
TEST(PsdNoteTests, CountsBecomeOneLinePerKindInKindOrder) {
    PsdNotes notes;
    EXPECT_TRUE(notes.Empty());
    notes.Note(PsdNote::EffectDropped);
    auto sink = notes.Sink();
    sink(PsdNote::EffectDropped);
    sink(PsdNote::FlattenedOnly);
    notes.Note(PsdNote::BlendModeReplaced);
    EXPECT_EQ(notes.Count(PsdNote::EffectDropped), 2);
    EXPECT_EQ(notes.Count(PsdNote::GroupMerged), 0);
    auto lines = notes.Lines(Language::English);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Blend modes this program does not have, drawn as Normal: 1");
    EXPECT_EQ(lines[1],
              "Layer effects this program does not have (bevel, inner shadow, overlays\xE2\x80\xA6), left out: 2");
    EXPECT_EQ(lines[2], "The file has no layers, so it opened as a single image.");
    // For every one of the PsdNoteCount kinds, the text key's name is "PsdNote" followed by the
    // kind's name.
    for (int i = 0; i < PsdNoteCount; ++i) {
        auto note = static_cast<PsdNote>(i);
        EXPECT_EQ(TextKeyName(TextKeyOf(note)), "PsdNote" + ToString(note));
    }
}

}  // namespace
}  // namespace ormolite
