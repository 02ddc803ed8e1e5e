/*
 * Builds the indented JSON description of an open document and the compact summaries of
 * adjustments and layer effects, all through one JsonWriter passed down the calls. Describe writes
 * the document's own members, then its selection, then every layer through WriteLayer, which hands
 * text, adjustment and effect settings to their own writers. Every double goes through Number, so
 * a non-finite value becomes null, and most go first through Rounded at the places named per
 * member. Depths is computed once per description, from a bottom-up walk of the layer list, before
 * the layers are written in top-down order.
 */
#include "core/automation/DocumentDescription.h"

#include <cmath>
#include <unordered_map>

#include "core/automation/ToolVocabulary.h"
#include "core/automation/ToolArguments.h"
#include "core/base/Ascii.h"
#include "core/model/DocumentSelection.h"
#include "core/model/LayerTransform.h"
#include "core/base/Numeric.h"
#include "core/project/JsonWriter.h"

namespace ormolite {

namespace {

// The layers are written from the top of the stack down, and a folder's members lie above it in the
// stack, so they are written before it.
constexpr std::string_view kLayerOrder = "top first; a folder's members come before it (they lie above it), indented by depth";

// A record may hold a value no stored file could (records validate only where data enters); such a
// number is written as null so that one odd value does not cost the assistant the whole description.
void Number(JsonWriter& writer, double value) {
    // NaN and both infinities fail this test, so none of them ever reaches Double.
    if (std::isfinite(value))
        writer.Double(value);
    else
        writer.Null();
}

void Member(JsonWriter& writer, std::string_view name, double value) {
    writer.PropertyName(name);
    Number(writer, value);
}

// The rounded value still passes through Number, so a NaN stays NaN in Rounded and is then written
// as null.
void Member(JsonWriter& writer, std::string_view name, double value, int decimals) {
    Member(writer, name, DocumentDescription::Rounded(value, decimals));
}

void IntMember(JsonWriter& writer, std::string_view name, int64_t value) {
    writer.PropertyName(name);
    writer.Int(value);
}

void BoolMember(JsonWriter& writer, std::string_view name, bool value) {
    writer.PropertyName(name);
    writer.Bool(value);
}

void StringMember(JsonWriter& writer, std::string_view name, std::string_view value) {
    writer.PropertyName(name);
    writer.String(value);
}

// Callers check that the open document has a selection before calling; this writer reads it
// without a null check.
void WriteSelection(JsonWriter& writer, const EditorSession::Open& open) {
    const CanvasDocument& document = *open.Document;
    writer.PropertyName("selection");
    writer.StartObject();
    PixelRect bounds;
    bool empty = open.Selection->IsEmpty();
    if (!empty) {
        // The bounds are clipped to the canvas, so a selection lying wholly outside the canvas is
        // reported as empty and no rectangle is written.
        bounds = open.Selection->Bounds().EnclosingWithin({0, 0, document.Width, document.Height});
        empty = bounds.IsEmpty();
    }
    BoolMember(writer, "empty", empty);
    if (!empty) {
        IntMember(writer, "x", bounds.X);
        IntMember(writer, "y", bounds.Y);
        IntMember(writer, "width", bounds.Width);
        IntMember(writer, "height", bounds.Height);
    }
    // Feather is written whenever it is positive, even when the selection is empty, and is rounded
    // to two places.
    if (open.Feather > 0) Member(writer, "feather", open.Feather, 2);
    writer.EndObject();
}

void WriteRange(JsonWriter& writer, const RangeAdjustment& range) {
    Member(writer, "hue", range.Hue, 2);
    Member(writer, "saturation", range.Saturation, 2);
    Member(writer, "lightness", range.Lightness, 2);
}

// Decides whether a hue range is written at all; a range counts as changed when any one of its
// three values is non-zero.
bool ChangesAnything(const RangeAdjustment& range) {
    return range.Hue != 0 || range.Saturation != 0 || range.Lightness != 0;
}

void WriteLevelRange(JsonWriter& writer, const LevelRange& range) {
    Member(writer, "black", range.Black, 2);
    Member(writer, "white", range.White, 2);
    Member(writer, "gamma", range.Gamma, 3);
    Member(writer, "output_black", range.OutputBlack, 2);
    Member(writer, "output_white", range.OutputWhite, 2);
}

// Each point is written as a two-element array [x, y], each value rounded to two places.
void WritePoints(JsonWriter& writer, std::string_view name, const CurvePoints& points) {
    writer.PropertyName(name);
    writer.StartArray();
    for (const CurvePoint& point : points) {
        writer.StartArray();
        Number(writer, DocumentDescription::Rounded(point.X, 2));
        Number(writer, DocumentDescription::Rounded(point.Y, 2));
        writer.EndArray();
    }
    writer.EndArray();
}

std::string Colour(const AdjustmentColor& colour) { return ToolVocabulary::Hex(colour.Red, colour.Green, colour.Blue); }

void WriteText(JsonWriter& writer, const ImageLayer& layer) {
    const LayerText& text = *layer.Text;
    writer.PropertyName("text");
    writer.StartObject();
    StringMember(writer, "text", text.Text);
    StringMember(writer, "font", text.Font);
    Member(writer, "size", text.Size);
    IntMember(writer, "weight", text.Weight);
    // Italic is written only when set, and tracking only when non-zero, so absent members mean the
    // defaults.
    if (text.Italic) BoolMember(writer, "italic", true);
    StringMember(writer, "color", ToolArguments::Hex(text.Colour()));
    StringMember(writer, "align", AsciiLowered(ToString(text.Align)));
    if (text.Tracking != 0) Member(writer, "tracking", text.Tracking);
    Member(writer, "leading", text.Leading);
    // A warp that is identity is left out entirely, as if the text had no warp.
    if (text.Warp && !text.Warp->IsIdentity()) {
        writer.PropertyName("warp");
        writer.StartObject();
        StringMember(writer, "style", ToolVocabulary::WarpName(text.Warp->Style));
        Member(writer, "bend", text.Warp->Bend);
        Member(writer, "horizontal", text.Warp->Horizontal);
        Member(writer, "vertical", text.Warp->Vertical);
        writer.EndObject();
    }
    // The anchor is stored in the layer's own pixel space; it is mapped through the layer
    // transform, using the image's width and height, so the reported point is in document
    // coordinates.
    Point anchor = LayerGeometry::ToDocument(layer.Transform, {text.AnchorX, text.AnchorY}, layer.Image->Width(),
                                             layer.Image->Height());
    writer.PropertyName("anchor");
    writer.StartObject();
    Member(writer, "x", anchor.X, 1);
    Member(writer, "y", anchor.Y, 1);
    writer.EndObject();
    writer.EndObject();
}

// Each effect is summarised as one string, and only the effects present on the layer are written;
// an object with no effects present is still written, empty.
void WriteEffects(JsonWriter& writer, const LayerEffects& effects) {
    writer.PropertyName("effects");
    writer.StartObject();
    if (effects.Shadow) StringMember(writer, "drop_shadow", DocumentDescription::ShadowSummary(*effects.Shadow));
    if (effects.Glow) StringMember(writer, "outer_glow", DocumentDescription::GlowSummary(*effects.Glow));
    if (effects.Stroke) StringMember(writer, "stroke", DocumentDescription::StrokeSummary(*effects.Stroke));
    writer.EndObject();
}

const char* OnOff(bool enabled) { return enabled ? "on" : "off"; }

}  // namespace

double DocumentDescription::Rounded(double value, int decimals) {
    // Magnitudes of 1e16 and more, infinities and NaN come back unchanged, since scaling them
    // would overflow or lose nothing worth rounding.
    if (!(std::fabs(value) < 1e16)) return value;
    double scale = 1;
    // The scale is 10 to the power decimals; a zero or negative count leaves it at 1, rounding to
    // a whole number.
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // Example: Rounded(0.125, 2) scales to 12.5, which rounds half to even to 12, giving 0.12;
    // Rounded(0.135, 2) gives 0.14 only as far as 13.5 is what the multiplication yields.
    return RoundHalfEven(value * scale) / scale;
}

std::vector<int32_t> DocumentDescription::Depths(const CanvasDocument& document) {
    std::vector<int32_t> depths;
    depths.reserve(static_cast<size_t>(document.Layers.Count()));
    std::unordered_map<Guid, int32_t> met;
    // The walk runs in list order, from index 0 upward, so a folder is always met before the
    // members that lie above it.
    for (const ImageLayerPtr& layer : document.Layers) {
        int32_t depth = 0;
        // A layer whose parent id was not met below it, because its folder lies above it or is
        // missing, keeps depth 0.
        if (layer->ParentId) {
            auto folder = met.find(*layer->ParentId);
            if (folder != met.end()) depth = folder->second + 1;
        }
        depths.push_back(depth);
        // The first layer of an id is the one the document answers for; a repeated id keeps it.
        met.emplace(layer->Id, depth);
    }
    return depths;
}

std::string DocumentDescription::Describe(const EditorSession::Open& open) {
    const CanvasDocument& document = *open.Document;
    JsonWriter writer(JsonLayout::Indented);
    writer.StartObject();
    StringMember(writer, "document", open.Id);
    writer.PropertyName("title");
    // An empty title is written as null rather than as an empty string.
    if (open.Title.empty())
        writer.Null();
    else
        writer.String(open.Title);
    IntMember(writer, "width", document.Width);
    IntMember(writer, "height", document.Height);
    Member(writer, "resolution", document.Resolution);
    if (open.Path) StringMember(writer, "path", *open.Path);
    // A document without a history is reported as having no unsaved changes.
    BoolMember(writer, "unsaved_changes", open.History && open.History->IsModified());
    if (open.Selection) WriteSelection(writer, open);
    StringMember(writer, "layer_order", kLayerOrder);
    writer.PropertyName("layers");
    writer.StartArray();
    std::vector<int32_t> depths = Depths(document);
    // Index Count-1 is the top of the stack, so this loop writes the layers top first, each with
    // the depth computed for its own index.
    for (int32_t i = document.Layers.Count() - 1; i >= 0; --i)
        WriteLayer(writer, document, *document.Layers[i], depths[static_cast<size_t>(i)]);
    writer.EndArray();
    writer.EndObject();
    return writer.Take();
}

ToolResult DocumentDescription::Described(const EditorSession::Open& open, std::string_view summary) {
    std::string description = Describe(open);
    if (summary.empty()) return ToolResult::Text(std::move(description));
    std::string text;
    // The reserve holds exactly the summary, the line feed and the description, so the appends
    // never reallocate.
    text.reserve(summary.size() + 1 + description.size());
    text.append(summary).append(1, '\n').append(description);
    return ToolResult::Text(std::move(text));
}

void DocumentDescription::WriteLayer(JsonWriter& writer, const CanvasDocument& document, const ImageLayer& layer,
                                     int32_t depth) {
    writer.StartObject();
    StringMember(writer, "id", layer.Id.ToString());
    StringMember(writer, "name", layer.Name);
    // The tests are taken in order, so a group that also carries an adjustment is reported as a
    // group, and a layer with none of these and no image is "empty".
    const char* kind = layer.IsGroup               ? "group"
                       : layer.Adjustment          ? "adjustment"
                       : layer.IsLiveText()        ? "text"
                       : layer.Image != nullptr    ? "pixels"
                                                   : "empty";
    StringMember(writer, "kind", kind);
    IntMember(writer, "depth", depth);
    if (layer.ParentId) StringMember(writer, "parent", layer.ParentId->ToString());
    BoolMember(writer, "visible", layer.IsVisible);
    Member(writer, "opacity", layer.Opacity, 3);
    auto mode = static_cast<size_t>(layer.BlendMode);
    // A blend mode whose number is past the end of the name table is written as "normal" rather
    // than failing the description.
    StringMember(writer, "blend_mode", mode < ToolVocabulary::BlendModeNames.size() ? ToolVocabulary::BlendModeNames[mode] : "normal");

    // Bounds and placement are written only for pixel layers that have an image; bounds are the
    // integer box of the transform, while placement gives the exact origin, size, rotation and
    // flips.
    if (layer.IsPixelLayer() && layer.Image) {
        const LayerTransform& t = layer.Transform;
        PixelRect bounds = LayerGeometry::Bounds(t);
        writer.PropertyName("bounds");
        writer.StartObject();
        IntMember(writer, "x", bounds.X);
        IntMember(writer, "y", bounds.Y);
        IntMember(writer, "width", bounds.Width);
        IntMember(writer, "height", bounds.Height);
        writer.EndObject();
        writer.PropertyName("placement");
        writer.StartObject();
        Member(writer, "x", t.Origin.X, 2);
        Member(writer, "y", t.Origin.Y, 2);
        Member(writer, "width", t.Size.Width, 2);
        Member(writer, "height", t.Size.Height, 2);
        // Rotation and the flips are written only when they differ from the default, following the
        // rule that optional members are left out.
        if (t.Rotation != 0) Member(writer, "rotation", t.Rotation, 2);
        if (t.FlipX) BoolMember(writer, "flip_x", true);
        if (t.FlipY) BoolMember(writer, "flip_y", true);
        writer.EndObject();
    }
    if (layer.MaskSourceId) {
        std::string id = layer.MaskSourceId->ToString();
        ImageLayerPtr base = document.Layer(*layer.MaskSourceId);
        // When the clip base is found and has a name the value reads "name (id)"; otherwise,
        // including when no layer has that id, it is the id alone.
        StringMember(writer, "clipped_to", base && !base->Name.empty() ? base->Name + " (" + id + ")" : id);
    }
    if (layer.Mask) {
        writer.PropertyName("mask");
        writer.StartObject();
        BoolMember(writer, "enabled", layer.Mask->IsEnabled);
        writer.EndObject();
    }
    if (layer.Text && layer.IsLiveText()) WriteText(writer, layer);
    // A group never gets adjustment settings written, even when it carries an adjustment.
    if (layer.Adjustment && !layer.IsGroup) {
        StringMember(writer, "adjustment", ToolVocabulary::AdjustmentName(layer.Adjustment->Kind));
        writer.PropertyName("settings");
        WriteAdjustment(writer, *layer.Adjustment);
    }
    if (layer.Effects) WriteEffects(writer, *layer.Effects);
    writer.EndObject();
}

void DocumentDescription::WriteAdjustment(JsonWriter& writer, const LayerAdjustment& adjustment) {
    writer.StartObject();
    switch (adjustment.Kind) {
        case AdjustmentKind::Hsv: {
            // The master range is always written at the top level of the settings; the per-hue
            // ranges object appears only when at least one hue range changes something.
            HueSaturationSettings hsv = adjustment.ResolvedHsv();
            WriteRange(writer, hsv.Adjustments.ValueOr(ColorRange::Master, RangeAdjustment{}));
            BoolMember(writer, "colorize", hsv.Colorize);
            bool anyRange = false;
            // This first pass only decides whether the "ranges" object is needed, so an HSV
            // adjustment with every hue range at zero writes no empty object.
            for (ColorRange range : ColorRanges::Hues)
                anyRange = anyRange || ChangesAnything(hsv.Adjustments.ValueOr(range, RangeAdjustment{}));
            if (anyRange) {
                writer.PropertyName("ranges");
                writer.StartObject();
                for (ColorRange range : ColorRanges::Hues) {
                    RangeAdjustment values = hsv.Adjustments.ValueOr(range, RangeAdjustment{});
                    if (!ChangesAnything(values)) continue;
                    writer.PropertyName(AsciiLowered(ToString(range)));
                    writer.StartObject();
                    WriteRange(writer, values);
                    writer.EndObject();
                }
                writer.EndObject();
            }
            break;
        }
        case AdjustmentKind::Levels: {
            const auto& ranges = adjustment.Levels.Ranges;
            // Index 0 is the master range and is always written (a default range when there are
            // none); indices 1 to 3 are red, green and blue, each written only when it differs
            // from a default range.
            WriteLevelRange(writer, ranges.Count() > 0 ? ranges[0] : LevelRange{});
            static constexpr std::string_view kChannels[] = {"red", "green", "blue"};
            // Ranges past index 3 are never written.
            for (int32_t i = 1; i < ranges.Count() && i < 4; ++i) {
                if (ranges[i] == LevelRange{}) continue;
                writer.PropertyName(kChannels[i - 1]);
                writer.StartObject();
                WriteLevelRange(writer, ranges[i]);
                writer.EndObject();
            }
            break;
        }
        case AdjustmentKind::Curves: {
            const auto& channels = adjustment.Curves.Channels;
            // Channel 0 is always written as "points", as an empty array when there are no
            // channels; the colour channels are written only when their curve is not the diagonal.
            WritePoints(writer, "points", channels.Count() > 0 ? channels[0] : CurvePoints{});
            static constexpr std::string_view kChannels[] = {"red_points", "green_points", "blue_points"};
            for (int32_t i = 1; i < channels.Count() && i < 4; ++i)
                if (!(channels[i] == CurvesSettings::Diagonal())) WritePoints(writer, kChannels[i - 1], channels[i]);
            break;
        }
        case AdjustmentKind::Exposure: {
            ExposureSettings exposure = adjustment.Exposure();
            Member(writer, "exposure", exposure.Exposure, 3);
            Member(writer, "offset", exposure.Offset, 4);
            Member(writer, "gamma", exposure.Gamma, 3);
            break;
        }
        case AdjustmentKind::GradientMap: {
            GradientMapSettings map = adjustment.GradientMap();
            StringMember(writer, "shadows", Colour(map.Shadows));
            StringMember(writer, "highlights", Colour(map.Highlights));
            BoolMember(writer, "reversed", map.Reversed);
            break;
        }
        // Every kind not named above is written as grain settings.
        default: {
            GrainSettings grain = adjustment.Grain();
            Member(writer, "amount", grain.Amount, 2);
            Member(writer, "size", grain.Size, 3);
            Member(writer, "roughness", grain.Roughness, 2);
            writer.PropertyName("seed");
            // The seed is written as an unsigned integer without rounding.
            writer.UInt(grain.Seed);
            break;
        }
    }
    writer.EndObject();
}

// Shares WriteAdjustment with the description, so the summary carries the same members in the same
// order, only without indentation.
std::string DocumentDescription::AdjustmentSummary(const LayerAdjustment& adjustment) {
    JsonWriter writer(JsonLayout::Compact);
    WriteAdjustment(writer, adjustment);
    return writer.Take();
}

std::string DocumentDescription::ShadowSummary(const ShadowEffect& shadow) {
    // Each summary begins with "on" or "off" and the colour as hex, followed by the numbers in
    // fixed formats.
    return std::string(OnOff(shadow.Enabled)) + ", " + ToolVocabulary::Hex(shadow.Red, shadow.Green, shadow.Blue) +
           ", opacity " + FormatFixed(shadow.Opacity, 0, 2) + ", angle " + FormatFixed(shadow.Angle, 0, 0) +
           ", distance " + FormatFixed(shadow.Distance, 0, 1) + ", size " + FormatFixed(shadow.Size, 0, 1);
}

std::string DocumentDescription::GlowSummary(const GlowEffect& glow) {
    return std::string(OnOff(glow.Enabled)) + ", " + ToolVocabulary::Hex(glow.Red, glow.Green, glow.Blue) + ", opacity " +
           FormatFixed(glow.Opacity, 0, 2) + ", size " + FormatFixed(glow.Size, 0, 1);
}

std::string DocumentDescription::StrokeSummary(const StrokeEffect& stroke) {
    return std::string(OnOff(stroke.Enabled)) + ", " + ToolVocabulary::Hex(stroke.Red, stroke.Green, stroke.Blue) +
           ", size " + FormatFixed(stroke.Size, 0, 1) + ", " + AsciiLowered(ToString(stroke.Position));
}

}  // namespace ormolite
