#pragma once
// Png: the editor's own PNG reader and writer. Files are read from byte arrays in memory (whole or piece
// by piece); they are written into a byte array or straight into an output file.
//
// Reads 8-bit, non-interlaced greyscale, greyscale + alpha, truecolour and truecolour + alpha images
// (colour types 0, 4, 2, 6) into premultiplied pixel buffers; writes 8-bit truecolour + alpha images of
// pixel buffers (colour type 6) and 8-bit greyscale masks (colour type 0) from a buffer's red bytes.
//
// Reading rules worth knowing:
// - Every failure of the file's structure is ProjectException::MissingImage with a fixed detail, tested
//   in this order: "not a PNG", "no IHDR", "empty image", "<depth> bits per channel, expected 8",
//   "interlaced", "colour type <n>", then over the chunks "truncated chunk", "no pixel data",
//   "no IEND", then "short pixel data" and "filter <n>".
// - Chunk CRCs are not verified; ancillary chunks (PLTE, tRNS, gAMA, text...) are ignored; IDAT chunks
//   need not be adjacent; nothing after IEND is read; surplus inflated bytes are ignored.
// - A zlib stream that the decompressor rejects raises FormatError (the decompressor's data error), not
//   the project error.
// - Input is outside data: an image larger than the project limits (a side past MaxSide or more than
//   MaxPixels pixels) is refused with ProjectException::TooLarge before anything is allocated or
//   inflated, and inflation stops once the (row length + 1) x height bytes the image needs are out, so
//   a small file that inflates to gigabytes costs no more than its declared size.
//
// Writing uses filter type 0 only and one zlib stream at level 9 (window 15, memory level 8, default
// strategy). Large images are compressed in independent slices on the worker pool, each slice primed
// with the 32 KiB of rows before it; the slices join into one conforming zlib stream. The slice
// boundaries depend only on the image size, so the bytes never depend on the thread count. The filtered
// rows are made a wave of slices at a time and the compressed slices go straight into the output, so
// writing holds little beyond the image, and beyond the file only when the output is a byte array. The
// pixel data is one IDAT chunk (more only past 2 GiB, each full but the last) whose length is known only
// at the end: an output file is moved back once to fill it in. A byte array and a file get the same
// bytes.
//
// All operations may run on any thread at once; the only shared state is the read-only CRC table.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/base/Limits.h"
#include "core/base/PixelBuffer.h"
#include "core/project/AtomicFile.h"

namespace ormolite {

class Png {
public:
    // The IHDR values of an accepted file.
    struct Header {
        int32_t Width = 0;
        int32_t Height = 0;
        int32_t BitDepth = 8;
        int32_t Channels = 0;  // 1, 2, 3 or 4

        friend bool operator==(const Header&, const Header&) = default;
    };

    // The colour types the writer uses.
    enum class ColorType : uint8_t { Greyscale = 0, TruecolourAlpha = 6 };

    // The project limits that a decoded image must respect.
    static constexpr int32_t MaxSide = Limits::MaxSide;
    static constexpr int64_t MaxPixels = Limits::MaxPixels;

    // A new premultiplied buffer of the image.
    static PixelBufferRef Decode(std::span<const uint8_t> bytes);

    // A file decoded as its bytes arrive, piece by piece (from an archive entry, say), so that the file
    // is never held whole: beyond the pixel buffer it holds two rows and the inflater. Feed notes every
    // failure of the contents and goes on; Finish then reports exactly what Decode reports for the same
    // bytes (a structural failure before a pixel one, whatever order the bytes showed them in), or
    // hands over the image. The pixel buffer is made at the first pixel data of an image within the
    // limits, so a file that fails late has paid for it.
    class StreamDecoder {
    public:
        StreamDecoder();
        ~StreamDecoder();
        StreamDecoder(const StreamDecoder&) = delete;
        StreamDecoder& operator=(const StreamDecoder&) = delete;

        void Feed(std::span<const uint8_t> bytes);
        // The header once the signature and IHDR are in and read well; none before or otherwise.
        const std::optional<Header>& KnownHeader() const noexcept;
        PixelBufferRef Finish();

    private:
        struct State;
        std::unique_ptr<State> state_;
    };
    // Reads only the signature and IHDR.
    static Header ReadHeader(std::span<const uint8_t> bytes);
    // An RGBA PNG of the buffer (colour unpremultiplied).
    static std::vector<uint8_t> Encode(PixelBuffer& buffer);
    // The same PNG written into `output`, which holds nothing yet; answers the number of bytes written.
    // The output's failures pass through, leaving a partial file for the caller to drop (AtomicFile does).
    static uint64_t Encode(PixelBuffer& buffer, IOutputFile& output);
    // Rows of an image, `count` of them from `top`, as a premultiplied buffer of the image's width.
    using RowBands = std::function<PixelBufferRef(int32_t top, int32_t count)>;
    // The same PNG, byte for byte, of a width x height image that is never held whole: its rows are
    // asked for top to bottom in bands of about `bandBytes` (at least one row), each once, and each band
    // is let go before the next is asked for.
    static std::vector<uint8_t> Encode(int32_t width, int32_t height, int64_t bandBytes, const RowBands& bands);
    static uint64_t Encode(int32_t width, int32_t height, int64_t bandBytes, const RowBands& bands,
                           IOutputFile& output);
    // A greyscale PNG holding each pixel's red byte.
    static std::vector<uint8_t> EncodeMask(PixelBuffer& buffer);

    // Steps exposed for tests and benchmarks.
    static uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) noexcept;
    // c when a is 255, 0 when a is 0, else min(255, (c * 255 + a / 2) / a).
    static uint8_t Unpremultiply(uint8_t c, uint8_t a) noexcept;
    // The CRC-32 of PNG chunks (reflected ISO 3309 polynomial), continued from `crc` (start with 0).
    static uint32_t Crc32(std::span<const uint8_t> data, uint32_t crc = 0) noexcept;
};

}  // namespace ormolite
