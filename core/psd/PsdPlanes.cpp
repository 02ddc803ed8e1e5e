// The pixel planes of a PsdFile: decoding a window of a channel and converting samples to 8 bits.
#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "core/base/Errors.h"
#include "core/base/LargeMemory.h"
#include "core/base/Numeric.h"
#include "core/psd/PsdCompression.h"
#include "core/psd/PsdFile.h"
#include "core/psd/PsdFormat.h"

namespace ormolite {

namespace {

// A linear value in 0..1 encoded with the sRGB curve.
double EncodeSrgb(double f) { return f <= 0.0031308 ? 12.92 * f : 1.055 * std::pow(f, 0.4166666666666667) - 0.055; }

// Non-finite and negative samples become 0 and samples above 1 become 1 before the optional sRGB
// curve. The result is rounded half to even, so 0.5 without the curve gives 127.5, which rounds to
// 128.
uint8_t FromFloat(float sample, bool curve) {
    double f = sample;
    if (!std::isfinite(f) || f < 0) f = 0;
    if (f > 1) f = 1;
    if (curve) f = EncodeSrgb(f);
    return static_cast<uint8_t>(RoundHalfEven(f * 255));
}

}  // namespace

// Every plane buffer passes through here, so the size limit applies to all of them. A negative
// size, a size above PlaneBytes and a failed allocation all come out as PsdFormat::TooLarge, not
// bad_alloc.
std::vector<uint8_t> PsdFile::Allocate(int64_t bytes) const {
    if (bytes < 0 || bytes > PsdLimits::PlaneBytes) throw PsdFormat::TooLarge();
    try {
        std::vector<uint8_t> buffer;
        buffer.reserve(static_cast<size_t>(bytes));
        LargeMemory::Advise(buffer.data(), buffer.capacity());  // before resize first writes to it
        buffer.resize(static_cast<size_t>(bytes));
        // The running total grows only after the buffer is fully sized, so a failed allocation
        // adds nothing to it.
        planeBytes_.Value += bytes;
        return buffer;
    } catch (const std::bad_alloc&) {
        throw PsdFormat::TooLarge();
    }
}

std::vector<uint8_t> PsdFile::ToEightBit(std::span<const uint8_t> data, int64_t rowBytes, int64_t firstPixel,
                                         int64_t width, int64_t height, bool colour) const {
    std::vector<uint8_t> out = Allocate(width * height);
    // Packed 8-bit rows that start at pixel 0 already are the output, so they are copied whole;
    // the copy stops at the shorter of input and output.
    if (Depth == 8 && firstPixel == 0 && rowBytes == width) {
        std::copy_n(data.begin(), std::min<size_t>(data.size(), out.size()), out.begin());
        return out;
    }
    ToEightBitInto(data, rowBytes, firstPixel, width, height, colour, out.data());
    return out;
}

void PsdFile::ToEightBitInto(std::span<const uint8_t> data, int64_t rowBytes, int64_t firstPixel, int64_t width,
                             int64_t height, bool colour, uint8_t* out) const {
    // The sRGB curve only reaches the float branch below; 1-, 8- and 16-bit samples are converted
    // the same way for colour and non-colour channels.
    const bool curve = colour && Mode != 9;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = data.data() + y * rowBytes;
        uint8_t* target = out + y * width;
        switch (Depth) {
            case 1:
                for (int64_t x = 0; x < width; ++x) {
                    const int64_t bit = firstPixel + x;
                    // Bits are read most significant first; a set bit gives 0 and a clear bit 255.
                    // With firstPixel 3 and x 6, bit 9 is read: byte 1, shifted right by 6.
                    target[x] = (row[bit / 8] >> (7 - bit % 8)) & 1 ? 0 : 255;
                }
                break;
            case 8: std::copy_n(row + firstPixel, width, target); break;
            case 16:
                for (int64_t x = 0; x < width; ++x) {
                    const uint32_t v = PsdReader::BigU16(row + 2 * (firstPixel + x));
                    // Rounds to the nearest 8-bit value: 65535 gives 255 and 32768 gives 128.
                    target[x] = static_cast<uint8_t>((v * 255 + 32767) / 65535);
                }
                break;
            // Any depth other than 1, 8 or 16 is read as 32-bit big-endian floats.
            default:
                for (int64_t x = 0; x < width; ++x)
                    target[x] = FromFloat(std::bit_cast<float>(PsdReader::BigU32(row + 4 * (firstPixel + x))), curve);
                break;
        }
    }
}

std::optional<std::vector<uint8_t>> PsdFile::Plane(const PsdChannel* channel, int64_t width, int64_t height,
                                                   bool colour) const {
    return Plane(channel, width, height, colour, PsdWindow{0, 0, width, height});
}

std::optional<std::vector<uint8_t>> PsdFile::Plane(const PsdChannel* channel, int64_t width, int64_t height,
                                                   bool colour, const PsdWindow& window) const {
    try {
        return DecodePlane(channel, width, height, colour, window);
    } catch (const std::bad_alloc&) {
        throw PsdFormat::TooLarge();
    }
}

// Works like DecodePlane but writes into the caller's buffer and reuses `scratch` for raw rows
// deeper than 8 bits, so repeated windows need no fresh planes. It returns false, with `out`
// untouched, for a null channel or an empty plane. `out` must hold at least window.Width ×
// window.Height bytes.
bool PsdFile::PlaneInto(const PsdChannel* channel, int64_t width, int64_t height, bool colour, const PsdWindow& window,
                        std::span<uint8_t> out, std::vector<uint8_t>& scratch) const {
    try {
        if (!channel || width <= 0 || height <= 0) return false;
        CheckWindow(width, height, window);
        // The check is written as a division so that Width × Height cannot overflow while it is
        // compared with the buffer size.
        if (window.Height > 0 && window.Width > static_cast<int64_t>(out.size()) / window.Height)
            throw ArgumentError("the output is smaller than the window", "out");
        const size_t size = static_cast<size_t>(window.Width * window.Height);
        // Cleared first, so a channel too short to hold a compression code (under 2 bytes) gives
        // an all-zero window.
        std::fill_n(out.begin(), size, uint8_t{0});
        if (channel->Length < 2) return true;
        const Coded coded = CodedWindow(*channel, width, window);
        // At 8 bits the decoded bytes already are the samples, so decoding goes straight into
        // `out`.
        if (Depth == 8) {
            PsdCompression::DecodeWindow(coded.Code, coded.Data, PsdCompression::Plane{coded.RowBytes, height, Depth},
                                         Wide(), coded.Rows(window), out.first(size));
            return true;
        }
        // The same overflow-free size guard as in DecodePlane, applied before scratch grows.
        if (window.Height > 0 && coded.ByteCount > PsdLimits::PlaneBytes / window.Height) throw PsdFormat::TooLarge();
        scratch.assign(static_cast<size_t>(coded.ByteCount * window.Height), 0);
        PsdCompression::DecodeWindow(coded.Code, coded.Data, PsdCompression::Plane{coded.RowBytes, height, Depth}, Wide(),
                                     coded.Rows(window), scratch);
        ToEightBitInto(scratch, coded.ByteCount, coded.FirstPixel, window.Width, window.Height, colour, out.data());
        return true;
    } catch (const std::bad_alloc&) {
        throw PsdFormat::TooLarge();
    }
}

// The window must lie wholly inside the plane; zero width or height is allowed. Its pixel count is
// held to PlaneBytes by a division, so nothing overflows.
void PsdFile::CheckWindow(int64_t width, int64_t height, const PsdWindow& window) {
    if (window.X < 0 || window.Y < 0 || window.Width < 0 || window.Height < 0 || window.X > width ||
        window.Y > height || window.Width > width - window.X || window.Height > height - window.Y)
        throw ArgumentError("the window lies outside the plane", "window");
    if (window.Width > 0 && window.Height > PsdLimits::PlaneBytes / window.Width) throw PsdFormat::TooLarge();
}

// Offset and length are clamped to the file, so a channel record that points past the end gives a
// short or empty reader, and the U16 read then throws Truncated. For 1-bit data, window X 10 and
// width 5 give FirstByte 1, ByteCount (22 / 8) − 1 = 1 and FirstPixel 2.
PsdFile::Coded PsdFile::CodedWindow(const PsdChannel& channel, int64_t width, const PsdWindow& window) const {
    const auto fileSize = static_cast<int64_t>(bytes_.size());
    const int64_t offset = std::min(channel.Offset, fileSize);
    PsdReader r = PsdReader::At(bytes_, offset, std::min(channel.Length, fileSize - offset));
    Coded coded;
    coded.Code = r.U16();
    coded.Data = r.Take(r.Remaining());
    coded.RowBytes = RowBytes(width);
    if (Depth == 1) {
        coded.FirstByte = window.X / 8;
        coded.ByteCount = (window.X + window.Width + 7) / 8 - coded.FirstByte;
        coded.FirstPixel = window.X % 8;
    } else {
        // Each sample takes Depth / 8 bytes: 2 at 16 bits, 4 at 32.
        const int64_t sample = Depth / 8;
        coded.FirstByte = window.X * sample;
        coded.ByteCount = window.Width * sample;
    }
    return coded;
}

std::optional<std::vector<uint8_t>> PsdFile::DecodePlane(const PsdChannel* channel, int64_t width, int64_t height,
                                                         bool colour, const PsdWindow& window) const {
    if (!channel || width <= 0 || height <= 0) return std::nullopt;
    CheckWindow(width, height, window);
    // A channel without a compression code yields a zeroed buffer the size of the window.
    if (channel->Length < 2) return Allocate(window.Width * window.Height);
    const Coded coded = CodedWindow(*channel, width, window);
    if (window.Height > 0 && coded.ByteCount > PsdLimits::PlaneBytes / window.Height) throw PsdFormat::TooLarge();
    std::vector<uint8_t> decoded = Allocate(coded.ByteCount * window.Height);
    PsdCompression::DecodeWindow(coded.Code, coded.Data, PsdCompression::Plane{coded.RowBytes, height, Depth}, Wide(),
                                 coded.Rows(window), decoded);
    if (Depth == 8) return decoded;
    // Deeper samples are converted from the decoded window rows, starting at the bit offset
    // CodedWindow found.
    return ToEightBit(decoded, coded.ByteCount, coded.FirstPixel, window.Width, window.Height, colour);
}

std::vector<std::vector<uint8_t>> PsdFile::Composite() const { return Composite(ChannelCount); }

std::vector<std::vector<uint8_t>> PsdFile::Composite(int count) const {
    try {
        return DecodeComposite(count);
    } catch (const std::bad_alloc&) {
        throw PsdFormat::TooLarge();
    }
}

// `count` is clamped to 0..ChannelCount; channels past it are neither decoded nor returned. Planes
// come in file channel order, and the first ColourChannels() are converted as colour.
std::vector<std::vector<uint8_t>> PsdFile::DecodeComposite(int count) const {
    count = std::clamp(count, 0, ChannelCount);
    PsdReader r = PsdReader::At(bytes_, ImageDataOffset, static_cast<int64_t>(bytes_.size()) - ImageDataOffset);
    const uint16_t code = r.U16();
    const auto data = r.Take(r.Remaining());
    const int64_t rowBytes = RowBytes(Width);
    // All channels are stored as one plane of channels x height rows (PackBits with one count table).
    const PsdCompression::Plane all{rowBytes, int64_t{ChannelCount} * Height, Depth};
    // Guards the size of all requested channels before the multiplication can overflow.
    if (rowBytes > 0 && int64_t{count} * Height > PsdLimits::PlaneBytes / rowBytes) throw PsdFormat::TooLarge();
    std::vector<uint8_t> decoded = Allocate(rowBytes * Height * count);
    // Only the first count × Height rows of the stacked plane are decoded.
    PsdCompression::DecodeWindow(code, data, all, Wide(), PsdCompression::Window{0, int64_t{count} * Height, 0, rowBytes},
                                 decoded);
    std::vector<std::vector<uint8_t>> planes;
    const int64_t planeBytes = rowBytes * Height;
    for (int i = 0; i < count; ++i)
        planes.push_back(ToEightBit(std::span(decoded).subspan(static_cast<size_t>(i * planeBytes), static_cast<size_t>(planeBytes)),
                                    rowBytes, 0, Width, Height, i < ColourChannels()));
    return planes;
}

}  // namespace ormolite
