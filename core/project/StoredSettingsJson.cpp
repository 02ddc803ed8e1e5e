/*
 * Reads and writes the JSON form of the layer settings a project manifest stores: geometry,
 * shapes, text, adjustments and effects, each through a JsonMapping<T> specialization with a Read
 * and a Write. Each Write emits one object whose members come in a fixed order, through the small
 * Put helpers. Each Read starts from a record whose members it sets to an explicit empty value,
 * then lets ProjectJson::ReadObject pass every member name to a callback. The callback reads the
 * names it knows and returns false for any other, leaving that case to ReadObject. Records made
 * only of numbers share one member table between ProjectJson::ReadNumbers and WriteNumbers, so
 * their reader and writer use the same names.
 */
#include "core/project/StoredSettingsJson.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ormolite {

using ProjectJson::ReadBool;
using ProjectJson::ReadDouble;
using ProjectJson::ReadInt32;
using ProjectJson::ReadNullable;
using ProjectJson::NumberMember;
using ProjectJson::ReadObject;
using Name = JsonEncodedName;

namespace {

// Each Put helper writes the member name and then its value, so the caller must already have
// started the enclosing object.
void Put(JsonWriter& w, const Name& name, double v) {
    w.PropertyName(name);
    w.Double(v);
}
void PutBool(JsonWriter& w, const Name& name, bool v) {
    w.PropertyName(name);
    w.Bool(v);
}
void PutInt(JsonWriter& w, const Name& name, int64_t v) {
    w.PropertyName(name);
    w.Int(v);
}
void PutText(JsonWriter& w, const Name& name, std::string_view v) {
    w.PropertyName(name);
    w.String(v);
}
// An enumeration or a nested record, through its mapping.
template <class T>
void PutValue(JsonWriter& w, const Name& name, const T& v) {
    // The value's own JsonMapping writes everything after the name, whether that is an enumeration
    // or a whole nested object.
    w.PropertyName(name);
    JsonMapping<T>::Write(w, v);
}
template <class T>
void PutOptional(JsonWriter& w, const Name& name, const std::optional<T>& v) {
    // An absent optional writes neither name nor value, so the member is simply missing from the
    // object. The readers below read a missing member as the empty value they start from.
    if (v) PutValue(w, name, *v);
}

// A plain function template, so that ReadValue<T> can be handed to ReadNullable as the reader of a
// nullable member.
template <class T>
T ReadValue(JsonReader& reader) {
    return JsonMapping<T>::Read(reader);
}

// A nested record the rest of the program relies on: the JSON null is refused with `message`.
template <class T>
T ReadRequiredRecord(JsonReader& reader, const char* message) {
    // Refuses a JSON null before the mapping sees it. The callers throw the same message when the
    // member is missing altogether, so a null and a missing record fail alike.
    if (reader.TokenType() == JsonTokenType::Null) throw JsonError(message);
    return JsonMapping<T>::Read(reader);
}

// Records stored as nothing but named numbers: their members in stored order.
std::span<const NumberMember<Point>> PointMembers() {
    // Function-local static arrays live for the whole program, so the returned span stays valid
    // after the call; the array order is the order WriteNumbers emits.
    static const NumberMember<Point> members[] = {{"x", &Point::X}, {"y", &Point::Y}};
    return members;
}

std::span<const NumberMember<Size>> SizeMembers() {
    static const NumberMember<Size> members[] = {{"width", &Size::Width}, {"height", &Size::Height}};
    return members;
}

std::span<const NumberMember<RangeAdjustment>> RangeAdjustmentMembers() {
    static const NumberMember<RangeAdjustment> members[] = {{"hue", &RangeAdjustment::Hue},
                                                            {"saturation", &RangeAdjustment::Saturation},
                                                            {"lightness", &RangeAdjustment::Lightness}};
    return members;
}

std::span<const NumberMember<HueBand>> HueBandMembers() {
    static const NumberMember<HueBand> members[] = {{"falloffStart", &HueBand::FalloffStart},
                                                    {"rangeStart", &HueBand::RangeStart},
                                                    {"rangeEnd", &HueBand::RangeEnd},
                                                    {"falloffEnd", &HueBand::FalloffEnd}};
    return members;
}

std::span<const NumberMember<LevelRange>> LevelRangeMembers() {
    static const NumberMember<LevelRange> members[] = {{"black", &LevelRange::Black},
                                                       {"gamma", &LevelRange::Gamma},
                                                       {"white", &LevelRange::White},
                                                       {"outputBlack", &LevelRange::OutputBlack},
                                                       {"outputWhite", &LevelRange::OutputWhite}};
    return members;
}

std::span<const NumberMember<ExposureSettings>> ExposureSettingsMembers() {
    static const NumberMember<ExposureSettings> members[] = {{"exposure", &ExposureSettings::Exposure},
                                                             {"offset", &ExposureSettings::Offset},
                                                             {"gamma", &ExposureSettings::Gamma}};
    return members;
}

std::span<const NumberMember<AdjustmentColor>> AdjustmentColorMembers() {
    static const NumberMember<AdjustmentColor> members[] = {
        {"red", &AdjustmentColor::Red}, {"green", &AdjustmentColor::Green}, {"blue", &AdjustmentColor::Blue}};
    return members;
}

std::span<const NumberMember<GrainSettings>> GrainSettingsMembers() {
    static const NumberMember<GrainSettings> members[] = {{"amount", &GrainSettings::Amount},
                                                          {"size", &GrainSettings::Size},
                                                          {"roughness", &GrainSettings::Roughness},
                                                          {"seed", &GrainSettings::Seed}};
    return members;
}

}  // namespace

// ---- geometry -----------------------------------------------------------------------------------

Point JsonMapping<Point>::Read(JsonReader& reader) {
    // ReadNumbers starts from the value it is given, so any member missing from the JSON stays 0.
    // For example, {"x": 5} reads as Point{5, 0}.
    return ProjectJson::ReadNumbers(reader, Point{0, 0}, PointMembers());
}

void JsonMapping<Point>::Write(JsonWriter& w, const Point& v) { ProjectJson::WriteNumbers(w, v, PointMembers()); }

Size JsonMapping<Size>::Read(JsonReader& reader) {
    return ProjectJson::ReadNumbers(reader, Size{0, 0}, SizeMembers());
}

void JsonMapping<Size>::Write(JsonWriter& w, const Size& v) { ProjectJson::WriteNumbers(w, v, SizeMembers()); }

LayerTransform JsonMapping<LayerTransform>::Read(JsonReader& reader) {
    LayerTransform t;
    t.Sampling = LayerSampling::Nearest;  // the empty value, not the High of a transform made in code
    // Members not named in the JSON keep the value of a default-constructed LayerTransform, apart
    // from Sampling, which is set just above.
    ReadObject(reader, [&](std::string_view name) {
        if (name == "origin") t.Origin = ReadValue<Point>(reader);
        else if (name == "size") t.Size = ReadValue<Size>(reader);
        else if (name == "rotation") t.Rotation = ReadDouble(reader);
        else if (name == "flipX") t.FlipX = ReadBool(reader);
        else if (name == "flipY") t.FlipY = ReadBool(reader);
        else if (name == "sampling") t.Sampling = ReadValue<LayerSampling>(reader);
        else return false;
        return true;
    });
    return t;
}

void JsonMapping<LayerTransform>::Write(JsonWriter& w, const LayerTransform& t) {
    // The encoded names are statics, built on the first call and reused by every later call.
    static const Name Origin("origin"), SizeName("size"), Rotation("rotation"), FlipX("flipX"), FlipY("flipY"),
        Sampling("sampling");
    // All six members are always written, so a saved transform reads back with its own Sampling
    // and never falls back to Nearest.
    w.StartObject();
    PutValue(w, Origin, t.Origin);
    PutValue(w, SizeName, t.Size);
    Put(w, Rotation, t.Rotation);
    PutBool(w, FlipX, t.FlipX);
    PutBool(w, FlipY, t.FlipY);
    PutValue(w, Sampling, t.Sampling);
    w.EndObject();
}

// ---- shape --------------------------------------------------------------------------------------

LayerShapeStyle JsonMapping<LayerShapeStyle>::Read(JsonReader& reader) {
    // A shape style missing any member reads that member as 0, or as Rectangle for the kind.
    LayerShapeStyle s{ShapeKind::Rectangle, 0, 0, 0, 0};
    ReadObject(reader, [&](std::string_view name) {
        if (name == "kind") s.Kind = ReadValue<ShapeKind>(reader);
        else if (name == "red") s.Red = ReadDouble(reader);
        else if (name == "green") s.Green = ReadDouble(reader);
        else if (name == "blue") s.Blue = ReadDouble(reader);
        else if (name == "cornerRadius") s.CornerRadius = ReadDouble(reader);
        else return false;
        return true;
    });
    return s;
}

void JsonMapping<LayerShapeStyle>::Write(JsonWriter& w, const LayerShapeStyle& s) {
    static const Name Kind("kind"), Red("red"), Green("green"), Blue("blue"), CornerRadius("cornerRadius");
    w.StartObject();
    PutValue(w, Kind, s.Kind);
    Put(w, Red, s.Red);
    Put(w, Green, s.Green);
    Put(w, Blue, s.Blue);
    Put(w, CornerRadius, s.CornerRadius);
    w.EndObject();
}

// ---- text ---------------------------------------------------------------------------------------

TextWarp JsonMapping<TextWarp>::Read(JsonReader& reader) {
    // A missing warp style reads as None and a missing amount as 0.
    TextWarp warp{TextWarpStyle::None, 0, 0, 0};
    ReadObject(reader, [&](std::string_view name) {
        if (name == "style") warp.Style = ReadValue<TextWarpStyle>(reader);
        else if (name == "bend") warp.Bend = ReadDouble(reader);
        else if (name == "horizontal") warp.Horizontal = ReadDouble(reader);
        else if (name == "vertical") warp.Vertical = ReadDouble(reader);
        else return false;
        return true;
    });
    return warp;
}

void JsonMapping<TextWarp>::Write(JsonWriter& w, const TextWarp& warp) {
    static const Name Style("style"), Bend("bend"), Horizontal("horizontal"), Vertical("vertical");
    w.StartObject();
    PutValue(w, Style, warp.Style);
    Put(w, Bend, warp.Bend);
    Put(w, Horizontal, warp.Horizontal);
    Put(w, Vertical, warp.Vertical);
    w.EndObject();
}

TextRun JsonMapping<TextRun>::Read(JsonReader& reader) {
    // Every optional run member stays absent unless the JSON names it; a JSON null reads as absent
    // too, through ReadNullable.
    TextRun run;
    ReadObject(reader, [&](std::string_view name) {
        if (name == "start") run.Start = ReadInt32(reader);
        else if (name == "length") run.Length = ReadInt32(reader);
        else if (name == "font") run.Font = ProjectJson::ReadText(reader);
        else if (name == "size") run.Size = ReadNullable(reader, ReadDouble);
        else if (name == "weight") run.Weight = ReadNullable(reader, ReadInt32);
        else if (name == "italic") run.Italic = ReadNullable(reader, ReadBool);
        else if (name == "red") run.Red = ReadNullable(reader, ReadDouble);
        else if (name == "green") run.Green = ReadNullable(reader, ReadDouble);
        else if (name == "blue") run.Blue = ReadNullable(reader, ReadDouble);
        else return false;
        return true;
    });
    return run;
}

void JsonMapping<TextRun>::Write(JsonWriter& w, const TextRun& run) {
    static const Name Start("start"), Length("length"), Font("font"), SizeName("size"), Weight("weight"),
        Italic("italic"), Red("red"), Green("green"), Blue("blue");
    w.StartObject();
    // Start and Length are always written; each optional member is written only when it is set, so
    // reading gives back the same set and unset members.
    PutInt(w, Start, run.Start);
    PutInt(w, Length, run.Length);
    if (run.Font) PutText(w, Font, *run.Font);
    if (run.Size) Put(w, SizeName, *run.Size);
    if (run.Weight) PutInt(w, Weight, *run.Weight);
    if (run.Italic) PutBool(w, Italic, *run.Italic);
    if (run.Red) Put(w, Red, *run.Red);
    if (run.Green) Put(w, Green, *run.Green);
    if (run.Blue) Put(w, Blue, *run.Blue);
    w.EndObject();
}

LayerText JsonMapping<LayerText>::Read(JsonReader& reader) {
    LayerText text;
    // Font, Size, Weight and Leading are cleared so that a missing member reads as empty or zero
    // rather than as what a default LayerText holds. The other members keep the LayerText
    // defaults.
    text.Font.clear();
    text.Size = 0;
    text.Weight = 0;
    text.Leading = 0;
    ReadObject(reader, [&](std::string_view name) {
        // A null text or font reads as the empty string, just as ReadText's empty result does.
        if (name == "text") text.Text = ProjectJson::ReadText(reader).value_or(std::string());
        else if (name == "font") text.Font = ProjectJson::ReadText(reader).value_or(std::string());
        else if (name == "size") text.Size = ReadDouble(reader);
        else if (name == "weight") text.Weight = ReadInt32(reader);
        else if (name == "italic") text.Italic = ReadBool(reader);
        else if (name == "red") text.Red = ReadDouble(reader);
        else if (name == "green") text.Green = ReadDouble(reader);
        else if (name == "blue") text.Blue = ReadDouble(reader);
        else if (name == "align") text.Align = ReadValue<TextAlign>(reader);
        else if (name == "tracking") text.Tracking = ReadDouble(reader);
        else if (name == "leading") text.Leading = ReadDouble(reader);
        else if (name == "warp") text.Warp = ReadNullable(reader, ReadValue<TextWarp>);
        else if (name == "runs") {
            // A null "runs" gives a null Runs pointer, which differs from an empty array: an empty
            // array gives a non-null, empty vector.
            if (reader.TokenType() == JsonTokenType::Null) {
                text.Runs = nullptr;
            } else {
                auto runs = EquatableListConverter<TextRun>::Read(reader);
                // The list's elements are copied into a new shared, immutable vector that the text
                // then holds.
                text.Runs = std::make_shared<const std::vector<TextRun>>(runs.Vector());
            }
        } else if (name == "anchorX") text.AnchorX = ReadDouble(reader);
        else if (name == "anchorY") text.AnchorY = ReadDouble(reader);
        else return false;
        return true;
    });
    return text;
}

void JsonMapping<LayerText>::Write(JsonWriter& w, const LayerText& text) {
    static const Name TextName("text"), Font("font"), SizeName("size"), Weight("weight"), Italic("italic"),
        Red("red"), Green("green"), Blue("blue"), Align("align"), Tracking("tracking"), Leading("leading"),
        Warp("warp"), Runs("runs"), AnchorX("anchorX"), AnchorY("anchorY");
    w.StartObject();
    // Text and Font are always written, even when empty, so they come back as empty strings and
    // not as missing.
    PutText(w, TextName, text.Text);
    PutText(w, Font, text.Font);
    Put(w, SizeName, text.Size);
    PutInt(w, Weight, text.Weight);
    PutBool(w, Italic, text.Italic);
    Put(w, Red, text.Red);
    Put(w, Green, text.Green);
    Put(w, Blue, text.Blue);
    PutValue(w, Align, text.Align);
    Put(w, Tracking, text.Tracking);
    Put(w, Leading, text.Leading);
    PutOptional(w, Warp, text.Warp);
    // Runs are written only when the pointer is non-null. A null pointer is therefore saved as a
    // missing member and loads as null again, while an empty list writes "runs": [].
    if (text.Runs) {
        w.PropertyName(Runs);
        w.StartArray();
        for (const TextRun& run : *text.Runs) JsonMapping<TextRun>::Write(w, run);
        w.EndArray();
    }
    Put(w, AnchorX, text.AnchorX);
    Put(w, AnchorY, text.AnchorY);
    w.EndObject();
}

// ---- adjustments --------------------------------------------------------------------------------

RangeAdjustment JsonMapping<RangeAdjustment>::Read(JsonReader& reader) {
    return ProjectJson::ReadNumbers(reader, RangeAdjustment{0, 0, 0}, RangeAdjustmentMembers());
}

void JsonMapping<RangeAdjustment>::Write(JsonWriter& w, const RangeAdjustment& v) { ProjectJson::WriteNumbers(w, v, RangeAdjustmentMembers()); }

HueBand JsonMapping<HueBand>::Read(JsonReader& reader) {
    return ProjectJson::ReadNumbers(reader, HueBand{0, 0, 0, 0}, HueBandMembers());
}

void JsonMapping<HueBand>::Write(JsonWriter& w, const HueBand& v) { ProjectJson::WriteNumbers(w, v, HueBandMembers()); }

HueSaturationSettings JsonMapping<HueSaturationSettings>::Read(JsonReader& reader) {
    HueSaturationSettings s;
    s.Bands = ColorRangeMap<HueBand>();  // missing bands are no bands, not the default ones
    ReadObject(reader, [&](std::string_view name) {
        // A missing or null "adjustments" or "bands" reads as an empty map.
        if (name == "range") s.Range = ReadValue<ColorRange>(reader);
        else if (name == "colorize") s.Colorize = ReadBool(reader);
        else if (name == "invertRange") s.InvertRange = ReadBool(reader);
        else if (name == "adjustments")
            s.Adjustments = ReadNullable(reader, ColorRangeMapConverter<RangeAdjustment>::Read).value_or(ColorRangeMap<RangeAdjustment>());
        else if (name == "bands")
            s.Bands = ReadNullable(reader, ColorRangeMapConverter<HueBand>::Read).value_or(ColorRangeMap<HueBand>());
        else return false;
        return true;
    });
    return s;
}

void JsonMapping<HueSaturationSettings>::Write(JsonWriter& w, const HueSaturationSettings& s) {
    static const Name Range("range"), Colorize("colorize"), InvertRange("invertRange"), Adjustments("adjustments"),
        Bands("bands");
    w.StartObject();
    PutValue(w, Range, s.Range);
    PutBool(w, Colorize, s.Colorize);
    PutBool(w, InvertRange, s.InvertRange);
    // Both maps are always written, even when empty, so a saved setting never depends on the
    // reader's fallback.
    w.PropertyName(Adjustments);
    ColorRangeMapConverter<RangeAdjustment>::Write(w, s.Adjustments);
    w.PropertyName(Bands);
    ColorRangeMapConverter<HueBand>::Write(w, s.Bands);
    w.EndObject();
}

LevelRange JsonMapping<LevelRange>::Read(JsonReader& reader) {
    return ProjectJson::ReadNumbers(reader, LevelRange{0, 0, 0, 0, 0}, LevelRangeMembers());
}

void JsonMapping<LevelRange>::Write(JsonWriter& w, const LevelRange& v) { ProjectJson::WriteNumbers(w, v, LevelRangeMembers()); }

LevelsSettings JsonMapping<LevelsSettings>::Read(JsonReader& reader) {
    // A missing channel reads as Rgb and missing ranges as an empty list; a null "ranges" reads as
    // an empty list too.
    LevelsSettings s{LevelsChannel::Rgb, EquatableList<LevelRange>()};
    ReadObject(reader, [&](std::string_view name) {
        if (name == "channel") s.Channel = ReadValue<LevelsChannel>(reader);
        else if (name == "ranges")
            s.Ranges = ReadNullable(reader, EquatableListConverter<LevelRange>::Read).value_or(EquatableList<LevelRange>());
        else return false;
        return true;
    });
    return s;
}

void JsonMapping<LevelsSettings>::Write(JsonWriter& w, const LevelsSettings& s) {
    static const Name Channel("channel"), Ranges("ranges");
    w.StartObject();
    PutValue(w, Channel, s.Channel);
    w.PropertyName(Ranges);
    EquatableListConverter<LevelRange>::Write(w, s.Ranges);
    w.EndObject();
}

CurvesSettings JsonMapping<CurvesSettings>::Read(JsonReader& reader) {
    // The same fallbacks as for levels: Rgb and an empty channel list, whether "channels" is
    // missing or null.
    CurvesSettings s{LevelsChannel::Rgb, EquatableList<CurvePoints>()};
    ReadObject(reader, [&](std::string_view name) {
        if (name == "channel") s.Channel = ReadValue<LevelsChannel>(reader);
        else if (name == "channels")
            s.Channels = ReadNullable(reader, CurveChannelsConverter::Read).value_or(EquatableList<CurvePoints>());
        else return false;
        return true;
    });
    return s;
}

void JsonMapping<CurvesSettings>::Write(JsonWriter& w, const CurvesSettings& s) {
    static const Name Channel("channel"), Channels("channels");
    w.StartObject();
    PutValue(w, Channel, s.Channel);
    w.PropertyName(Channels);
    CurveChannelsConverter::Write(w, s.Channels);
    w.EndObject();
}

ExposureSettings JsonMapping<ExposureSettings>::Read(JsonReader& reader) {
    return ProjectJson::ReadNumbers(reader, ExposureSettings{0, 0, 0}, ExposureSettingsMembers());
}

void JsonMapping<ExposureSettings>::Write(JsonWriter& w, const ExposureSettings& v) { ProjectJson::WriteNumbers(w, v, ExposureSettingsMembers()); }

AdjustmentColor JsonMapping<AdjustmentColor>::Read(JsonReader& reader) {
    return ProjectJson::ReadNumbers(reader, AdjustmentColor{0, 0, 0}, AdjustmentColorMembers());
}

void JsonMapping<AdjustmentColor>::Write(JsonWriter& w, const AdjustmentColor& v) { ProjectJson::WriteNumbers(w, v, AdjustmentColorMembers()); }

GradientMapSettings JsonMapping<GradientMapSettings>::Read(JsonReader& reader) {
    // The two colours are held as optionals so the reader can tell a missing member from a present
    // one; only "reversed" may be left out, and it reads as false.
    std::optional<AdjustmentColor> shadows, highlights;
    bool reversed = false;
    ReadObject(reader, [&](std::string_view name) {
        if (name == "shadows") shadows = ReadRequiredRecord<AdjustmentColor>(reader, "a gradient map without shadows");
        else if (name == "highlights")
            highlights = ReadRequiredRecord<AdjustmentColor>(reader, "a gradient map without highlights");
        else if (name == "reversed") reversed = ReadBool(reader);
        else return false;
        return true;
    });
    // Reached when the member never appeared. A null member was already refused with the same
    // message inside the callback.
    if (!shadows) throw JsonError("a gradient map without shadows");
    if (!highlights) throw JsonError("a gradient map without highlights");
    return {*shadows, *highlights, reversed};
}

void JsonMapping<GradientMapSettings>::Write(JsonWriter& w, const GradientMapSettings& s) {
    static const Name Shadows("shadows"), Highlights("highlights"), Reversed("reversed");
    w.StartObject();
    // Both colours and the flag are always written, as the reader requires.
    PutValue(w, Shadows, s.Shadows);
    PutValue(w, Highlights, s.Highlights);
    PutBool(w, Reversed, s.Reversed);
    w.EndObject();
}

GrainSettings JsonMapping<GrainSettings>::Read(JsonReader& reader) {
    return ProjectJson::ReadNumbers(reader, GrainSettings{0, 0, 0, 0}, GrainSettingsMembers());
}

void JsonMapping<GrainSettings>::Write(JsonWriter& w, const GrainSettings& v) { ProjectJson::WriteNumbers(w, v, GrainSettingsMembers()); }

LayerAdjustment JsonMapping<LayerAdjustment>::Read(JsonReader& reader) {
    LayerAdjustment a;
    // These flags record whether levels and curves appeared at all; both are required. For
    // example, {"kind": …, "levels": {…}} with no "curves" throws "an adjustment without curves".
    bool levels = false, curves = false;
    ReadObject(reader, [&](std::string_view name) {
        // Members other than levels and curves may be left out and keep the values of a default
        // LayerAdjustment. The nullable settings read a JSON null as absent.
        if (name == "kind") a.Kind = ReadValue<AdjustmentKind>(reader);
        else if (name == "hue") a.Hue = ReadDouble(reader);
        else if (name == "saturation") a.Saturation = ReadDouble(reader);
        else if (name == "lightness") a.Lightness = ReadDouble(reader);
        else if (name == "colorize") a.Colorize = ReadBool(reader);
        else if (name == "hsvSettings") a.HsvSettings = ReadNullable(reader, ReadValue<HueSaturationSettings>);
        else if (name == "levels") {
            a.Levels = ReadRequiredRecord<LevelsSettings>(reader, "an adjustment without levels");
            levels = true;
        } else if (name == "curves") {
            a.Curves = ReadRequiredRecord<CurvesSettings>(reader, "an adjustment without curves");
            curves = true;
        } else if (name == "exposureSettings") a.ExposureSettings = ReadNullable(reader, ReadValue<ExposureSettings>);
        else if (name == "gradientMapSettings")
            a.GradientMapSettings = ReadNullable(reader, ReadValue<GradientMapSettings>);
        else if (name == "grainSettings") a.GrainSettings = ReadNullable(reader, ReadValue<GrainSettings>);
        else return false;
        return true;
    });
    if (!levels) throw JsonError("an adjustment without levels");
    if (!curves) throw JsonError("an adjustment without curves");
    return a;
}

void JsonMapping<LayerAdjustment>::Write(JsonWriter& w, const LayerAdjustment& a) {
    static const Name Kind("kind"), Hue("hue"), Saturation("saturation"), Lightness("lightness"),
        Colorize("colorize"), HsvSettings("hsvSettings"), Levels("levels"), Curves("curves"),
        Exposure("exposureSettings"), GradientMap("gradientMapSettings"), Grain("grainSettings");
    w.StartObject();
    PutValue(w, Kind, a.Kind);
    Put(w, Hue, a.Hue);
    Put(w, Saturation, a.Saturation);
    Put(w, Lightness, a.Lightness);
    PutBool(w, Colorize, a.Colorize);
    PutOptional(w, HsvSettings, a.HsvSettings);
    // Levels and curves are always written, matching the reader's requirement, while each optional
    // setting is written only when present.
    PutValue(w, Levels, a.Levels);
    PutValue(w, Curves, a.Curves);
    PutOptional(w, Exposure, a.ExposureSettings);
    PutOptional(w, GradientMap, a.GradientMapSettings);
    PutOptional(w, Grain, a.GrainSettings);
    w.EndObject();
}

// ---- effects ------------------------------------------------------------------------------------

ShadowEffect JsonMapping<ShadowEffect>::Read(JsonReader& reader) {
    // A shadow missing any member reads it as disabled, 0 or Normal blending. The JSON name
    // "blendMode" fills the member Blend.
    ShadowEffect e{false, 0, 0, 0, 0, LayerBlendMode::Normal, 0, 0, 0, 0};
    ReadObject(reader, [&](std::string_view name) {
        if (name == "enabled") e.Enabled = ReadBool(reader);
        else if (name == "red") e.Red = ReadDouble(reader);
        else if (name == "green") e.Green = ReadDouble(reader);
        else if (name == "blue") e.Blue = ReadDouble(reader);
        else if (name == "opacity") e.Opacity = ReadDouble(reader);
        else if (name == "blendMode") e.Blend = ReadValue<LayerBlendMode>(reader);
        else if (name == "angle") e.Angle = ReadDouble(reader);
        else if (name == "distance") e.Distance = ReadDouble(reader);
        else if (name == "size") e.Size = ReadDouble(reader);
        else if (name == "spread") e.Spread = ReadDouble(reader);
        else return false;
        return true;
    });
    return e;
}

void JsonMapping<ShadowEffect>::Write(JsonWriter& w, const ShadowEffect& e) {
    static const Name Enabled("enabled"), Red("red"), Green("green"), Blue("blue"), Opacity("opacity"),
        BlendMode("blendMode"), Angle("angle"), Distance("distance"), SizeName("size"), Spread("spread");
    w.StartObject();
    PutBool(w, Enabled, e.Enabled);
    Put(w, Red, e.Red);
    Put(w, Green, e.Green);
    Put(w, Blue, e.Blue);
    Put(w, Opacity, e.Opacity);
    PutValue(w, BlendMode, e.Blend);
    Put(w, Angle, e.Angle);
    Put(w, Distance, e.Distance);
    Put(w, SizeName, e.Size);
    Put(w, Spread, e.Spread);
    w.EndObject();
}

GlowEffect JsonMapping<GlowEffect>::Read(JsonReader& reader) {
    // The same fallbacks as the shadow: disabled, zeros and Normal blending.
    GlowEffect e{false, 0, 0, 0, 0, LayerBlendMode::Normal, 0, 0};
    ReadObject(reader, [&](std::string_view name) {
        if (name == "enabled") e.Enabled = ReadBool(reader);
        else if (name == "red") e.Red = ReadDouble(reader);
        else if (name == "green") e.Green = ReadDouble(reader);
        else if (name == "blue") e.Blue = ReadDouble(reader);
        else if (name == "opacity") e.Opacity = ReadDouble(reader);
        else if (name == "blendMode") e.Blend = ReadValue<LayerBlendMode>(reader);
        else if (name == "size") e.Size = ReadDouble(reader);
        else if (name == "spread") e.Spread = ReadDouble(reader);
        else return false;
        return true;
    });
    return e;
}

void JsonMapping<GlowEffect>::Write(JsonWriter& w, const GlowEffect& e) {
    static const Name Enabled("enabled"), Red("red"), Green("green"), Blue("blue"), Opacity("opacity"),
        BlendMode("blendMode"), SizeName("size"), Spread("spread");
    w.StartObject();
    PutBool(w, Enabled, e.Enabled);
    Put(w, Red, e.Red);
    Put(w, Green, e.Green);
    Put(w, Blue, e.Blue);
    Put(w, Opacity, e.Opacity);
    PutValue(w, BlendMode, e.Blend);
    Put(w, SizeName, e.Size);
    Put(w, Spread, e.Spread);
    w.EndObject();
}

StrokeEffect JsonMapping<StrokeEffect>::Read(JsonReader& reader) {
    // A stroke missing any member reads it as disabled, 0, or Outside for the position.
    StrokeEffect e{false, 0, 0, 0, 0, 0, StrokePosition::Outside};
    ReadObject(reader, [&](std::string_view name) {
        if (name == "enabled") e.Enabled = ReadBool(reader);
        else if (name == "red") e.Red = ReadDouble(reader);
        else if (name == "green") e.Green = ReadDouble(reader);
        else if (name == "blue") e.Blue = ReadDouble(reader);
        else if (name == "opacity") e.Opacity = ReadDouble(reader);
        else if (name == "size") e.Size = ReadDouble(reader);
        else if (name == "position") e.Position = ReadValue<StrokePosition>(reader);
        else return false;
        return true;
    });
    return e;
}

void JsonMapping<StrokeEffect>::Write(JsonWriter& w, const StrokeEffect& e) {
    static const Name Enabled("enabled"), Red("red"), Green("green"), Blue("blue"), Opacity("opacity"),
        SizeName("size"), Position("position");
    w.StartObject();
    PutBool(w, Enabled, e.Enabled);
    Put(w, Red, e.Red);
    Put(w, Green, e.Green);
    Put(w, Blue, e.Blue);
    Put(w, Opacity, e.Opacity);
    Put(w, SizeName, e.Size);
    PutValue(w, Position, e.Position);
    w.EndObject();
}

LayerEffects JsonMapping<LayerEffects>::Read(JsonReader& reader) {
    LayerEffects e;
    ReadObject(reader, [&](std::string_view name) {
        // Each effect may be missing or null, and both cases read as absent.
        if (name == "shadow") e.Shadow = ReadNullable(reader, ReadValue<ShadowEffect>);
        else if (name == "glow") e.Glow = ReadNullable(reader, ReadValue<GlowEffect>);
        else if (name == "stroke") e.Stroke = ReadNullable(reader, ReadValue<StrokeEffect>);
        else return false;
        return true;
    });
    return e;
}

void JsonMapping<LayerEffects>::Write(JsonWriter& w, const LayerEffects& e) {
    static const Name Shadow("shadow"), Glow("glow"), Stroke("stroke");
    w.StartObject();
    // Absent effects are left out, so a LayerEffects with none writes an empty object, {}.
    PutOptional(w, Shadow, e.Shadow);
    PutOptional(w, Glow, e.Glow);
    PutOptional(w, Stroke, e.Stroke);
    w.EndObject();
}

}  // namespace ormolite
