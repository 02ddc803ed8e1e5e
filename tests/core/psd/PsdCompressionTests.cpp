// Channel compression: PackBits rows both ways, the four codes, the windowed decoder against the whole
// plane, and hostile data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "core/psd/PsdCompression.h"
#include "core/psd/PsdFormat.h"
#include "tests/TestSupport.h"
#include "tests/core/psd/PsdTestBytes.h"

namespace ormolite {
namespace {

using namespace PsdCompression;
using testing::ExpectThrow;
using testing::Hex;

// Compresses at level 6 into a buffer of compressBound's size, then shrinks it to the length
// compress2 reports.
std::vector<uint8_t> Zlib(std::span<const uint8_t> raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

// The prediction filter as a writer applies it (the inverse of Unpredict), for test data.
std::vector<uint8_t> Predict(std::vector<uint8_t> plane, int64_t rowBytes, int64_t rows, int depth) {
    // Each row is filtered on its own, so differences never cross a row boundary.
    for (int64_t r = 0; r < rows; ++r) {
        uint8_t* row = plane.data() + r * rowBytes;
        if (depth == 16) {
            // Sixteen-bit samples are walked backward from the last whole sample to the second.
            // Each one becomes its difference from the previous sample, mod 65536. Walking
            // backward means each difference uses the predecessor before it is changed, and an odd
            // trailing byte is left alone.
            for (int64_t i = (rowBytes & ~int64_t{1}) - 2; i >= 2; i -= 2) {
                const auto v = static_cast<uint16_t>(((row[i] << 8) | row[i + 1]) - ((row[i - 2] << 8) | row[i - 1]));
                row[i] = static_cast<uint8_t>(v >> 8);
                row[i + 1] = static_cast<uint8_t>(v);
            }
        } else {
            if (depth == 32) {
                // For 32-bit rows the bytes are first regrouped by position within the sample.
                // With two samples, a0 a1 a2 a3 b0 b1 b2 b3 becomes a0 b0 a1 b1 a2 b2 a3 b3, and
                // the byte differences are then taken across the whole regrouped row.
                std::vector<uint8_t> planar(row, row + rowBytes);
                const int64_t q = rowBytes / 4;
                for (int64_t k = 0; k < q; ++k)
                    for (int p = 0; p < 4; ++p) planar[static_cast<size_t>(p * q + k)] = row[4 * k + p];
                std::copy(planar.begin(), planar.end(), row);
            }
            for (int64_t i = rowBytes - 1; i >= 1; --i) row[i] = static_cast<uint8_t>(row[i] - row[i - 1]);
        }
    }
    return plane;
}

TEST(PsdCompressionTests, UnpackRowExamples) {
    struct Case {
        const char* source;
        size_t rowLength;
        const char* row;
        bool exact;
    } cases[] = {
        {"FE AA", 3, "AA AA AA", true},
        {"02 01 02 03", 3, "01 02 03", true},
        {"80", 0, "", true},
        {"80 FF 05", 2, "05 05", true},
        {"80", 2, "00 00", false},
        {"04 01 02 03 04 05 FF 09", 3, "01 02 03", true},  // literal longer than the row: cut, rest skipped
        {"02 01 02", 3, "01 02 00", false},                // literal short of source
        {"FF", 2, "00 00", false},                          // repeat without its value
        {"81 07", 4, "07 07 07 07", true},                  // a repeat of 128 cut to the row
        {"00 01 FF 02 00 03", 4, "01 02 02 03", true},
    };
    // UnpackRow returns true only when every byte of the row was written; extra source bytes do
    // not count against it. A header n of 0 to 127 copies n + 1 literal bytes. A header of 129 to
    // 255 repeats the next byte 257 − n times, so FE gives 3 and 81 gives 128. The header 80 is
    // skipped.
    for (const auto& c : cases) {
        std::vector<uint8_t> row(c.rowLength, 0);
        EXPECT_EQ(UnpackRow(Hex(c.source), row), c.exact) << c.source;
        EXPECT_EQ(row, Hex(c.row)) << c.source;
    }
}

TEST(PsdCompressionTests, PackRowExamples) {
    std::vector<uint8_t> run130(130, 0x5A);
    struct Case {
        std::vector<uint8_t> row;
        std::vector<uint8_t> packed;
    } cases[] = {
        {Hex("01 02 02 03"), Hex("03 01 02 02 03")},
        {Hex("07 07 07 07 07"), Hex("FC 07")},
        {run130, Hex("81 5A 01 5A 5A")},
        {Hex("01 02 03 03 03"), Hex("01 01 02 FE 03")},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // PackRow appends to out. The leading EE must survive, and the return value counts only
        // the bytes added.
        std::vector<uint8_t> out{0xEE};
        // A single pair of equal bytes stays inside a literal. A run of five is FC (257 − 5 =
        // 252). A run of 130 is split into a run of 128 and a literal of two.
        EXPECT_EQ(PackRow(c.row, out), static_cast<int64_t>(c.packed.size()));
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 1, out.end()), c.packed);
    }
}

TEST(PsdCompressionTests, PackedRowsUnpackToThemselves) {
    // The fixed seed makes every trial repeat the same data.
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> row(random() % 400);
        // Short alphabets give runs of every length.
        const unsigned alphabet = 1 + random() % 4;
        for (auto& b : row) b = static_cast<uint8_t>(random() % alphabet);
        std::vector<uint8_t> packed;
        PackRow(row, packed);
        std::vector<uint8_t> back(row.size(), 0xCC);
        EXPECT_TRUE(UnpackRow(packed, back));
        EXPECT_EQ(back, row);
        // Packed size is bounded by the row plus one header byte per 128 bytes.
        EXPECT_LE(packed.size(), row.size() + (row.size() + 127) / 128);
    }
}

TEST(PsdCompressionTests, CodesAndRefusals) {
    auto four = ExpectThrow<ProjectException>([] { Decode(4, {}, 1, 1, 8, false); });
    EXPECT_EQ(four.Message(), PsdFormat::Invalid("compression 4").Message());

    // 65536 × 32768 bytes is refused as TooLarge. In the next call the product of the dimensions
    // overflows 64 bits, and it is still refused.
    auto large = ExpectThrow<ProjectException>([] { Decode(0, {}, 65536, 32768, 8, false); });
    EXPECT_EQ(large.Kind(), ProjectErrorKind::TooLarge);
    ExpectThrow<ProjectException>([] { Decode(0, {}, INT64_MAX / 2, INT64_MAX / 2, 8, false); });

    // Raw: short data leaves zeros, long data is cut.
    EXPECT_EQ(Decode(0, Hex("01 02 03"), 2, 2, 8, false), Hex("01 02 03 00"));
    EXPECT_EQ(Decode(0, Hex("01 02 03 04 05"), 2, 2, 8, false), Hex("01 02 03 04"));

    // PackBits: a table longer than the data is refused; a short row leaves zeros.
    ExpectThrow<ProjectException>([] { Decode(1, Hex("00 02 00"), 2, 2, 8, false); });
    // The row lengths are 2 and 2. Row 0, FF 07, gives 07 07. Row 1, 00 09, gives only 09, and its
    // second byte stays zero.
    EXPECT_EQ(Decode(1, Hex("00 02 00 02 FF 07 00 09"), 2, 2, 8, false), Hex("07 07 09 00"));
    // Wide counts; one with its top bit set is clamped to the data that remains.
    EXPECT_EQ(Decode(1, Hex("00 00 00 02 80 00 00 00 FF 07 00 09"), 2, 2, 8, true), Hex("07 07 09 00"));
    // One row's count FFFFFFFF is clamped to the two bytes that follow, FF 07, which unpack to 07
    // 07.
    EXPECT_EQ(Decode(1, Hex("FF FF FF FF FF 07"), 2, 1, 8, true), Hex("07 07"));
    // No rows or no columns decode to nothing.
    EXPECT_TRUE(Decode(1, {}, 0, 0, 8, false).empty());
}

// Code 3 is zip followed by Unpredict, so each case is checked both through Decode and by calling
// Unpredict directly. At depth 32 the running byte sum is regrouped back into samples: for the
// two-sample case, 01 … 08 becomes 01 03 05 07 02 04 06 08. At depth 1, 80 + 80 wraps to 00.
TEST(PsdCompressionTests, PredictionExamples) {
    struct Case {
        const char* raw;
        int64_t rowBytes;
        int depth;
        const char* decoded;
    } cases[] = {
        {"10 01 01 01", 4, 8, "10 11 12 13"},
        {"00 10 00 01", 4, 16, "00 10 00 11"},
        {"FF FF 00 02 07", 5, 16, "FF FF 00 01 07"},  // wraps mod 65536; a trailing odd byte stays
        {"01 02 03 04", 4, 32, "01 03 06 0A"},        // one sample: the running sum alone
        {"01 01 01 01 01 01 01 01", 8, 32, "01 03 05 07 02 04 06 08"},
        {"80 80", 2, 1, "80 00"},
    };
    for (const auto& c : cases) {
        auto raw = Hex(c.raw);
        EXPECT_EQ(Decode(3, Zlib(raw), c.rowBytes, 1, c.depth, false), Hex(c.decoded)) << c.raw;
        auto inPlace = raw;
        Unpredict(inPlace, c.rowBytes, 1, c.depth);
        EXPECT_EQ(inPlace, Hex(c.decoded)) << c.raw;
    }
}

TEST(PsdCompressionTests, ZipStreamsThatEndEarlyLeaveZerosAndDamagedOnesAreRefused) {
    std::vector<uint8_t> raw(1000);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7);
    auto zipped = Zlib(raw);
    // The stream of 1000 bytes gives 1000 samples of a 2000-byte plane; the rest stays zero.
    auto plane = Decode(2, zipped, 100, 20, 8, false);
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), plane.begin()));
    EXPECT_TRUE(std::all_of(plane.begin() + 1000, plane.end(), [](uint8_t b) { return b == 0; }));
    // Cut short: what arrived is kept.
    auto cut = Decode(2, std::span(zipped).first(zipped.size() / 2), 100, 10, 8, false);
    EXPECT_EQ(cut[0], raw[0]);
    // An empty stream leaves a plane of zeros.
    EXPECT_TRUE(Decode(2, {}, 4, 4, 8, false) == std::vector<uint8_t>(16, 0));

    auto damaged = zipped;
    damaged[0] = 0x12;  // not a zlib header
    auto error = ExpectThrow<ProjectException>([&] { Decode(2, damaged, 100, 10, 8, false); });
    EXPECT_EQ(error.Message(), PsdFormat::Invalid("damaged zip data").Message());
    damaged = zipped;
    // Flipping every byte past the two-byte header must also be refused when prediction is applied
    // (code 3).
    for (size_t i = 2; i < damaged.size(); ++i) damaged[i] ^= 0x5A;
    ExpectThrow<ProjectException>([&] { Decode(3, damaged, 100, 10, 8, false); });
}

// Every code at every depth, decoded as a whole and through windows, agrees with the plane it was made from.
TEST(PsdCompressionTests, WindowsAgreeWithTheWholePlane) {
    // The fixed seed keeps the shapes' data and the chosen windows the same from run to run.
    std::mt19937 random(11);
    struct Shape {
        int64_t rowBytes, rows;
        int depth;
    } shapes[] = {{33, 17, 8}, {1001, 70, 16}, {96, 40, 32}, {5, 9, 1}, {4096, 20, 32}, {7, 3, 16}};
    for (const auto& shape : shapes) {
        std::vector<uint8_t> plane(static_cast<size_t>(shape.rowBytes * shape.rows));
        // Two thirds of the bytes are 0x40, which gives PackBits both runs and literals.
        for (auto& b : plane) b = static_cast<uint8_t>(random() % 3 == 0 ? random() : 0x40);
        std::vector<uint8_t> packbits;
        std::vector<uint8_t> rows;
        // Builds the table of two-byte row lengths and the packed rows separately. The table is
        // then placed first, the layout Decode reads when wide counts are off.
        for (int64_t r = 0; r < shape.rows; ++r) {
            const auto count = PackRow(std::span(plane).subspan(static_cast<size_t>(r * shape.rowBytes),
                                                                static_cast<size_t>(shape.rowBytes)),
                                       rows);
            packbits.push_back(static_cast<uint8_t>(count >> 8));
            packbits.push_back(static_cast<uint8_t>(count));
        }
        packbits.insert(packbits.end(), rows.begin(), rows.end());
        // The array is indexed by code: 0 raw, 1 PackBits, 2 zip, 3 zip of the predicted plane.
        const std::vector<uint8_t> stored[] = {plane, packbits, Zlib(plane),
                                               Zlib(Predict(plane, shape.rowBytes, shape.rows, shape.depth))};
        const Plane geometry{shape.rowBytes, shape.rows, shape.depth};
        for (uint16_t code = 0; code < 4; ++code) {
            EXPECT_EQ(Decode(code, stored[code], shape.rowBytes, shape.rows, shape.depth, false), plane)
                << "code " << code << " depth " << shape.depth;
            for (int trial = 0; trial < 6; ++trial) {
                Window w;
                // RowCount and ByteCount may be zero, and every window stays inside the plane.
                w.FirstRow = random() % shape.rows;
                w.RowCount = random() % (shape.rows - w.FirstRow + 1);
                w.FirstByte = random() % shape.rowBytes;
                w.ByteCount = random() % (shape.rowBytes - w.FirstByte + 1);
                std::vector<uint8_t> out(static_cast<size_t>(w.RowCount * w.ByteCount));
                DecodeWindow(code, stored[code], geometry, false, w, out);
                for (int64_t r = 0; r < w.RowCount; ++r)
                    for (int64_t b = 0; b < w.ByteCount; ++b)
                        ASSERT_EQ(out[static_cast<size_t>(r * w.ByteCount + b)],
                                  plane[static_cast<size_t>((w.FirstRow + r) * shape.rowBytes + w.FirstByte + b)])
                            << "code " << code << " depth " << shape.depth;
            }
        }
    }
}

TEST(PsdCompressionTests, AWindowOutsideThePlaneIsTheCallersFault) {
    std::vector<uint8_t> out(4);
    // Each window reaches past the 2 × 2 plane. That is reported as an ArgumentError, not a format
    // error.
    EXPECT_THROW(DecodeWindow(0, {}, Plane{2, 2, 8}, false, Window{1, 2, 0, 2}, out), ArgumentError);
    EXPECT_THROW(DecodeWindow(0, {}, Plane{2, 2, 8}, false, Window{0, 2, 0, 4}, out), ArgumentError);
}

}  // namespace
}  // namespace ormolite
