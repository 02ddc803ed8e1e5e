#include "core/psd/PsdImport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>

#include "core/base/Numeric.h"
#include "core/base/ParallelFor.h"
#include "core/base/Utf16.h"
#include "core/model/Localizer.h"
#include "core/project/ManifestValidator.h"
#include "core/project/ProjectMapping.h"
#include "core/psd/PsdAdjustments.h"
#include "core/psd/PsdBlend.h"
#include "core/psd/PsdColour.h"
#include "core/psd/PsdDescriptor.h"
#include "core/psd/PsdEffects.h"
#include "core/psd/PsdFile.h"
#include "core/psd/PsdFonts.h"
#include "core/psd/PsdFormat.h"
#include "core/psd/PsdType.h"
#include "core/render/EffectRendering.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"

namespace ormolite::PsdImport {

namespace {

// One entry of the folder tree: a record and, for a folder, its children bottom to top.
struct Node {
    const PsdLayerRecord* Record = nullptr;
    std::optional<std::vector<Node>> Children;
};

struct CaseInsensitiveLess {
    static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return Lower(x) < Lower(y); });
    }
};

// A mask made for a layer that is not in the list yet: the guard owns its coverage until then.
struct OwnedMask {
    std::optional<LayerMask> Mask;
    PixelBufferRef Coverage;
};

struct OwnedPixels {
    PixelBufferRef Image;
    PixelRect Rect;
};

bool Has(const PsdLayerRecord& record, std::string_view key) { return record.Block(std::string(key)) != nullptr; }

template <class Keys>
bool HasAny(const PsdLayerRecord& record, const Keys& keys) {
    return std::any_of(std::begin(keys), std::end(keys), [&](const auto& key) { return Has(record, key); });
}

void ReleaseAll(std::span<const ImageLayerPtr> layers) noexcept {
    for (const ImageLayerPtr& layer : layers) {
        if (layer->Image && !layer->Image->IsReleased()) layer->Image->Release();
        if (layer->Mask && layer->Mask->Coverage && !layer->Mask->Coverage->IsReleased())
            layer->Mask->Coverage->Release();
    }
}

// A buffer filled with one grey value at full alpha, as masks store their coverage.
PixelBufferRef GreyBuffer(int32_t width, int32_t height, uint8_t value) {
    PixelBufferRef buffer = PixelBuffer::Allocate(width, height);
    const uint32_t pixel = value | (uint32_t{value} << 8) | (uint32_t{value} << 16) | 0xFF000000u;
    ParallelForRange(0, height, 64, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* row = buffer->Row(static_cast<int32_t>(y)).data();
            for (int32_t x = 0; x < width; ++x) std::memcpy(row + 4 * x, &pixel, 4);
        }
    });
    return buffer;
}

// One row of premultiplied pixels from colour samples `Step` bytes apart and transparency (none: opaque)
// through the coverage table. Each pixel is stored as one word; pixels of no coverage are left as the
// cleared buffer has them.
template <int Step>
void PremultipliedRow(const uint8_t* red, const uint8_t* green, const uint8_t* blue, const uint8_t* alpha,
                      const std::array<uint8_t, 256>& coverage, int64_t width, uint8_t* out) {
    for (int64_t x = 0; x < width; ++x) {
        const uint32_t c = coverage[alpha ? alpha[x] : 255];
        if (c == 0) continue;
        const int64_t i = x * Step;
        uint32_t r = red[i], g = green[i], b = blue[i];
        if (c != 255) {
            r = (r * c + 127) / 255;
            g = (g * c + 127) / 255;
            b = (b * c + 127) / 255;
        }
        const uint32_t pixel = r | (g << 8) | (b << 16) | (c << 24);
        std::memcpy(out + 4 * x, &pixel, 4);
    }
}

class Importer {
public:
    Importer(const PsdFile& file, std::optional<std::span<const std::string>> fonts) : file_(file), fonts_(fonts) {
        canvas_.Origin = {0, 0};
        canvas_.Size = {static_cast<double>(file.Width), static_cast<double>(file.Height)};
        canvas_.Sampling = LayerSampling::High;
    }

    PsdImportResult Run() {
        if (file_.Mode == 7) throw PsdFormat::Invalid("multichannel documents");
        try {
            if (!file_.Layers.empty()) {
                const std::vector<Node> root = BuildTree();
                PrepareSeekableLayers(root);
                Emit(root, std::nullopt, 0);
                prepared_.clear();
            }
            if (layers_.empty()) {
                if (file_.Layers.empty()) notes_.Note(PsdNote::FlattenedOnly);
                PixelBufferRef flat = PsdColour::Flattened(file_);
                ImageLayer background;
                background.Name = std::string(Localizer::Text(TextKey::LayerBackground));
                background.Transform = canvas_;
                background.Image = flat.Get();
                layers_.push_back(std::make_shared<const ImageLayer>(std::move(background)));
                (void)flat.Detach();  // the layer holds the reference now
            }
            CanvasDocument document;
            document.Width = file_.Width;
            document.Height = file_.Height;
            document.Resolution = file_.Resolution;
            document.Layers = EquatableList<ImageLayerPtr>(layers_);
            ManifestValidator::Validate(ProjectMapping::ToSnapshot(document, std::nullopt, 7).Manifest);
            PsdImportResult result;
            result.Document = std::make_shared<const CanvasDocument>(std::move(document));
            result.Notes = notes_;
            result.MissingFonts.assign(missing_.begin(), missing_.end());
            return result;
        } catch (...) {
            ReleaseAll(layers_);
            throw;
        }
    }

private:
    void Note(PsdNote kind) { notes_.Note(kind); }
    PsdNoteSink Sink() {
        return [this](PsdNote kind) { Note(kind); };
    }

    // The section type of a record (0 ordinary, 1 and 2 folders, 3 the divider that opens a folder) and
    // the folder's own blend key when the block carries one.
    uint32_t Section(const PsdLayerRecord& record, std::string* blendKey) const {
        auto block = file_.OpenBlock(record, "lsct");
        if (!block) block = file_.OpenBlock(record, "lsdk");
        if (!block || block->Remaining() < 4) return 0;
        const uint32_t type = block->U32();
        if (block->Remaining() >= 8 && block->Key() == "8BIM" && blendKey) *blendKey = block->Key();
        return type;
    }

    // Records are stored bottom first, so a folder's divider comes before its children and the folder
    // record after them.
    std::vector<Node> BuildTree() const {
        std::vector<std::vector<Node>> stack(1);
        for (const PsdLayerRecord& record : file_.Layers) {
            const uint32_t type = Section(record, nullptr);
            if (type == 1 || type == 2) {
                std::vector<Node> children;
                if (stack.size() > 1) {
                    children = std::move(stack.back());
                    stack.pop_back();
                }
                stack.back().push_back(Node{&record, std::move(children)});
            } else if (type == 3) {
                if (static_cast<int>(stack.size()) > MaxFolderNesting)
                    throw PsdFormat::Invalid("folders nested more than " + std::to_string(MaxFolderNesting) + " deep");
                stack.emplace_back();
            } else {
                stack.back().push_back(Node{&record, std::nullopt});
            }
        }
        while (stack.size() > 1) {
            std::vector<Node> open = std::move(stack.back());
            stack.pop_back();
            for (Node& node : open) stack.back().push_back(std::move(node));
        }
        return std::move(stack.front());
    }

    void Emit(const std::vector<Node>& nodes, const std::optional<Guid>& parent, int depth) {
        ImageLayerPtr base;  // the clipping base, once it is in layers_
        for (const Node& node : nodes) {
            const bool clipped = node.Record->Clipping != 0;
            const std::optional<size_t> made = Make(node, parent, depth);
            if (!clipped) {
                base = nullptr;
                if (made && layers_[*made]->IsPixelLayer()) base = layers_[*made];
                continue;
            }
            if (!made) continue;
            const ImageLayer& layer = *layers_[*made];
            if (!base || layer.IsGroup) {
                Note(PsdNote::ClippingDropped);
                continue;
            }
            const ImageLayer& baseLayer = *base;
            layers_[*made] = std::make_shared<const ImageLayer>(
                layer.WithMaskSourceId(baseLayer.Id).WithIsVisible(layer.IsVisible && baseLayer.IsVisible));
        }
    }

    size_t Add(ImageLayer layer, PixelBufferRef& image, OwnedMask& mask) {
        layer.Image = image.Get();
        layer.Mask = mask.Mask;
        layers_.push_back(std::make_shared<const ImageLayer>(std::move(layer)));
        (void)image.Detach();  // the layer holds both references now
        (void)mask.Coverage.Detach();
        return layers_.size() - 1;
    }

    // The index in layers_ of the layer made for the node, or none when it is left out.
    std::optional<size_t> Make(const Node& node, const std::optional<Guid>& parent, int depth) {
        const PsdLayerRecord& record = *node.Record;
        const std::string name = Name(record);
        const bool visible = (record.Flags & 2) == 0;

        if (node.Children) {
            if (Has(record, "artb") && !ArtboardIsTransparent(record)) Note(PsdNote::ArtboardBackgroundDropped);
            std::string key;
            Section(record, &key);
            if (key.empty()) key = record.BlendKey;
            // A pass-through folder with a fill opacity is not passed through by the saving program: it is
            // composed alone, like a Normal folder, so what it holds (adjustments, blend modes) never
            // reaches below it, and the result shows at its fill opacity. Only a merged layer draws that.
            if (key == "pass" && record.Opacity == 255 && Fill(record) == 255 && depth < 63) {
                ImageLayer folder;
                folder.Name = name;
                folder.IsGroup = true;
                folder.ParentId = parent;
                folder.IsVisible = visible;
                folder.Transform = canvas_;
                OwnedMask mask = Mask(record, std::nullopt);
                PixelBufferRef none;
                const Guid id = folder.Id;
                const size_t index = Add(std::move(folder), none, mask);
                Emit(*node.Children, id, depth + 1);
                return index;
            }
            return Merged(record, *node.Children, parent, name, visible, key == "pass" ? "norm" : key);
        }

        if (HasAny(record, PsdAdjustments::Keys)) {
            auto adjustment = PsdAdjustments::Read(file_, record, Sink());
            if (!adjustment) return std::nullopt;
            ImageLayer layer;
            layer.Name = name;
            layer.ParentId = parent;
            layer.IsVisible = visible;
            layer.Opacity = record.Opacity / 255.0 * (Fill(record) / 255.0);
            layer.BlendMode = Blend(record.BlendKey);
            layer.Adjustment = std::move(adjustment);
            layer.Transform = canvas_;
            OwnedMask mask = Mask(record, std::nullopt);
            NoteLinearBlending(true);
            PixelBufferRef none;
            return Add(std::move(layer), none, mask);
        }
        if (HasAny(record, PsdAdjustments::Unsupported)) {
            Note(PsdNote::AdjustmentDropped);
            return std::nullopt;
        }

        static constexpr std::string_view kSmartObject[] = {"SoLd", "PlLd", "SoLE"};
        static constexpr std::string_view kVectorMask[] = {"vmsk", "vsms"};
        static constexpr std::string_view kFillLayer[] = {"SoCo", "GdFl", "PtFl", "vscg"};
        if (HasAny(record, kSmartObject)) Note(PsdNote::SmartObjectRasterized);
        if (HasAny(record, kVectorMask) && !HasAny(record, kFillLayer)) Note(PsdNote::VectorMaskDropped);

        // A fill layer's pixels hold its vector mask's shape, but not a mask that hides everything (an
        // empty path): such a file may keep the colour over the whole canvas, which the saving program
        // never shows, so those pixels are not read.
        const bool hidesAll = HasAny(record, kFillLayer) && VectorMaskHidesAll(record);
        OwnedPixels pixels = hidesAll ? OwnedPixels{} : Pixels(record);
        // A fill layer is kept as its pixels; some files (those of 16 and 32 bits a channel among them)
        // store only its settings, and the layer then opens empty.
        if (!pixels.Image && !hidesAll && HasAny(record, kFillLayer)) Note(PsdNote::FillLayerDropped);
        ImageLayer layer;
        layer.Name = name;
        layer.ParentId = parent;
        layer.IsVisible = visible;
        layer.Transform = pixels.Image ? TransformOf(pixels.Rect) : canvas_;
        if (Has(record, "TySh") || Has(record, "tySh")) {
            layer.Text = TypeLayer(record, pixels);
            if (!layer.Text) Note(PsdNote::TypeRasterized);
        }
        layer.Opacity = record.Opacity / 255.0;  // the fill opacity is in the pixels
        layer.BlendMode = Blend(record.BlendKey);
        OwnedMask mask = Mask(record, pixels.Image ? std::optional<PixelRect>(pixels.Rect) : std::nullopt);
        layer.Effects = PsdEffects::Read(file_, record, Sink());
        // The saving program draws a layer's effects from its own shape and fades only its content by the
        // fill opacity; the model draws them from the pixels, where the fill opacity already is (at 0 the
        // effects vanish with the content).
        if (pixels.Image && layer.Effects && layer.Effects->IsVisible() && Fill(record) != 255)
            Note(PsdNote::EffectsFadedByFill);
        if (pixels.Image)
            NoteLinearBlending(record.Opacity != 255 || Fill(record) != 255 || record.BlendKey != "norm" || mask.Mask ||
                               layer.Effects || HasPartialCover(*pixels.Image));
        return Add(std::move(layer), pixels.Image, mask);
    }

    // A document of 32 bits a channel is blended in linear light; the model blends the sRGB pixels the
    // import makes of it. The two agree where a layer covers what lies below fully or not at all with
    // Normal blending, and part anywhere else (partial cover, opacity, other modes, masks, effects,
    // adjustments). The bottom layer blends with nothing.
    void NoteLinearBlending(bool blends) {
        if (file_.Depth == 32 && blends && !layers_.empty()) Note(PsdNote::LinearBlendingApproximated);
    }

    static bool HasPartialCover(PixelBuffer& image) {
        for (int32_t y = 0; y < image.Height(); ++y) {
            const uint8_t* row = image.Row(y).data();
            for (int32_t x = 0; x < image.Width(); ++x)
                if (row[4 * x + 3] != 0 && row[4 * x + 3] != 255) return true;
        }
        return false;
    }

    static LayerTransform TransformOf(const PixelRect& rect) {
        LayerTransform transform;
        transform.Origin = {static_cast<double>(rect.X), static_cast<double>(rect.Y)};
        transform.Size = {static_cast<double>(rect.Width), static_cast<double>(rect.Height)};
        transform.Sampling = LayerSampling::High;
        return transform;
    }

    std::string Name(const PsdLayerRecord& record) const {
        std::string name = record.Name;
        if (auto block = file_.OpenBlock(record, "luni"); block && block->Remaining() > 3) name = block->Unicode();
        if (!name.empty() && (name.front() == '\0' || name.back() == '\0')) {
            const size_t first = name.find_first_not_of('\0');
            name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of('\0') - first + 1);
        }
        if (IsBlank(name)) return Localizer::Format(TextKey::LayerNameNumbered, static_cast<int64_t>(layers_.size()) + 1);
        return name;
    }

    // An artboard paints its background colour under its layers unless the background is set to
    // transparent (type 3); the model's folders have no background.
    bool ArtboardIsTransparent(const PsdLayerRecord& record) const {
        auto block = file_.OpenBlock(record, "artb");
        try {
            block->U32();
            const PsdDescriptor artboard = PsdDescriptor::Read(*block);
            return artboard.Number("artboardBackgroundType") == 3;
        } catch (const ProjectException&) {
            return false;
        }
    }

    // Whether the layer's vector mask is on and shows nothing: no subpath, and a path that starts empty
    // (or starts full and is inverted). Records are 26 bytes after the version and the flags.
    bool VectorMaskHidesAll(const PsdLayerRecord& record) const {
        auto block = file_.OpenBlock(record, "vmsk");
        if (!block) block = file_.OpenBlock(record, "vsms");
        if (!block || block->Remaining() < 8) return false;
        block->U32();
        const uint32_t flags = block->U32();
        if (flags & 4) return false;  // disabled
        bool startsFull = false;
        while (block->Remaining() >= 26) {
            const uint16_t selector = block->U16();
            const uint16_t value = block->U16();
            block->Skip(22);
            if ((selector == 0 || selector == 3) && value > 0) return false;  // a subpath with knots
            if (selector == 8) startsFull = value == 1;
        }
        return startsFull == ((flags & 1) != 0);
    }

    uint8_t Fill(const PsdLayerRecord& record) const {
        auto block = file_.OpenBlock(record, "iOpa");
        return block && block->Remaining() >= 1 ? block->U8() : 255;
    }

    LayerBlendMode Blend(const std::string& key) {
        if (key == "pass") return LayerBlendMode::Normal;
        if (auto mode = PsdBlend::FromKey(key)) return *mode;
        Note(PsdNote::BlendModeReplaced);
        return LayerBlendMode::Normal;
    }

    // How a layer's pixels are decoded: the kept window of its planes and the buffer they go to.
    struct PixelPlan {
        OwnedPixels Pixels;
        int64_t PlaneWidth = 0, PlaneHeight = 0;
        PsdWindow Window;
        std::vector<const PsdChannel*> Channels;  // transparency first, then the colour planes
        std::array<uint8_t, 256> Coverage{};      // coverage of a transparency value, the fill opacity in it
        std::vector<std::optional<std::vector<uint8_t>>> Whole;  // planes decoded whole before the bands
        int64_t BandRows = 1;
        int64_t Bands() const { return (Window.Height + BandRows - 1) / BandRows; }
        // A failure of a decode made ahead of the walk, thrown when the walk reaches the layer.
        std::exception_ptr Error;
        std::atomic<bool> Failed{false};
    };

    // Buffers a worker keeps from one band to the next.
    struct BandBuffers {
        std::vector<std::vector<uint8_t>> Band;
        std::vector<uint8_t> Scratch, Colour;
        std::vector<const uint8_t*> Planes, Base;
        std::vector<int64_t> FirstRow;
    };

    // Raw and PackBits rows can be found without decoding what comes before them, so such planes are
    // decoded in bands of rows straight into the pixels, band beside band; a zip stream is decoded whole
    // once (it can only be read from its start).
    bool Seekable(const PsdChannel* channel) const {
        if (!channel || channel->Length < 2 || channel->Offset < 0 ||
            channel->Offset + 2 > static_cast<int64_t>(file_.Bytes().size()))
            return true;
        const uint16_t code = PsdReader::BigU16(file_.Bytes().data() + channel->Offset);
        return code == 0 || code == 1;
    }

    // The plan of a layer's pixels with its buffer made (still transparent), or none for a layer without
    // pixels. A layer within the size limits keeps every pixel, also those off the canvas; a larger one
    // keeps the canvas part.
    std::unique_ptr<PixelPlan> Plan(const PsdLayerRecord& record) const {
        const PsdRect& r = record.Rect;
        const int64_t w = r.Width(), h = r.Height();
        if (w == 0 || h == 0) return nullptr;
        int64_t kx = r.Left, ky = r.Top, kw = w, kh = h;
        if (w > PsdLimits::CanvasSide || h > PsdLimits::CanvasSide || w * h > PsdLimits::CanvasArea) {
            kx = std::max<int64_t>(r.Left, 0);
            ky = std::max<int64_t>(r.Top, 0);
            kw = std::min<int64_t>(file_.Width, int64_t{r.Left} + w) - kx;
            kh = std::min<int64_t>(file_.Height, int64_t{r.Top} + h) - ky;
            if (kw <= 0 || kh <= 0) return nullptr;
        }
        auto plan = std::make_unique<PixelPlan>();
        plan->PlaneWidth = w;
        plan->PlaneHeight = h;
        plan->Window = PsdWindow{kx - r.Left, ky - r.Top, kw, kh};
        for (int k = -1; k < file_.ColourChannels(); ++k) plan->Channels.push_back(record.Channel(static_cast<int16_t>(k)));
        plan->Whole.resize(plan->Channels.size());
        const int fill = Fill(record);
        for (int t = 0; t < 256; ++t)
            plan->Coverage[static_cast<size_t>(t)] = static_cast<uint8_t>(fill == 255 ? t : (t * fill + 127) / 255);
        // Bands small enough that each worker's band planes stay in its cache and are used again for the
        // worker's next band: fresh memory for every band would cost more than decoding it.
        plan->BandRows = std::max<int64_t>(1, std::min<int64_t>(64, (1 << 15) / kw));
        plan->Pixels.Image = PixelBuffer::Allocate(static_cast<int32_t>(kw), static_cast<int32_t>(kh));
        plan->Pixels.Rect = {static_cast<int32_t>(kx), static_cast<int32_t>(ky), static_cast<int32_t>(kw),
                             static_cast<int32_t>(kh)};
        return plan;
    }

    // Band `index` of a planned layer: its planes' rows decoded, converted to RGB and premultiplied.
    void DecodeBand(const PixelPlan& plan, int64_t index, BandBuffers& buffers) const {
        const size_t count = plan.Channels.size();
        const int colourCount = file_.ColourChannels();
        const int64_t kw = plan.Window.Width;
        const int64_t y0 = index * plan.BandRows, rows = std::min(plan.BandRows, plan.Window.Height - y0);
        buffers.Band.resize(count);
        buffers.Base.assign(count, nullptr);
        buffers.FirstRow.assign(count, 0);
        buffers.Planes.resize(static_cast<size_t>(colourCount));
        // Row y of the window in each plane: a band decoded now, or the whole plane decoded before.
        for (size_t i = 0; i < count; ++i) {
            if (plan.Whole[i]) {
                buffers.Base[i] = plan.Whole[i]->data();
            } else if (Seekable(plan.Channels[i])) {
                buffers.Band[i].resize(static_cast<size_t>(plan.BandRows * kw));
                if (file_.PlaneInto(plan.Channels[i], plan.PlaneWidth, plan.PlaneHeight, i > 0,
                                    PsdWindow{plan.Window.X, plan.Window.Y + y0, kw, rows}, buffers.Band[i], buffers.Scratch))
                    buffers.Base[i] = buffers.Band[i].data();
                buffers.FirstRow[i] = y0;
            }
        }
        const bool rgb = file_.Mode == 3 && colourCount == 3;
        PixelBuffer& target = *plan.Pixels.Image;
        for (int64_t y = y0; y < y0 + rows; ++y) {
            const auto row = [&](size_t i) {
                return buffers.Base[i] ? buffers.Base[i] + (y - buffers.FirstRow[i]) * kw : nullptr;
            };
            const uint8_t* a = row(0);
            uint8_t* out = target.Row(static_cast<int32_t>(y)).data();
            if (rgb && row(1) && row(2) && row(3)) {
                PremultipliedRow<1>(row(1), row(2), row(3), a, plan.Coverage, kw, out);
            } else {
                for (int k = 0; k < colourCount; ++k) buffers.Planes[static_cast<size_t>(k)] = row(static_cast<size_t>(k) + 1);
                buffers.Colour.resize(static_cast<size_t>(kw) * 3);
                uint8_t* colour = buffers.Colour.data();
                PsdColour::ColourRun(file_, buffers.Planes, 0, kw, colour);
                PremultipliedRow<3>(colour, colour + 1, colour + 2, a, plan.Coverage, kw, out);
            }
        }
    }

    // The leaves of the tree that become pixel layers.
    void PixelLeaves(const std::vector<Node>& nodes, std::vector<const PsdLayerRecord*>& leaves) const {
        for (const Node& node : nodes) {
            if (node.Children)
                PixelLeaves(*node.Children, leaves);
            else if (!HasAny(*node.Record, PsdAdjustments::Keys) && !HasAny(*node.Record, PsdAdjustments::Unsupported))
                leaves.push_back(node.Record);
        }
    }

    // Decodes, before the tree is walked, every pixel layer whose planes can all be read band by band, in
    // one parallel pass over the bands of all of them: small layers keep every worker busy too, and the
    // workers meet once rather than once a layer. A layer that fails keeps its failure, thrown when the
    // walk reaches it, as if it had been decoded there.
    void PrepareSeekableLayers(const std::vector<Node>& root) {
        std::vector<const PsdLayerRecord*> leaves;
        PixelLeaves(root, leaves);
        std::vector<PixelPlan*> plans;
        std::vector<int64_t> firstBand{0};
        for (const PsdLayerRecord* record : leaves) {
            if (!std::all_of(record->Channels.begin(), record->Channels.end(),
                             [&](const PsdChannel& channel) { return Seekable(&channel); }))
                continue;
            std::unique_ptr<PixelPlan> plan;
            try {
                plan = Plan(*record);
                if (!plan) continue;
            } catch (...) {
                plan = std::make_unique<PixelPlan>();
                plan->Error = std::current_exception();
                prepared_.emplace(record, std::move(plan));
                continue;
            }
            plans.push_back(plan.get());
            firstBand.push_back(firstBand.back() + plan->Bands());
            prepared_.emplace(record, std::move(plan));
        }
        std::mutex failures;
        ParallelForRange(0, firstBand.back(), 1, [&](int64_t b0, int64_t b1) {
            BandBuffers buffers;
            for (int64_t band = b0; band < b1; ++band) {
                const size_t k = static_cast<size_t>(std::upper_bound(firstBand.begin(), firstBand.end(), band) - firstBand.begin()) - 1;
                PixelPlan& plan = *plans[k];
                if (plan.Failed.load(std::memory_order_relaxed)) continue;
                try {
                    DecodeBand(plan, band - firstBand[k], buffers);
                } catch (...) {
                    std::lock_guard guard(failures);
                    if (!plan.Error) plan.Error = std::current_exception();
                    plan.Failed.store(true, std::memory_order_relaxed);
                }
            }
        });
    }

    // The layer's pixels, premultiplied, with the fill opacity taken into their coverage.
    OwnedPixels Pixels(const PsdLayerRecord& record) {
        if (auto found = prepared_.find(&record); found != prepared_.end()) {
            const std::unique_ptr<PixelPlan> plan = std::move(found->second);
            prepared_.erase(found);
            if (plan->Error) std::rethrow_exception(plan->Error);
            return std::move(plan->Pixels);
        }
        const std::unique_ptr<PixelPlan> plan = Plan(record);
        if (!plan) return {};
        const bool anyWhole = std::any_of(plan->Channels.begin(), plan->Channels.end(),
                                          [&](const PsdChannel* channel) { return !Seekable(channel); });
        if (anyWhole)
            ParallelFor(0, static_cast<int64_t>(plan->Channels.size()), [&](int64_t k) {
                const size_t i = static_cast<size_t>(k);
                if (!Seekable(plan->Channels[i]))
                    plan->Whole[i] = file_.Plane(plan->Channels[i], plan->PlaneWidth, plan->PlaneHeight, k > 0, plan->Window);
            });
        ParallelForRange(0, plan->Bands(), 1, [&](int64_t b0, int64_t b1) {
            BandBuffers buffers;
            for (int64_t band = b0; band < b1; ++band) DecodeBand(*plan, band, buffers);
        });
        return std::move(plan->Pixels);
    }

    // The layer mask; with a pixel rectangle it is cut to it and follows the layer, without one it keeps
    // its own placement with a one-pixel border of its default colour (what it reads as beyond itself).
    OwnedMask Mask(const PsdLayerRecord& record, const std::optional<PixelRect>& pixelRect) {
        OwnedMask owned;
        if (!record.Mask) return owned;
        const PsdMaskRecord& m = *record.Mask;
        const bool real = record.Channel(-3) && m.HasReal;
        const PsdChannel* channel = record.Channel(real ? -3 : -2);
        if (!channel) return owned;
        const PsdRect& rect = real ? m.RealRect : m.Rect;
        const uint8_t fallback = real ? m.RealDefaultColour : m.DefaultColour;
        const uint8_t flags = real ? m.RealFlags : m.Flags;
        if (flags & 16) Note(PsdNote::MaskParametersDropped);
        const int64_t w = rect.Width(), h = rect.Height();

        // The part of the plane that is kept: the pixel rectangle's part, or the whole (the canvas part of a
        // plane beyond the size limits).
        int64_t kx = rect.Left, ky = rect.Top, kr = int64_t{rect.Left} + w, kb = int64_t{rect.Top} + h;
        if (pixelRect) {
            kx = std::max<int64_t>(kx, pixelRect->X);
            ky = std::max<int64_t>(ky, pixelRect->Y);
            kr = std::min<int64_t>(kr, int64_t{pixelRect->X} + pixelRect->Width);
            kb = std::min<int64_t>(kb, int64_t{pixelRect->Y} + pixelRect->Height);
        } else if (w > PsdLimits::CanvasSide || h > PsdLimits::CanvasSide || w * h > PsdLimits::CanvasArea) {
            kx = std::max<int64_t>(kx, 0);
            ky = std::max<int64_t>(ky, 0);
            kr = std::min<int64_t>(kr, file_.Width);
            kb = std::min<int64_t>(kb, file_.Height);
        }
        std::optional<std::vector<uint8_t>> plane;
        if (w > 0 && h > 0 && kr > kx && kb > ky)
            plane = file_.Plane(channel, w, h, false, PsdWindow{kx - rect.Left, ky - rect.Top, kr - kx, kb - ky});

        if (w == 0 || h == 0) {
            LayerMask solid = LayerMask::Solid(fallback >= 128);
            owned.Coverage = PixelBufferRef::Adopt(solid.Coverage);
            owned.Mask = solid.WithIsEnabled((flags & 2) == 0);
            return owned;
        }

        LayerMask mask;
        int64_t at_x, at_y;  // where the kept plane goes in the coverage
        if (pixelRect) {
            owned.Coverage = GreyBuffer(pixelRect->Width, pixelRect->Height, fallback);
            at_x = kx - pixelRect->X;
            at_y = ky - pixelRect->Y;
        } else {
            const int64_t cx = kr > kx && kb > ky ? kx : std::max<int64_t>(rect.Left, 0);
            const int64_t cy = kr > kx && kb > ky ? ky : std::max<int64_t>(rect.Top, 0);
            const int64_t cw = std::max<int64_t>(kr - kx, 0), ch = std::max<int64_t>(kb - ky, 0);
            owned.Coverage = GreyBuffer(static_cast<int32_t>(cw + 2), static_cast<int32_t>(ch + 2), fallback);
            LayerTransform placement;
            placement.Origin = {static_cast<double>(cx - 1), static_cast<double>(cy - 1)};
            placement.Size = {static_cast<double>(cw + 2), static_cast<double>(ch + 2)};
            placement.Sampling = LayerSampling::High;
            mask.Placement = placement;
            at_x = 1;
            at_y = 1;
        }
        if (plane) {
            const int64_t pw = kr - kx, ph = kb - ky;
            PixelBuffer& coverage = *owned.Coverage;
            ParallelForRange(0, ph, std::max<int64_t>(1, 65536 / pw), [&](int64_t y0, int64_t y1) {
                for (int64_t y = y0; y < y1; ++y) {
                    uint8_t* row = coverage.Row(static_cast<int32_t>(at_y + y)).data() + 4 * at_x;
                    const uint8_t* source = plane->data() + y * pw;
                    for (int64_t x = 0; x < pw; ++x) row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = source[x];
                }
            });
        }
        mask.Coverage = owned.Coverage.Get();
        mask.IsLinked = true;
        mask.IsEnabled = (flags & 2) == 0;
        owned.Mask = mask;
        return owned;
    }

    // The reach of a layer's pixels and effects on the canvas, or none.
    // The canvas box a layer's pixels and effects can reach. A drop shadow is drawn at its own offset, so it
    // adds its own box there rather than growing the layer's on every side: a far shadow (or one off the
    // canvas) costs what it covers, not a render of everything between.
    std::optional<PixelRect> Reach(const ImageLayer& layer) const {
        if (!layer.Image || !layer.IsPixelLayer()) return std::nullopt;
        int64_t x0 = ToInt64(std::floor(layer.Transform.Origin.X)), y0 = ToInt64(std::floor(layer.Transform.Origin.Y));
        int64_t x1 = ToInt64(std::ceil(layer.Transform.Origin.X + layer.Transform.Size.Width));
        int64_t y1 = ToInt64(std::ceil(layer.Transform.Origin.Y + layer.Transform.Size.Height));
        std::optional<PixelRect> shadow;
        if (layer.Effects) {
            const int64_t margin = EffectRendering::Margin(*layer.Effects, 1);
            x0 -= margin;
            y0 -= margin;
            x1 += margin;
            y1 += margin;
            if (const auto& s = layer.Effects->Shadow; s && s->Enabled && s->Opacity > 0) {
                const Point offset = s->Offset();
                // A pixel more on each side for the offset's fraction; an offset that is not finite draws nowhere.
                if (std::isfinite(offset.X) && std::isfinite(offset.Y)) {
                    const int64_t dx0 = ToInt64(std::floor(offset.X)) - 1, dy0 = ToInt64(std::floor(offset.Y)) - 1;
                    const int64_t dx1 = ToInt64(std::ceil(offset.X)) + 1, dy1 = ToInt64(std::ceil(offset.Y)) + 1;
                    shadow = OnCanvas(x0 + dx0, y0 + dy0, x1 + dx1, y1 + dy1);
                }
            }
        }
        const std::optional<PixelRect> own = OnCanvas(x0, y0, x1, y1);
        if (own && shadow) return own->Union(*shadow);
        return own ? own : shadow;
    }

    std::optional<PixelRect> OnCanvas(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
        x0 = std::max<int64_t>(x0, 0);
        y0 = std::max<int64_t>(y0, 0);
        x1 = std::min<int64_t>(x1, file_.Width);
        y1 = std::min<int64_t>(y1, file_.Height);
        if (x1 <= x0 || y1 <= y0) return std::nullopt;
        return PixelRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
                         static_cast<int32_t>(y1 - y0)};
    }

    // A folder the model cannot keep as a folder, rendered into one layer. Its content is rendered only over
    // the box its layers (and their effects) can reach on the canvas, moved to that box's corner.
    std::optional<size_t> Merged(const PsdLayerRecord& record, const std::vector<Node>& children,
                                 const std::optional<Guid>& parent, const std::string& name, bool visible,
                                 const std::string& key) {
        Note(PsdNote::GroupMerged);
        std::vector<ImageLayerPtr> outer;
        outer.swap(layers_);
        PixelBufferRef merged;
        PixelRect box{};
        try {
            Emit(children, std::nullopt, 0);
            std::optional<PixelRect> reach;
            for (const ImageLayerPtr& layer : layers_)
                if (auto r = Reach(*layer)) reach = reach ? reach->Union(*r) : *r;
            if (reach) {
                CanvasDocument temporary;
                temporary.Width = reach->Width;
                temporary.Height = reach->Height;
                std::vector<ImageLayerPtr> moved;
                moved.reserve(layers_.size());
                const Point shift{-static_cast<double>(reach->X), -static_cast<double>(reach->Y)};
                for (const ImageLayerPtr& layer : layers_) {
                    ImageLayer copy = *layer;
                    copy.Transform.Origin = {copy.Transform.Origin.X + shift.X, copy.Transform.Origin.Y + shift.Y};
                    if (copy.Mask && copy.Mask->Placement) {
                        LayerTransform placement = *copy.Mask->Placement;
                        placement.Origin = {placement.Origin.X + shift.X, placement.Origin.Y + shift.Y};
                        copy.Mask = copy.Mask->WithPlacement(placement);
                    }
                    moved.push_back(std::make_shared<const ImageLayer>(std::move(copy)));
                }
                temporary.Layers = EquatableList<ImageLayerPtr>(std::move(moved));
                SoftwareRenderBackend backend;
                PixelBufferRef full = LayerOrmolite::Render(temporary, backend);
                backend.Dispose();
                if (auto trimmed = Trimmed(*full)) {
                    merged = std::move(trimmed->first);
                    box = {trimmed->second.X + reach->X, trimmed->second.Y + reach->Y, trimmed->second.Width,
                           trimmed->second.Height};
                }
            }
        } catch (...) {
            ReleaseAll(layers_);
            layers_.swap(outer);
            throw;
        }
        ReleaseAll(layers_);
        layers_.swap(outer);
        // A folder's fill opacity fades its content, not its own effects: like a pixel layer's, it goes
        // into the pixels.
        const int fill = Fill(record);
        if (merged && fill != 255) FadeBy(*merged, fill);

        ImageLayer layer;
        layer.Name = name;
        layer.Transform = merged ? TransformOf(box) : canvas_;
        layer.ParentId = parent;
        layer.IsVisible = visible;
        layer.Opacity = record.Opacity / 255.0;
        OwnedMask mask = Mask(record, merged ? std::optional<PixelRect>(box) : std::nullopt);
        layer.Effects = PsdEffects::Read(file_, record, Sink());
        if (merged && layer.Effects && layer.Effects->IsVisible() && fill != 255) Note(PsdNote::EffectsFadedByFill);
        layer.BlendMode = Blend(key);
        if (merged)
            NoteLinearBlending(record.Opacity != 255 || key != "norm" || mask.Mask || layer.Effects || HasPartialCover(*merged));
        return Add(std::move(layer), merged, mask);
    }

    // Scales every premultiplied byte by fill / 255, as a pixel layer's coverage takes its fill opacity.
    static void FadeBy(PixelBuffer& image, int fill) {
        const int32_t bytes = 4 * image.Width();
        image.EnsureMaterialized();
        ParallelForRange(0, image.Height(), 64, [&](int64_t y0, int64_t y1) {
            for (int64_t y = y0; y < y1; ++y) {
                uint8_t* row = image.Row(static_cast<int32_t>(y)).data();
                for (int32_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>((row[i] * fill + 127) / 255);
            }
        });
    }

    // A copy of the box around the pixels with any alpha, and that box; none when all are transparent.
    static std::optional<std::pair<PixelBufferRef, PixelRect>> Trimmed(PixelBuffer& image) {
        const int32_t w = image.Width(), h = image.Height();
        int32_t top = h, bottom = -1, left = w, right = -1;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = image.Row(y).data();
            int32_t first = -1, last = -1;
            for (int32_t x = 0; x < w; ++x)
                if (row[4 * x + 3] != 0) {
                    if (first < 0) first = x;
                    last = x;
                }
            if (first < 0) continue;
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, first);
            right = std::max(right, last);
        }
        if (bottom < 0) return std::nullopt;
        const PixelRect box{left, top, right - left + 1, bottom - top + 1};
        return std::make_pair(image.CopyRegion(box), box);
    }

    std::string ResolveInto(LayerText& style, const std::string& postScriptName) {
        const PsdFontMatch match = PsdFonts::Resolve(postScriptName, fonts_);
        if (!match.Found) {
            Note(PsdNote::FontMissing);
            missing_.insert(postScriptName);
        }
        style.Font = match.Family;
        style.Weight = std::max(style.Weight, match.Weight);
        style.Italic = style.Italic || match.Italic;
        return match.Family;
    }

    // Editable text for a type layer that shows exactly its stored pixels until it is edited, or none.
    std::optional<LayerText> TypeLayer(const PsdLayerRecord& record, const OwnedPixels& pixels) {
        if (!pixels.Image || Fill(record) != 255) return std::nullopt;
        auto block = file_.OpenBlock(record, "TySh");
        if (!block) return std::nullopt;
        std::optional<PsdTypeLayer> type;
        try {
            type = PsdType::Read(*block);
        } catch (const ProjectException&) {
            return std::nullopt;
        }
        if (!type || IsBlank(type->PostScriptName)) return std::nullopt;
        LayerText text = type->Text;
        ResolveInto(text, type->PostScriptName);
        if (type->Simplified) Note(PsdNote::TypeSimplified);
        text.AnchorX = type->AnchorX - pixels.Rect.X;
        text.AnchorY = type->AnchorY - pixels.Rect.Y;
        text.Rendered = pixels.Image.Get();
        const TextRunList runs = text.Runs;
        text.Runs = nullptr;
        if (runs) {
            LayerText fileText = type->Text;
            std::vector<TextStyle> styles = TextRuns::PerCharacter(fileText);
            std::vector<std::pair<const LayerText*, TextStyle>> resolved;
            for (TextStyle& style : styles) {
                auto same = std::find_if(resolved.begin(), resolved.end(),
                                         [&](const auto& entry) { return entry.first == style.get(); });
                if (same == resolved.end()) {
                    LayerText character = text;
                    character.Weight = style->Weight;
                    character.Italic = style->Italic;
                    ResolveInto(character, style->Font);
                    character.Size = style->Size;
                    character.Red = style->Red;
                    character.Green = style->Green;
                    character.Blue = style->Blue;
                    resolved.emplace_back(style.get(), std::make_shared<const LayerText>(std::move(character)));
                    same = resolved.end() - 1;
                }
                style = same->second;
            }
            text = TextRuns::FromCharacters(text, styles);
            text.Rendered = pixels.Image.Get();
        }
        if (!text.IsValid()) return std::nullopt;
        return text;
    }

    const PsdFile& file_;
    std::optional<std::span<const std::string>> fonts_;
    LayerTransform canvas_;
    PsdNotes notes_;
    std::set<std::string, CaseInsensitiveLess> missing_;
    std::vector<ImageLayerPtr> layers_;
    // Pixels decoded ahead of the walk, by record, until the walk takes them.
    std::map<const PsdLayerRecord*, std::unique_ptr<PixelPlan>> prepared_;
};

}  // namespace

PsdImportResult Read(std::vector<uint8_t> bytes, std::optional<std::span<const std::string>> fonts) {
    const PsdFile file = PsdFile::Read(std::move(bytes));
    return Importer(file, fonts).Run();
}

std::optional<std::string> NoticeText(const PsdNotes& notes, TextKey heading, std::string_view fileName,
                                      std::span<const std::string> missingFonts, Language language) {
    if (notes.Empty()) return std::nullopt;
    const auto put = [](std::string text, std::string_view argument) {
        if (auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, argument);
        return text;
    };
    std::string text = put(std::string(Localizer::Text(heading, language)), fileName) + "\n";
    for (const std::string& line : notes.Lines(language)) text += "\n\u2022 " + line;
    if (!missingFonts.empty()) {
        std::string names;
        for (const std::string& name : missingFonts) names += (names.empty() ? "" : ", ") + name;
        text += "\n   " + put(std::string(Localizer::Text(TextKey::PsdMissingFontNames, language)), names);
    }
    return text;
}

}  // namespace ormolite::PsdImport
