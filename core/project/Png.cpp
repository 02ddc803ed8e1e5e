#include "core/project/Png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/project/ProjectException.h"

namespace ormolite {
namespace {

constexpr uint8_t Signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

uint32_t ReadBigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void StoreBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

[[noreturn]] void Fail(const std::string& detail) { throw ProjectException::MissingImage(detail); }

// ---- pixel conversions --------------------------------------------------------------------------

// Unpremultiplied colour for every (alpha, value) pair: 64 KiB, one lookup a channel instead of a
// division.
const std::array<uint8_t, 65536>& UnpremultiplyTable() {
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> t{};
        for (int a = 0; a < 256; ++a)
            for (int c = 0; c < 256; ++c) t[a * 256 + c] = Png::Unpremultiply(uint8_t(c), uint8_t(a));
        return t;
    }();
    return table;
}

inline uint8_t Premultiply(uint32_t v, uint32_t a) { return uint8_t((v * a + 127) / 255); }

// One row of samples (after unfiltering) into premultiplied RGBA.
void ConvertRow(const uint8_t* src, uint8_t* dst, int32_t width, int32_t channels) {
    switch (channels) {
    case 1:
        for (int32_t x = 0; x < width; ++x, dst += 4) {
            uint8_t g = src[x];
            dst[0] = g, dst[1] = g, dst[2] = g, dst[3] = 255;
        }
        break;
    case 2:
        for (int32_t x = 0; x < width; ++x, src += 2, dst += 4) {
            uint32_t a = src[1];
            uint8_t g = a == 255 ? src[0] : Premultiply(src[0], a);
            dst[0] = g, dst[1] = g, dst[2] = g, dst[3] = uint8_t(a);
        }
        break;
    case 3:
        for (int32_t x = 0; x < width; ++x, src += 3, dst += 4) dst[0] = src[0], dst[1] = src[1], dst[2] = src[2], dst[3] = 255;
        break;
    default:
        for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
            uint32_t a = src[3];
            if (a == 255) {
                std::memcpy(dst, src, 4);
            } else {
                dst[0] = Premultiply(src[0], a), dst[1] = Premultiply(src[1], a), dst[2] = Premultiply(src[2], a);
                dst[3] = uint8_t(a);
            }
        }
        break;
    }
}

// Undoes one row's filter in place. `row` holds the filter-type byte and then `length` bytes; `above`
// is the reconstructed row before it (all zeros for the first row), also without its filter byte.
// False for an unknown filter type.
bool UnfilterRow(uint8_t* row, const uint8_t* above, size_t length, size_t bpp) {
    uint8_t* x = row + 1;
    switch (row[0]) {
    case 0: return true;
    case 1:
        for (size_t i = bpp; i < length; ++i) x[i] = uint8_t(x[i] + x[i - bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < length; ++i) x[i] = uint8_t(x[i] + above[i]);
        return true;
    case 3:
        for (size_t i = 0; i < std::min(bpp, length); ++i) x[i] = uint8_t(x[i] + (above[i] >> 1));
        for (size_t i = bpp; i < length; ++i) x[i] = uint8_t(x[i] + ((unsigned(x[i - bpp]) + above[i]) >> 1));
        return true;
    case 4:
        for (size_t i = 0; i < std::min(bpp, length); ++i) x[i] = uint8_t(x[i] + Png::Paeth(0, above[i], 0));
        for (size_t i = bpp; i < length; ++i) x[i] = uint8_t(x[i] + Png::Paeth(x[i - bpp], above[i], above[i - bpp]));
        return true;
    default: return false;
    }
}

// ---- inflating ----------------------------------------------------------------------------------

[[noreturn]] void ZlibDataError(const z_stream& stream) {
    throw FormatError(std::string("The compressed image data is damaged (") + (stream.msg ? stream.msg : "invalid data") + ").");
}

// Pulls inflated bytes on demand from the IDAT runs of one file, never more than asked for.
class Inflater {
public:
    explicit Inflater(std::vector<std::span<const uint8_t>> runs) : runs_(std::move(runs)) {
        if (inflateInit(&stream_) != Z_OK) throw OutOfMemoryError();
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Fills `size` bytes; false when the stream or the data end first.
    bool Fill(uint8_t* out, size_t size) {
        stream_.next_out = out;
        stream_.avail_out = static_cast<uInt>(size);
        while (stream_.avail_out > 0) {
            if (ended_) return false;
            if (stream_.avail_in == 0) {
                if (next_ == runs_.size()) return false;
                const auto& run = runs_[next_++];
                stream_.next_in = const_cast<Bytef*>(run.data());
                stream_.avail_in = static_cast<uInt>(run.size());
                continue;
            }
            int result = inflate(&stream_, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                ended_ = true;
            } else if (result == Z_MEM_ERROR) {
                throw OutOfMemoryError();
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                ZlibDataError(stream_);
            }
        }
        return true;
    }

private:
    std::vector<std::span<const uint8_t>> runs_;
    size_t next_ = 0;
    bool ended_ = false;
    z_stream stream_{};
};

// ---- deflating ----------------------------------------------------------------------------------

constexpr int Level = 9;
constexpr int WindowBits = 15;
constexpr int MemoryLevel = 8;
constexpr size_t Window = size_t(1) << WindowBits;
// Slices of the filtered rows compressed in parallel. Big enough that the 32 KiB primed dictionary
// and the few bytes of each flush marker cost well under a thousandth of the output.
constexpr size_t SliceBytes = size_t(1) << 20;

// Raw DEFLATE of data[begin, end), primed with the window before `begin`; the last slice finishes the
// stream, the others end on a byte boundary with a sync flush so that slices concatenate.
std::vector<uint8_t> DeflateSlice(const uint8_t* data, size_t begin, size_t end, bool last) {
    z_stream stream{};
    if (deflateInit2(&stream, Level, Z_DEFLATED, -WindowBits, MemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw OutOfMemoryError();
    struct Ender {
        z_stream* s;
        ~Ender() { deflateEnd(s); }
    } ender{&stream};
    if (begin > 0) {
        size_t primed = std::min(begin, Window);
        deflateSetDictionary(&stream, data + begin - primed, static_cast<uInt>(primed));
    }
    std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(end - begin)) + 16);
    stream.next_in = const_cast<Bytef*>(data + begin);
    stream.avail_in = static_cast<uInt>(end - begin);
    size_t written = 0;
    for (;;) {
        stream.next_out = out.data() + written;
        stream.avail_out = static_cast<uInt>(out.size() - written);
        int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        written = out.size() - stream.avail_out;
        if (result == Z_STREAM_END || (!last && result == Z_OK && stream.avail_out > 0)) break;
        if (result != Z_OK && result != Z_BUF_ERROR) throw OutOfMemoryError();
        out.resize(out.size() * 2);
    }
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(written), out.end());
    return out;
}

// The whole zlib stream (RFC 1950) of `data`.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& data) {
    const size_t size = data.size();
    const size_t slices = std::max<size_t>(1, (size + SliceBytes - 1) / SliceBytes);
    std::vector<std::vector<uint8_t>> parts(slices);
    std::vector<uLong> adlers(slices);
    ParallelForRange(0, int64_t(slices), 1, [&](int64_t lo, int64_t hi) {
        for (int64_t i = lo; i < hi; ++i) {
            size_t begin = size_t(i) * SliceBytes, end = std::min(size, begin + SliceBytes);
            parts[i] = DeflateSlice(data.data(), begin, end, size_t(i) + 1 == slices);
            adlers[i] = adler32(adler32(0, nullptr, 0), data.data() + begin, static_cast<uInt>(end - begin));
        }
    });
    uLong adler = adler32(0, nullptr, 0);
    for (size_t i = 0; i < slices; ++i) {
        size_t begin = i * SliceBytes, end = std::min(size, begin + SliceBytes);
        adler = i == 0 ? adlers[0] : adler32_combine(adler, adlers[i], static_cast<z_off_t>(end - begin));
    }
    size_t total = 6;
    for (const auto& part : parts) total += part.size();
    std::vector<uint8_t> out(total);
    // CMF 0x78: DEFLATE with a 32 KiB window; FLG 0xDA: level 9 ("maximum compression"), no preset
    // dictionary, check bits making 0x78DA a multiple of 31.
    out[0] = 0x78;
    out[1] = 0xDA;
    size_t at = 2;
    for (const auto& part : parts) {
        std::memcpy(out.data() + at, part.data(), part.size());
        at += part.size();
    }
    StoreBigEndian32(out.data() + at, static_cast<uint32_t>(adler));
    return out;
}

// Writes one chunk at `at` and returns the offset after it.
size_t WriteChunk(uint8_t* out, size_t at, const char type[4], const uint8_t* data, size_t length) {
    StoreBigEndian32(out + at, static_cast<uint32_t>(length));
    std::memcpy(out + at + 4, type, 4);
    if (length) std::memcpy(out + at + 8, data, length);
    uint32_t crc = Png::Crc32({out + at + 4, 4 + length});
    StoreBigEndian32(out + at + 8 + length, crc);
    return at + 12 + length;
}

std::vector<uint8_t> Assemble(int32_t width, int32_t height, Png::ColorType type, const std::vector<uint8_t>& rows) {
    const std::vector<uint8_t> compressed = Compress(rows);
    // One IDAT; a stream past the largest chunk length (which only images far beyond the project
    // limits can reach) continues in further IDAT chunks, as the format allows.
    constexpr size_t MaxChunk = 0x7FFFFFFF;
    const size_t idats = std::max<size_t>(1, (compressed.size() + MaxChunk - 1) / MaxChunk);
    std::vector<uint8_t> out(8 + 25 + compressed.size() + 12 * idats + 12);
    std::memcpy(out.data(), Signature, 8);
    uint8_t header[13] = {};
    StoreBigEndian32(header, uint32_t(width));
    StoreBigEndian32(header + 4, uint32_t(height));
    header[8] = 8;
    header[9] = static_cast<uint8_t>(type);
    size_t at = WriteChunk(out.data(), 8, "IHDR", header, 13);
    for (size_t offset = 0, i = 0; i < idats; ++i) {
        size_t length = std::min(compressed.size() - offset, MaxChunk);
        at = WriteChunk(out.data(), at, "IDAT", compressed.data() + offset, length);
        offset += length;
    }
    WriteChunk(out.data(), at, "IEND", nullptr, 0);
    return out;
}

// Rows per parallel chunk when building filtered rows: enough work to pay for the hand-off.
int64_t RowGrain(int32_t width) { return std::max<int64_t>(1, 65536 / (int64_t(width) * 4 + 1)); }

}  // namespace

// ---- public operations --------------------------------------------------------------------------

uint32_t Png::Crc32(std::span<const uint8_t> data, uint32_t crc) noexcept {
    // zlib's crc32 is the format's CRC (reflected polynomial 0xEDB88320, inverted before and after).
    // A large chunk is summed in 1 MiB pieces on the worker pool and the pieces joined in order with
    // crc32_combine, which gives exactly the value of one pass.
    constexpr size_t kPiece = size_t(1) << 20;
    auto serial = [&](uLong c, const uint8_t* p, size_t n) {
        for (size_t done = 0; done < n;) {
            const uInt step = static_cast<uInt>(std::min<size_t>(n - done, kPiece));
            c = crc32(c, p + done, step);
            done += step;
        }
        return c;
    };
    const size_t pieces = (data.size() + kPiece - 1) / kPiece;
    if (pieces <= 2) return static_cast<uint32_t>(serial(crc, data.data(), data.size()));
    try {
        std::vector<uLong> parts(pieces);
        ParallelFor(0, int64_t(pieces), [&](int64_t i) {
            const size_t from = size_t(i) * kPiece;
            parts[size_t(i)] = serial(crc32(0L, Z_NULL, 0), data.data() + from, std::min(kPiece, data.size() - from));
        });
        uLong c = crc;
        for (size_t i = 0; i < pieces; ++i)
            c = crc32_combine(c, parts[i], static_cast<z_off_t>(std::min(kPiece, data.size() - i * kPiece)));
        return static_cast<uint32_t>(c);
    } catch (...) {
        // No memory for the pieces (or no pool): one pass gives the same value.
        return static_cast<uint32_t>(serial(crc, data.data(), data.size()));
    }
}

uint8_t Png::Paeth(uint8_t a, uint8_t b, uint8_t c) noexcept {
    int p = int(a) + int(b) - int(c);
    int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

uint8_t Png::Unpremultiply(uint8_t c, uint8_t a) noexcept {
    if (a == 255) return c;
    if (a == 0) return 0;
    return uint8_t(std::min<uint32_t>(255, (uint32_t(c) * 255 + a / 2) / a));
}

Png::Header Png::ReadHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < 33 || std::memcmp(bytes.data(), Signature, 8) != 0) Fail("not a PNG");
    const uint8_t* p = bytes.data();
    if (ReadBigEndian32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) Fail("no IHDR");
    auto width = static_cast<int32_t>(ReadBigEndian32(p + 16));
    auto height = static_cast<int32_t>(ReadBigEndian32(p + 20));
    int depth = p[24], colourType = p[25], interlace = p[28];
    if (width <= 0 || height <= 0) Fail("empty image");
    if (depth != 8) Fail(std::to_string(depth) + " bits per channel, expected 8");
    if (interlace != 0) Fail("interlaced");
    int channels;
    switch (colourType) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: Fail("colour type " + std::to_string(colourType));
    }
    return {width, height, 8, channels};
}

PixelBufferRef Png::Decode(std::span<const uint8_t> bytes) {
    const Header header = ReadHeader(bytes);

    // Walk the chunks first, so that structural failures come before any pixel work.
    std::vector<std::span<const uint8_t>> runs;
    bool anyData = false, ended = false;
    const uint64_t length = bytes.size();
    uint64_t offset = 8;
    while (offset + 12 <= length) {
        auto chunkLength = static_cast<int32_t>(ReadBigEndian32(bytes.data() + offset));
        if (chunkLength < 0 || offset + 12 + uint64_t(chunkLength) > length) Fail("truncated chunk");
        const uint8_t* type = bytes.data() + offset + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            if (chunkLength > 0) {
                runs.push_back(bytes.subspan(offset + 8, size_t(chunkLength)));
                anyData = true;
            }
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
            break;
        }
        offset += 12 + uint64_t(chunkLength);
    }
    if (ended && !anyData) Fail("no pixel data");
    if (!ended) Fail("no IEND");

    const int64_t pixels = int64_t(header.Width) * header.Height;
    if (header.Width > MaxSide || header.Height > MaxSide || pixels > MaxPixels)
        throw ProjectException::TooLarge(std::to_string(header.Width) + "\u00D7" + std::to_string(header.Height) +
                                         " past " + std::to_string(MaxPixels) + " pixels");

    // Rows are inflated, unfiltered and converted one at a time: memory beyond the pixel buffer is two
    // rows, and inflation stops at the last byte of the last row.
    const size_t channels = size_t(header.Channels);
    const size_t rowLength = size_t(header.Width) * channels;
    PixelBufferRef result = PixelBuffer::Allocate(header.Width, header.Height);
    std::vector<uint8_t> rows(2 * (rowLength + 1), 0);
    uint8_t* current = rows.data();
    uint8_t* previous = rows.data() + rowLength + 1;  // its filter byte is never read
    Inflater inflater(std::move(runs));
    int badFilter = -1;
    uint8_t* pixelsOut = result->Data();
    const int64_t stride = result->Stride();
    for (int32_t y = 0; y < header.Height; ++y) {
        if (!inflater.Fill(current, rowLength + 1)) Fail("short pixel data");
        // After an unknown filter the rows are still inflated: a short stream reports first.
        if (badFilter >= 0) continue;
        if (!UnfilterRow(current, previous + 1, rowLength, channels)) {
            badFilter = current[0];
            continue;
        }
        ConvertRow(current + 1, pixelsOut + y * stride, header.Width, header.Channels);
        std::swap(current, previous);
    }
    if (badFilter >= 0) Fail("filter " + std::to_string(badFilter));
    return result;
}

std::vector<uint8_t> Png::Encode(PixelBuffer& buffer) {
    buffer.EnsureMaterialized();
    const int32_t width = buffer.Width(), height = buffer.Height();
    const size_t rowBytes = 1 + size_t(width) * 4;
    std::vector<uint8_t> rows(rowBytes * size_t(height));
    const auto& table = UnpremultiplyTable();
    ParallelForRange(0, height, RowGrain(width), [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const uint8_t* src = buffer.Data() + y * buffer.Stride();
            uint8_t* dst = rows.data() + size_t(y) * rowBytes;
            *dst++ = 0;  // filter type None
            for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
                const uint8_t* column = table.data() + size_t(src[3]) * 256;
                dst[0] = column[src[0]], dst[1] = column[src[1]], dst[2] = column[src[2]], dst[3] = src[3];
            }
        }
    });
    return Assemble(width, height, ColorType::TruecolourAlpha, rows);
}

std::vector<uint8_t> Png::EncodeMask(PixelBuffer& buffer) {
    buffer.EnsureMaterialized();
    const int32_t width = buffer.Width(), height = buffer.Height();
    const size_t rowBytes = 1 + size_t(width);
    std::vector<uint8_t> rows(rowBytes * size_t(height));
    ParallelForRange(0, height, RowGrain(width), [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const uint8_t* src = buffer.Data() + y * buffer.Stride();
            uint8_t* dst = rows.data() + size_t(y) * rowBytes;
            *dst++ = 0;
            for (int32_t x = 0; x < width; ++x) dst[x] = src[size_t(x) * 4];
        }
    });
    return Assemble(width, height, ColorType::Greyscale, rows);
}

}  // namespace ormolite
