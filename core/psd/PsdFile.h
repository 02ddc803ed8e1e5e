#pragma once
// The structure of a PSD (version 1) or PSB (version 2) file: header, colour-mode data, the two image
// resources the program uses (1005 resolution, 1037 global light angle), the layer records with their
// channels, masks, names and an index of their tagged blocks, and the pixel planes on demand.
//
// Read parses structure only; nothing is decoded until a plane is asked for, and then only the window of
// it that the caller keeps. Every offset kept here is an absolute index into the file's bytes, which the
// PsdFile owns, so users of a record's blocks reopen them with PsdReader::At(file.Bytes(), ...).
//
// Rectangles are computed in 64 bits: a layer or mask whose width or height is not positive or reaches
// 2^31 has no pixels. The layer count is checked against the limit and against the bytes that remain
// before any record is decoded. Any fault is a ProjectException (PsdFormat); an allocation that fails
// while reading becomes the TooLarge project error.
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/psd/PsdCompression.h"
#include "core/psd/PsdReader.h"

namespace ormolite {

struct PsdChannel {
    int16_t Id = 0;  // 0.. colour channels in mode order, -1 transparency, -2 layer mask, -3 real user mask
    int64_t Length = 0;  // stored size, its 2-byte compression code included
    int64_t Offset = 0;  // where the data begins
};

// A rectangle of a layer or mask in canvas coordinates, as stored.
struct PsdRect {
    int32_t Top = 0, Left = 0, Bottom = 0, Right = 0;
    // Width and height in 64 bits; 0 when not positive or 2^31 or more (no pixels).
    int64_t Width() const noexcept;
    int64_t Height() const noexcept;
    bool Empty() const noexcept { return Width() == 0 || Height() == 0; }
    friend bool operator==(const PsdRect&, const PsdRect&) = default;
};

struct PsdMaskRecord {
    PsdRect Rect;
    uint8_t DefaultColour = 0;  // the mask value outside the rectangle
    uint8_t Flags = 0;          // 2: disabled; 16: density or feather parameters present
    bool HasReal = false;       // a second (real user) mask follows
    uint8_t RealFlags = 0;
    uint8_t RealDefaultColour = 0;
    PsdRect RealRect;
};

struct PsdBlockSpan {
    int64_t Offset = 0;
    int64_t Length = 0;
};

struct PsdLayerRecord {
    PsdRect Rect;
    std::vector<PsdChannel> Channels;
    std::string BlendKey = "norm";
    uint8_t Opacity = 255;
    uint8_t Clipping = 0;  // non-zero: clips to the layer below
    uint8_t Flags = 0;     // 2: hidden
    std::optional<PsdMaskRecord> Mask;
    std::string Name;
    // Tagged blocks by key: where each body starts and how long it is; the first block of a key wins.
    std::map<std::string, PsdBlockSpan> Blocks;

    const PsdChannel* Channel(int16_t id) const;
    const PsdBlockSpan* Block(const std::string& key) const;
};

// A window of a plane in the plane's own pixel coordinates.
struct PsdWindow {
    int64_t X = 0, Y = 0, Width = 0, Height = 0;
};

class PsdFile {
public:
    static PsdFile Read(std::vector<uint8_t> file);

    std::span<const uint8_t> Bytes() const noexcept { return bytes_; }
    int Version = 1;
    int ChannelCount = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int Depth = 8;
    int Mode = 3;  // 0 bitmap, 1 grey, 2 indexed, 3 RGB, 4 CMYK, 7 multichannel, 8 duotone, 9 Lab
    std::vector<uint8_t> ColourModeData;
    double Resolution = 72;
    int32_t GlobalAngle = 120;
    std::vector<PsdLayerRecord> Layers;  // file order: bottom to top
    bool MergedAlpha = false;
    int64_t ImageDataOffset = 0;

    bool Wide() const noexcept { return Version == 2; }
    // 3 for RGB and Lab, 4 for CMYK, 1 for every other mode.
    int ColourChannels() const noexcept;
    // (width x depth + 7) / 8.
    int64_t RowBytes(int64_t width) const noexcept { return (width * Depth + 7) / 8; }

    // A reader over a record's block, or none when the record has no block of that key.
    std::optional<PsdReader> OpenBlock(const PsdLayerRecord& record, const std::string& key) const;

    // Safe to call from several threads at once.
    // The window of a channel's plane (width x height pixels) as 8-bit samples, window.Width x
    // window.Height bytes; none for no channel or an empty plane. A channel without data (length below 2)
    // gives zeros. `colour` marks colour samples (as against coverage); it matters for 32-bit samples.
    std::optional<std::vector<uint8_t>> Plane(const PsdChannel* channel, int64_t width, int64_t height, bool colour,
                                              const PsdWindow& window) const;
    // The whole plane.
    std::optional<std::vector<uint8_t>> Plane(const PsdChannel* channel, int64_t width, int64_t height,
                                              bool colour) const;
    // As Plane, into the first window.Width x window.Height bytes of `out`, for callers that decode many
    // windows and keep their buffers; samples of other depths than 8 pass through `scratch`. False (and
    // `out` untouched) for no channel or an empty plane; the bytes are those Plane gives.
    bool PlaneInto(const PsdChannel* channel, int64_t width, int64_t height, bool colour, const PsdWindow& window,
                   std::span<uint8_t> out, std::vector<uint8_t>& scratch) const;
    // The composite image: one 8-bit plane per channel of the file, in channel order.
    std::vector<std::vector<uint8_t>> Composite() const;
    // Only the first `count` planes (the rest of the image data is never decoded).
    std::vector<std::vector<uint8_t>> Composite(int count) const;
    // Decoded samples of this file's depth (rows of `rowBytes`, starting at pixel column `firstPixel` of
    // the stored row) to width x height 8-bit samples.
    std::vector<uint8_t> ToEightBit(std::span<const uint8_t> data, int64_t rowBytes, int64_t firstPixel, int64_t width,
                                    int64_t height, bool colour) const;
    void ToEightBitInto(std::span<const uint8_t> data, int64_t rowBytes, int64_t firstPixel, int64_t width,
                        int64_t height, bool colour, uint8_t* out) const;

    // The steps of Read, each over a reader on its section.
    void ReadResources(PsdReader reader);
    void ReadLayersAndMasks(PsdReader reader);
    void ReadLayerInfo(PsdReader reader);
    PsdLayerRecord ReadRecord(PsdReader& reader) const;
    static PsdMaskRecord ReadMask(PsdReader reader, bool hasRealMask);
    // Each tagged block of a section as its key and a reader over its body.
    std::vector<std::pair<std::string, PsdReader>> TaggedBlocks(PsdReader& reader) const;
    // Positions the reader on the next block signature, skipping at most 3 bytes of padding.
    static bool FindSignature(PsdReader& reader);
    // Whether a block of this key has an 8-byte length in this file.
    bool WideBlock(const std::string& key) const noexcept;

    // Bytes allocated so far for the planes of this file (decoded windows and their 8-bit forms), so that
    // tests can show what a hostile file makes the reader take; the only other memory of a decode is the
    // inflater's fixed 32 KiB buffer.
    int64_t PlaneBytesAllocated() const noexcept { return planeBytes_.Value.load(); }

private:
    // A channel's stored data and the bytes of each stored row that hold a window.
    struct Coded {
        uint16_t Code = 0;
        std::span<const uint8_t> Data;
        int64_t RowBytes = 0, FirstByte = 0, ByteCount = 0, FirstPixel = 0;
        PsdCompression::Window Rows(const PsdWindow& window) const {
            return PsdCompression::Window{window.Y, window.Height, FirstByte, ByteCount};
        }
    };
    static void CheckWindow(int64_t width, int64_t height, const PsdWindow& window);
    Coded CodedWindow(const PsdChannel& channel, int64_t width, const PsdWindow& window) const;
    std::vector<uint8_t> Allocate(int64_t bytes) const;
    std::optional<std::vector<uint8_t>> DecodePlane(const PsdChannel* channel, int64_t width, int64_t height,
                                                    bool colour, const PsdWindow& window) const;
    std::vector<std::vector<uint8_t>> DecodeComposite(int count) const;

    std::vector<uint8_t> bytes_;
    // Planes may be decoded on several threads at once.
    struct Counter {
        std::atomic<int64_t> Value{0};
        Counter() = default;
        Counter(const Counter& other) noexcept : Value(other.Value.load()) {}
        Counter& operator=(const Counter& other) noexcept {
            Value.store(other.Value.load());
            return *this;
        }
    };
    mutable Counter planeBytes_;
};

}  // namespace ormolite
