#include "core/project/Png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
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

// ---- deflating ----------------------------------------------------------------------------------

constexpr int Level = 9;
constexpr int WindowBits = 15;
constexpr int MemoryLevel = 8;
constexpr size_t Window = size_t(1) << WindowBits;
// Slices of the filtered rows compressed in parallel: an eighth of the rows, in whole 64 KiB, so that a
// picture of a few megabytes keeps eight workers busy (level 9 spends about a second on a megabyte of
// noise), but no less than 256 KiB, where the 32 KiB primed dictionary and the few bytes of each flush
// marker still cost well under a hundredth of the output, and no more than 1 MiB. The size depends
// only on the image's size, never on the thread count.
constexpr size_t LeastSlice = size_t(256) << 10, MostSlice = size_t(1) << 20, SliceStep = size_t(64) << 10;
size_t SliceBytesOf(size_t size) { return std::clamp((size / 8 + SliceStep - 1) / SliceStep * SliceStep, LeastSlice, MostSlice); }

// Raw DEFLATE of `size` bytes at `data`, primed with the `primed` bytes before them (the window before
// the slice); the last slice finishes the stream, the others end on a byte boundary with a sync flush
// so that slices concatenate.
std::vector<uint8_t> DeflateSlice(const uint8_t* data, size_t size, size_t primed, bool last) {
    z_stream stream{};
    if (deflateInit2(&stream, Level, Z_DEFLATED, -WindowBits, MemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw OutOfMemoryError();
    struct Ender {
        z_stream* s;
        ~Ender() { deflateEnd(s); }
    } ender{&stream};
    if (primed > 0) deflateSetDictionary(&stream, data - primed, static_cast<uInt>(primed));
    std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(size)) + 16);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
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

// The file as it is written: counts its bytes, so that a chunk's length can be filled in once known.
class FileWriter {
public:
    explicit FileWriter(IOutputFile& output) : output_(output) {}

    void Put(std::span<const uint8_t> bytes) {
        output_.Write(bytes);
        size_ += bytes.size();
    }
    // Overwrites bytes already written at `at` and goes back to the end.
    void PutAt(uint64_t at, std::span<const uint8_t> bytes) {
        output_.Seek(at);
        output_.Write(bytes);
        output_.Seek(size_);
    }
    void Chunk(const char type[4], std::span<const uint8_t> data) {
        uint8_t head[8];
        StoreBigEndian32(head, static_cast<uint32_t>(data.size()));
        std::memcpy(head + 4, type, 4);
        Put(head);
        if (!data.empty()) Put(data);
        uint8_t crc[4];
        StoreBigEndian32(crc, Png::Crc32(data, Png::Crc32({head + 4, 4})));
        Put(crc);
    }
    uint64_t Size() const noexcept { return size_; }

private:
    IOutputFile& output_;
    uint64_t size_ = 0;
};

// The zlib stream's bytes written as IDAT chunks: one chunk, or as many as the largest chunk length
// (which only images far beyond the project limits can reach) makes necessary, each full but the last,
// as the format allows. A chunk's length goes in when the chunk closes; its CRC runs along with the data.
class IdatWriter {
public:
    explicit IdatWriter(FileWriter& out) : out_(out) {}

    void Put(const uint8_t* data, size_t size) {
        while (size > 0) {
            if (!open_) {
                start_ = out_.Size();
                const uint8_t head[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
                out_.Put(head);
                crc_ = Png::Crc32({head + 4, 4});
                length_ = 0;
                open_ = true;
            }
            const size_t take = std::min(size, MaxChunk - length_);
            out_.Put({data, take});
            crc_ = Png::Crc32({data, take}, crc_);
            length_ += take;
            data += take;
            size -= take;
            if (length_ == MaxChunk) Close();
        }
    }
    void Close() {
        if (!open_) return;
        uint8_t length[4];
        StoreBigEndian32(length, static_cast<uint32_t>(length_));
        out_.PutAt(start_, length);
        uint8_t crc[4];
        StoreBigEndian32(crc, crc_);
        out_.Put(crc);
        open_ = false;
    }

private:
    static constexpr size_t MaxChunk = 0x7FFFFFFF;
    FileWriter& out_;
    uint64_t start_ = 0;
    size_t length_ = 0;
    uint32_t crc_ = 0;
    bool open_ = false;
};

// A file made in memory: bytes at the position, which Seek moves within what was written.
class MemoryOutput final : public IOutputFile {
public:
    // `expected` bytes are set aside at once so that the file is not copied as it grows; memory the file
    // does not fill is never touched.
    explicit MemoryOutput(size_t expected) { bytes_.reserve(expected); }

    void Write(std::span<const uint8_t> bytes) override {
        if (bytes.empty()) return;
        const size_t over = std::min(bytes.size(), bytes_.size() - at_);
        std::memcpy(bytes_.data() + at_, bytes.data(), over);
        bytes_.insert(bytes_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(over), bytes.end());
        at_ += bytes.size();
    }
    void Seek(uint64_t position) override {
        if (position > bytes_.size()) throw InvalidOperationError("a position past the written bytes");
        at_ = size_t(position);
    }
    void Close() override {}
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

// Room for a whole file of `rowBytes` x `height` filtered bytes: compressed rows are rarely much larger
// than the rows.
size_t ExpectedFileBytes(size_t rowBytes, int32_t height) {
    const size_t size = rowBytes * size_t(height);
    return 8 + 25 + size + size / 256 + (size / LeastSlice + 1) * 32 + 64;
}

// Writes `rows` filtered rows (filter byte and samples) from row `first` on at `out`.
using FilteredRows = std::function<void(int64_t first, int64_t rows, uint8_t* out)>;

// Writes the PNG file of an image whose filtered rows (`rowBytes` each) are made on demand, in order,
// each row once, and answers its size. The zlib stream is compressed in slices of the row bytes, a
// wave of slices at a time on the worker pool, each slice primed with the 32 KiB before it; the slices
// join into one conforming stream. Only a wave of rows (and the window before it) and its compressed
// slices are held, never all the rows or the file. The slice boundaries depend only on the image size,
// so the bytes never depend on the thread count.
uint64_t Assemble(int32_t width, int32_t height, Png::ColorType type, size_t rowBytes, const FilteredRows& filtered,
                  IOutputFile& output) {
    const size_t size = rowBytes * size_t(height);
    const size_t sliceBytes = SliceBytesOf(size);
    const size_t slices = std::max<size_t>(1, (size + sliceBytes - 1) / sliceBytes);
    const size_t wave = size_t(std::max(1, Parallelism()));

    FileWriter out(output);
    out.Put(Signature);
    uint8_t header[13] = {};
    StoreBigEndian32(header, uint32_t(width));
    StoreBigEndian32(header + 4, uint32_t(height));
    header[8] = 8;
    header[9] = static_cast<uint8_t>(type);
    out.Chunk("IHDR", header);

    IdatWriter idat(out);
    // CMF 0x78: DEFLATE with a 32 KiB window; FLG 0xDA: level 9 ("maximum compression"), no preset
    // dictionary, check bits making 0x78DA a multiple of 31.
    const uint8_t zlibHeader[2] = {0x78, 0xDA};
    idat.Put(zlibHeader, 2);

    // The row bytes from stream offset `held` on; rows are made up to `made`.
    std::vector<uint8_t> window;
    window.reserve(std::min(size, wave * sliceBytes + Window + 2 * rowBytes));
    size_t held = 0;
    int64_t made = 0;
    uLong adler = adler32(0, nullptr, 0);
    std::vector<std::vector<uint8_t>> parts(wave);
    std::vector<uLong> adlers(wave);
    for (size_t first = 0; first < slices; first += wave) {
        const size_t count = std::min(wave, slices - first);
        const size_t need = std::min(size, (first + count) * sliceBytes);
        const int64_t rowsNeeded = int64_t((need + rowBytes - 1) / rowBytes);
        if (rowsNeeded > made) {
            const size_t at = window.size();
            window.resize(at + size_t(rowsNeeded - made) * rowBytes);
            filtered(made, rowsNeeded - made, window.data() + at);
            made = rowsNeeded;
        }
        ParallelForRange(0, int64_t(count), 1, [&](int64_t lo, int64_t hi) {
            for (int64_t k = lo; k < hi; ++k) {
                const size_t i = first + size_t(k);
                const size_t begin = i * sliceBytes, end = std::min(size, begin + sliceBytes);
                const uint8_t* data = window.data() + (begin - held);
                parts[size_t(k)] = DeflateSlice(data, end - begin, std::min(begin, Window), i + 1 == slices);
                adlers[size_t(k)] = adler32(adler32(0, nullptr, 0), data, static_cast<uInt>(end - begin));
            }
        });
        for (size_t k = 0; k < count; ++k) {
            const size_t i = first + k;
            const size_t begin = i * sliceBytes, end = std::min(size, begin + sliceBytes);
            adler = i == 0 ? adlers[0] : adler32_combine(adler, adlers[k], static_cast<z_off_t>(end - begin));
            idat.Put(parts[k].data(), parts[k].size());
            parts[k] = {};
        }
        // Keep the window the next wave's first slice is primed with.
        const size_t next = (first + count) * sliceBytes;
        const size_t keep = next > Window ? next - Window : 0;
        if (keep > held) {
            const size_t drop = std::min(keep - held, window.size());
            window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(drop));
            held += drop;
        }
    }
    uint8_t check[4];
    StoreBigEndian32(check, static_cast<uint32_t>(adler));
    idat.Put(check, 4);
    idat.Close();
    out.Chunk("IEND", {});
    return out.Size();
}

// The file made in memory.
std::vector<uint8_t> Assembled(int32_t height, size_t rowBytes, const std::function<void(IOutputFile&)>& write) {
    MemoryOutput output(ExpectedFileBytes(rowBytes, height));
    write(output);
    return output.Take();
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

// ---- reading as the bytes arrive ----------------------------------------------------------------

// The file is walked chunk by chunk as its bytes come in; IDAT data goes to the inflater at once, and
// each row is unfiltered and converted as soon as it is complete. Failures are only noted while
// feeding and reported by Finish in the order the format's rules give them, whatever order the bytes
// showed them in: the header's, then the chunk structure's, then the size limits, then the pixel
// data's (damaged zlib data, short data, an unknown filter).
struct Png::StreamDecoder::State {
    uint64_t Fed = 0;
    std::vector<uint8_t> Head;  // the signature and IHDR, until complete
    std::optional<Header> Known;
    bool HeadFailed = false;
    bool TooLarge = false;

    // The chunk being walked: where it starts in the file, its 8 header bytes as they arrive, its
    // length and type once known, and how many of its data and CRC bytes are still to come.
    uint64_t ChunkStart = 33;
    uint8_t ChunkHead[8] = {};
    size_t ChunkHeadBytes = 0;
    uint64_t Remaining = 0;
    bool InData = false;
    bool IsIdat = false, IsIend = false;
    bool Broken = false;  // a chunk length past the format's range: nothing after it is walked
    bool AnyData = false, Ended = false;

    // Decoding.
    bool Started = false, InflaterReady = false, InflateDone = false;
    z_stream Stream{};
    std::exception_ptr DataFailure;
    PixelBufferRef Result;
    std::vector<uint8_t> Rows;
    uint8_t* Current = nullptr;
    uint8_t* Previous = nullptr;
    size_t RowLength = 0, RowFill = 0;
    int32_t Row = 0;
    int BadFilter = -1;

    ~State() {
        if (InflaterReady) inflateEnd(&Stream);
    }

    void Start() {
        Started = true;
        const Header& h = *Known;
        RowLength = size_t(h.Width) * size_t(h.Channels);
        Result = PixelBuffer::Allocate(h.Width, h.Height);
        Rows.assign(2 * (RowLength + 1), 0);
        Current = Rows.data();
        Previous = Rows.data() + RowLength + 1;  // its filter byte is never read
        if (inflateInit(&Stream) != Z_OK) throw OutOfMemoryError();
        InflaterReady = true;
    }

    void FinishRow() {
        const Header& h = *Known;
        // After an unknown filter the rows are still inflated: a short stream reports first.
        if (BadFilter < 0) {
            if (!UnfilterRow(Current, Previous + 1, RowLength, size_t(h.Channels))) {
                BadFilter = Current[0];
            } else {
                ConvertRow(Current + 1, Result->Data() + int64_t(Row) * Result->Stride(), h.Width, h.Channels);
                std::swap(Current, Previous);
            }
        }
        ++Row;
        RowFill = 0;
        if (Row == h.Height) InflateDone = true;  // inflation stops at the last byte of the last row
    }

    void Inflate(const uint8_t* data, size_t size) {
        if (TooLarge || InflateDone || size == 0) return;
        if (!Started) Start();
        Stream.next_in = const_cast<Bytef*>(data);
        Stream.avail_in = static_cast<uInt>(size);
        while (Stream.avail_in > 0 && !InflateDone) {
            Stream.next_out = Current + RowFill;
            Stream.avail_out = static_cast<uInt>(RowLength + 1 - RowFill);
            const int result = inflate(&Stream, Z_NO_FLUSH);
            RowFill = RowLength + 1 - Stream.avail_out;
            if (RowFill == RowLength + 1) FinishRow();
            if (result == Z_STREAM_END) {
                InflateDone = true;
            } else if (result == Z_MEM_ERROR) {
                DataFailure = std::make_exception_ptr(OutOfMemoryError());
                InflateDone = true;
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                try {
                    ZlibDataError(Stream);
                } catch (...) {
                    DataFailure = std::current_exception();
                }
                InflateDone = true;
            }
        }
    }

    void TakeHead() {
        try {
            Known = ReadHeader(Head);
        } catch (const ProjectException&) {
            HeadFailed = true;
            return;
        }
        TooLarge = Known->Width > MaxSide || Known->Height > MaxSide || int64_t(Known->Width) * Known->Height > MaxPixels;
    }

    // Walks `size` bytes of chunks.
    void Walk(const uint8_t* data, size_t size) {
        while (size > 0 && !Ended && !Broken) {
            if (!InData) {
                const size_t take = std::min(size, 8 - ChunkHeadBytes);
                std::memcpy(ChunkHead + ChunkHeadBytes, data, take);
                ChunkHeadBytes += take;
                data += take;
                size -= take;
                if (ChunkHeadBytes < 8) return;
                const auto length = static_cast<int32_t>(ReadBigEndian32(ChunkHead));
                if (length < 0) {
                    Broken = true;
                    return;
                }
                IsIdat = std::memcmp(ChunkHead + 4, "IDAT", 4) == 0;
                IsIend = std::memcmp(ChunkHead + 4, "IEND", 4) == 0;
                if (IsIdat && length > 0) AnyData = true;
                Remaining = uint64_t(length) + 4;  // the data and the CRC
                InData = true;
            }
            const size_t take = size_t(std::min<uint64_t>(size, Remaining));
            // The data part of an IDAT (its CRC, the last 4 bytes, is not pixel data).
            if (IsIdat && Remaining > 4) Inflate(data, size_t(std::min<uint64_t>(take, Remaining - 4)));
            Remaining -= take;
            data += take;
            size -= take;
            if (Remaining == 0) {
                ChunkStart += 8 + (ReadBigEndian32(ChunkHead) + uint64_t(4));
                ChunkHeadBytes = 0;
                InData = false;
                if (IsIend) Ended = true;  // nothing after IEND is read
            }
        }
    }
};

Png::StreamDecoder::StreamDecoder() : state_(std::make_unique<State>()) {}
Png::StreamDecoder::~StreamDecoder() = default;

const std::optional<Png::Header>& Png::StreamDecoder::KnownHeader() const noexcept { return state_->Known; }

void Png::StreamDecoder::Feed(std::span<const uint8_t> bytes) {
    State& s = *state_;
    s.Fed += bytes.size();
    if (s.HeadFailed) return;
    if (!s.Known) {
        const size_t take = std::min(bytes.size(), 33 - s.Head.size());
        s.Head.insert(s.Head.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (s.Head.size() < 33) return;
        s.TakeHead();
        if (s.HeadFailed) return;
    }
    s.Walk(bytes.data(), bytes.size());
}

PixelBufferRef Png::StreamDecoder::Finish() {
    State& s = *state_;
    if (!s.Known) ReadHeader(s.Head);  // throws the header's failure: too short, or what ReadHeader finds
    if (!s.Ended) {
        // A chunk whose 12 bytes of frame were all there but that the file cuts short (or whose length
        // is out of range) is truncated; a file that just stops between chunks has no IEND.
        if (s.Fed - s.ChunkStart >= 12) Fail("truncated chunk");
        Fail("no IEND");
    }
    if (!s.AnyData) Fail("no pixel data");
    const Header& h = *s.Known;
    if (s.TooLarge)
        throw ProjectException::TooLarge(std::to_string(h.Width) + "\u00D7" + std::to_string(h.Height) + " past " +
                                         std::to_string(MaxPixels) + " pixels");
    if (s.DataFailure) std::rethrow_exception(s.DataFailure);
    if (s.Row < h.Height) Fail("short pixel data");
    if (s.BadFilter >= 0) Fail("filter " + std::to_string(s.BadFilter));
    return std::move(s.Result);
}

PixelBufferRef Png::Decode(std::span<const uint8_t> bytes) {
    StreamDecoder decoder;
    decoder.Feed(bytes);
    return decoder.Finish();
}

namespace {

// Filtered RGBA rows (filter type None, colour unpremultiplied) of `rows` image rows whose first is at
// `source`, `stride` bytes apart.
void RgbaRows(const uint8_t* source, int64_t stride, int32_t width, int64_t rows, uint8_t* out) {
    const size_t rowBytes = 1 + size_t(width) * 4;
    const auto& table = UnpremultiplyTable();
    ParallelForRange(0, rows, RowGrain(width), [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const uint8_t* src = source + y * stride;
            uint8_t* dst = out + size_t(y) * rowBytes;
            *dst++ = 0;  // filter type None
            for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
                const uint8_t* column = table.data() + size_t(src[3]) * 256;
                dst[0] = column[src[0]], dst[1] = column[src[1]], dst[2] = column[src[2]], dst[3] = src[3];
            }
        }
    });
}

}  // namespace

std::vector<uint8_t> Png::Encode(PixelBuffer& buffer) {
    return Assembled(buffer.Height(), 1 + size_t(buffer.Width()) * 4,
                     [&](IOutputFile& output) { Encode(buffer, output); });
}

uint64_t Png::Encode(PixelBuffer& buffer, IOutputFile& output) {
    buffer.EnsureMaterialized();
    const int32_t width = buffer.Width();
    return Assemble(width, buffer.Height(), ColorType::TruecolourAlpha, 1 + size_t(width) * 4,
                    [&](int64_t first, int64_t rows, uint8_t* out) {
                        RgbaRows(buffer.Data() + first * buffer.Stride(), buffer.Stride(), width, rows, out);
                    },
                    output);
}

std::vector<uint8_t> Png::Encode(int32_t width, int32_t height, int64_t bandBytes, const RowBands& bands) {
    if (width <= 0 || height <= 0) throw ArgumentError("an image has at least one pixel", "width");
    return Assembled(height, 1 + size_t(width) * 4,
                     [&](IOutputFile& output) { Encode(width, height, bandBytes, bands, output); });
}

uint64_t Png::Encode(int32_t width, int32_t height, int64_t bandBytes, const RowBands& bands, IOutputFile& output) {
    if (width <= 0 || height <= 0) throw ArgumentError("an image has at least one pixel", "width");
    const int64_t bandRows = std::max<int64_t>(1, bandBytes / (int64_t(width) * 4));
    PixelBufferRef band;
    int64_t top = 0;
    return Assemble(width, height, ColorType::TruecolourAlpha, 1 + size_t(width) * 4,
                    [&](int64_t first, int64_t rows, uint8_t* out) {
                        const size_t rowBytes = 1 + size_t(width) * 4;
                        for (int64_t y = first; y < first + rows;) {
                            if (!band || y >= top + band->Height()) {
                                band.Reset();
                                top = y;
                                const int64_t count = std::min<int64_t>(bandRows, height - y);
                                band = bands(static_cast<int32_t>(y), static_cast<int32_t>(count));
                                if (!band || band->Width() != width || band->Height() != count)
                                    throw InvalidOperationError("a band of rows has the wrong size");
                                band->EnsureMaterialized();
                            }
                            const int64_t n = std::min(first + rows, top + band->Height()) - y;
                            RgbaRows(band->Data() + (y - top) * band->Stride(), band->Stride(), width, n,
                                     out + size_t(y - first) * rowBytes);
                            y += n;
                        }
                    },
                    output);
}

std::vector<uint8_t> Png::EncodeMask(PixelBuffer& buffer) {
    buffer.EnsureMaterialized();
    const int32_t width = buffer.Width();
    const size_t rowBytes = 1 + size_t(width);
    return Assembled(buffer.Height(), rowBytes, [&](IOutputFile& output) {
        Assemble(width, buffer.Height(), ColorType::Greyscale, rowBytes,
                 [&](int64_t first, int64_t rows, uint8_t* out) {
                     ParallelForRange(first, first + rows, RowGrain(width), [&](int64_t lo, int64_t hi) {
                         for (int64_t y = lo; y < hi; ++y) {
                             const uint8_t* src = buffer.Data() + y * buffer.Stride();
                             uint8_t* dst = out + size_t(y - first) * rowBytes;
                             *dst++ = 0;
                             for (int32_t x = 0; x < width; ++x) dst[x] = src[size_t(x) * 4];
                         }
                     });
                 },
                 output);
    });
}

}  // namespace ormolite
