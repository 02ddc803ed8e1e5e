/*
 * Checks the PNG codec against PNG files built by hand with zlib and libpng, so the expected bytes
 * never depend on the code under test. The first helpers write the signature, the chunks, deflate
 * streams and filtered rows; a second group uses libpng to encode and decode independently.
 * Reading tests check which failure detail is reported and in what order, that the piecewise
 * StreamDecoder answers exactly as Decode does, that pixels come out premultiplied, and that
 * hostile sizes or streams are refused or never fully inflated. Writing tests check the file
 * layout, unpremultiplying, round trips, banded encoding and thread-count independence.
 */
#include "core/project/Png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/project/ProjectException.h"
#include "tests/TestSupport.h"
#include "tests/LibpngReference.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::Filled;
using testing::GetPixel;
using testing::LiveBufferCheck;
using testing::SetPixel;
using Bytes = std::vector<uint8_t>;

// ---- building files by hand, independently of the codec -----------------------------------------

void Put32(Bytes& out, uint32_t v) {
    // Writes the value big-endian, most significant byte first: 13 gives 00 00 00 0D, as PNG
    // lengths and sizes are stored.
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void Chunk(Bytes& out, const char* type, const Bytes& data) {
    Put32(out, uint32_t(data.size()));
    // The CRC covers the type and the data but not the length field, so those bytes are gathered
    // in a buffer of their own.
    Bytes crcInput(type, type + 4);
    crcInput.insert(crcInput.end(), data.begin(), data.end());
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, uint32_t(crc32(0, crcInput.data(), uInt(crcInput.size()))));  // zlib's CRC as the reference
}

// Gives the 8-byte signature plus an IHDR of 4 + 4 + 13 + 4 bytes, 33 bytes in all; compression
// and filter methods are always 0.
Bytes Start(uint32_t width, uint32_t height, uint8_t depth = 8, uint8_t colourType = 6, uint8_t interlace = 0) {
    Bytes out = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes ihdr;
    Put32(ihdr, width);
    Put32(ihdr, height);
    ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, interlace});
    Chunk(out, "IHDR", ihdr);
    return out;
}

// Deflates into a buffer of compressBound size, then shrinks it to the size compress2 reports;
// level 0 stores the bytes without compressing them.
Bytes Zlib(const Bytes& raw, int level = 6) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// A whole minimal file: the rows go into one IDAT, then an empty IEND; each row in filteredRows
// must already begin with its filter byte.
Bytes File(uint32_t width, uint32_t height, uint8_t colourType, const Bytes& filteredRows) {
    Bytes out = Start(width, height, 8, colourType);
    Chunk(out, "IDAT", Zlib(filteredRows));
    Chunk(out, "IEND", {});
    return out;
}

// A straightforward forward filter, for rows of `length` bytes and `bpp` bytes a pixel.
Bytes FilterRows(const Bytes& samples, size_t length, size_t height, size_t bpp, int type) {
    Bytes out;
    for (size_t y = 0; y < height; ++y) {
        out.push_back(uint8_t(type));
        for (size_t i = 0; i < length; ++i) {
            // a is the byte bpp positions to the left, b the byte above and c the byte above-left;
            // each is 0 past the top or left edge.
            int x = samples[y * length + i];
            int a = i >= bpp ? samples[y * length + i - bpp] : 0;
            int b = y > 0 ? samples[(y - 1) * length + i] : 0;
            int c = (i >= bpp && y > 0) ? samples[(y - 1) * length + i - bpp] : 0;
            int predictor = 0;
            if (type == 1) predictor = a;
            if (type == 2) predictor = b;
            // The Average predictor rounds down: a = 5, b = 8 gives 6.
            if (type == 3) predictor = (a + b) / 2;
            if (type == 4) {
                // Paeth picks whichever of a, b and c lies nearest to a + b - c, and ties go first
                // to a, then to b.
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            }
            // The difference wraps modulo 256: a sample of 3 with predictor 10 is stored as 249.
            out.push_back(uint8_t(x - predictor));
        }
    }
    return out;
}

// Expects a MissingImage ProjectException and returns the text between the first "(" and the first
// ")". If either bracket is missing, the whole message comes back, so a message without a detail
// still fails the comparison.
std::string DetailOf(const std::function<void()>& call) {
    auto error = ExpectThrow<ProjectException>(call);
    EXPECT_EQ(error.Kind(), ProjectErrorKind::MissingImage);
    const std::string& m = error.Message();
    auto open = m.find('('), close = m.find(')');
    return open == std::string::npos || close == std::string::npos ? m : m.substr(open + 1, close - open - 1);
}

std::string DecodeDetail(const Bytes& file) {
    return DetailOf([&] { Png::Decode(file); });
}

// Rounds v × a / 255 to the nearest value by adding 127: grey 200 at alpha 128 gives 25727 / 255 =
// 100. Opaque pixels pass through unchanged.
Rgba Premultiplied(int r, int g, int b, int a) {
    if (a == 255) return {uint8_t(r), uint8_t(g), uint8_t(b), 255};
    auto p = [a](int v) { return uint8_t((v * a + 127) / 255); };
    return {p(r), p(g), p(b), uint8_t(a)};
}

// ---- libpng as the independent decoder and encoder ----------------------------------------------

using testing::Decoded;
using testing::LibpngDecode;

// The first call, with no memory, only reports the size needed; the second call writes into a
// buffer of that size.
Bytes LibpngEncode(const Bytes& samples, int width, int height, png_uint_32 format) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = format;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, samples.data(), 0, nullptr));
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, samples.data(), 0, nullptr)) << image.message;
    out.resize(size);
    return out;
}

// The same seed always gives the same bytes, each one the low byte of an mt19937 draw.
Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = uint8_t(rng());
    return out;
}

// A photo-like buffer (smooth gradients with noise), premultiplied, opaque or translucent.
PixelBufferRef Photo(int w, int h, bool opaque, uint32_t seed) {
    // The order of rng draws is fixed for every pixel, so a seed always yields the same picture:
    // red rises along x with noise from 0 to 8, green rises down y, blue is random, and alpha is
    // random unless the buffer is opaque.
    std::mt19937 rng(seed);
    auto buffer = PixelBuffer::Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int a = opaque ? 255 : int(rng() % 256);
            int r = (x * 255 / w + int(rng() % 9)) % 256, g = (y * 255 / h) % 256, b = int(rng() % 256);
            Rgba p = Premultiplied(r, g, b, a);
            SetPixel(*buffer, x, y, p.R, p.G, p.B, p.A);
        }
    return buffer;
}

// ---- reading failures ---------------------------------------------------------------------------

TEST(PngTests, HeaderFailuresInTheirFixedOrder) {
    // Each file is paired with the detail its error message must carry.
    struct Case {
        Bytes file;
        const char* detail;
    };
    // A 1 × 1 signature and IHDR with nothing after them: valid as far as the header goes.
    Bytes valid33 = Start(1, 1);
    ASSERT_EQ(valid33.size(), 33u);
    Bytes wrongSignature = valid33;
    // Byte 1 is the second byte of the signature.
    wrongSignature[1] = 'Q';
    Bytes badLength = valid33;
    // Bytes 8 to 11 hold IHDR's length; lowering its last byte from 13 to 12 makes the first chunk
    // no longer a well-formed IHDR.
    badLength[11] = 12;
    Bytes badType = valid33;
    // Bytes 12 to 15 hold the type, so this turns "IHDR" into "IHDX".
    badType[15] = 'X';
    // The cases run in the order the checks are made. Widths or heights beyond the signed 32-bit
    // range are reported as an empty image, just as zero is, and the size check comes before the
    // depth, interlace and colour-type checks.
    const Case cases[] = {
        {Bytes(valid33.begin(), valid33.end() - 1), "not a PNG"},
        {wrongSignature, "not a PNG"},
        {{}, "not a PNG"},
        {badLength, "no IHDR"},
        {badType, "no IHDR"},
        {Start(0, 5), "empty image"},
        {Start(5, 0), "empty image"},
        {Start(0x80000000u, 5), "empty image"},
        {Start(5, 0xFFFFFFFFu), "empty image"},
        {Start(0, 5, 16, 3, 1), "empty image"},  // size before depth
        {Start(1, 1, 16), "16 bits per channel, expected 8"},
        {Start(1, 1, 1, 3, 1), "1 bits per channel, expected 8"},  // depth before interlacing
        {Start(1, 1, 8, 3, 1), "interlaced"},                       // interlacing before colour type
        {Start(1, 1, 8, 6, 1), "interlaced"},
        {Start(1, 1, 8, 3), "colour type 3"},
        {Start(1, 1, 8, 5), "colour type 5"},
        {valid33, "no IEND"},
    };
    // Every case goes through Decode. All but the IEND case also go through ReadHeader, which must
    // report the same detail because it stops after the header and never reaches IEND.
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeDetail(c.file), c.detail);
        if (std::string(c.detail) != "no IEND") {
            EXPECT_EQ(DetailOf([&] { Png::ReadHeader(c.file); }), c.detail);
        }
    }
    // Colour types 0, 4, 2 and 6 give 1, 2, 3 and 4 channels.
    EXPECT_EQ(Png::ReadHeader(Start(7, 3, 8, 4)), (Png::Header{7, 3, 8, 2}));
    EXPECT_EQ(Png::ReadHeader(Start(7, 3, 8, 0)).Channels, 1);
    EXPECT_EQ(Png::ReadHeader(Start(7, 3, 8, 2)).Channels, 3);
    EXPECT_EQ(Png::ReadHeader(Start(7, 3, 8, 6)).Channels, 4);
    // The full message wraps the detail in brackets and says that the current document was kept.
    auto error = ExpectThrow<ProjectException>([] { Png::ReadHeader(Bytes{}); });
    EXPECT_EQ(error.Message(), "An image inside the project is missing or damaged (not a PNG). The current document has not been replaced.");
}

TEST(PngTests, ChunkWalkFailures) {
    const Bytes pixel = {0, 1, 2, 3, 4};  // one RGBA row with filter 0
    struct Case {
        const char* name;
        Bytes file;
        const char* detail;
    };
    Bytes allOnes = Start(1, 1);
    // A length of 0xFFFFFFFF followed by a type and four bytes: the declared data reaches far past
    // the end of the file.
    Put32(allOnes, 0xFFFFFFFFu);
    allOnes.insert(allOnes.end(), {'t', 'E', 'X', 't', 0, 0, 0, 0});
    Bytes pastEnd = Start(1, 1);
    // A declared length of 10 with only 9 bytes after the type.
    Put32(pastEnd, 10);
    pastEnd.insert(pastEnd.end(), {'I', 'D', 'A', 'T', 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Bytes iendFirst = Start(1, 1);
    // The walk stops at IEND, so the IDAT after it is never seen.
    Chunk(iendFirst, "IEND", {});
    Chunk(iendFirst, "IDAT", Zlib(pixel));
    Bytes emptyIdats = Start(1, 1);
    // IDAT chunks with no data bytes do not count as pixel data.
    Chunk(emptyIdats, "IDAT", {});
    Chunk(emptyIdats, "IDAT", {});
    Chunk(emptyIdats, "IEND", {});
    Bytes noEnd = Start(1, 1);
    Chunk(noEnd, "IDAT", Zlib(pixel));
    Bytes tail = noEnd;  // IEND cut off after 11 of its 12 bytes: the walk ends without it
    Chunk(tail, "IEND", {});
    tail.pop_back();
    const Case cases[] = {
        {"length with all bits set", allOnes, "truncated chunk"},
        {"data past the end", pastEnd, "truncated chunk"},
        {"IEND before IDAT", iendFirst, "no pixel data"},
        {"only empty IDAT", emptyIdats, "no pixel data"},
        {"no IEND", noEnd, "no IEND"},
        {"IEND cut short", tail, "no IEND"},
    };
    // Each case is named in the failure output, since several share a detail.
    for (const auto& c : cases) EXPECT_EQ(DecodeDetail(c.file), c.detail) << c.name;
}

TEST(PngTests, PixelDataFailures) {
    LiveBufferCheck live;
    // 2 x 2 RGBA: 2 rows of 1 + 8 bytes.
    Bytes rows(18, 0);
    // 17 of the 18 bytes that two rows need.
    Bytes shortRows(rows.begin(), rows.end() - 1);
    Bytes badFilter = rows;
    // Byte 9 is the second row's filter byte (one filter byte plus 8 sample bytes per row); 5 is
    // outside types 0 to 4.
    badFilter[9] = 5;
    Bytes badFilterAndShort = shortRows;
    // A bad filter in the first row together with too few bytes still reports short data, so the
    // length is judged before any filter.
    badFilterAndShort[0] = 7;
    EXPECT_EQ(DecodeDetail(File(2, 2, 6, shortRows)), "short pixel data");
    EXPECT_EQ(DecodeDetail(File(2, 2, 6, badFilter)), "filter 5");
    EXPECT_EQ(DecodeDetail(File(2, 2, 6, badFilterAndShort)), "short pixel data");

    // A stream the decompressor rejects is its own data error, not the project error.
    Bytes broken = Zlib(rows);
    broken[0] = 0x79;  // bad header check
    Bytes file = Start(2, 2);
    Chunk(file, "IDAT", broken);
    Chunk(file, "IEND", {});
    // The bad header reaches the caller as FormatError, not as a ProjectException with a detail.
    ExpectThrow<FormatError>([&] { Png::Decode(file); });
    // A stream cut early yields fewer bytes: short pixel data.
    Bytes cut = Zlib(RandomBytes(18, 1), 0);
    cut.resize(cut.size() - 10);
    Bytes cutFile = Start(2, 2);
    Chunk(cutFile, "IDAT", cut);
    Chunk(cutFile, "IEND", {});
    EXPECT_EQ(DecodeDetail(cutFile), "short pixel data");
}

// Every outcome of Decode, reached by feeding the same bytes in pieces: the decoder walks and inflates
// as the bytes come, yet reports in the fixed order whatever the bytes showed first.
TEST(PngTests, PiecewiseDecodingAnswersAsDecodeDoes) {
    LiveBufferCheck live;
    const Bytes pixel = {0, 1, 2, 3, 4};
    Bytes rows(18, 0);
    Bytes badFilter = rows;
    badFilter[9] = 5;
    // A 3 × 4 RGBA image of random samples with every row Paeth-filtered, 12 bytes per row.
    Bytes good = Start(3, 4, 8, 6);
    const Bytes samples = RandomBytes(3 * 4 * 4, 9);
    const Bytes filtered = FilterRows(samples, 12, 4, 4, 4);
    const Bytes stream = Zlib(filtered);
    // The stream split over three IDAT chunks with an ancillary chunk between them.
    Chunk(good, "IDAT", Bytes(stream.begin(), stream.begin() + 5));
    Chunk(good, "tEXt", {'a', 0, 'b'});
    Chunk(good, "IDAT", {});
    Chunk(good, "IDAT", Bytes(stream.begin() + 5, stream.end()));
    Chunk(good, "IEND", {});
    good.insert(good.end(), {1, 2, 3});  // nothing after IEND is read
    Bytes badFilterNoEnd = Start(2, 2);  // a pixel failure first in the bytes, a structural one wins
    Chunk(badFilterNoEnd, "IDAT", Zlib(badFilter));
    // A size past the project limit, then a chunk that declares 100 bytes but holds 5: the
    // structural truncation must win over the size.
    Bytes tooLargeTruncated = Start(30001, 1);
    Chunk(tooLargeTruncated, "IDAT", Zlib(Bytes(64, 0)));
    Put32(tooLargeTruncated, 100);
    tooLargeTruncated.insert(tooLargeTruncated.end(), {'I', 'D', 'A', 'T', 1, 2, 3, 4, 5});
    Bytes allOnes = Start(1, 1);
    Put32(allOnes, 0xFFFFFFFFu);
    allOnes.insert(allOnes.end(), {'t', 'E', 'X', 't', 0, 0, 0, 0});
    Bytes brokenStream = Zlib(rows);
    brokenStream[0] = 0x79;
    Bytes broken = Start(2, 2);
    Chunk(broken, "IDAT", brokenStream);
    Chunk(broken, "IEND", {});
    Bytes noData = Start(1, 1);
    Chunk(noData, "IEND", {});
    Chunk(noData, "IDAT", Zlib(pixel));
    // The files cover success, a bad filter, a missing IEND, a size beyond the limit, an oversized
    // length, a broken stream, IEND before IDAT, short data, a 16-bit depth and a file cut off
    // inside IHDR.
    const Bytes files[] = {good, File(2, 2, 6, badFilter), badFilterNoEnd, tooLargeTruncated, allOnes, broken, noData,
                           File(2, 2, 6, Bytes(rows.begin(), rows.end() - 1)), Start(1, 1, 16),
                           Bytes(good.begin(), good.begin() + 20)};

    // What Decode answers: the pixels, or the failure's kind and message.
    auto outcome = [](const std::function<PixelBufferRef()>& decode) {
        // The answer is the size followed by every byte, or the error's kind and message, so
        // outcomes compare as plain strings.
        try {
            PixelBufferRef image = decode();
            std::string text = std::to_string(image->Width()) + "x" + std::to_string(image->Height()) + ":";
            for (int y = 0; y < image->Height(); ++y)
                for (uint8_t b : image->Row(y)) text += std::to_string(b) + ",";
            return text;
        } catch (const ProjectException& error) {
            return "project: " + error.Message();
        } catch (const FormatError& error) {
            return std::string("format: ") + error.what();
        }
    };
    for (size_t f = 0; f < std::size(files); ++f) {
        const Bytes& file = files[f];
        const std::string whole = outcome([&] { return Png::Decode(file); });
        // Pieces of 1, 3 and 7 bytes, and one larger than the file, which feeds the whole file in
        // a single call.
        for (size_t piece : {size_t(1), size_t(3), size_t(7), file.size() + 1}) {
            const std::string pieces = outcome([&] {
                Png::StreamDecoder decoder;
                // The last piece is shortened to the bytes that remain.
                for (size_t at = 0; at < file.size(); at += piece)
                    decoder.Feed(std::span<const uint8_t>(file.data() + at, std::min(piece, file.size() - at)));
                return decoder.Finish();
            });
            EXPECT_EQ(pieces, whole) << "file " << f << " in pieces of " << piece;
        }
    }
    // The bad-filter file without IEND reports the missing IEND, although the filter fault comes
    // first in the bytes.
    EXPECT_EQ(outcome([&] { return Png::Decode(files[2]); }).find("no IEND") != std::string::npos, true);
    // The over-limit file whose last chunk is truncated reports the truncation, not the size.
    EXPECT_NE(outcome([&] { return Png::Decode(files[3]); }).find("truncated chunk"), std::string::npos);
    // rfind with position 0 matches only at the start, so this checks the good file decodes to 3 ×
    // 4.
    EXPECT_EQ(outcome([&] { return Png::Decode(files[0]); }).rfind("3x4:", 0), 0u);
}

// ---- reading pixels -----------------------------------------------------------------------------

TEST(PngTests, DecodesEveryColourTypeAndFilter) {
    LiveBufferCheck live;
    const int w = 5, h = 4;
    struct Kind {
        uint8_t colourType;
        size_t channels;
    };
    // Grey, grey with alpha, RGB and RGBA, each with its channel count.
    for (Kind kind : {Kind{0, 1}, Kind{4, 2}, Kind{2, 3}, Kind{6, 4}}) {
        Bytes samples = RandomBytes(w * h * kind.channels, kind.colourType);
        // For the kinds with alpha, pixel 0 is made opaque and pixel 1 fully clear, which covers
        // both ends of premultiplying.
        if (kind.channels % 2 == 0) samples[kind.channels - 1] = 255;  // one opaque pixel
        if (kind.channels % 2 == 0) samples[2 * kind.channels - 1] = 0;  // one clear pixel
        for (int filter = 0; filter <= 4; ++filter) {
            // Each of the five filter types goes over the same samples, so any difference comes
            // from unfiltering.
            Bytes file = File(w, h, kind.colourType, FilterRows(samples, w * kind.channels, h, kind.channels, filter));
            PixelBufferRef image = Png::Decode(file);
            ASSERT_EQ(image->Width(), w);
            ASSERT_EQ(image->Height(), h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* s = &samples[(y * w + x) * kind.channels];
                    // Grey is copied into red, green and blue, and an image without alpha is
                    // treated as opaque.
                    Rgba expected = kind.channels == 1   ? Premultiplied(s[0], s[0], s[0], 255)
                                    : kind.channels == 2 ? Premultiplied(s[0], s[0], s[0], s[1])
                                    : kind.channels == 3 ? Premultiplied(s[0], s[1], s[2], 255)
                                                         : Premultiplied(s[0], s[1], s[2], s[3]);
                    ASSERT_EQ(GetPixel(*image, x, y), expected)
                        << "colour type " << int(kind.colourType) << " filter " << filter << " at " << x << "," << y;
                }
        }
    }
}

TEST(PngTests, PremultipliesGreyWithAlphaAsSpecified) {
    LiveBufferCheck live;
    // One row with filter 0: grey 200 at alpha 128, then grey 77 at alpha 0.
    Bytes file = File(2, 1, 4, {0, 200, 128, 77, 0});
    PixelBufferRef image = Png::Decode(file);
    // 200 × 128 / 255, rounded, gives 100.
    EXPECT_EQ(GetPixel(*image, 0, 0), (Rgba{100, 100, 100, 128}));
    // Alpha 0 clears the colour as well.
    EXPECT_EQ(GetPixel(*image, 1, 0), (Rgba{0, 0, 0, 0}));
}

TEST(PngTests, ReadsWhatLibpngWrites) {
    LiveBufferCheck live;
    // libpng picks its own filters per row, so this covers mixed filter types in one image.
    const int w = 61, h = 37;
    struct Kind {
        png_uint_32 format;
        size_t channels;
    };
    for (Kind kind : {Kind{PNG_FORMAT_GRAY, 1}, Kind{PNG_FORMAT_GA, 2}, Kind{PNG_FORMAT_RGB, 3}, Kind{PNG_FORMAT_RGBA, 4}}) {
        Bytes samples(w * h * kind.channels);
        std::mt19937 rng(kind.format);
        // Samples are the pixel index modulo 200 plus 0 to 39 of noise, so no value passes 238.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t((i / kind.channels) % 200 + rng() % 40);
        Bytes file = LibpngEncode(samples, w, h, kind.format);
        PixelBufferRef image = Png::Decode(file);
        Decoded reference = LibpngDecode(file);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // LibpngDecode gives straight RGBA, so the reference is premultiplied here before
                // comparing.
                const uint8_t* s = &reference.rgba[(y * w + x) * 4];
                ASSERT_EQ(GetPixel(*image, x, y), Premultiplied(s[0], s[1], s[2], s[3])) << kind.channels << " channels";
            }
    }
}

TEST(PngTests, IgnoresCrcsAncillaryChunksAndWhatFollows) {
    LiveBufferCheck live;
    Bytes rows = {0, 10, 20, 30, 255, 0, 40, 50, 60, 255};  // 1 x 2 RGBA
    Bytes stream = Zlib(rows);
    Bytes file = Start(1, 2);
    // Bytes 29 to 32 hold IHDR's CRC.
    file[29] ^= 0xFF;  // damaged IHDR CRC
    Chunk(file, "gAMA", {0, 0, 177, 143});
    Chunk(file, "IDAT", Bytes(stream.begin(), stream.begin() + 3));
    Chunk(file, "tEXt", {'a', 0, 'b'});
    Chunk(file, "IDAT", {});
    Chunk(file, "IDAT", Bytes(stream.begin() + 3, stream.end()));
    // This flips the last byte of the final IDAT's CRC, before IEND is added.
    file[file.size() - 1] ^= 0x55;  // damaged IDAT CRC
    Chunk(file, "IEND", {});
    Chunk(file, "IDAT", {1, 2, 3});  // after IEND: never read
    file.push_back(0xEE);            // trailing garbage
    PixelBufferRef image = Png::Decode(file);
    EXPECT_EQ(GetPixel(*image, 0, 0), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(GetPixel(*image, 0, 1), (Rgba{40, 50, 60, 255}));

    // Surplus inflated bytes after the last row are ignored.
    rows.insert(rows.end(), 100, 7);
    // The rows plus 100 bytes of 7: the decoder needs only the first 10.
    PixelBufferRef surplus = Png::Decode(File(1, 2, 6, rows));
    EXPECT_EQ(GetPixel(*surplus, 0, 1), (Rgba{40, 50, 60, 255}));
}

// ---- hostile input ------------------------------------------------------------------------------

TEST(PngTests, RefusesDeclaredSizesPastTheProjectLimits) {
    LiveBufferCheck live;
    const struct {
        uint32_t w, h;
        const char* detail;
    } cases[] = {
        {30001, 1, "30001\u00D71 past 100000000 pixels"},
        {1, 30001, "1\u00D730001 past 100000000 pixels"},
        {30000, 30000, "30000\u00D730000 past 100000000 pixels"},
        {0x7FFFFFFF, 0x7FFFFFFF, "2147483647\u00D72147483647 past 100000000 pixels"},
    };
    for (const auto& c : cases) {
        Bytes file = Start(c.w, c.h);
        Chunk(file, "IDAT", Zlib(Bytes(64, 0)));
        Chunk(file, "IEND", {});
        auto error = ExpectThrow<ProjectException>([&] { Png::Decode(file); });
        EXPECT_EQ(error.Kind(), ProjectErrorKind::TooLarge);
        // The detail gives width × height (with the multiplication sign) and the limit, in
        // brackets.
        EXPECT_NE(error.Message().find(std::string("(") + c.detail + ")"), std::string::npos) << error.Message();
        // The header alone still reads: the store checks sizes against its running totals itself.
        EXPECT_EQ(Png::ReadHeader(file).Width, int32_t(c.w));
    }
    // At the limit the size itself is accepted (the data here is short).
    Bytes edge = Start(10000, 10000);
    // 10000 × 10000 is exactly 100000000 pixels; with 64 zero bytes of data the failure becomes
    // short data, not a size error.
    Chunk(edge, "IDAT", Zlib(Bytes(64, 0)));
    Chunk(edge, "IEND", {});
    EXPECT_EQ(DecodeDetail(edge), "short pixel data");
}

TEST(PngTests, InflatesOnlyTheBytesTheImageNeeds) {
    LiveBufferCheck live;
    // A file of half a megabyte whose stream inflates to 512 MiB of zeros and ends in a wrong checksum: the decoder
    // must stop after the 64 x 64 image's 16,448 bytes, so it never reaches the bad trailer.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    // 512 passes of a 1 MiB block of zeros make 512 MiB of input, drained through a 64 KiB output
    // buffer.
    Bytes zeros(1 << 20, 0), stream, out(1 << 16);
    for (int i = 0; i < 512; ++i) {
        z.next_in = zeros.data();
        z.avail_in = uInt(zeros.size());
        // The inner loop keeps draining while deflate fills the whole output buffer, so no
        // compressed byte is left behind.
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            // Only the last pass finishes the stream, which writes the zlib trailer.
            deflate(&z, i == 511 ? Z_FINISH : Z_NO_FLUSH);
            stream.insert(stream.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // The last byte belongs to the Adler-32 checksum.
    stream.back() ^= 0xFF;  // wrong checksum
    // 64 rows of 1 + 64 × 4 bytes make the 16,448 the decoder needs.
    Bytes file = Start(64, 64);
    Chunk(file, "IDAT", stream);
    Chunk(file, "IEND", {});
    ASSERT_LT(file.size(), size_t(1) << 20);
    // A decoder that inflated the whole stream would meet the damaged checksum and fail.
    PixelBufferRef image = Png::Decode(file);
    // Zero filter bytes and zero samples give transparent black.
    EXPECT_EQ(GetPixel(*image, 63, 63), (Rgba{0, 0, 0, 0}));
}

// ---- writing ------------------------------------------------------------------------------------

TEST(PngTests, EncodeUnpremultipliesAsSpecified) {
    LiveBufferCheck live;
    PixelBufferRef buffer = PixelBuffer::Allocate(4, 1);
    SetPixel(*buffer, 0, 0, 100, 100, 100, 128);
    // 200 at alpha 100 would unpremultiply to 510, so it is clamped to 255; 3 gives 3 × 255 / 100
    // = 7.65, rounded to 8.
    SetPixel(*buffer, 1, 0, 200, 3, 0, 100);  // colour larger than alpha: clamped
    SetPixel(*buffer, 2, 0, 9, 9, 9, 0);
    SetPixel(*buffer, 3, 0, 1, 2, 3, 255);
    Bytes file = Png::Encode(*buffer);
    Decoded straight = LibpngDecode(file);
    // The four pixels, read back as straight colour by libpng; alpha 0 gives all zeros.
    EXPECT_EQ(straight.rgba, (Bytes{199, 199, 199, 128, 255, 8, 0, 100, 0, 0, 0, 0, 1, 2, 3, 255}));

    // 100 × 255 / 128 = 199.2, so 199; alpha 0 gives 0 and alpha 255 leaves the value as it is.
    EXPECT_EQ(Png::Unpremultiply(100, 128), 199);
    EXPECT_EQ(Png::Unpremultiply(7, 0), 0);
    EXPECT_EQ(Png::Unpremultiply(7, 255), 7);
    EXPECT_EQ(Png::Unpremultiply(255, 1), 255);
    // With a = 10, b = 20 and c = 15, p = 15 lies nearest to c.
    EXPECT_EQ(Png::Paeth(10, 20, 15), 15);
    EXPECT_EQ(Png::Paeth(10, 10, 10), 10);
    // The CRC of "IEND" is the well-known AE 42 60 82.
    const uint8_t iend[] = {'I', 'E', 'N', 'D'};
    EXPECT_EQ(Png::Crc32(iend), 0xAE426082u);
}

// The chunk CRC over a buffer long enough to be summed in pieces on the pool equals the format's
// bitwise definition, also when continued from an earlier value.
TEST(PngTest, LargeCrcEqualsTheBitwiseDefinition) {
    // Over 5 MiB, with an odd remainder of 77 bytes.
    std::vector<uint8_t> data(size_t(5) * 1024 * 1024 + 77);
    std::mt19937 rng(8);
    for (uint8_t& b : data) b = uint8_t(rng());
    // The reflected polynomial 0xEDB88320, with the value inverted before and after, taken one bit
    // at a time.
    auto bitwise = [](std::span<const uint8_t> bytes, uint32_t crc) {
        uint32_t c = crc ^ 0xFFFFFFFFu;
        for (uint8_t byte : bytes) {
            c ^= byte;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    };
    const uint32_t whole = Png::Crc32(data);
    EXPECT_EQ(whole, bitwise(data, 0));
    const std::span<const uint8_t> all(data);
    // The CRC of the first 3000000 bytes, passed in as the start of the rest, must give the CRC of
    // the whole.
    EXPECT_EQ(Png::Crc32(all.subspan(3000000), Png::Crc32(all.first(3000000))), whole);
}

TEST(PngTests, WrittenFilesHaveTheSpecifiedLayout) {
    LiveBufferCheck live;
    PixelBufferRef buffer = Filled(3, 2, 10, 20, 30, 255);
    Bytes file = Png::Encode(*buffer);
    // Signature, IHDR (3 x 2, depth 8, colour type 6, methods 0), one IDAT, IEND.
    Bytes head = Start(3, 2, 8, 6);
    // At least the 12 bytes of an empty IDAT's length, type and CRC, plus the 12 of IEND.
    ASSERT_GE(file.size(), head.size() + 12 + 12);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin()));
    // Bytes 33 to 36 hold IDAT's length and bytes 37 to 40 its type; the data starts at byte 41.
    EXPECT_EQ(std::string(file.begin() + 37, file.begin() + 41), "IDAT");
    uint32_t idatLength = (file[33] << 24) | (file[34] << 16) | (file[35] << 8) | file[36];
    // 0x78 is a deflate stream with a 32 KiB window.
    EXPECT_EQ(file[41], 0x78);
    EXPECT_EQ(file[42], 0xDA);  // level 9
    // The file is the header, one IDAT and IEND, with nothing between or after them.
    EXPECT_EQ(file.size(), 33 + 12 + idatLength + 12);
    Bytes iend;
    Chunk(iend, "IEND", {});
    EXPECT_TRUE(std::equal(iend.begin(), iend.end(), file.end() - 12));
    // Every row uses filter type 0.
    Bytes raw(2 * 13);
    uLongf size = uLongf(raw.size());
    ASSERT_EQ(uncompress(raw.data(), &size, file.data() + 41, idatLength), Z_OK);
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[13], 0);

    // Red 77 differs from green, blue and alpha, so reading back shows which channel the mask
    // keeps.
    PixelBufferRef mask = Filled(5, 1, 77, 1, 2, 3);
    Bytes maskFile = Png::EncodeMask(*mask);
    // Byte 25 is IHDR's colour type: 8 signature bytes, 8 for the length and type, 8 for the size,
    // then the depth.
    EXPECT_EQ(maskFile[25], 0);  // colour type 0
    EXPECT_EQ(Png::ReadHeader(maskFile).Channels, 1);
}

TEST(PngTests, RoundTripsThroughThisReader) {
    LiveBufferCheck live;
    {
        PixelBufferRef opaque = Photo(97, 33, true, 5);
        // Opaque pixels survive exactly.
        PixelBufferRef back = Png::Decode(Png::Encode(*opaque));
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 97; ++x) ASSERT_EQ(GetPixel(*back, x, y), GetPixel(*opaque, x, y));
    }
    {
        PixelBufferRef translucent = Photo(64, 16, false, 6);
        // Translucent colour loses precision, so the expected pixel is unpremultiplied and then
        // premultiplied again.
        PixelBufferRef back = Png::Decode(Png::Encode(*translucent));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) {
                Rgba p = GetPixel(*translucent, x, y);
                auto u = [&](uint8_t c) { return Png::Unpremultiply(c, p.A); };
                ASSERT_EQ(GetPixel(*back, x, y), Premultiplied(u(p.R), u(p.G), u(p.B), p.A));
            }
    }
    {
        PixelBufferRef mask = Photo(40, 9, false, 7);
        // A mask keeps only the red channel and reads back as opaque grey.
        PixelBufferRef back = Png::Decode(Png::EncodeMask(*mask));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 40; ++x) {
                uint8_t r = GetPixel(*mask, x, y).R;
                ASSERT_EQ(GetPixel(*back, x, y), (Rgba{r, r, r, 255}));
            }
    }
}

// The banded writer gives the whole-buffer writer's bytes for any band height, also where the rows
// span several compressed slices and waves of them, and asks for each row once, top to bottom.
TEST(PngTests, BandedEncodingWritesTheSameFile) {
    LiveBufferCheck live;
    struct Case {
        int width, height;
        int64_t bandBytes;
    };
    // The band budgets range from 1 byte, below a single row, to 16 MiB, and the 613 × 1200 image
    // runs the same rows under two very different budgets.
    const Case cases[] = {{1, 1, 1}, {7, 5, 4 * 7 * 2}, {613, 1200, 1}, {613, 1200, 613 * 4 * 37}, {2900, 400, int64_t(1) << 24}};
    for (const Case& c : cases) {
        PixelBufferRef image = Photo(c.width, c.height, false, uint32_t(c.width));
        const Bytes whole = Png::Encode(*image);
        int32_t next = 0;
        // The callback records where each band ends, so any gap, repeat or backward step fails the
        // check on the next call.
        const Bytes banded = Png::Encode(c.width, c.height, c.bandBytes, [&](int32_t top, int32_t count) {
            EXPECT_EQ(top, next);
            next = top + count;
            return image->CopyRegion({0, top, c.width, count});
        });
        EXPECT_EQ(next, c.height);
        EXPECT_EQ(banded, whole) << c.width << "x" << c.height << " in bands of " << c.bandBytes << " bytes";
    }
    // A band of the wrong size is refused, not written.
    PixelBufferRef image = Photo(4, 4, true, 1);
    ExpectThrow<InvalidOperationError>([&] {
        // A budget of 16 bytes is one row of 4 pixels, but the callback always returns 2 rows.
        Png::Encode(4, 4, 16, [&](int32_t top, int32_t) { return image->CopyRegion({0, top, 4, 2}); });
    });
}

TEST(PngTests, LibpngAndPngcheckReadWhatThisWriterWrites) {
    LiveBufferCheck live;
    // Large enough for the compressed stream to be made of several parallel slices.
    const int w = 1200, h = 700;
    PixelBufferRef image = Photo(w, h, false, 11);
    Bytes file = Png::Encode(*image);
    Decoded reference = LibpngDecode(file);  // libpng checks every CRC and the zlib checksum
    ASSERT_EQ(reference.width, w);
    // Every 7th row and 3rd column is compared, against the writer's unpremultiplied colour.
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 3) {
            Rgba p = GetPixel(*image, x, y);
            const uint8_t* s = &reference.rgba[(size_t(y) * w + x) * 4];
            ASSERT_EQ((Rgba{s[0], s[1], s[2], s[3]}),
                      (Rgba{Png::Unpremultiply(p.R, p.A), Png::Unpremultiply(p.G, p.A), Png::Unpremultiply(p.B, p.A), p.A}));
        }
    Bytes mask = Png::EncodeMask(*image);
    Decoded maskReference = LibpngDecode(mask);
    // Pixel (5, 1) starts at byte 4 × (w + 5) of the straight RGBA reference; the mask stores the
    // image's red there.
    EXPECT_EQ(maskReference.rgba[4 * (w + 5)], GetPixel(*image, 5, 1).R);

    // The bytes do not depend on the number of threads.
    SetParallelism(1);
    Bytes serial = Png::Encode(*image);
    SetParallelism(0);
    EXPECT_EQ(serial, file);

    // Skipped when the shell cannot find pngcheck; the libpng checks above have already run.
    if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) GTEST_SKIP() << "pngcheck is not installed";
    auto dir = std::filesystem::temp_directory_path();
    for (const auto& [name, bytes] : {std::pair<std::string, const Bytes*>{"ormolite-png-rgba.png", &file}, {"ormolite-png-mask.png", &mask}}) {
        auto path = dir / name;
        // The stream is a temporary, so it is closed and flushed before pngcheck reads the file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
        std::string command = "pngcheck -q " + path.string() + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << name;
        // The temporary file is removed once pngcheck has run on it.
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace ormolite
