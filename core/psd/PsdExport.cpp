#include "core/psd/PsdExport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/base/Limits.h"
#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/kernels/PixelKernels.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "core/psd/PsdAdjustments.h"
#include "core/psd/PsdBlend.h"
#include "core/psd/PsdCompression.h"
#include "core/psd/PsdEffects.h"
#include "core/psd/PsdTypeBlock.h"

namespace ormolite {

// ---- the buffered sink -------------------------------------------------------------------------------------

PsdBufferedSink::PsdBufferedSink(IOutputFile& output) : output_(output) { buffer_.reserve(Capacity); }

void PsdBufferedSink::Flush() {
    if (buffer_.empty()) return;
    if (filePosition_ != bufferStart_) output_.Seek(static_cast<uint64_t>(bufferStart_));
    output_.Write(buffer_);
    filePosition_ = bufferStart_ + static_cast<int64_t>(buffer_.size());
    bufferStart_ = filePosition_;
    buffer_.clear();
}

void PsdBufferedSink::Write(std::span<const uint8_t> bytes) {
    const auto n = static_cast<int64_t>(bytes.size());
    const int64_t bufferEnd = bufferStart_ + static_cast<int64_t>(buffer_.size());
    const bool inside = position_ >= bufferStart_ && position_ <= bufferEnd &&
                        position_ + n <= bufferStart_ + static_cast<int64_t>(Capacity);
    if (!inside) {
        Flush();
        if (n >= static_cast<int64_t>(Capacity)) {
            if (filePosition_ != position_) output_.Seek(static_cast<uint64_t>(position_));
            output_.Write(bytes);
            position_ += n;
            filePosition_ = position_;
            bufferStart_ = position_;
            end_ = std::max(end_, position_);
            return;
        }
        bufferStart_ = position_;
    }
    const auto at = static_cast<size_t>(position_ - bufferStart_);
    if (at + bytes.size() > buffer_.size()) buffer_.resize(at + bytes.size());
    if (!bytes.empty()) std::memcpy(buffer_.data() + at, bytes.data(), bytes.size());
    position_ += n;
    end_ = std::max(end_, position_);
}

void PsdBufferedSink::Seek(int64_t position) {
    // Only positions already written are reachable: the writer seeks back to patch and returns to the end.
    if (position < 0 || position > end_) throw ArgumentOutOfRangeError("position");
    position_ = position;
}

namespace PsdExport {

namespace {

// ---- planes ------------------------------------------------------------------------------------------------

constexpr int32_t kBandRows = 32;

// (c x 255 + a / 2) / a capped at 255, for every alpha and colour; row a = 0 stays 0.
const std::array<uint8_t, 65536>& StraightTable() {
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> t{};
        for (uint32_t a = 1; a < 256; ++a)
            for (uint32_t c = 0; c < 256; ++c) t[a * 256 + c] = PixelKernels::UnpremultiplyByte(c, a);
        return t;
    }();
    return table;
}

// One plane packed row by row: the byte count of every row, and the rows in bands of kBandRows rows
// (joined only where they are written, so the packed bytes are copied once).
struct PackedPlane {
    std::vector<uint16_t> Counts;
    std::vector<std::vector<uint8_t>> Bands;
    size_t Size() const {
        size_t total = 0;
        for (const auto& band : Bands) total += band.size();
        return total;
    }
};

// Packs `planeCount` planes of an image `height` rows high, where `fill(y, rows)` puts row y of every plane
// into rows[0..planeCount). Bands of rows are packed side by side; each band's bytes depend on its rows alone.
template <class Fill>
std::vector<PackedPlane> PackPlanes(int32_t width, int32_t height, int planeCount, const Fill& fill) {
    const int32_t bands = (height + kBandRows - 1) / kBandRows;
    std::vector<PackedPlane> planes(static_cast<size_t>(planeCount));
    for (auto& plane : planes) {
        plane.Counts.resize(static_cast<size_t>(height));
        plane.Bands.resize(static_cast<size_t>(bands));
    }
    ParallelFor(0, bands, [&](int64_t band) {
        std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(planeCount), std::vector<uint8_t>(static_cast<size_t>(width)));
        std::vector<std::span<uint8_t>> spans(rows.begin(), rows.end());
        const auto first = static_cast<int32_t>(band * kBandRows);
        const int32_t last = std::min(height, first + kBandRows);
        // PackBits adds at most one byte per 128: reserving that keeps the appends from reallocating.
        const size_t most = (static_cast<size_t>(width) + static_cast<size_t>(width) / 128 + 2) * static_cast<size_t>(last - first);
        for (auto& plane : planes) plane.Bands[static_cast<size_t>(band)].reserve(most);
        for (int32_t y = first; y < last; ++y) {
            fill(y, spans);
            for (size_t p = 0; p < planes.size(); ++p) {
                const int64_t n = PsdCompression::PackRow(rows[p], planes[p].Bands[static_cast<size_t>(band)]);
                planes[p].Counts[static_cast<size_t>(y)] = static_cast<uint16_t>(n);
            }
        }
    });
    return planes;
}

// Row y of a premultiplied buffer as straight planes red, green, blue and alpha (the first `count`).
void StraightRow(const PixelBuffer& buffer, int32_t y, bool composite, std::span<const std::span<uint8_t>> rows) {
    const uint8_t* px = buffer.Data() + static_cast<int64_t>(y) * buffer.Stride();
    const int32_t width = buffer.Width();
    const size_t count = rows.size();
    uint8_t* r = rows[0].data();
    uint8_t* g = rows[1].data();
    uint8_t* b = rows[2].data();
    uint8_t* alpha = count > 3 ? rows[3].data() : nullptr;
    if (composite) {
        // The picture over white: c + 255 - a, never above 255 for valid premultiplied bytes but capped all
        // the same.
        for (int32_t x = 0; x < width; ++x, px += 4) {
            const uint32_t white = 255u - px[3];
            r[x] = static_cast<uint8_t>(std::min<uint32_t>(255u, px[0] + white));
            g[x] = static_cast<uint8_t>(std::min<uint32_t>(255u, px[1] + white));
            b[x] = static_cast<uint8_t>(std::min<uint32_t>(255u, px[2] + white));
            if (alpha) alpha[x] = px[3];
        }
        return;
    }
    const uint8_t* table = StraightTable().data();
    for (int32_t x = 0; x < width; ++x, px += 4) {
        const uint8_t* t = table + px[3] * 256;
        r[x] = t[px[0]];
        g[x] = t[px[1]];
        b[x] = t[px[2]];
        if (alpha) alpha[x] = px[3];
    }
}

void AppendU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// One channel's stored data: a head (code 1 and the row counts, or the 2 bytes 0 0 of an empty channel)
// and the packed rows in their bands, which go to the file as they are, never joined in memory.
struct ChannelOut {
    int16_t Id = 0;
    std::vector<uint8_t> Head;
    std::vector<std::vector<uint8_t>> Bands;

    size_t Size() const {
        size_t total = Head.size();
        for (const auto& band : Bands) total += band.size();
        return total;
    }
    void WriteTo(PsdWriter& w) const {
        w.Bytes(Head);
        for (const auto& band : Bands) w.Bytes(band);
    }
};

ChannelOut Channel(int16_t id, PackedPlane&& plane) {
    ChannelOut out{id, {}, std::move(plane.Bands)};
    out.Head.reserve(2 + plane.Counts.size() * 2);
    AppendU16(out.Head, 1);
    for (uint16_t count : plane.Counts) AppendU16(out.Head, count);
    return out;
}

ChannelOut EmptyChannel(int16_t id) { return {id, {0, 0}, {}}; }

// ---- export records ----------------------------------------------------------------------------------------

struct MaskOut {
    int32_t Top = 0, Left = 0, Bottom = 0, Right = 0;
    uint8_t DefaultColour = 0;
    bool Disabled = false;
};

// What is drawn into a record's colour channels: the layer (already stripped of what the record carries
// otherwise) over its clipping chain into Rect, or, when AsIs, the layer's own image.
struct PixelJob {
    ImageLayer Layer;
    std::vector<ImageLayerPtr> Chain;
    PixelRect Rect;
    bool AsIs = false;
};

// What is drawn into a record's mask channel: the coverage as a layer of its own into Rect.
struct MaskJob {
    ImageLayer Coverage;
    PixelRect Rect;
};

// One layer record. Everything but the channel data is settled when it is built; the data are drawn and
// packed record by record while the file is written, so only one layer's planes are held at a time.
struct Record {
    std::string Name;
    std::vector<int16_t> Channels;  // ids in writing order
    std::string BlendKey = "norm";
    int32_t Top = 0, Left = 0, Bottom = 0, Right = 0;
    uint8_t Opacity = 255;
    bool Clipping = false;
    uint8_t Flags = 8;
    std::optional<MaskOut> Mask;
    std::vector<PsdBlockWriter> Blocks;
    std::optional<PixelJob> Pixels;
    std::optional<MaskJob> MaskPlane;
};

void AddColourChannels(Record& record) {
    for (int16_t id : {int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{2}}) record.Channels.push_back(id);
}

PsdBlockWriter Luni(const std::string& name) {
    return {"luni", [name](PsdWriter& w) { w.Unicode(name, false); }};
}

PsdBlockWriter SectionDivider(uint32_t type) {
    return {"lsct", [type](PsdWriter& w) {
                w.U32(type);
                if (type == 1) {
                    w.Key("8BIM");
                    w.Key("pass");
                }
            }};
}

class Exporter {
public:
    explicit Exporter(const CanvasDocument& document) : document_(document) {
        for (const ImageLayerPtr& layer : document.Layers)
            if (layer) byId_.emplace(layer->Id, layer);
    }

    void Build() {
        std::vector<ImageLayerPtr> roots;
        std::unordered_map<Guid, std::vector<ImageLayerPtr>> children;
        for (const ImageLayerPtr& layer : document_.Layers) {
            if (!layer) continue;
            if (layer->ParentId && byId_.count(*layer->ParentId))
                children[*layer->ParentId].push_back(layer);
            else
                roots.push_back(layer);
        }
        // Folders nest as deep as the document makes them: the walk keeps its own stack instead of recursing.
        struct Frame {
            const std::vector<ImageLayerPtr>* List;
            size_t Next;
            ImageLayerPtr Folder;  // written when its list is done; null for the top level
        };
        static const std::vector<ImageLayerPtr> kNone;
        std::vector<Frame> stack{{&roots, 0, nullptr}};
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.Next == frame.List->size()) {
                ImageLayerPtr folder = frame.Folder;
                stack.pop_back();
                if (folder) records_.push_back(FolderRecord(*folder));
                continue;
            }
            const size_t index = frame.Next++;
            const std::vector<ImageLayerPtr>& list = *frame.List;
            const ImageLayer& layer = *list[index];
            if (layer.IsGroup) {
                records_.push_back(FolderEnd());
                auto it = children.find(layer.Id);
                stack.push_back({it == children.end() ? &kNone : &it->second, 0, list[index]});
            } else if (layer.Adjustment) {
                Adjustment(layer, list, index);
            } else {
                Pixels(layer, list, index);
            }
        }
    }

    void Write(PsdSink& sink) const {
        PsdWriter w(sink);
        w.Key("8BPS");
        w.U16(1);
        w.Zeros(6);
        w.U16(records_.empty() ? 3 : 4);
        w.U32(static_cast<uint32_t>(document_.Height));
        w.U32(static_cast<uint32_t>(document_.Width));
        w.U16(8);
        w.U16(3);
        w.U32(0);  // colour mode data

        const int64_t resources = w.BeginLength();
        const uint32_t resolution = Resolution(document_.Resolution);
        w.Key("8BIM");
        w.U16(1005);
        w.U16(0);
        w.U32(16);
        for (int i = 0; i < 2; ++i) {
            w.U32(resolution);
            w.U16(1);
            w.U16(1);
        }
        w.EndLength(resources, 0);

        const int64_t layersAndMasks = w.BeginLength();
        if (records_.empty()) {
            w.U32(0);
        } else {
            const int64_t info = w.BeginLength();
            w.I16(static_cast<int16_t>(-static_cast<int32_t>(records_.size())));
            // Channel lengths are known only once a layer is packed: each record leaves them 0 and they
            // are patched in after the layer's data.
            std::vector<int64_t> lengths;
            lengths.reserve(records_.size());
            for (const Record& record : records_) lengths.push_back(WriteRecord(w, record));
            for (size_t i = 0; i < records_.size(); ++i) WriteChannels(w, records_[i], lengths[i]);
            w.EndLength(info, 4);
        }
        w.U32(0);  // no global layer mask
        w.EndLength(layersAndMasks, 0);

        WriteComposite(w);
    }

    PsdNotes TakeNotes() { return std::move(notes_); }

private:
    static uint32_t Resolution(double ppi) {
        const double v = RoundHalfEven(ppi * 65536.0);
        if (!(v > 0)) return 0;
        return v >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(v);
    }

    // Writes the record; answers where its first channel length stands (each of the others 6 bytes on).
    static int64_t WriteRecord(PsdWriter& w, const Record& r) {
        w.I32(r.Top);
        w.I32(r.Left);
        w.I32(r.Bottom);
        w.I32(r.Right);
        w.U16(static_cast<uint16_t>(r.Channels.size()));
        const int64_t lengths = w.Position() + 2;
        for (int16_t id : r.Channels) {
            w.I16(id);
            w.U32(0);
        }
        w.Key("8BIM");
        w.Key(r.BlendKey);
        w.U8(r.Opacity);
        w.U8(r.Clipping ? 1 : 0);
        w.U8(r.Flags);
        w.U8(0);
        const int64_t extra = w.BeginLength();
        if (r.Mask) {
            w.U32(20);
            w.I32(r.Mask->Top);
            w.I32(r.Mask->Left);
            w.I32(r.Mask->Bottom);
            w.I32(r.Mask->Right);
            w.U8(r.Mask->DefaultColour);
            w.U8(r.Mask->Disabled ? 2 : 0);
            w.Zeros(2);
        } else {
            w.U32(0);
        }
        w.U32(40);
        for (int i = 0; i < 10; ++i) {
            w.U16(0);
            w.U16(65535);
        }
        w.Pascal(r.Name, 4);
        for (const PsdBlockWriter& block : r.Blocks) block.WriteTo(w);
        w.EndLength(extra, 0);
        return lengths;
    }

    // Draws and packs the record's channels, writes them and patches their lengths in.
    void WriteChannels(PsdWriter& w, const Record& r, int64_t lengths) const {
        std::vector<ChannelOut> channels;
        if (r.Pixels) {
            std::vector<PackedPlane> planes = PixelPlanes(*r.Pixels);
            channels.push_back(Channel(-1, std::move(planes[3])));
            for (int16_t c = 0; c < 3; ++c) channels.push_back(Channel(c, std::move(planes[static_cast<size_t>(c)])));
        } else if (r.Channels.size() >= 4) {
            for (int16_t id : {int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{2}}) channels.push_back(EmptyChannel(id));
        }
        if (r.Mask) channels.push_back(r.MaskPlane ? Channel(-2, MaskPlane(*r.MaskPlane, r.Mask->DefaultColour)) : EmptyChannel(-2));
        std::vector<uint32_t> sizes;
        for (const ChannelOut& channel : channels) {
            sizes.push_back(static_cast<uint32_t>(channel.Size()));
            channel.WriteTo(w);
        }
        const int64_t end = w.Position();
        for (size_t i = 0; i < sizes.size(); ++i) {
            w.Sink().Seek(lengths + 6 * static_cast<int64_t>(i));
            w.U32(sizes[i]);
        }
        w.Sink().Seek(end);
    }

    // The colour planes of a pixel record: its image read directly, or the layer drawn into its rectangle.
    std::vector<PackedPlane> PixelPlanes(const PixelJob& job) const {
        PixelBufferRef drawn;
        if (!job.AsIs) drawn = Render(job.Layer, job.Chain, job.Rect);
        PixelBuffer& pixels = job.AsIs ? *job.Layer.Image : *drawn;
        pixels.EnsureMaterialized();
        return PackPlanes(pixels.Width(), pixels.Height(), 4, [&](int32_t y, std::span<const std::span<uint8_t>> rows) {
            StraightRow(pixels, y, false, rows);
        });
    }

    // The mask plane: the coverage drawn into its rectangle, with the default colour where it does not reach.
    PackedPlane MaskPlane(const MaskJob& job, uint8_t defaultColour) const {
        PixelBufferRef drawn = Render(job.Coverage, {}, job.Rect);
        const PixelBuffer& pixels = *drawn;
        const uint32_t dc = defaultColour;
        std::vector<PackedPlane> planes =
            PackPlanes(pixels.Width(), pixels.Height(), 1, [&](int32_t y, std::span<const std::span<uint8_t>> rows) {
                const uint8_t* px = pixels.Data() + static_cast<int64_t>(y) * pixels.Stride();
                uint8_t* plane = rows[0].data();
                for (int32_t x = 0; x < pixels.Width(); ++x, px += 4)
                    plane[x] = static_cast<uint8_t>(std::min<uint32_t>(255u, px[0] + ((255u - px[3]) * dc) / 255u));
            });
        return std::move(planes[0]);
    }

    void WriteComposite(PsdWriter& w) const {
        SoftwareRenderBackend backend;
        PixelBufferRef picture = LayerOrmolite::Render(document_, backend);
        backend.Dispose();
        picture->EnsureMaterialized();
        const int planeCount = records_.empty() ? 3 : 4;
        const PixelBuffer& pixels = *picture;
        std::vector<PackedPlane> planes =
            PackPlanes(pixels.Width(), pixels.Height(), planeCount,
                       [&](int32_t y, std::span<const std::span<uint8_t>> rows) { StraightRow(pixels, y, true, rows); });
        picture.Reset();
        w.U16(1);
        std::vector<uint8_t> counts;
        for (const PackedPlane& plane : planes) {
            counts.clear();
            counts.reserve(plane.Counts.size() * 2);
            for (uint16_t count : plane.Counts) AppendU16(counts, count);
            w.Bytes(counts);
        }
        for (const PackedPlane& plane : planes)
            for (const auto& band : plane.Bands) w.Bytes(band);
    }

    // ---- building ----

    Record FolderEnd() const {
        Record r;
        r.Name = "</Layer group>";
        r.Flags = 24;
        AddColourChannels(r);
        r.Blocks.push_back(SectionDivider(3));
        return r;
    }

    Record FolderRecord(const ImageLayer& folder) {
        // A folder record carries neither clipping nor its own opacity and blend mode (folders pass through).
        if (folder.MaskSourceId) notes_.Note(PsdNote::ClippingDropped);
        Record r;
        r.Name = folder.Name;
        r.Flags = folder.IsVisible ? 24 : 26;
        AddColourChannels(r);
        AttachMask(r, folder);
        r.Blocks.push_back(Luni(folder.Name));
        r.Blocks.push_back(SectionDivider(1));
        return r;
    }

    static Record Common(const ImageLayer& layer, bool clipping) {
        Record r;
        r.Name = layer.Name;
        r.BlendKey = PsdBlend::ToKey(layer.BlendMode);
        r.Opacity = OpacityByte(layer.Opacity);
        r.Clipping = clipping;
        r.Flags = layer.IsVisible ? 8 : 10;
        return r;
    }

    // Going down from the layer past the members of its own clipping group, the first other layer is its
    // base, and the base is not a folder.
    static bool ClipsDirectly(const ImageLayer& layer, const std::vector<ImageLayerPtr>& list, size_t index) {
        if (!layer.MaskSourceId) return false;
        for (size_t i = index; i-- > 0;) {
            const ImageLayer& below = *list[i];
            if (below.MaskSourceId == layer.MaskSourceId) continue;
            return below.Id == *layer.MaskSourceId && !below.IsGroup;
        }
        return false;
    }

    void Adjustment(const ImageLayer& layer, const std::vector<ImageLayerPtr>& list, size_t index) {
        std::optional<PsdBlockWriter> block = PsdAdjustments::Writer(*layer.Adjustment, notes_.Sink());
        if (!block) return;
        const bool direct = ClipsDirectly(layer, list, index);
        if (layer.MaskSourceId && !direct) notes_.Note(PsdNote::ClippingDropped);
        Record r = Common(layer, direct);
        AddColourChannels(r);
        AttachMask(r, layer);
        r.Blocks.push_back(Luni(layer.Name));
        r.Blocks.push_back(std::move(*block));
        records_.push_back(std::move(r));
    }

    void Pixels(const ImageLayer& layer, const std::vector<ImageLayerPtr>& list, size_t index) {
        const bool direct = ClipsDirectly(layer, list, index);
        Record r = Common(layer, direct);
        std::vector<ImageLayerPtr> chain;
        if (layer.MaskSourceId && !direct) {
            notes_.Note(PsdNote::ClippingBaked);
            // The layer itself ends the chain too: a ring through it would put it into its own drawing twice.
            std::unordered_set<Guid> seen{layer.Id};
            std::optional<Guid> next = layer.MaskSourceId;
            while (next && !seen.count(*next) && chain.size() < 256) {
                auto found = byId_.find(*next);
                if (found == byId_.end()) break;
                seen.insert(*next);
                chain.push_back(found->second);
                next = found->second->MaskSourceId;
            }
        }
        AddColourChannels(r);
        if (layer.Image) {
            // A layer standing pixel for pixel on the canvas is its own drawing: the renderer would give the
            // very same bytes (proven by the tests), so its image is read directly.
            std::optional<PixelRect> rect = chain.empty() ? PlacedAsIs(layer) : std::nullopt;
            const bool asIs = rect.has_value();
            if (!asIs) rect = Rectangle(layer.Transform);
            if (rect) {
                ImageLayer drawn = layer.WithMask(std::nullopt).WithEffects(std::nullopt).WithMaskSourceId(
                    chain.empty() ? std::nullopt : layer.MaskSourceId);
                r.Left = rect->X;
                r.Top = rect->Y;
                r.Right = rect->Right();
                r.Bottom = rect->Bottom();
                r.Pixels = PixelJob{std::move(drawn), std::move(chain), *rect, asIs};
            }
        }
        AttachMask(r, layer);
        r.Blocks.push_back(Luni(layer.Name));
        std::optional<PsdBlockWriter> type = PsdTypeBlock::Writer(layer);
        if (type)
            r.Blocks.push_back(std::move(*type));
        else if (layer.Text)
            notes_.Note(PsdNote::TextExportedAsPixels);  // painted over, or without pixels: the settings are lost
        if (auto effects = PsdEffects::Writer(layer.Effects)) r.Blocks.push_back({"lfx2", std::move(effects)});
        records_.push_back(std::move(r));
    }

    // The rectangle of a layer whose image lands pixel for pixel on the canvas: unturned, unmirrored, at its
    // own size and at a whole-pixel origin. None otherwise.
    static std::optional<PixelRect> PlacedAsIs(const ImageLayer& layer) {
        const LayerTransform& t = layer.Transform;
        const PixelBuffer& image = *layer.Image;
        if (t.Radians() != 0 || t.FlipX || t.FlipY) return std::nullopt;
        if (t.Size.Width != image.Width() || t.Size.Height != image.Height()) return std::nullopt;
        if (image.Width() > Limits::MaxSide || image.Height() > Limits::MaxSide ||
            int64_t(image.Width()) * image.Height() > Limits::MaxPixels)
            return std::nullopt;  // drawn, so that it is cut to the canvas

        const double x = t.Origin.X, y = t.Origin.Y;
        if (!(std::abs(x) <= 1e9 && std::abs(y) <= 1e9) || std::floor(x) != x || std::floor(y) != y) return std::nullopt;
        return PixelRect{static_cast<int32_t>(x), static_cast<int32_t>(y), image.Width(), image.Height()};
    }

    // The layer moved by (dx, dy), its mask's own placement with it.
    static ImageLayer Shifted(const ImageLayer& layer, double dx, double dy) {
        const Point o = layer.Transform.Origin;
        ImageLayer moved = layer.WithTransform(layer.Transform.WithOrigin({o.X + dx, o.Y + dy}));
        if (layer.Mask && layer.Mask->Placement) {
            const LayerTransform& p = *layer.Mask->Placement;
            moved = moved.WithMask(layer.Mask->WithPlacement(p.WithOrigin({p.Origin.X + dx, p.Origin.Y + dy})));
        }
        return moved;
    }

    // The rectangle enclosing the transform's box, cut to the canvas when it is larger than any canvas may
    // be; none when it is empty.
    std::optional<PixelRect> Rectangle(const LayerTransform& transform) const {
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (Point unit : {Point{0, 0}, Point{1, 0}, Point{0, 1}, Point{1, 1}}) {
            const Point p = transform.PointAt(unit);
            minX = std::min(minX, p.X);
            minY = std::min(minY, p.Y);
            maxX = std::max(maxX, p.X);
            maxY = std::max(maxY, p.Y);
        }
        double left = std::floor(minX), top = std::floor(minY), right = std::ceil(maxX), bottom = std::ceil(maxY);
        if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
            return std::nullopt;
        const double width = right - left, height = bottom - top;
        if (width > Limits::MaxSide || height > Limits::MaxSide || width * height > double(Limits::MaxPixels)) {
            left = std::max(left, 0.0);
            top = std::max(top, 0.0);
            right = std::min(right, static_cast<double>(document_.Width));
            bottom = std::min(bottom, static_cast<double>(document_.Height));
        }
        if (right <= left || bottom <= top) return std::nullopt;
        // Unclipped rectangles are at most Limits::MaxSide a side around a box that IsValid keeps within about
        // +-1,300,000; clipped ones lie on the canvas. Both fit 32 bits.
        if (left < -2e9 || top < -2e9 || right > 2e9 || bottom > 2e9) return std::nullopt;
        return PixelRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                         static_cast<int32_t>(bottom - top)};
    }

    // The layer, over its clipping chain, rendered alone into `rect`: a document of the rectangle's size
    // holding the chain (hidden, so the bases shape the layer through clipping without being drawn) and the
    // layer at full opacity in Normal mode.
    static PixelBufferRef Render(const ImageLayer& layer, const std::vector<ImageLayerPtr>& chain, const PixelRect& rect) {
        const double dx = -static_cast<double>(rect.X), dy = -static_cast<double>(rect.Y);
        std::vector<ImageLayerPtr> layers;
        layers.reserve(chain.size() + 1);
        for (const ImageLayerPtr& base : chain)
            layers.push_back(std::make_shared<const ImageLayer>(Shifted(*base, dx, dy)
                                                                    .WithParentId(std::nullopt)
                                                                    .WithIsGroup(false)
                                                                    .WithIsVisible(false)
                                                                    .WithEffects(std::nullopt)));
        layers.push_back(std::make_shared<const ImageLayer>(Shifted(layer, dx, dy)
                                                                .WithParentId(std::nullopt)
                                                                .WithIsGroup(false)
                                                                .WithIsVisible(true)
                                                                .WithOpacity(1)
                                                                .WithBlendMode(LayerBlendMode::Normal)));
        CanvasDocument alone;
        alone.Width = rect.Width;
        alone.Height = rect.Height;
        alone.Resolution = 72;
        alone.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
        SoftwareRenderBackend backend;
        PixelBufferRef pixels = LayerOrmolite::Render(alone, backend);
        backend.Dispose();
        pixels->EnsureMaterialized();
        return pixels;
    }

    void AttachMask(Record& r, const ImageLayer& layer) const {
        if (!layer.Mask || !layer.Mask->Coverage) return;
        const LayerMask& mask = *layer.Mask;
        MaskOut out;
        out.DefaultColour = mask.Beyond();
        out.Disabled = !mask.IsEnabled;
        const PixelBufferPtr& coverage = mask.Coverage;
        if (coverage->Width() == 1 && coverage->Height() == 1) {
            out.DefaultColour = coverage->Row(0)[0];
        } else {
            ImageLayer drawn;
            drawn.Name = "mask";
            drawn.Image = coverage;
            drawn.Transform = mask.Placement.value_or(layer.Transform);
            if (std::optional<PixelRect> rect = Rectangle(drawn.Transform)) {
                out.Left = rect->X;
                out.Top = rect->Y;
                out.Right = rect->Right();
                out.Bottom = rect->Bottom();
                r.MaskPlane = MaskJob{std::move(drawn), *rect};
            }
        }
        r.Mask = out;
        r.Channels.push_back(-2);
    }

    const CanvasDocument& document_;
    std::unordered_map<Guid, ImageLayerPtr> byId_;
    std::vector<Record> records_;
    PsdNotes notes_;
};

}  // namespace

uint8_t OpacityByte(double opacity) {
    const double v = RoundHalfEven(opacity * 255.0);
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<uint8_t>(v);
}

std::vector<std::vector<uint8_t>> Straight(PixelBuffer& buffer, bool composite) {
    buffer.EnsureMaterialized();
    const auto w = static_cast<size_t>(buffer.Width());
    std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(w * static_cast<size_t>(buffer.Height())));
    for (int32_t y = 0; y < buffer.Height(); ++y) {
        std::array<std::span<uint8_t>, 4> rows;
        for (size_t p = 0; p < 4; ++p) rows[p] = std::span<uint8_t>(planes[p].data() + static_cast<size_t>(y) * w, w);
        StraightRow(buffer, y, composite, rows);
    }
    return planes;
}

std::vector<uint8_t> Encode(std::span<const uint8_t> plane, int32_t width, int32_t height) {
    if (width < 1 || height < 1) return {0, 0};
    std::vector<PackedPlane> planes = PackPlanes(width, height, 1, [&](int32_t y, std::span<const std::span<uint8_t>> rows) {
        std::memcpy(rows[0].data(), plane.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                    static_cast<size_t>(width));
    });
    const ChannelOut channel = Channel(0, std::move(planes[0]));
    std::vector<uint8_t> out = channel.Head;
    for (const auto& band : channel.Bands) out.insert(out.end(), band.begin(), band.end());
    return out;
}

PsdNotes Write(const CanvasDocument& document, PsdSink& sink) {
    Exporter exporter(document);
    exporter.Build();
    exporter.Write(sink);
    return exporter.TakeNotes();
}

PsdNotes Save(const CanvasDocument& document, const std::filesystem::path& path, IFileSystem& files) {
    PsdNotes notes;
    AtomicFile::Write(
        path,
        [&](IOutputFile& output) {
            PsdBufferedSink sink(output);
            notes = Write(document, sink);
            sink.Flush();
        },
        files, ".partial");
    return notes;
}

}  // namespace PsdExport

}  // namespace ormolite
