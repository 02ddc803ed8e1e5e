#pragma once
// The records behind "manifest.json": the header (format and version, read on their own before the rest
// so that another format or a newer version is refused before its layers are looked at), the manifest
// and one record per layer; and ProjectSnapshot, a manifest with the layer images and masks it names.
//
// Records made in code start from the defaults below; records read from a file never do: a member that
// the file leaves out reads as the empty value of its field (absent, 0, false, the all-zero identifier),
// so a file says exactly what it holds. Texts and optional fields are absent (std::nullopt), never
// "empty": an absent Name differs from "".
//
// JSON: the three records map through their member tables under the rules of core/project/ProjectJson.h
// (use ProjectJson::Read / ProjectJson::Write). The manifest as written is the indented text of
// JsonWriter: members in table order, absent fields left out, CR LF line ends, no line end after the
// closing brace. Members a file must carry are refused by name when missing ("the required member
// "id" is missing").
//
// The records cannot hold what a hostile file may try to leave out where the rest of the program
// relies on a value: a manifest without its layer list, a null element in it, a layer whose transform
// is null, an adjustment without levels or curves. Reading refuses those (a JsonError, so the project
// error "not a valid project" with that detail) instead of letting an absent value through.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/EquatableList.h"
#include "core/base/Guid.h"
#include "core/model/LayerTransform.h"
#include "core/base/PixelBuffer.h"
#include "core/project/ProjectJson.h"
#include "core/project/StoredSettingsJson.h"

namespace ormolite {

inline constexpr std::string_view ProjectFormatId = "com.ormolite.project";

// The first two members of the manifest. The program never writes one of its own.
struct ProjectHeader {
    std::optional<std::string> Format;
    int32_t Version = 0;

    // The store's first read of manifest bytes: ProjectException::Invalid with the JSON error's message
    // (without a closing full stop) when the bytes are not such a document, and with "the manifest is
    // empty" when the document is the JSON literal null.
    static ProjectHeader Parse(std::string_view utf8);

    ProjectHeader WithFormat(std::optional<std::string> v) const { auto c = *this; c.Format = std::move(v); return c; }
    ProjectHeader WithVersion(int32_t v) const { auto c = *this; c.Version = v; return c; }

    static constexpr std::string_view TypeName = "ProjectHeader";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Format", &ProjectHeader::Format, "format")
                              .MissingRefusedWith("the required member \"format\" is missing"),
                          RecordMember("Version", &ProjectHeader::Version, "version")
                              .MissingRefusedWith("the required member \"version\" is missing")};
    }
    friend bool operator==(const ProjectHeader& a, const ProjectHeader& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

// One element of "layers". Which fields go together (a folder has no image, a mask file brings the mask
// flags, ...) is the manifest validation's business, not the record's.
struct ProjectLayerRecord {
    Guid Id;
    std::optional<std::string> Name;
    bool IsVisible = false;
    LayerTransform Transform;
    std::optional<std::string> ImageFile;
    std::optional<Guid> ParentId;
    std::optional<bool> IsGroup;
    std::optional<double> Opacity;
    std::optional<LayerBlendMode> BlendMode;
    std::optional<std::string> MaskFile;
    std::optional<bool> MaskEnabled;
    std::optional<Guid> MaskSourceId;
    std::optional<LayerAdjustment> Adjustment;
    std::optional<LayerTransform> MaskPlacement;
    std::optional<bool> MaskLinked;
    std::optional<LayerShapeStyle> Shape;
    std::optional<LayerText> Text;
    std::optional<LayerEffects> Effects;

    // IsGroup present and true.
    bool IsFolder() const { return IsGroup.value_or(false); }

    ProjectLayerRecord WithId(const Guid& v) const { auto c = *this; c.Id = v; return c; }
    ProjectLayerRecord WithName(std::optional<std::string> v) const { auto c = *this; c.Name = std::move(v); return c; }
    ProjectLayerRecord WithIsVisible(bool v) const { auto c = *this; c.IsVisible = v; return c; }
    ProjectLayerRecord WithTransform(const LayerTransform& v) const { auto c = *this; c.Transform = v; return c; }
    ProjectLayerRecord WithImageFile(std::optional<std::string> v) const { auto c = *this; c.ImageFile = std::move(v); return c; }
    ProjectLayerRecord WithParentId(std::optional<Guid> v) const { auto c = *this; c.ParentId = v; return c; }
    ProjectLayerRecord WithIsGroup(std::optional<bool> v) const { auto c = *this; c.IsGroup = v; return c; }
    ProjectLayerRecord WithOpacity(std::optional<double> v) const { auto c = *this; c.Opacity = v; return c; }
    ProjectLayerRecord WithBlendMode(std::optional<LayerBlendMode> v) const { auto c = *this; c.BlendMode = v; return c; }
    ProjectLayerRecord WithMaskFile(std::optional<std::string> v) const { auto c = *this; c.MaskFile = std::move(v); return c; }
    ProjectLayerRecord WithMaskEnabled(std::optional<bool> v) const { auto c = *this; c.MaskEnabled = v; return c; }
    ProjectLayerRecord WithMaskSourceId(std::optional<Guid> v) const { auto c = *this; c.MaskSourceId = v; return c; }
    ProjectLayerRecord WithAdjustment(std::optional<LayerAdjustment> v) const { auto c = *this; c.Adjustment = std::move(v); return c; }
    ProjectLayerRecord WithMaskPlacement(std::optional<LayerTransform> v) const { auto c = *this; c.MaskPlacement = v; return c; }
    ProjectLayerRecord WithMaskLinked(std::optional<bool> v) const { auto c = *this; c.MaskLinked = v; return c; }
    ProjectLayerRecord WithShape(std::optional<LayerShapeStyle> v) const { auto c = *this; c.Shape = v; return c; }
    ProjectLayerRecord WithText(std::optional<LayerText> v) const { auto c = *this; c.Text = std::move(v); return c; }
    ProjectLayerRecord WithEffects(std::optional<LayerEffects> v) const { auto c = *this; c.Effects = v; return c; }

    static constexpr std::string_view TypeName = "ProjectLayerRecord";
    static constexpr auto Members() {
        using R = ProjectLayerRecord;
        return std::tuple{
            RecordMember("Id", &R::Id, "id").MissingRefusedWith("the required member \"id\" is missing"),
            RecordMember("Name", &R::Name, "name").MissingRefusedWith("the required member \"name\" is missing"),
            RecordMember("IsVisible", &R::IsVisible, "isVisible")
                .MissingRefusedWith("the required member \"isVisible\" is missing"),
            // The JSON null would leave the layer without a place on the canvas.
            RecordMember("Transform", &R::Transform, "transform", "a layer without a transform")
                .MissingRefusedWith("the required member \"transform\" is missing"),
            RecordMember("ImageFile", &R::ImageFile, "imageFile"),
            RecordMember("ParentId", &R::ParentId, "parentID"),
            RecordMember("IsGroup", &R::IsGroup, "isGroup"),
            RecordMember("Opacity", &R::Opacity, "opacity"),
            RecordMember("BlendMode", &R::BlendMode, "blendMode"),
            RecordMember("MaskFile", &R::MaskFile, "maskFile"),
            RecordMember("MaskEnabled", &R::MaskEnabled, "maskEnabled"),
            RecordMember("MaskSourceId", &R::MaskSourceId, "maskSourceID"),
            RecordMember("Adjustment", &R::Adjustment, "adjustment"),
            RecordMember("MaskPlacement", &R::MaskPlacement, "maskPlacement"),
            RecordMember("MaskLinked", &R::MaskLinked, "maskLinked"),
            RecordMember("Shape", &R::Shape, "shape"),
            RecordMember("Text", &R::Text, "text"),
            RecordMember("Effects", &R::Effects, "effects")};
    }
    // Text compares as LayerText does (its runs by list identity).
    friend bool operator==(const ProjectLayerRecord& a, const ProjectLayerRecord& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

// The root of "manifest.json". Layers are bottom first (the first record is drawn first).
struct ProjectManifest {
    std::optional<std::string> Format = std::string(ProjectFormatId);
    int32_t Version = 7;
    std::optional<std::string> ColorSpace = std::string("sRGB");
    std::optional<double> Resolution;  // pixels per inch; absent opens as 72
    Guid DocumentId;
    int32_t Width = 0;
    int32_t Height = 0;
    std::optional<Guid> ActiveLayerId;  // the layer chosen when saved; not part of the document
    EquatableList<ProjectLayerRecord> Layers;

    // The store's second read of manifest bytes, with the failures of ProjectHeader::Parse.
    static ProjectManifest Parse(std::string_view utf8);
    // UTF-8 JSON, no byte-order mark. A double that is not finite or text that is not valid UTF-8
    // anywhere in the manifest cannot be written (ArgumentError), and nothing is produced.
    std::string ToJson() const;

    ProjectManifest WithFormat(std::optional<std::string> v) const { auto c = *this; c.Format = std::move(v); return c; }
    ProjectManifest WithVersion(int32_t v) const { auto c = *this; c.Version = v; return c; }
    ProjectManifest WithColorSpace(std::optional<std::string> v) const { auto c = *this; c.ColorSpace = std::move(v); return c; }
    ProjectManifest WithResolution(std::optional<double> v) const { auto c = *this; c.Resolution = v; return c; }
    ProjectManifest WithDocumentId(const Guid& v) const { auto c = *this; c.DocumentId = v; return c; }
    ProjectManifest WithWidth(int32_t v) const { auto c = *this; c.Width = v; return c; }
    ProjectManifest WithHeight(int32_t v) const { auto c = *this; c.Height = v; return c; }
    ProjectManifest WithActiveLayerId(std::optional<Guid> v) const { auto c = *this; c.ActiveLayerId = v; return c; }
    ProjectManifest WithLayers(EquatableList<ProjectLayerRecord> v) const { auto c = *this; c.Layers = std::move(v); return c; }

    static constexpr std::string_view TypeName = "ProjectManifest";
    static constexpr auto Members() {
        using M = ProjectManifest;
        return std::tuple{
            RecordMember("Format", &M::Format, "format"),
            RecordMember("Version", &M::Version, "version"),
            RecordMember("ColorSpace", &M::ColorSpace, "colorSpace"),
            RecordMember("Resolution", &M::Resolution, "resolution"),
            RecordMember("DocumentId", &M::DocumentId, "documentID")
                .MissingRefusedWith("the required member \"documentID\" is missing"),
            RecordMember("Width", &M::Width, "width").MissingRefusedWith("the required member \"width\" is missing"),
            RecordMember("Height", &M::Height, "height")
                .MissingRefusedWith("the required member \"height\" is missing"),
            RecordMember("ActiveLayerId", &M::ActiveLayerId, "activeLayerID"),
            // A manifest without its layer list describes no document at all.
            RecordMember("Layers", &M::Layers, "layers", "a manifest without a layer list")};
    }
    friend bool operator==(const ProjectManifest& a, const ProjectManifest& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

// Layer images or masks by layer id. Held by a snapshot as one shared, read-only map compared by
// identity, not by content.
using LayerBufferMap = std::map<Guid, PixelBufferPtr>;
using LayerBufferMapPtr = std::shared_ptr<const LayerBufferMap>;

template <>
struct PrintedTypeName<LayerBufferMap> {
    static constexpr std::string_view value =
        "System.Collections.Generic.Dictionary`2[System.Guid,Ormolite_rodedi_rov.Core.PixelBuffer]";
};

// A document as stored: the manifest, the image of every record that names an image file and the
// coverage of every record that names a mask file. The snapshot holds the buffers without retaining
// them; whoever takes a loaded snapshot takes the one reference of each decoded buffer with it.
struct ProjectSnapshot {
    ProjectManifest Manifest;
    LayerBufferMapPtr Images = EmptyMap();
    LayerBufferMapPtr Masks = EmptyMap();

    static const LayerBufferMapPtr& EmptyMap();

    ProjectSnapshot WithManifest(ProjectManifest v) const { auto c = *this; c.Manifest = std::move(v); return c; }
    ProjectSnapshot WithImages(LayerBufferMapPtr v) const { auto c = *this; c.Images = std::move(v); return c; }
    ProjectSnapshot WithMasks(LayerBufferMapPtr v) const { auto c = *this; c.Masks = std::move(v); return c; }

    // Not stored as JSON: the table has no stored names.
    static constexpr std::string_view TypeName = "ProjectSnapshot";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Manifest", &ProjectSnapshot::Manifest),
                          RecordMember("Images", &ProjectSnapshot::Images),
                          RecordMember("Masks", &ProjectSnapshot::Masks)};
    }
    // The manifest by value, the two maps by identity (they are not records).
    friend bool operator==(const ProjectSnapshot& a, const ProjectSnapshot& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

}  // namespace ormolite
