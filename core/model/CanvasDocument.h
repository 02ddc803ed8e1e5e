#pragma once
// The immutable document and its layers. Every edit computes a new document from the old one (With…
// copies, Replacing for one layer), so histories can keep and compare whole documents, views and
// automation can share them, and renders never see a half-made change.
//
// One record serves every kind of layer; the kind follows from which fields are set: a folder has
// IsGroup, an adjustment layer an Adjustment (and no Image), a text layer Text, a shape layer Shape.
// Which kinds may carry which fields in a stored project is the manifest validation's business; the
// record accepts any combination.
//
// Documents and layers are held as std::shared_ptr<const T>. Records here hold pixel buffers without
// retaining them and compare them by identity, never by content.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/EquatableList.h"
#include "core/base/Record.h"
#include "core/base/Geometry.h"
#include "core/base/Guid.h"
#include "core/model/LayerTransform.h"
#include "core/base/PixelBuffer.h"
#include "core/model/LayerAdjustment.h"
#include "core/model/LayerBlendMode.h"
#include "core/model/LayerEffects.h"
#include "core/model/LayerText.h"
#include "core/base/EnumNames.h"

namespace ormolite {

// A layer's mask. The coverage's red channel is the mask value (0 hides, 255 shows) and the only channel
// read; the makers of masks write grey pixels with alpha 255.
struct LayerMask {
    PixelBufferPtr Coverage;
    // A disabled mask stays on the layer but is not applied.
    bool IsEnabled = true;
    // Where the coverage stands in the document; none means where the layer's Transform puts the layer's
    // image. A placement equal to the layer's transform is stored as none.
    std::optional<LayerTransform> Placement;
    // True: transforming the layer carries the mask along (an own Placement follows through
    // LayerTransform::Following). False: the mask stays where it is in the document.
    bool IsLinked = true;

    // The value (0 or 255) the mask is taken to have outside its coverage: the red channel of the
    // coverage's border (the first and last rows, and the first and last pixel of every row between)
    // thresholded at its mean; a mean of exactly 127.5 gives 255. Materialises a deferred coverage.
    uint8_t Beyond() const;
    // A new mask over a new 1 x 1 coverage, white when reveal is true, black otherwise; enabled, linked,
    // no placement. The buffer's one reference belongs to the mask (and so to whoever keeps the document
    // that holds it).
    static LayerMask Solid(bool reveal);

    LayerMask WithCoverage(PixelBufferPtr v) const { auto c = *this; c.Coverage = std::move(v); return c; }
    LayerMask WithIsEnabled(bool v) const { auto c = *this; c.IsEnabled = v; return c; }
    LayerMask WithPlacement(std::optional<LayerTransform> v) const { auto c = *this; c.Placement = v; return c; }
    LayerMask WithIsLinked(bool v) const { auto c = *this; c.IsLinked = v; return c; }

    static constexpr std::string_view TypeName = "LayerMask";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Coverage", &LayerMask::Coverage), RecordMember("IsEnabled", &LayerMask::IsEnabled),
                          RecordMember("Placement", &LayerMask::Placement), RecordMember("IsLinked", &LayerMask::IsLinked)};
    }
    friend bool operator==(const LayerMask& a, const LayerMask& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

ORMOLITE_ENUM(ShapeKind, int32_t, Rectangle = 0, Ellipse = 1, Polygon = 2, Star = 3, Line = 4)

// A shape layer's style as read from a project, written back unchanged; shapes drawn by the tools carry
// their pixels only.
struct LayerShapeStyle {
    ShapeKind Kind = ShapeKind::Rectangle;
    double Red = 0, Green = 0, Blue = 0;
    double CornerRadius = 0;

    LayerShapeStyle WithKind(ShapeKind v) const { return {v, Red, Green, Blue, CornerRadius}; }
    LayerShapeStyle WithRed(double v) const { return {Kind, v, Green, Blue, CornerRadius}; }
    LayerShapeStyle WithGreen(double v) const { return {Kind, Red, v, Blue, CornerRadius}; }
    LayerShapeStyle WithBlue(double v) const { return {Kind, Red, Green, v, CornerRadius}; }
    LayerShapeStyle WithCornerRadius(double v) const { return {Kind, Red, Green, Blue, v}; }

    static constexpr std::string_view TypeName = "LayerShapeStyle";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Kind", &LayerShapeStyle::Kind, "kind"),
                          RecordMember("Red", &LayerShapeStyle::Red, "red"),
                          RecordMember("Green", &LayerShapeStyle::Green, "green"),
                          RecordMember("Blue", &LayerShapeStyle::Blue, "blue"),
                          RecordMember("CornerRadius", &LayerShapeStyle::CornerRadius, "cornerRadius")};
    }
    friend bool operator==(const LayerShapeStyle& a, const LayerShapeStyle& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

struct ImageLayer {
    Guid Id = Guid::NewGuid();  // identity within the document
    std::string Name;
    LayerTransform Transform;   // where the image box stands
    PixelBufferPtr Image;       // none on adjustment layers
    bool IsVisible = true;
    std::optional<Guid> ParentId;  // the enclosing folder; none at the top level
    bool IsGroup = false;          // a folder: its children are the layers whose ParentId is its Id
    double Opacity = 1;            // 0..1
    LayerBlendMode BlendMode = LayerBlendMode::Normal;
    std::optional<Guid> MaskSourceId;  // on a clipped layer: the base layer it is clipped to
    std::optional<LayerMask> Mask;
    std::optional<LayerAdjustment> Adjustment;
    std::optional<LayerShapeStyle> Shape;
    std::optional<LayerText> Text;  // Image holds the last rendering of it
    std::optional<LayerEffects> Effects;

    // Text is set and Image is the very buffer Text->Rendered (identity, not content): once a tool paints
    // the layer and gives it a new image, the layer is no longer live text.
    bool IsLiveText() const { return Text && Image && Image == Text->Rendered; }
    // A layer of pixels (text and shape layers included): neither a folder nor an adjustment layer. Its
    // Image may still be absent.
    bool IsPixelLayer() const { return !IsGroup && !Adjustment; }
    Point Origin() const { return Transform.Origin; }
    ormolite::Size Size() const { return Transform.Size; }

    ImageLayer WithId(const Guid& v) const { auto c = *this; c.Id = v; return c; }
    ImageLayer WithName(std::string v) const { auto c = *this; c.Name = std::move(v); return c; }
    ImageLayer WithTransform(const LayerTransform& v) const { auto c = *this; c.Transform = v; return c; }
    ImageLayer WithImage(PixelBufferPtr v) const { auto c = *this; c.Image = std::move(v); return c; }
    ImageLayer WithIsVisible(bool v) const { auto c = *this; c.IsVisible = v; return c; }
    ImageLayer WithParentId(std::optional<Guid> v) const { auto c = *this; c.ParentId = v; return c; }
    ImageLayer WithIsGroup(bool v) const { auto c = *this; c.IsGroup = v; return c; }
    ImageLayer WithOpacity(double v) const { auto c = *this; c.Opacity = v; return c; }
    ImageLayer WithBlendMode(LayerBlendMode v) const { auto c = *this; c.BlendMode = v; return c; }
    ImageLayer WithMaskSourceId(std::optional<Guid> v) const { auto c = *this; c.MaskSourceId = v; return c; }
    ImageLayer WithMask(std::optional<LayerMask> v) const { auto c = *this; c.Mask = std::move(v); return c; }
    ImageLayer WithAdjustment(std::optional<LayerAdjustment> v) const { auto c = *this; c.Adjustment = std::move(v); return c; }
    ImageLayer WithShape(std::optional<LayerShapeStyle> v) const { auto c = *this; c.Shape = v; return c; }
    ImageLayer WithText(std::optional<LayerText> v) const { auto c = *this; c.Text = std::move(v); return c; }
    ImageLayer WithEffects(std::optional<LayerEffects> v) const { auto c = *this; c.Effects = v; return c; }

    static constexpr std::string_view TypeName = "ImageLayer";
    static constexpr auto Members() {
        using L = ImageLayer;
        return std::tuple{RecordMember("Id", &L::Id), RecordMember("Name", &L::Name),
                          RecordMember("Transform", &L::Transform), RecordMember("Image", &L::Image),
                          RecordMember("IsVisible", &L::IsVisible), RecordMember("ParentId", &L::ParentId),
                          RecordMember("IsGroup", &L::IsGroup), RecordMember("Opacity", &L::Opacity),
                          RecordMember("BlendMode", &L::BlendMode), RecordMember("MaskSourceId", &L::MaskSourceId),
                          RecordMember("Mask", &L::Mask), RecordMember("Adjustment", &L::Adjustment),
                          RecordMember("Shape", &L::Shape), RecordMember("Text", &L::Text),
                          RecordMember("Effects", &L::Effects)};
    }
    // All fifteen fields; Image by identity, the nested records by value.
    friend bool operator==(const ImageLayer& a, const ImageLayer& b) { return MembersEqual(a, b); }
    // Deliberately not the whole table: only Id, Name, Transform, ParentId, Opacity and BlendMode, so that
    // hashing a layer never walks its text runs, effects or curves; layers that differ in their pixels,
    // masks or settings hash alike and are told apart by equality.
    uint64_t Hash() const;
    // The fifteen fields, then IsLiveText, Origin, Size.
    std::string ToString() const;
};

using ImageLayerPtr = std::shared_ptr<const ImageLayer>;

struct CanvasDocument {
    Guid Id = Guid::NewGuid();
    int32_t Width = 0;
    int32_t Height = 0;
    double Resolution = 72;  // pixels per inch
    // Bottom to top: index 0 is drawn first. Compared layer by layer, by value.
    EquatableList<ImageLayerPtr> Layers;

    ormolite::Size Size() const { return {static_cast<double>(Width), static_cast<double>(Height)}; }

    // The first layer with that id, or none.
    ImageLayerPtr Layer(const Guid& id) const;
    // The index of the first layer with that id, or -1.
    int32_t IndexOf(const Guid& id) const;
    // This document with the layer of the same id replaced by `layer`, at the same position. An
    // ArgumentError naming "layer" ("no layer <id> in this document") when no layer has that id.
    CanvasDocument Replacing(const ImageLayerPtr& layer) const;
    CanvasDocument Replacing(ImageLayer layer) const;

    CanvasDocument WithId(const Guid& v) const { auto c = *this; c.Id = v; return c; }
    CanvasDocument WithWidth(int32_t v) const { auto c = *this; c.Width = v; return c; }
    CanvasDocument WithHeight(int32_t v) const { auto c = *this; c.Height = v; return c; }
    CanvasDocument WithResolution(double v) const { auto c = *this; c.Resolution = v; return c; }
    CanvasDocument WithLayers(EquatableList<ImageLayerPtr> v) const { auto c = *this; c.Layers = std::move(v); return c; }

    static constexpr std::string_view TypeName = "CanvasDocument";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Id", &CanvasDocument::Id), RecordMember("Width", &CanvasDocument::Width),
                          RecordMember("Height", &CanvasDocument::Height),
                          RecordMember("Resolution", &CanvasDocument::Resolution),
                          RecordMember("Layers", &CanvasDocument::Layers)};
    }
    friend bool operator==(const CanvasDocument& a, const CanvasDocument& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    // Id, Width, Height, Resolution, Layers, Size.
    std::string ToString() const;
};

using CanvasDocumentPtr = std::shared_ptr<const CanvasDocument>;

}  // namespace ormolite
