/*
 * Decodes the four plane compressions into a whole plane or a rectangular window of one, and packs
 * rows with PackBits. DecodeWindow checks the window and dispatches. The zip paths inflate in
 * fixed-size pieces through ZipRows, which keeps only windowed bytes and undoes prediction as the
 * bytes stream past. Short data is not an error: output bytes the data never reaches keep whatever
 * they held. Damaged zip data and oversize planes raise PsdFormat errors.
 */
#include "core/psd/PsdCompression.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "core/base/Errors.h"
#include "core/psd/PsdFormat.h"
#include "core/psd/PsdReader.h"

namespace ormolite::PsdCompression {

namespace {

// PackBits over a virtual row of `rowLength` bytes, keeping bytes [first, first + count) in `out`.
// Returns the row offset reached (it stops once the kept part is complete).
int64_t UnpackRange(const uint8_t* source, int64_t sourceLength, int64_t rowLength, int64_t first, uint8_t* out,
                    int64_t count) {
    // Decoding stops at the end of the kept part rather than the row, since later bytes would be
    // thrown away.
    const int64_t stop = std::min(rowLength, first + count);
    int64_t s = 0;
    int64_t r = 0;
    while (s < sourceLength && r < stop) {
        const auto n = static_cast<int8_t>(source[s]);
        if (n >= 0) {
            // A literal of n + 1 bytes, cut short by the end of the source or the row. s still
            // jumps the full length, which ends the loop when the source is short.
            const int64_t copied = std::min<int64_t>({int64_t{n} + 1, sourceLength - s - 1, rowLength - r});
            const int64_t from = std::max(r, first);
            const int64_t to = std::min(r + copied, stop);
            if (from < to) std::memcpy(out + (from - first), source + s + 1 + (from - r), static_cast<size_t>(to - from));
            s += int64_t{n} + 2;
            r += copied;
        } else if (n == -128) {
            // A -128 header is a no-op and is skipped alone.
            s += 1;
        } else {
            // A run needs its value byte; without it decoding stops.
            if (s + 1 >= sourceLength) break;
            // A run repeats the next byte 1 - n times, e.g. header 0xFE repeats it 3 times.
            const int64_t filled = std::min<int64_t>(1 - int64_t{n}, rowLength - r);
            const int64_t from = std::max(r, first);
            const int64_t to = std::min(r + filled, stop);
            if (from < to) std::memset(out + (from - first), source[s + 1], static_cast<size_t>(to - from));
            s += 2;
            r += filled;
        }
    }
    // Less than rowLength when the source ran out before the kept part was filled.
    return r;
}

void CheckWindow(const Plane& plane, const Window& window, std::span<uint8_t> out) {
    // The comparisons subtract instead of adding window fields, so no sum can overflow.
    const bool inside = window.FirstRow >= 0 && window.RowCount >= 0 && window.FirstByte >= 0 &&
                        window.ByteCount >= 0 && window.FirstRow <= plane.Rows &&
                        window.RowCount <= plane.Rows - window.FirstRow && window.FirstByte <= plane.RowBytes &&
                        window.ByteCount <= plane.RowBytes - window.FirstByte;
    // The window's size was checked against the limits by the caller; a mismatch here is a caller's bug.
    if (!inside || (window.RowCount > 0 && window.ByteCount > static_cast<int64_t>(out.size()) / window.RowCount))
        throw ArgumentError("the window lies outside the plane or the output is too small", "window");
}

void DecodeRaw(std::span<const uint8_t> data, const Plane& plane, const Window& w, uint8_t* out) {
    const auto size = static_cast<int64_t>(data.size());
    for (int64_t i = 0; i < w.RowCount; ++i) {
        const int64_t rowStart = (w.FirstRow + i) * plane.RowBytes + w.FirstByte;
        // Rows past the end of the data are left untouched in out; a partial row is copied as far
        // as the data goes.
        if (rowStart >= size || w.ByteCount == 0) break;
        const int64_t n = std::min(w.ByteCount, size - rowStart);
        std::memcpy(out + i * w.ByteCount, data.data() + rowStart, static_cast<size_t>(n));
    }
}

void DecodePackBits(std::span<const uint8_t> data, const Plane& plane, bool wide, const Window& w, uint8_t* out) {
    const int64_t countBytes = wide ? 4 : 2;
    const auto size = static_cast<int64_t>(data.size());
    // The count table holds one 2-byte or 4-byte big-endian length for each row of the plane,
    // ahead of the row data.
    if (plane.Rows > size / countBytes) throw PsdFormat::Truncated();
    int64_t offset = plane.Rows * countBytes;
    const int64_t lastRow = w.FirstRow + w.RowCount;
    // Rows before the window are still walked, because each row's data offset is the sum of all
    // earlier counts. Rows after the window are never needed.
    for (int64_t row = 0; row < lastRow; ++row) {
        const uint8_t* entry = data.data() + row * countBytes;
        int64_t count;
        if (wide) {
            const uint32_t stored = PsdReader::BigU32(entry);
            // Counts at or above 2^31 saturate, and the clamp below then limits every count to the
            // bytes that remain.
            count = stored >= 0x80000000u ? 2147483647 : stored;
        } else {
            count = PsdReader::BigU16(entry);
        }
        count = std::clamp<int64_t>(count, 0, std::max<int64_t>(0, size - offset));
        if (row >= w.FirstRow && w.ByteCount > 0)
            UnpackRange(data.data() + offset, count, plane.RowBytes, w.FirstByte, out + (row - w.FirstRow) * w.ByteCount,
                        w.ByteCount);
        offset += count;
    }
}

// Receives the inflated bytes of a plane in order and keeps the window, undoing the prediction filter on
// the way. Its state carries across pieces, so the inflate buffer's size never shows in the result.
class ZipRows {
public:
    ZipRows(const Plane& plane, const Window& window, bool predicted, uint8_t* out)
        : plane_(plane), w_(window), predicted_(predicted), out_(out) {}

    // Zero-width rows would never advance row_, so such a plane counts as done at once.
    bool Done() const noexcept { return row_ >= w_.FirstRow + w_.RowCount || plane_.RowBytes == 0; }

    void Consume(uint8_t* p, int64_t n) {
        while (n > 0 && !Done()) {
            // A piece never crosses a row end, so the prediction state is reset exactly at each
            // row boundary.
            const int64_t piece = std::min(n, plane_.RowBytes - col_);
            if (!predicted_ || plane_.Depth == 1 || plane_.Depth == 8) {
                Bytes(p, piece);
            } else if (plane_.Depth == 16) {
                Samples16(p, piece);
            } else {
                Samples32(p, piece);
            }
            p += piece;
            n -= piece;
            col_ += piece;
            if (col_ == plane_.RowBytes) {
                col_ = 0;
                ++row_;
                // Prediction restarts in each row, so the carried byte and sample are cleared.
                carry_ = 0;
                sample_ = 0;
            }
        }
    }

private:
    bool RowKept() const noexcept { return row_ >= w_.FirstRow; }
    uint8_t* RowOut() const noexcept { return out_ + (row_ - w_.FirstRow) * w_.ByteCount; }

    void Emit(int64_t col, uint8_t value) {
        // Only columns inside the window are written; the rest are decoded just for their effect
        // on the running sums.
        if (col >= w_.FirstByte && col < w_.FirstByte + w_.ByteCount) RowOut()[col - w_.FirstByte] = value;
    }

    // Depths 1 and 8 (and any unfiltered plane): a running byte sum, then a straight copy of the kept part.
    void Bytes(uint8_t* p, int64_t n) {
        if (predicted_) {
            uint8_t sum = carry_;
            // The sum is written back into the inflate buffer in place.
            for (int64_t i = 0; i < n; ++i) p[i] = sum = static_cast<uint8_t>(sum + p[i]);
            carry_ = sum;
        }
        if (!RowKept()) return;
        const int64_t from = std::max(col_, w_.FirstByte);
        const int64_t to = std::min(col_ + n, w_.FirstByte + w_.ByteCount);
        if (from < to) std::memcpy(RowOut() + (from - w_.FirstByte), p + (from - col_), static_cast<size_t>(to - from));
    }

    // Big-endian 16-bit samples, each the sum of itself and the sample before; a trailing odd byte stays.
    void Samples16(const uint8_t* p, int64_t n) {
        const bool kept = RowKept();
        for (int64_t i = 0; i < n; ++i) {
            const int64_t col = col_ + i;
            // An even column holds the high byte, kept in carry_ until its low byte arrives. An
            // even column that is the row's last byte has no partner and is emitted as it is.
            if ((col & 1) == 0) {
                if (col + 1 == plane_.RowBytes) {
                    if (kept) Emit(col, p[i]);
                } else {
                    carry_ = p[i];
                }
            } else {
                // Adds the delta to the previous sample modulo 65536. sample_ is 0 at a row start,
                // so the first sample stands as stored.
                sample_ = static_cast<uint16_t>(sample_ + ((carry_ << 8) | p[i]));
                if (kept) {
                    Emit(col - 1, static_cast<uint8_t>(sample_ >> 8));
                    Emit(col, static_cast<uint8_t>(sample_));
                }
            }
        }
    }

    // A running byte sum across the row, then the byte planes put back together: summed byte j of plane
    // j / q becomes byte 4 (j mod q) + j / q of the row (q = row bytes / 4; bytes past 4q stay in place).
    void Samples32(const uint8_t* p, int64_t n) {
        const bool kept = RowKept();
        const int64_t q = plane_.RowBytes / 4;
        uint8_t sum = carry_;
        for (int64_t i = 0; i < n; ++i) {
            sum = static_cast<uint8_t>(sum + p[i]);
            if (!kept) continue;
            const int64_t j = col_ + i;
            // With 8 row bytes q is 2, so summed bytes 0, 1, 2, 3 land at 0, 4, 1, 5.
            Emit(j < 4 * q ? 4 * (j % q) + j / q : j, sum);
        }
        carry_ = sum;
    }

    Plane plane_;
    Window w_;
    bool predicted_;
    uint8_t* out_;
    int64_t row_ = 0;
    int64_t col_ = 0;
    uint8_t carry_ = 0;
    uint16_t sample_ = 0;
};

struct InflateStream {
    z_stream z{};
    InflateStream() {
        // The destructor calls inflateEnd, and copying is deleted, so each started stream is ended
        // once.
        const int status = inflateInit(&z);
        if (status == Z_MEM_ERROR) throw PsdFormat::TooLarge();
        if (status != Z_OK) throw InvalidOperationError("zlib could not start");
    }
    ~InflateStream() { inflateEnd(&z); }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
};

// Streams the inflated bytes to `sink(pointer, count)` through `buffer` until `done()` or the stream ends;
// an early end is not an error, damaged data is.
template <class Sink, class Done>
void InflateInto(std::span<const uint8_t> data, std::span<uint8_t> buffer, Sink&& sink, Done&& done) {
    InflateStream stream;
    z_stream& z = stream.z;
    const uint8_t* next = data.data();
    size_t left = data.size();
    while (!done()) {
        if (z.avail_in == 0 && left > 0) {
            // avail_in is an unsigned int, so input larger than UINT_MAX is fed in successive
            // pieces.
            const auto piece = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
            z.next_in = const_cast<Bytef*>(next);
            z.avail_in = piece;
            next += piece;
            left -= piece;
        }
        // Each call gets the whole buffer again; what the previous call produced has already gone
        // to the sink.
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        const int status = inflate(&z, Z_NO_FLUSH);
        const auto produced = static_cast<int64_t>(buffer.size() - z.avail_out);
        if (produced > 0) sink(buffer.data(), produced);
        if (status == Z_STREAM_END) return;
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT) throw PsdFormat::Invalid("damaged zip data");
        if (status == Z_MEM_ERROR) throw PsdFormat::TooLarge();
        // Z_BUF_ERROR, or a call with no output and no input left, means the data ended early; the
        // rest of the output keeps what it held.
        if (status == Z_BUF_ERROR || (produced == 0 && z.avail_in == 0 && left == 0)) return;  // ended early
    }
}

constexpr int64_t InflateBuffer = 32 * 1024;

void DecodeZip(std::span<const uint8_t> data, const Plane& plane, bool predicted, const Window& w, uint8_t* out) {
    if (w.RowCount == 0 || w.ByteCount == 0) return;
    ZipRows rows(plane, w, predicted, out);
    // The buffer never needs to be larger than what the window's last row reaches.
    const int64_t needed = (w.FirstRow + w.RowCount) * plane.RowBytes;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp<int64_t>(needed, 1, InflateBuffer)));
    InflateInto(
        data, buffer, [&](uint8_t* p, int64_t n) { rows.Consume(p, n); }, [&] { return rows.Done(); });
}

}  // namespace

std::vector<uint8_t> Decode(uint16_t compression, std::span<const uint8_t> data, int64_t rowBytes, int64_t rows,
                            int depth, bool wide) {
    // Dividing keeps rowBytes * rows from overflowing before it is compared with the limit.
    if (rowBytes < 0 || rows < 0 || (rowBytes > 0 && rows > PsdLimits::PlaneBytes / rowBytes))
        throw PsdFormat::TooLarge();
    std::vector<uint8_t> plane;
    try {
        // resize zero-fills, so bytes the data never reaches decode as 0.
        plane.resize(static_cast<size_t>(rowBytes * rows));
    } catch (const std::bad_alloc&) {
        throw PsdFormat::TooLarge();
    }
    const Plane geometry{rowBytes, rows, depth};
    DecodeWindow(compression, data, geometry, wide, Window::Whole(geometry), plane);
    return plane;
}

void DecodeWindow(uint16_t compression, std::span<const uint8_t> data, const Plane& plane, bool wide,
                  const Window& window, std::span<uint8_t> out) {
    if (compression > 3) throw PsdFormat::Invalid("compression " + std::to_string(compression));
    CheckWindow(plane, window, out);
    // 0 is raw, 1 is PackBits, 2 is zip, and 3 is zip with the prediction filter.
    switch (compression) {
        case 0: DecodeRaw(data, plane, window, out.data()); break;
        case 1: DecodePackBits(data, plane, wide, window, out.data()); break;
        case 2: DecodeZip(data, plane, false, window, out.data()); break;
        default: DecodeZip(data, plane, true, window, out.data()); break;
    }
}

bool UnpackRow(std::span<const uint8_t> source, std::span<uint8_t> row) {
    const auto length = static_cast<int64_t>(row.size());
    // True only when the source filled the whole row.
    return UnpackRange(source.data(), static_cast<int64_t>(source.size()), length, 0, row.data(), length) == length;
}

int64_t PackRow(std::span<const uint8_t> row, std::vector<uint8_t>& output) {
    const size_t before = output.size();
    const size_t n = row.size();
    size_t a = 0;
    while (a < n) {
        size_t i = 1;
        while (a + i < n && i < 128 && row[a + i] == row[a]) ++i;
        if (i >= 3) {
            // Three to 128 equal bytes become a run with header 1 - i, e.g. 0xFE for three;
            // shorter repeats go into a literal.
            output.push_back(static_cast<uint8_t>(1 - static_cast<int>(i)));
            output.push_back(row[a]);
            a += i;
            continue;
        }
        size_t j = 0;
        while (a + j < n && j < 128) {
            // A literal stops before any three equal bytes so they can start a run. j is at least
            // 1, because a run starting at a was already taken above.
            if (a + j + 2 < n && row[a + j] == row[a + j + 1] && row[a + j] == row[a + j + 2]) break;
            ++j;
        }
        // Header j - 1 announces j literal bytes, from 1 to 128.
        output.push_back(static_cast<uint8_t>(j - 1));
        output.insert(output.end(), row.begin() + static_cast<ptrdiff_t>(a), row.begin() + static_cast<ptrdiff_t>(a + j));
        a += j;
    }
    // The number of bytes appended for this row; what output held before is kept.
    return static_cast<int64_t>(output.size() - before);
}

void Inflate(std::span<const uint8_t> data, std::span<uint8_t> plane) {
    const auto size = static_cast<int64_t>(plane.size());
    // The whole span is one unpredicted 8-bit row, so the stream inflates straight into it until
    // it is full or the data ends.
    DecodeZip(data, Plane{size, 1, 8}, false, Window{0, 1, 0, size}, plane.data());
}

// The same filters as ZipRows, applied in place to rows that were already inflated.
void Unpredict(std::span<uint8_t> plane, int64_t rowBytes, int64_t rows, int depth) {
    std::vector<uint8_t> summed;
    for (int64_t r = 0; r < rows; ++r) {
        uint8_t* row = plane.data() + r * rowBytes;
        if (depth == 16) {
            // From the second sample on, each big-endian 16-bit value adds the one before modulo
            // 65536; a trailing odd byte is left as it is.
            for (int64_t i = 2; i + 1 < rowBytes; i += 2) {
                const auto value = static_cast<uint16_t>(((row[i] << 8) | row[i + 1]) + ((row[i - 2] << 8) | row[i - 1]));
                row[i] = static_cast<uint8_t>(value >> 8);
                row[i + 1] = static_cast<uint8_t>(value);
            }
        } else {
            // Depths other than 16 take a running byte sum. For 32, the row is then rebuilt from
            // its q byte planes, with byte p of sample k taken from summed byte p * q + k.
            for (int64_t i = 1; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - 1]);
            if (depth == 32) {
                summed.assign(row, row + rowBytes);
                const int64_t q = rowBytes / 4;
                for (int64_t k = 0; k < q; ++k)
                    for (int64_t p = 0; p < 4; ++p) row[4 * k + p] = summed[static_cast<size_t>(p * q + k)];
            }
        }
    }
}

}  // namespace ormolite::PsdCompression
