// The pixel planes of a PsdFile: decoding a window of a channel and converting samples to 8 bits.
#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/psd/PsdCompression.h"
#include "core/psd/PsdFile.h"
#include "core/psd/PsdFormat.h"

namespace ormolite {

namespace {

// A linear value in 0..1 encoded with the sRGB curve.
double EncodeSrgb(double f) { return f <= 0.0031308 ? 12.92 * f : 1.055 * std::pow(f, 0.4166666666666667) - 0.055; }

uint8_t FromFloat(float sample, bool curve) {
    double f = sample;
    if (!std::isfinite(f) || f < 0) f = 0;
    if (f > 1) f = 1;
    if (curve) f = EncodeSrgb(f);
    return static_cast<uint8_t>(RoundHalfEven(f * 255));
}

}  // namespace

std::vector<uint8_t> PsdFile::Allocate(int64_t bytes) const {
    if (bytes < 0 || bytes > PsdLimits::PlaneBytes) throw PsdFormat::TooLarge();
    try {
        std::vector<uint8_t> buffer(static_cast<size_t>(bytes));
        planeBytes_.Value += bytes;
        return buffer;
    } catch (const std::bad_alloc&) {
        throw PsdFormat::TooLarge();
    }
}

std::vector<uint8_t> PsdFile::ToEightBit(std::span<const uint8_t> data, int64_t rowBytes, int64_t firstPixel,
                                         int64_t width, int64_t height, bool colour) const {
    if (Depth == 8 && firstPixel == 0 && rowBytes == width) {
        std::vector<uint8_t> out = Allocate(width * height);
        std::copy_n(data.begin(), std::min<size_t>(data.size(), out.size()), out.begin());
        return out;
    }
    std::vector<uint8_t> out = Allocate(width * height);
    const bool curve = colour && Mode != 9;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = data.data() + y * rowBytes;
        uint8_t* target = out.data() + y * width;
        switch (Depth) {
            case 1:
                for (int64_t x = 0; x < width; ++x) {
                    const int64_t bit = firstPixel + x;
                    target[x] = (row[bit / 8] >> (7 - bit % 8)) & 1 ? 0 : 255;
                }
                break;
            case 8: std::copy_n(row + firstPixel, width, target); break;
            case 16:
                for (int64_t x = 0; x < width; ++x) {
                    const uint32_t v = PsdReader::BigU16(row + 2 * (firstPixel + x));
                    target[x] = static_cast<uint8_t>((v * 255 + 32767) / 65535);
                }
                break;
            default:
                for (int64_t x = 0; x < width; ++x)
                    target[x] = FromFloat(std::bit_cast<float>(PsdReader::BigU32(row + 4 * (firstPixel + x))), curve);
                break;
        }
    }
    return out;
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

std::optional<std::vector<uint8_t>> PsdFile::DecodePlane(const PsdChannel* channel, int64_t width, int64_t height,
                                                         bool colour, const PsdWindow& window) const {
    if (!channel || width <= 0 || height <= 0) return std::nullopt;
    if (window.X < 0 || window.Y < 0 || window.Width < 0 || window.Height < 0 || window.X > width ||
        window.Y > height || window.Width > width - window.X || window.Height > height - window.Y)
        throw ArgumentError("the window lies outside the plane", "window");
    if (window.Width > 0 && window.Height > PsdLimits::PlaneBytes / window.Width) throw PsdFormat::TooLarge();
    if (channel->Length < 2) return Allocate(window.Width * window.Height);

    const auto fileSize = static_cast<int64_t>(bytes_.size());
    const int64_t offset = std::min(channel->Offset, fileSize);
    PsdReader r = PsdReader::At(bytes_, offset, std::min(channel->Length, fileSize - offset));
    const uint16_t code = r.U16();
    const auto data = r.Take(r.Remaining());

    const int64_t rowBytes = RowBytes(width);
    int64_t firstByte, byteCount, firstPixel = 0;
    if (Depth == 1) {
        firstByte = window.X / 8;
        byteCount = (window.X + window.Width + 7) / 8 - firstByte;
        firstPixel = window.X % 8;
    } else {
        const int64_t sample = Depth / 8;
        firstByte = window.X * sample;
        byteCount = window.Width * sample;
    }
    if (window.Height > 0 && byteCount > PsdLimits::PlaneBytes / window.Height) throw PsdFormat::TooLarge();
    std::vector<uint8_t> decoded = Allocate(byteCount * window.Height);
    PsdCompression::DecodeWindow(code, data, PsdCompression::Plane{rowBytes, height, Depth}, Wide(),
                                 PsdCompression::Window{window.Y, window.Height, firstByte, byteCount}, decoded);
    if (Depth == 8) return decoded;
    return ToEightBit(decoded, byteCount, firstPixel, window.Width, window.Height, colour);
}

std::vector<std::vector<uint8_t>> PsdFile::Composite() const { return Composite(ChannelCount); }

std::vector<std::vector<uint8_t>> PsdFile::Composite(int count) const {
    try {
        return DecodeComposite(count);
    } catch (const std::bad_alloc&) {
        throw PsdFormat::TooLarge();
    }
}

std::vector<std::vector<uint8_t>> PsdFile::DecodeComposite(int count) const {
    count = std::clamp(count, 0, ChannelCount);
    PsdReader r = PsdReader::At(bytes_, ImageDataOffset, static_cast<int64_t>(bytes_.size()) - ImageDataOffset);
    const uint16_t code = r.U16();
    const auto data = r.Take(r.Remaining());
    const int64_t rowBytes = RowBytes(Width);
    // All channels are stored as one plane of channels x height rows (PackBits with one count table).
    const PsdCompression::Plane all{rowBytes, int64_t{ChannelCount} * Height, Depth};
    if (rowBytes > 0 && int64_t{count} * Height > PsdLimits::PlaneBytes / rowBytes) throw PsdFormat::TooLarge();
    std::vector<uint8_t> decoded = Allocate(rowBytes * Height * count);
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
