/*
 * Builds new documents for canvas-wide edits: a new canvas, canvas resize and crop, image resize,
 * and placing an image either as the whole canvas or as a new layer. Each command checks its
 * inputs, builds fresh layer copies and wraps them in a new immutable document, leaving the input
 * document as it was. Canvas resize and crop both go through Shifted, which moves every layer and
 * mask placement by one offset and may add a filled extension layer at the bottom. Image resize
 * resamples each layer through QuadWarp. Several commands return null when nothing would change or
 * a placement would leave its valid range.
 */
#include "core/edit/DocumentCommands.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Limits.h"
#include "core/model/Localizer.h"
#include "core/base/ParallelFor.h"
#include "core/edit/LayerCommands.h"
#include "core/edit/QuadWarp.h"

namespace ormolite::DocumentCommands {

namespace {


// Callers test for NaN first, since std::clamp would pass a NaN through unchanged.
double ClampResolution(double resolution) { return std::clamp(resolution, 1.0, 9600.0); }

// Each call gives a fresh id; the other fields keep ImageLayer's defaults.
ImageLayer PlainLayer(std::string name, const LayerTransform& transform, PixelBufferPtr image) {
    ImageLayer layer;
    layer.Id = Guid::NewGuid();
    layer.Name = std::move(name);
    layer.Transform = transform;
    layer.Image = std::move(image);
    return layer;
}

LayerTransform Box(double x, double y, double width, double height) {
    LayerTransform t;
    t.Origin = {x, y};
    t.Size = {width, height};
    return t;
}

// A move or resize may not push a placement a project accepts out of its range; one that was already
// out of range (made in code) is not held to it.
bool StaysValid(const LayerTransform& before, const LayerTransform& after) {
    return !before.IsValid() || after.IsValid();
}

// White space as a project's blank-name rule counts it: ASCII white space and the Unicode space
// separators, line and paragraph separators, NEL and NBSP.
bool IsBlank(const std::string& text) {
    size_t i = 0;
    const size_t n = text.size();
    // Walks the UTF-8 bytes. ASCII white space is skipped one byte at a time, and two- and
    // three-byte sequences with the listed lead bytes are decoded to a code point and checked
    // against the list below.
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
            ++i;
            continue;
        }
        uint32_t code = 0;
        size_t length = 0;
        if (c == 0xC2 && i + 1 < n) {
            code = 0x80 | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            length = 2;
        } else if ((c == 0xE1 || c == 0xE2 || c == 0xE3) && i + 2 < n) {
            code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            length = 3;
        }
        // Any other non-ASCII lead byte, or a sequence cut off at the end, leaves code at 0, which
        // is not in the list, so the text is not blank.
        const bool space = code == 0x85 || code == 0xA0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) ||
                           code == 0x2028 || code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000;
        if (!space) return false;
        i += length;
    }
    // Text with no characters never enters the loop and counts as blank, so CheckName rejects it.
    return true;
}

void CheckName(const std::string& name) {
    // Blankness is tested before length, so a long run of spaces is reported as blank rather than
    // as too long.
    if (IsBlank(name)) throw ArgumentError("a layer name must not be blank", "name");
    if (name.size() > Limits::MaxNameBytes) throw ArgumentError("a layer name must take at most 16,384 bytes", "name");
}

void CheckDocument(const CanvasDocumentPtr& document) {
    if (!document) throw ArgumentNullError("document");
}

// The image as a layer image a project can hold.
void CheckImage(const PixelBufferPtr& image) {
    if (!image) throw ArgumentNullError("image");
    if (!IsValidSize(image->Width(), image->Height()))
        throw ArgumentOutOfRangeError("image", "not an image size the format allows");
}

// Rounded half to even: channel 200 at alpha 128 gives 200 * 0.50196 = 100.39, which is stored as
// 100.
uint8_t Premultiplied(uint8_t channel, double a) { return static_cast<uint8_t>(RoundHalfEven(channel * a)); }

CanvasDocumentPtr Make(CanvasDocument document) { return std::make_shared<const CanvasDocument>(std::move(document)); }

}  // namespace

bool IsValidSize(int32_t width, int32_t height) {
    // The product is taken in 64 bits so it cannot wrap before it is compared with the pixel
    // limit.
    return width >= 1 && width <= Limits::MaxSide && height >= 1 && height <= Limits::MaxSide &&
           int64_t(width) * int64_t(height) <= Limits::MaxPixels;
}

// Fills a new buffer with the premultiplied colour everywhere except the hole, which stays as
// Allocate left it.
PixelBufferRef Extension(int32_t width, int32_t height, const Rgba& colour, const PixelRect& hole) {
    PixelBufferRef buffer = PixelBuffer::Allocate(width, height);
    const double a = colour.A / 255.0;
    const uint8_t pixel[4] = {Premultiplied(colour.R, a), Premultiplied(colour.G, a), Premultiplied(colour.B, a),
                              colour.A};
    // The hole's columns clamped to the buffer, in 64 bits so that any rectangle is safe.
    const int64_t holeLeft = std::clamp<int64_t>(hole.X, 0, width);
    const int64_t holeRight = std::clamp<int64_t>(int64_t(hole.X) + hole.Width, 0, width);
    // The hole's rows need no clamp, because they are only compared with y, which always runs
    // inside the buffer.
    const int64_t holeTop = hole.Y, holeBottom = int64_t(hole.Y) + hole.Height;
    // An empty hole, or one whose columns fall wholly outside the buffer, fills every row
    // completely.
    const bool holeEmpty = hole.Width <= 0 || hole.Height <= 0 || holeLeft >= holeRight;
    uint8_t* data = buffer->Data();
    const int64_t stride = buffer->Stride();
    auto fill = [&](uint8_t* row, int64_t from, int64_t to) {
        for (int64_t x = from; x < to; ++x) std::copy(pixel, pixel + 4, row + x * 4);
    };
    // Rows are split with a step of 65536 / width rows, at least 1: a width of 1000 gives 65, and
    // any width above 65,536 gives 1.
    ParallelForRange(0, height, std::max<int64_t>(1, 65536 / width), [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            uint8_t* row = data + y * stride;
            if (holeEmpty || y < holeTop || y >= holeBottom) {
                fill(row, 0, width);
            } else {
                fill(row, 0, holeLeft);
                fill(row, holeRight, width);
            }
        }
    });
    return buffer;
}

CanvasDocumentPtr New(int32_t width, int32_t height, double resolution, std::optional<Rgba> background) {
    // A bad size or a NaN resolution is an error here; any other resolution is clamped into range.
    if (!IsValidSize(width, height)) throw ArgumentOutOfRangeError("width", "not a canvas size the format allows");
    if (std::isnan(resolution)) throw ArgumentOutOfRangeError("resolution", "not a resolution the format allows");
    const LayerTransform box = Box(0, 0, width, height);
    PixelBufferRef image;
    std::string name;
    if (background) {
        // An empty hole makes the background cover the whole canvas.
        image = Extension(width, height, *background, {0, 0, 0, 0});
        name = std::string(Localizer::Text(TextKey::LayerBackground));
    } else {
        // Without a background, the single layer has no pixels and takes the numbered layer name
        // with 1.
        name = Localizer::Format(TextKey::LayerNameNumbered, 1);
    }
    CanvasDocument document;
    document.Id = Guid::NewGuid();
    document.Width = width;
    document.Height = height;
    document.Resolution = ClampResolution(resolution);
    document.Layers = EquatableList<ImageLayerPtr>{std::make_shared<const ImageLayer>(PlainLayer(name, box, image.Get()))};
    CanvasDocumentPtr result = Make(std::move(document));
    static_cast<void>(image.Detach());  // the new document holds it now
    return result;
}

Point AnchorOffset(int32_t oldWidth, int32_t oldHeight, int32_t newWidth, int32_t newHeight, int32_t anchor) {
    // Anchors run row by row over a 3 x 3 grid, so column = anchor % 3 and row = anchor / 3; an
    // out-of-range anchor is clamped first.
    const int32_t a = std::clamp(anchor, 0, 8);
    const int64_t column = a % 3, row = a / 3;
    // The products are whole numbers; halving them exactly and flooring gives floor(-0.5) = -1.
    const double x = std::floor(double(column * (int64_t(newWidth) - oldWidth)) * 0.5);
    const double y = std::floor(double(row * (int64_t(newHeight) - oldHeight)) * 0.5);
    return {x, y};
}

CanvasDocumentPtr Shifted(const CanvasDocument& document, int32_t width, int32_t height, const Point& offset,
                          std::optional<Rgba> fill) {
    // One slot more than the layer count, for a possible extension layer.
    std::vector<ImageLayerPtr> layers;
    layers.reserve(size_t(document.Layers.Count()) + 1);
    for (const ImageLayerPtr& layer : document.Layers) {
        if (!layer) {
            layers.push_back(layer);
            continue;
        }
        const LayerTransform& t = layer->Transform;
        const LayerTransform moved = t.WithOrigin({t.Origin.X + offset.X, t.Origin.Y + offset.Y});
        // A single placement leaving its range abandons the whole command with null, so no partly
        // shifted document is made.
        if (!StaysValid(t, moved)) return nullptr;
        std::optional<LayerMask> mask = layer->Mask;
        if (mask && mask->Placement) {
            const LayerTransform& p = *mask->Placement;
            const LayerTransform placed = p.WithOrigin({p.Origin.X + offset.X, p.Origin.Y + offset.Y});
            if (!StaysValid(p, placed)) return nullptr;
            mask = mask->WithPlacement(placed);
        }
        layers.push_back(std::make_shared<const ImageLayer>(layer->WithTransform(moved).WithMask(mask)));
    }
    PixelBufferRef extension;
    // Only a canvas that grows in at least one direction, with a fill given, gets an extension
    // layer; it goes in at index 0, below every other layer.
    if (fill && (width > document.Width || height > document.Height)) {
        // The hole is the old canvas at its new position, so the extension covers only the added
        // border.
        const PixelRect hole{ToInt32(offset.X), ToInt32(offset.Y), document.Width, document.Height};
        extension = Extension(width, height, *fill, hole);
        layers.insert(layers.begin(),
                      std::make_shared<const ImageLayer>(PlainLayer(std::string(Localizer::Text(TextKey::LayerCanvasExtension)),
                                                                    Box(0, 0, width, height), extension.Get())));
    }
    CanvasDocumentPtr result =
        Make(document.WithWidth(width).WithHeight(height).WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
    static_cast<void>(extension.Detach());  // the new document holds it now
    return result;
}

CanvasDocumentPtr ResizeCanvas(const CanvasDocumentPtr& document, int32_t width, int32_t height, int32_t anchor,
                               std::optional<Rgba> fill) {
    CheckDocument(document);
    if (!IsValidSize(width, height)) return nullptr;
    // Returns null when the size is unusable or unchanged; a null document is an error instead.
    if (width == document->Width && height == document->Height) return nullptr;
    return Shifted(*document, width, height, AnchorOffset(document->Width, document->Height, width, height, anchor),
                   fill);
}

CanvasDocumentPtr Crop(const CanvasDocumentPtr& document, const PixelRect& area) {
    CheckDocument(document);
    if (!IsValidSize(area.Width, area.Height)) return nullptr;
    if (area.X == 0 && area.Y == 0 && area.Width == document->Width && area.Height == document->Height) return nullptr;
    // The area's corner becomes the new origin, so cropping at (10, 20) moves every layer by (-10,
    // -20). No fill is passed, so no extension layer is added.
    return Shifted(*document, area.Width, area.Height, {-double(area.X), -double(area.Y)}, std::nullopt);
}

std::array<Point, 4> Unflipped(const std::array<Point, 4>& corners, const LayerTransform& transform) {
    return QuadWarp::ImageCorners(corners, transform.FlipX, transform.FlipY);
}

// Undoes premultiplication in place with integer division and makes every pixel fully opaque. A
// channel of 100 at alpha 128 becomes 100 * 255 / 128 = 199; at alpha 0 the colour bytes are kept
// and alpha becomes 255.
const PixelBufferPtr& Opaque(const PixelBufferPtr& buffer) {
    buffer->EnsureMaterialized();
    const int32_t w = buffer->Width(), h = buffer->Height();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = buffer->Row(y).data();
        for (int32_t x = 0; x < w; ++x, p += 4) {
            const int32_t a = p[3];
            if (a > 0 && a < 255) {
                for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255, p[c] * 255 / a));
            }
            p[3] = 255;
        }
    }
    return buffer;
}

CanvasDocumentPtr ResizeImage(const CanvasDocumentPtr& document, int32_t width, int32_t height, double resolution) {
    // Unlike the other commands, a null document gives null here rather than an error.
    if (!document || !IsValidSize(width, height) || std::isnan(resolution)) return nullptr;
    const double newResolution = ClampResolution(resolution);
    // At the same pixel size only the resolution can change, and no layer is resampled.
    if (width == document->Width && height == document->Height) {
        // Compared after clamping: a resolution that clamps to the current one changes nothing.
        if (DoubleEquals(newResolution, document->Resolution)) return nullptr;
        return Make(document->WithResolution(newResolution));
    }
    // Per-axis scale factors: resizing 200 x 100 to 400 x 100 gives sx = 2 and sy = 1.
    const double sx = double(width) / document->Width, sy = double(height) / document->Height;

    // Every buffer made so far; released on every path that does not hand them to the new document.
    PixelBufferSet made;
    struct Resampled {
        PixelBufferPtr Pixels;
        LayerTransform Placement;
    };
    auto resample = [&](const PixelBufferPtr& source, const std::array<Point, 4>& quad) -> std::optional<Resampled> {
        std::optional<QuadWarp::ResampleResult> r = QuadWarp::Resample(source, quad, nullptr, std::nullopt, true, true);
        if (!r) return std::nullopt;
        return Resampled{made.Add(std::move(r->Pixels)), r->Placement};
    };

    std::vector<ImageLayerPtr> layers;
    layers.reserve(size_t(document->Layers.Count()));
    for (const ImageLayerPtr& layer : document->Layers) {
        if (!layer) {
            layers.push_back(layer);
            continue;
        }
        const LayerTransform& t = layer->Transform;
        std::array<Point, 4> corners = QuadWarp::CornersOf(t);
        // Corners are scaled about the document origin, so each layer's position and extent scale
        // with the canvas.
        for (Point& p : corners) p = {p.X * sx, p.Y * sy};
        const std::array<Point, 4> quad = Unflipped(corners, t);
        const PixelRect box = Rect::Around(corners).Enclosing();
        // The box around the scaled corners, with sides of at least 1, is the placement only for
        // layers without pixels; a resampled layer takes the placement QuadWarp returns.
        LayerTransform transform = Box(box.X, box.Y, std::max(1, box.Width), std::max(1, box.Height));
        ImageLayer copy = *layer;
        if (layer->Image) {
            std::optional<Resampled> r = resample(layer->Image, quad);
            if (!r) return nullptr;
            copy.Image = r->Pixels;
            transform = r->Placement;
        }
        if (!StaysValid(t, transform)) return nullptr;
        copy.Transform = transform;
        if (layer->Mask) {
            LayerMask mask = *layer->Mask;
            if (mask.Placement) {
                const LayerTransform& p = *mask.Placement;
                // A placed mask is scaled about the document origin like its layer, without
                // resampling its coverage.
                const LayerTransform scaled =
                    p.WithOrigin({p.Origin.X * sx, p.Origin.Y * sy}).WithSize({p.Size.Width * sx, p.Size.Height * sy});
                if (!StaysValid(p, scaled)) return nullptr;
                mask.Placement = scaled;
            } else if (mask.Coverage && (mask.Coverage->Width() > 1 || mask.Coverage->Height() > 1)) {
                std::optional<Resampled> r = resample(mask.Coverage, quad);
                if (!r) return nullptr;
                mask.Coverage = Opaque(r->Pixels);
            }
            copy.Mask = mask;
        }
        layers.push_back(std::make_shared<const ImageLayer>(std::move(copy)));
    }
    CanvasDocumentPtr result = Make(document->WithWidth(width)
                                        .WithHeight(height)
                                        .WithResolution(newResolution)
                                        .WithLayers(EquatableList<ImageLayerPtr>(std::move(layers))));
    made.Detach();  // the new document holds them now
    return result;
}

std::pair<CanvasDocumentPtr, Guid> UseImageAsCanvas(const CanvasDocumentPtr& document, const PixelBufferPtr& image,
                                                    const std::string& name) {
    CheckDocument(document);
    CheckImage(image);
    CheckName(name);
    // The layer fills the new canvas exactly; every earlier layer is dropped, and the new layer's
    // id is returned with the document.
    const ImageLayer layer = PlainLayer(name, Box(0, 0, image->Width(), image->Height()), image);
    CanvasDocumentPtr result = Make(document->WithWidth(image->Width())
                                        .WithHeight(image->Height())
                                        .WithLayers(EquatableList<ImageLayerPtr>{std::make_shared<const ImageLayer>(layer)}));
    return {result, layer.Id};
}

std::pair<CanvasDocumentPtr, Guid> AddImage(const CanvasDocumentPtr& document, const PixelBufferPtr& image,
                                            const std::string& name, std::optional<Guid> above, double fit) {
    // NaN becomes 1 and other values are clamped to 0.01..1, so this overload always fits the
    // image to the canvas.
    const double clamped = std::isnan(fit) ? 1.0 : std::clamp(fit, 0.01, 1.0);
    return AddImage(document, image, name, above, std::optional<double>(clamped));
}

std::pair<CanvasDocumentPtr, Guid> AddImage(const CanvasDocumentPtr& document, const PixelBufferPtr& image,
                                            const std::string& name, std::optional<Guid> above,
                                            std::optional<double> fit) {
    CheckDocument(document);
    CheckImage(image);
    CheckName(name);
    const CanvasDocument& doc = *document;
    const ImageLayerPtr target = above ? doc.Layer(*above) : nullptr;
    const double iw = image->Width(), ih = image->Height();
    double scale = 1;
    if (fit && std::isnan(*fit)) fit = 1.0;
    // Fitting never enlarges. A 2000 x 1000 image on a 1000 x 800 canvas at fit 1 gets min(1, 0.5,
    // 0.8) = 0.5, so it becomes 1000 x 500 centred at (0, 150).
    if (fit) scale = std::min(1.0, std::min(doc.Width * *fit / iw, doc.Height * *fit / ih));
    const double w = iw * scale, h = ih * scale;
    double x = (doc.Width - w) * 0.5, y = (doc.Height - h) * 0.5;
    // Only an unscaled image is moved to whole pixels; a fitted one keeps its exact centred
    // position.
    if (!fit) {
        x = RoundHalfEven(x);
        y = RoundHalfEven(y);
    }
    const LayerTransform box = Box(x, y, w, h);
    // A thin image fitted into a small canvas could end up narrower than a pixel, which no project holds.
    if (!box.IsValid()) throw ArgumentOutOfRangeError("fit", "the image would be placed smaller than a pixel");
    ImageLayer layer = PlainLayer(name, box, image);
    const Guid id = layer.Id;
    // With no anchor layer, or an id not found in the document, the image goes on top at the root.
    if (!target) return {LayerCommands::InsertNew(doc, std::move(layer), size_t(doc.Layers.Count()), std::nullopt), id};
    // After a folder, the image takes the next index with that folder as its parent; after a plain
    // layer, it shares that layer's parent.
    const std::optional<Guid> parent = target->IsGroup ? std::optional<Guid>(target->Id) : target->ParentId;
    return {LayerCommands::InsertNew(doc, std::move(layer), size_t(doc.IndexOf(target->Id)) + 1, parent), id};
}

}  // namespace ormolite::DocumentCommands
