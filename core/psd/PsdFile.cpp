/*
 * Parses a PSD or PSB byte buffer into a PsdFile that owns the bytes and keeps the header fields,
 * two image resources, the layer records and absolute offsets into the buffer. Read checks the
 * header, then hands each length-prefixed section to ReadResources and ReadLayersAndMasks as a
 * reader over that section. ReadLayerInfo calls ReadRecord and ReadMask for each layer, then walks
 * the channel data that follows all the records. Tagged blocks are located with FindSignature, and
 * WideBlock gives their length width, so Version must be set before any block is read. Block
 * bodies are not parsed here; OpenBlock later reopens them from the stored offset and length.
 */
#include "core/psd/PsdFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <new>

#include "core/base/Numeric.h"
#include "core/psd/PsdCompression.h"
#include "core/psd/PsdFormat.h"

namespace ormolite {

namespace {

// A width or height at or above 2^31 counts as no pixels, so any extent that is kept fits in
// int32_t.
constexpr int64_t NoPixels = int64_t{1} << 31;

// The subtraction is done in 64 bits: Left -10 and Right 20 give 30, while Right equal to or below
// Left gives 0.
int64_t Extent(int32_t from, int32_t to) {
    const int64_t extent = int64_t{to} - from;
    return extent <= 0 || extent >= NoPixels ? 0 : extent;
}

// Four signed 32-bit values in stored order: top, left, bottom, right.
PsdRect ReadRect(PsdReader& r) {
    PsdRect rect;
    rect.Top = r.I32();
    rect.Left = r.I32();
    rect.Bottom = r.I32();
    rect.Right = r.I32();
    return rect;
}

// Keys whose block length is 8 bytes in a version-2 file.
constexpr std::array<std::string_view, 13> WideKeys = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                                       "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};

// The least a layer record can take: rectangle, channel count, blend signature and key, four bytes of
// opacity, clipping, flags and filler, and the extra-data length.
constexpr int64_t SmallestRecord = 16 + 2 + 4 + 4 + 4 + 4;

}  // namespace

int64_t PsdRect::Width() const noexcept { return Extent(Left, Right); }
int64_t PsdRect::Height() const noexcept { return Extent(Top, Bottom); }

// Returns the first channel with this id, or null; the mask code tests for channels -2 and -3 this
// way.
const PsdChannel* PsdLayerRecord::Channel(int16_t id) const {
    for (const auto& channel : Channels)
        if (channel.Id == id) return &channel;
    return nullptr;
}

const PsdBlockSpan* PsdLayerRecord::Block(const std::string& key) const {
    auto found = Blocks.find(key);
    return found == Blocks.end() ? nullptr : &found->second;
}

int PsdFile::ColourChannels() const noexcept {
    if (Mode == 3 || Mode == 9) return 3;
    if (Mode == 4) return 4;
    return 1;
}

// Only version 2 widens block lengths, and only for the listed keys; every other block keeps a
// 4-byte length.
bool PsdFile::WideBlock(const std::string& key) const noexcept {
    return Version == 2 && std::find(WideKeys.begin(), WideKeys.end(), key) != WideKeys.end();
}

std::optional<PsdReader> PsdFile::OpenBlock(const PsdLayerRecord& record, const std::string& key) const {
    const PsdBlockSpan* block = record.Block(key);
    if (!block) return std::nullopt;
    return PsdReader::At(bytes_, block->Offset, block->Length);
}

PsdFile PsdFile::Read(std::vector<uint8_t> file) {
    try {
        PsdFile psd;
        psd.bytes_ = std::move(file);
        PsdReader r(psd.bytes_);
        // The header is read in fixed order: signature, version, six skipped bytes, channel count,
        // height, width, depth and mode.
        if (r.Remaining() < 4 || r.Key() != "8BPS") throw PsdFormat::Invalid("not a PSD");
        psd.Version = r.U16();
        if (psd.Version != 1 && psd.Version != 2) throw PsdFormat::Invalid("version " + std::to_string(psd.Version));
        r.Skip(6);
        psd.ChannelCount = r.U16();
        const uint32_t height = r.U32();
        const uint32_t width = r.U32();
        // A stored size of 2^31 or more would turn negative as int32_t, so it is clamped to
        // 2147483647 and stays positive for the checks below.
        psd.Height = height >= 0x80000000u ? 2147483647 : static_cast<int32_t>(height);
        psd.Width = width >= 0x80000000u ? 2147483647 : static_cast<int32_t>(width);
        psd.Depth = r.U16();
        psd.Mode = r.U16();
        if (psd.ChannelCount < 1 || psd.ChannelCount > PsdLimits::FileChannels)
            throw PsdFormat::Invalid(std::to_string(psd.ChannelCount) + " channels");
        // Below 9 only 1 and 8 are accepted, otherwise only 16 and 32.
        const bool depthOk = psd.Depth < 9 ? (psd.Depth == 1 || psd.Depth == 8) : (psd.Depth == 16 || psd.Depth == 32);
        if (!depthOk) throw PsdFormat::Invalid(std::to_string(psd.Depth) + " bits a channel");
        if (psd.Width == 0 || psd.Height == 0) throw PsdFormat::Invalid("an empty canvas");
        if (psd.Width > PsdLimits::CanvasSide || psd.Height > PsdLimits::CanvasSide ||
            int64_t{psd.Width} * psd.Height > PsdLimits::CanvasArea)
            throw PsdFormat::TooLarge();
        // Three length-prefixed sections follow in order, and only the layer section's length is 8
        // bytes in version 2.
        const auto modeData = r.Take(r.Length(false));
        psd.ColourModeData.assign(modeData.begin(), modeData.end());
        psd.ReadResources(r.Section(r.Length(false)));
        psd.ReadLayersAndMasks(r.Section(r.Length(psd.Version == 2)));
        // The merged image data begins where the layer section ended.
        psd.ImageDataOffset = r.Position();
        return psd;
    } catch (const std::bad_alloc&) {
        throw PsdFormat::TooLarge();
    }
}

void PsdFile::ReadResources(PsdReader r) {
    // A resource needs at least 12 bytes (signature, id, a 2-byte-padded name, size); a shorter
    // tail ends the loop.
    while (r.Remaining() >= 12) {
        r.Skip(4);  // signature, not checked
        const int id = r.U16();
        r.Pascal(2);
        // The size is clamped to what remains, so a resource claiming more than the section holds
        // reads as the rest of it.
        const int64_t size = std::min<int64_t>(r.U32(), r.Remaining());
        PsdReader data = r.Section(size);
        // Odd-sized data is followed by one pad byte, which is skipped only when present.
        if (size % 2 == 1 && r.Remaining() > 0) r.Skip(1);
        if (id == 1005 && size >= 16) {
            // The value is 16.16 fixed point, scaled by 2.54 when the following field is 2; finite
            // values from 1 to 9600 are kept, rounded to three decimals (300.00049 becomes 300.0).
            double value = data.I32() / 65536.0;
            if (data.U16() == 2) value *= 2.54;
            if (std::isfinite(value) && value >= 1 && value <= 9600) Resolution = RoundHalfEven(value * 1000) / 1000;
        } else if (id == 1037 && size >= 4) {
            GlobalAngle = data.I32();
        }
    }
}

void PsdFile::ReadLayersAndMasks(PsdReader r) {
    // An empty section leaves no layers and the defaults unchanged.
    if (r.Remaining() == 0) return;
    const int64_t infoLength = r.Length(Version == 2);
    PsdReader info = r.Section(infoLength);
    if (infoLength > 0) ReadLayerInfo(info);
    // The global mask info is skipped by its 4-byte length before the tagged blocks are scanned.
    if (r.Remaining() >= 4) r.SkipClamped(r.U32());
    // These blocks are read only while Layers is still empty, so layers from the main layer info
    // are never replaced.
    for (auto& [key, body] : TaggedBlocks(r))
        if ((key == "Lr16" || key == "Lr32" || key == "Layr") && Layers.empty()) ReadLayerInfo(body);
}

void PsdFile::ReadLayerInfo(PsdReader r) {
    if (r.Remaining() < 2) return;
    int count = r.I16();
    // A negative count sets MergedAlpha and its magnitude is the count; -32768 negates to 32768 in
    // int and fails the limit below.
    if (count < 0) {
        MergedAlpha = true;
        count = -count;
    }
    // For example, with 100 bytes left a count of 3 is truncated, since at most two records of 34
    // bytes fit.
    if (count > PsdLimits::LayerRecords) throw PsdFormat::Invalid(std::to_string(count) + " layers");
    // The count is held against the bytes that remain before any record is decoded or any room is made.
    if (count > r.Remaining() / SmallestRecord) throw PsdFormat::Truncated();
    std::vector<PsdLayerRecord> layers;
    layers.reserve(static_cast<size_t>(count));
    // Every record is read first, because the channel data of all layers follows the last record.
    for (int i = 0; i < count; ++i) layers.push_back(ReadRecord(r));
    // Channel data lies layer by layer in record order, so each offset is the running position
    // after the previous channel's length.
    for (auto& layer : layers)
        for (auto& channel : layer.Channels) {
            channel.Offset = r.Position();
            r.SkipClamped(channel.Length);
        }
    // Layers is replaced only after every record has parsed, so a throw leaves it as it was.
    Layers = std::move(layers);
}

PsdLayerRecord PsdFile::ReadRecord(PsdReader& r) const {
    PsdLayerRecord record;
    record.Rect = ReadRect(r);
    const int channels = r.U16();
    if (channels > PsdLimits::LayerChannels) throw PsdFormat::Invalid("a layer with " + std::to_string(channels) + " channels");
    record.Channels.reserve(static_cast<size_t>(channels));
    for (int i = 0; i < channels; ++i) {
        PsdChannel channel;
        channel.Id = r.I16();
        // Version 2 stores 8-byte channel lengths, which are clamped to INT64_MAX so they stay
        // non-negative as int64_t.
        channel.Length = Version == 2 ? static_cast<int64_t>(std::min<uint64_t>(r.U64(), INT64_MAX)) : int64_t{r.U32()};
        record.Channels.push_back(channel);
    }
    // The key after the signature is kept as read, even when unknown.
    if (r.Key() != "8BIM") throw PsdFormat::Invalid("a layer record without its blend signature");
    record.BlendKey = r.Key();
    record.Opacity = r.U8();
    record.Clipping = r.U8();
    record.Flags = r.U8();
    r.Skip(1);
    // Extra data is bounded by its stated length (clamped to what remains), and the mask, blending
    // ranges, name and tagged blocks are read within it.
    PsdReader extra = r.Section(std::min<int64_t>(r.U32(), r.Remaining()));
    {
        PsdReader mask = extra.Section(std::min<int64_t>(extra.U32(), extra.Remaining()));
        // The real-mask fields are parsed only when the layer has a channel -3.
        if (mask.Remaining() > 0) record.Mask = ReadMask(mask, record.Channel(-3) != nullptr);
    }
    extra.Skip(std::min<int64_t>(extra.U32(), extra.Remaining()));  // blending ranges
    // The name is a Pascal string padded to a multiple of 4 bytes.
    record.Name = extra.Pascal(4);
    // Each block is indexed by key with its absolute body offset and length.
    while (FindSignature(extra)) {
        extra.Skip(4);
        std::string key = extra.Key();
        const int64_t length = extra.Length(WideBlock(key));
        PsdReader body = extra.Section(length);
        record.Blocks.emplace(std::move(key), PsdBlockSpan{body.Position(), length});
    }
    return record;
}

PsdMaskRecord PsdFile::ReadMask(PsdReader r, bool hasRealMask) {
    PsdMaskRecord mask;
    mask.Rect = ReadRect(r);
    mask.DefaultColour = r.U8();
    mask.Flags = r.U8();
    if (!hasRealMask) return mask;
    // With flags bit 4 the density and feather parameters stand between the flags and the real mask: a
    // byte of parameter flags, then for its bits 0 and 2 a density byte and for bits 1 and 3 a feather
    // double. Skipping them puts the real mask's fields where the file has them.
    if ((mask.Flags & 16) != 0 && r.Remaining() >= 1) {
        const uint8_t parameters = r.U8();
        // Parameter flags 0x05 skip 1 + 1 = 2 bytes, and 0x0A skip 8 + 8 = 16.
        const int64_t size = ((parameters & 1) ? 1 : 0) + ((parameters & 2) ? 8 : 0) + ((parameters & 4) ? 1 : 0) +
                             ((parameters & 8) ? 8 : 0);
        r.SkipClamped(size);
    }
    // The real mask needs 18 bytes (flags, default colour, a 16-byte rectangle); with fewer,
    // HasReal stays false.
    if (r.Remaining() < 18) return mask;
    mask.HasReal = true;
    mask.RealFlags = r.U8();
    mask.RealDefaultColour = r.U8();
    mask.RealRect = ReadRect(r);
    return mask;
}

bool PsdFile::FindSignature(PsdReader& r) {
    // At most four start positions are tried, each needing 12 bytes left for signature, key and a
    // 4-byte length; 8BIM and 8B64 both match.
    for (int skipped = 0; r.Remaining() >= 12; ++skipped) {
        // At least 12 remaining bytes guarantee that this 4-byte peek stays inside the file.
        const auto next = r.File().subspan(static_cast<size_t>(r.Position()), 4);
        if (next[0] == '8' && next[1] == 'B' &&
            ((next[2] == 'I' && next[3] == 'M') || (next[2] == '6' && next[3] == '4')))
            return true;
        if (skipped == 3) return false;
        r.Skip(1);
    }
    return false;
}

std::vector<std::pair<std::string, PsdReader>> PsdFile::TaggedBlocks(PsdReader& r) const {
    std::vector<std::pair<std::string, PsdReader>> blocks;
    // The scan stops at the first point where no signature is found within three bytes, and the
    // rest of the section is ignored.
    while (FindSignature(r)) {
        r.Skip(4);
        std::string key = r.Key();
        const int64_t length = r.Length(WideBlock(key));
        blocks.emplace_back(std::move(key), r.Section(length));
    }
    return blocks;
}

}  // namespace ormolite
