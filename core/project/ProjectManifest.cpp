#include "core/project/ProjectManifest.h"

#include <functional>

#include "core/base/RecordKind.h"
#include "core/project/ProjectException.h"

namespace ormolite {

using ProjectJson::ReadBool;
using ProjectJson::ReadDouble;
using ProjectJson::ReadInt32;
using ProjectJson::ReadNullable;
using ProjectJson::ReadObject;
using ProjectJson::ReadText;

namespace {

[[noreturn]] void MissingMember(std::string_view name) {
    throw JsonError("the required member \"" + std::string(name) + "\" is missing");
}

// The store's translation of a failed read: the JSON error's sentence becomes the detail, which never
// ends with a full stop (the project error adds its own punctuation).
template <class T>
T ParseAsProject(std::string_view utf8) {
    std::optional<T> value;
    try {
        value = ProjectJson::Read<T>(utf8);
    } catch (const JsonError& error) {
        std::string detail = error.Message();
        if (!detail.empty() && detail.back() == '.') detail.pop_back();
        if (detail.empty()) detail = "malformed JSON";
        throw ProjectException::Invalid(detail);
    }
    if (!value) throw ProjectException::Invalid("the manifest is empty");
    return std::move(*value);
}

Guid ReadGuid(JsonReader& reader) { return UppercaseGuidConverter::Read(reader); }
std::optional<Guid> ReadOptionalGuid(JsonReader& reader) { return ReadNullable(reader, ReadGuid); }

// Optional members are left out when absent.
void PutOptionalText(JsonWriter& w, const JsonEncodedName& name, const std::optional<std::string>& v) {
    if (!v) return;
    w.PropertyName(name);
    w.String(*v);
}
void PutOptionalBool(JsonWriter& w, const JsonEncodedName& name, const std::optional<bool>& v) {
    if (!v) return;
    w.PropertyName(name);
    w.Bool(*v);
}
void PutOptionalDouble(JsonWriter& w, const JsonEncodedName& name, const std::optional<double>& v) {
    if (!v) return;
    w.PropertyName(name);
    w.Double(*v);
}
void PutOptionalGuid(JsonWriter& w, const JsonEncodedName& name, const std::optional<Guid>& v) {
    if (!v) return;
    w.PropertyName(name);
    UppercaseGuidConverter::Write(w, *v);
}

}  // namespace

// ---- ProjectHeader ------------------------------------------------------------------------------

ProjectHeader ProjectHeader::Parse(std::string_view utf8) { return ParseAsProject<ProjectHeader>(utf8); }

uint64_t ProjectHeader::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("ProjectHeader");
    return HashOf(kind, Format, Version);
}

std::string ProjectHeader::ToString() const {
    return RecordPrinter("ProjectHeader").Field("Format", Format).Field("Version", Version).Finish();
}

ProjectHeader JsonMapping<ProjectHeader>::Read(JsonReader& reader) {
    ProjectHeader header;
    bool format = false, version = false;
    ReadObject(reader, [&](std::string_view name) {
        if (name == "format") {
            header.Format = ReadText(reader);
            format = true;
        } else if (name == "version") {
            header.Version = ReadInt32(reader);
            version = true;
        } else {
            return false;
        }
        return true;
    });
    if (!format) MissingMember("format");
    if (!version) MissingMember("version");
    return header;
}

// ---- ProjectLayerRecord -------------------------------------------------------------------------

bool operator==(const ProjectLayerRecord& a, const ProjectLayerRecord& b) {
    return a.Id == b.Id && a.Name == b.Name && a.IsVisible == b.IsVisible && a.Transform == b.Transform &&
           a.ImageFile == b.ImageFile && a.ParentId == b.ParentId && a.IsGroup == b.IsGroup &&
           ValueEquals(a.Opacity, b.Opacity) && a.BlendMode == b.BlendMode && a.MaskFile == b.MaskFile &&
           a.MaskEnabled == b.MaskEnabled && a.MaskSourceId == b.MaskSourceId && a.Adjustment == b.Adjustment &&
           a.MaskPlacement == b.MaskPlacement && a.MaskLinked == b.MaskLinked && a.Shape == b.Shape &&
           a.Text == b.Text && a.Effects == b.Effects;
}

uint64_t ProjectLayerRecord::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("ProjectLayerRecord");
    return HashOf(kind, Id, Name, IsVisible, Transform, ImageFile, ParentId, IsGroup, Opacity, BlendMode, MaskFile,
                  MaskEnabled, MaskSourceId, Adjustment, MaskPlacement, MaskLinked, Shape, Text, Effects);
}

std::string ProjectLayerRecord::ToString() const {
    return RecordPrinter("ProjectLayerRecord")
        .Field("Id", Id)
        .Field("Name", Name)
        .Field("IsVisible", IsVisible)
        .Field("Transform", Transform)
        .Field("ImageFile", ImageFile)
        .Field("ParentId", ParentId)
        .Field("IsGroup", IsGroup)
        .Field("Opacity", Opacity)
        .Field("BlendMode", BlendMode)
        .Field("MaskFile", MaskFile)
        .Field("MaskEnabled", MaskEnabled)
        .Field("MaskSourceId", MaskSourceId)
        .Field("Adjustment", Adjustment)
        .Field("MaskPlacement", MaskPlacement)
        .Field("MaskLinked", MaskLinked)
        .Field("Shape", Shape)
        .Field("Text", Text)
        .Field("Effects", Effects)
        .Finish();
}

ProjectLayerRecord JsonMapping<ProjectLayerRecord>::Read(JsonReader& reader) {
    ProjectLayerRecord r;
    r.Transform.Sampling = LayerSampling::Nearest;  // overwritten: "transform" is required
    bool id = false, name = false, isVisible = false, transform = false;
    ReadObject(reader, [&](std::string_view member) {
        if (member == "id") {
            r.Id = ReadGuid(reader);
            id = true;
        } else if (member == "name") {
            r.Name = ReadText(reader);
            name = true;
        } else if (member == "isVisible") {
            r.IsVisible = ReadBool(reader);
            isVisible = true;
        } else if (member == "transform") {
            // The JSON null would leave the layer without a place on the canvas.
            if (reader.TokenType() == JsonTokenType::Null) throw JsonError("a layer without a transform");
            r.Transform = JsonMapping<LayerTransform>::Read(reader);
            transform = true;
        } else if (member == "imageFile") r.ImageFile = ReadText(reader);
        else if (member == "parentID") r.ParentId = ReadOptionalGuid(reader);
        else if (member == "isGroup") r.IsGroup = ReadNullable(reader, ReadBool);
        else if (member == "opacity") r.Opacity = ReadNullable(reader, ReadDouble);
        else if (member == "blendMode") r.BlendMode = ReadNullable(reader, JsonMapping<LayerBlendMode>::Read);
        else if (member == "maskFile") r.MaskFile = ReadText(reader);
        else if (member == "maskEnabled") r.MaskEnabled = ReadNullable(reader, ReadBool);
        else if (member == "maskSourceID") r.MaskSourceId = ReadOptionalGuid(reader);
        else if (member == "adjustment") r.Adjustment = ReadNullable(reader, JsonMapping<LayerAdjustment>::Read);
        else if (member == "maskPlacement") r.MaskPlacement = ReadNullable(reader, JsonMapping<LayerTransform>::Read);
        else if (member == "maskLinked") r.MaskLinked = ReadNullable(reader, ReadBool);
        else if (member == "shape") r.Shape = ReadNullable(reader, JsonMapping<LayerShapeStyle>::Read);
        else if (member == "text") r.Text = ReadNullable(reader, JsonMapping<LayerText>::Read);
        else if (member == "effects") r.Effects = ReadNullable(reader, JsonMapping<LayerEffects>::Read);
        else return false;
        return true;
    });
    if (!id) MissingMember("id");
    if (!name) MissingMember("name");
    if (!isVisible) MissingMember("isVisible");
    if (!transform) MissingMember("transform");
    return r;
}

void JsonMapping<ProjectLayerRecord>::Write(JsonWriter& w, const ProjectLayerRecord& r) {
    static const JsonEncodedName Id("id"), Name("name"), IsVisible("isVisible"), Transform("transform"),
        ImageFile("imageFile"), ParentId("parentID"), IsGroup("isGroup"), Opacity("opacity"), BlendMode("blendMode"),
        MaskFile("maskFile"), MaskEnabled("maskEnabled"), MaskSourceId("maskSourceID"), Adjustment("adjustment"),
        MaskPlacement("maskPlacement"), MaskLinked("maskLinked"), Shape("shape"), Text("text"), Effects("effects");
    const auto record = [&w](const JsonEncodedName& name, const auto& v) {
        if (!v) return;
        w.PropertyName(name);
        JsonMapping<std::remove_cvref_t<decltype(*v)>>::Write(w, *v);
    };

    w.StartObject();
    PutOptionalGuid(w, Id, r.Id);
    PutOptionalText(w, Name, r.Name);
    w.PropertyName(IsVisible);
    w.Bool(r.IsVisible);
    w.PropertyName(Transform);
    JsonMapping<LayerTransform>::Write(w, r.Transform);
    PutOptionalText(w, ImageFile, r.ImageFile);
    PutOptionalGuid(w, ParentId, r.ParentId);
    PutOptionalBool(w, IsGroup, r.IsGroup);
    PutOptionalDouble(w, Opacity, r.Opacity);
    record(BlendMode, r.BlendMode);
    PutOptionalText(w, MaskFile, r.MaskFile);
    PutOptionalBool(w, MaskEnabled, r.MaskEnabled);
    PutOptionalGuid(w, MaskSourceId, r.MaskSourceId);
    record(Adjustment, r.Adjustment);
    record(MaskPlacement, r.MaskPlacement);
    PutOptionalBool(w, MaskLinked, r.MaskLinked);
    record(Shape, r.Shape);
    record(Text, r.Text);
    record(Effects, r.Effects);
    w.EndObject();
}

// ---- ProjectManifest ----------------------------------------------------------------------------

ProjectManifest ProjectManifest::Parse(std::string_view utf8) { return ParseAsProject<ProjectManifest>(utf8); }

std::string ProjectManifest::ToJson() const { return ProjectJson::Write(*this); }

bool operator==(const ProjectManifest& a, const ProjectManifest& b) {
    return a.Format == b.Format && a.Version == b.Version && a.ColorSpace == b.ColorSpace &&
           ValueEquals(a.Resolution, b.Resolution) && a.DocumentId == b.DocumentId && a.Width == b.Width &&
           a.Height == b.Height && a.ActiveLayerId == b.ActiveLayerId && a.Layers == b.Layers;
}

uint64_t ProjectManifest::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("ProjectManifest");
    return HashOf(kind, Format, Version, ColorSpace, Resolution, DocumentId, Width, Height, ActiveLayerId, Layers);
}

std::string ProjectManifest::ToString() const {
    return RecordPrinter("ProjectManifest")
        .Field("Format", Format)
        .Field("Version", Version)
        .Field("ColorSpace", ColorSpace)
        .Field("Resolution", Resolution)
        .Field("DocumentId", DocumentId)
        .Field("Width", Width)
        .Field("Height", Height)
        .Field("ActiveLayerId", ActiveLayerId)
        .Field("Layers", Layers)
        .Finish();
}

ProjectManifest JsonMapping<ProjectManifest>::Read(JsonReader& reader) {
    // Every field starts empty: the defaults of a manifest made in code are not applied to a file.
    ProjectManifest m;
    m.Format.reset();
    m.Version = 0;
    m.ColorSpace.reset();
    bool documentId = false, width = false, height = false, layers = false;
    ReadObject(reader, [&](std::string_view name) {
        if (name == "format") m.Format = ReadText(reader);
        else if (name == "version") m.Version = ReadInt32(reader);
        else if (name == "colorSpace") m.ColorSpace = ReadText(reader);
        else if (name == "resolution") m.Resolution = ReadNullable(reader, ReadDouble);
        else if (name == "documentID") {
            m.DocumentId = ReadGuid(reader);
            documentId = true;
        } else if (name == "width") {
            m.Width = ReadInt32(reader);
            width = true;
        } else if (name == "height") {
            m.Height = ReadInt32(reader);
            height = true;
        } else if (name == "activeLayerID") m.ActiveLayerId = ReadOptionalGuid(reader);
        else if (name == "layers") {
            // A manifest without its layer list describes no document at all; refuse it here rather than
            // hand an absent list on.
            if (reader.TokenType() == JsonTokenType::Null) throw JsonError("a manifest without a layer list");
            m.Layers = EquatableListConverter<ProjectLayerRecord>::Read(reader);
            layers = true;
        } else {
            return false;
        }
        return true;
    });
    if (!documentId) MissingMember("documentID");
    if (!width) MissingMember("width");
    if (!height) MissingMember("height");
    if (!layers) throw JsonError("a manifest without a layer list");
    return m;
}

void JsonMapping<ProjectManifest>::Write(JsonWriter& w, const ProjectManifest& m) {
    static const JsonEncodedName Format("format"), Version("version"), ColorSpace("colorSpace"),
        Resolution("resolution"), DocumentId("documentID"), Width("width"), Height("height"),
        ActiveLayerId("activeLayerID"), Layers("layers");
    w.StartObject();
    PutOptionalText(w, Format, m.Format);
    w.PropertyName(Version);
    w.Int(m.Version);
    PutOptionalText(w, ColorSpace, m.ColorSpace);
    PutOptionalDouble(w, Resolution, m.Resolution);
    w.PropertyName(DocumentId);
    UppercaseGuidConverter::Write(w, m.DocumentId);
    w.PropertyName(Width);
    w.Int(m.Width);
    w.PropertyName(Height);
    w.Int(m.Height);
    PutOptionalGuid(w, ActiveLayerId, m.ActiveLayerId);
    w.PropertyName(Layers);
    EquatableListConverter<ProjectLayerRecord>::Write(w, m.Layers);
    w.EndObject();
}

// ---- ProjectSnapshot ----------------------------------------------------------------------------

const LayerBufferMapPtr& ProjectSnapshot::EmptyMap() {
    static const LayerBufferMapPtr empty = std::make_shared<const LayerBufferMap>();
    return empty;
}

uint64_t ProjectSnapshot::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("ProjectSnapshot");
    return HashOf(kind, Manifest, std::hash<const void*>{}(Images.get()), std::hash<const void*>{}(Masks.get()));
}

std::string ProjectSnapshot::ToString() const {
    return RecordPrinter("ProjectSnapshot")
        .Field("Manifest", Manifest)
        .Field("Images", Images)
        .Field("Masks", Masks)
        .Finish();
}

}  // namespace ormolite
