/*
 * Converts between a layer's effects descriptor and the LayerEffects model. Read opens "lfx2"
 * (else "lmfx"), skips two U32 words and hands the descriptor to FromDescriptor. FromDescriptor
 * fills a shadow, a glow and a stroke from the first enabled entry of each, reporting through the
 * note sink every effect it drops or simplifies. Finite, Percent and Colour turn loose descriptor
 * numbers into clamped model values. ToDescriptor and Writer go the other way, building a
 * fixed-shape descriptor that the "lfx2" body writer emits after the words 0 and 16.
 */
#include "core/psd/PsdEffects.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/project/ProjectException.h"
#include "core/psd/PsdBlend.h"
#include "core/psd/PsdColour.h"

namespace ormolite::PsdEffects {

namespace {

// Kinds the model cannot hold, in single and list form; each enabled one costs one EffectDropped
// note.
constexpr std::array<std::string_view, 11> MissingKinds = {
    "IrSh", "innerShadowMulti", "IrGl", "ebbl", "ChFX", "SoFi", "solidFillMulti", "GrFl", "gradientFillMulti",
    "patFill", "patternFill"};

// A NaN or infinity becomes absent, so the caller's value_or default applies.
std::optional<double> Finite(const PsdDescriptor& d, std::string_view key) {
    auto value = d.Number(key);
    if (value && !std::isfinite(*value)) return std::nullopt;
    return value;
}

// An effect without "enab" counts as enabled.
bool Counts(const PsdDescriptor& d) { return d.Bool("enab").value_or(true); }

// A missing or unknown blend name gives the fallback.
LayerBlendMode Blend(const PsdDescriptor& d, LayerBlendMode fallback) {
    if (const auto* value = d.Get<PsdEnum>("Md  "))
        if (auto mode = PsdBlend::FromDescriptor(value->Value)) return *mode;
    return fallback;
}

std::string EnumValue(const PsdDescriptor& d, std::string_view key, std::string fallback) {
    if (const auto* value = d.Get<PsdEnum>(key)) return value->Value;
    return fallback;
}

PsdUnitFloat Unit(const char* unit, double value) { return PsdUnitFloat{unit, value}; }

// The enabled shadows and strokes beyond the first of their lists: the model holds one of each, so the
// others are left out.
int SecondEntries(const PsdDescriptor& fx) {
    // Three enabled shadows and one disabled in "dropShadowMulti" add 2.
    int extra = 0;
    for (std::string_view key : {"dropShadowMulti", "frameFXMulti"}) {
        const auto* list = fx.Get<PsdList>(key);
        if (!list) continue;
        int enabled = 0;
        for (const auto& element : *list)
            if (const auto* effect = std::get_if<PsdDescriptor>(&element); effect && Counts(*effect)) ++enabled;
        // The max keeps a list with no enabled entry from subtracting.
        extra += std::max(0, enabled - 1);
    }
    return extra;
}

}  // namespace

const PsdDescriptor* Enabled(const PsdDescriptor& descriptor, std::string_view key) {
    const PsdValue* value = descriptor[key];
    if (!value) return nullptr;
    // A single descriptor that is disabled gives null.
    if (const auto* effect = std::get_if<PsdDescriptor>(value)) return Counts(*effect) ? effect : nullptr;
    if (const auto* list = std::get_if<PsdList>(value))
        for (const auto& element : *list)
            if (const auto* effect = std::get_if<PsdDescriptor>(&element))
                if (Counts(*effect)) return effect;
    return nullptr;
}

double Percent(const PsdDescriptor& descriptor, std::string_view key, double fallback) {
    // Stored as 0..100: 75 gives 0.75, 150 clamps to 1 and -5 to 0.
    return std::clamp(Finite(descriptor, key).value_or(fallback) / 100, 0.0, 1.0);
}

std::array<double, 3> Colour(const PsdDescriptor& descriptor) {
    const auto* colour = descriptor.Get<PsdDescriptor>("Clr ");
    if (!colour) return {0, 0, 0};
    // Documents in Lab, and colours picked as hue, saturation and brightness, store the colour in
    // those terms rather than as red, green and blue.
    if (auto lightness = Finite(*colour, "Lmnc")) {
        const uint32_t packed = PsdColour::FromLab(*lightness, Finite(*colour, "A   ").value_or(0), Finite(*colour, "B   ").value_or(0));
        // The packed value holds red in the low byte, then green, then blue.
        return {(packed & 0xFF) / 255.0, ((packed >> 8) & 0xFF) / 255.0, ((packed >> 16) & 0xFF) / 255.0};
    }
    // Hue is used only when there is no red key; a Lab lightness has already taken precedence.
    if (!(*colour)["Rd  "]) {
        if (auto hue = Finite(*colour, "H   ")) {
            const double s = std::clamp(Finite(*colour, "Strt").value_or(0) / 100, 0.0, 1.0);
            const double v = std::clamp(Finite(*colour, "Brgh").value_or(0) / 100, 0.0, 1.0);
            // Hue wraps into 0..360 even when negative: -30 becomes 330, so h is 5.5.
            const double h = std::fmod(std::fmod(*hue, 360.0) + 360.0, 360.0) / 60;
            // For h = 5.5 with s = v = 1: c = 1, x = 1 - |1.5 - 1| = 0.5, m = 0, giving red 1,
            // green 0, blue 0.5 from sector 5.
            const double c = v * s, x = c * (1 - std::abs(std::fmod(h, 2.0) - 1)), m = v - c;
            // The min keeps the index among the six shapes.
            const int sector = std::min(5, static_cast<int>(h));
            const std::array<std::array<double, 3>, 6> shapes = {{{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}}};
            const auto& shape = shapes[static_cast<size_t>(sector)];
            return {shape[0] + m, shape[1] + m, shape[2] + m};
        }
    }
    // RGB is stored as 0..255; a missing channel reads as 0.
    auto channel = [&](std::optional<double> v) { return std::clamp(v.value_or(0) / 255, 0.0, 1.0); };
    auto blue = Finite(*colour, "Bl  ");
    // A three-character blue key is accepted as well.
    if (!blue) blue = Finite(*colour, "Bl ");
    return {channel(Finite(*colour, "Rd  ")), channel(Finite(*colour, "Grn ")), channel(blue)};
}

std::optional<LayerEffects> FromDescriptor(const PsdDescriptor& fx, int32_t globalAngle, const PsdNoteSink& note) {
    // Only an explicit false switches everything off; an absent switch counts as on.
    if (fx.Bool("masterFXSwitch") == false) return std::nullopt;
    // Pixel sizes scale with "Scl ": Scl 50 and Dstn 10 give a distance of 5.
    const double scale = Finite(fx, "Scl ").value_or(100) / 100;
    for (auto key : MissingKinds)
        if (Enabled(fx, key) && note) note(PsdNote::EffectDropped);
    for (int extra = SecondEntries(fx); extra > 0; --extra)
        if (note) note(PsdNote::EffectDropped);

    LayerEffects effects;
    const PsdDescriptor* shadow = Enabled(fx, "DrSh");
    // The single-effect key wins; otherwise the first enabled entry of the list is used.
    if (!shadow) shadow = Enabled(fx, "dropShadowMulti");
    if (shadow) {
        ShadowEffect s;
        s.Enabled = true;
        // tuple_cat turns the array into a tuple that tie can assign.
        std::tie(s.Red, s.Green, s.Blue) = std::tuple_cat(Colour(*shadow));
        s.Opacity = Percent(*shadow, "Opct", 75);
        s.Blend = Blend(*shadow, LayerBlendMode::Multiply);
        // With "uglg" true the document's global angle wins over the effect's own; otherwise the
        // angle defaults to 120.
        s.Angle = shadow->Bool("uglg") == true ? globalAngle : Finite(*shadow, "lagl").value_or(120);
        // Clamped after scaling, so a large scale cannot push the distance past the model's limit.
        s.Distance = std::clamp(scale * Finite(*shadow, "Dstn").value_or(0), 0.0, ShadowEffect::MaxDistance);
        s.Size = std::clamp(scale * Finite(*shadow, "blur").value_or(0), 0.0, 250.0);
        s.Spread = Percent(*shadow, "Ckmt", 0);
        effects.Shadow = s;
    }
    if (const PsdDescriptor* glow = Enabled(fx, "OrGl")) {
        GlowEffect g;
        g.Enabled = true;
        std::tie(g.Red, g.Green, g.Blue) = std::tuple_cat(Colour(*glow));
        g.Opacity = Percent(*glow, "Opct", 75);
        g.Blend = Blend(*glow, LayerBlendMode::Screen);
        g.Size = std::clamp(scale * Finite(*glow, "blur").value_or(0), 0.0, 250.0);
        g.Spread = Percent(*glow, "Ckmt", 0);
        effects.Glow = g;
    }
    const PsdDescriptor* stroke = Enabled(fx, "FrFX");
    if (!stroke) stroke = Enabled(fx, "frameFXMulti");
    if (stroke) {
        const std::string paint = EnumValue(*stroke, "PntT", "SClr");
        // A gradient or pattern paint, or a non-normal mode, is noted but still read as a solid
        // colour in normal mode.
        if (paint != "SClr" || EnumValue(*stroke, "Md  ", "Nrml") != "Nrml")
            if (note) note(PsdNote::EffectSimplified);
        StrokeEffect s;
        s.Enabled = true;
        std::tie(s.Red, s.Green, s.Blue) = std::tuple_cat(Colour(*stroke));
        s.Opacity = Percent(*stroke, "Opct", 100);
        // The default is 3 pixels, and the value is kept between 1 and 250 after scaling.
        s.Size = std::clamp(scale * Finite(*stroke, "Sz  ").value_or(3), 1.0, 250.0);
        const std::string style = EnumValue(*stroke, "Styl", "OutF");
        // Any unknown style reads as outside.
        s.Position = style == "InsF" ? StrokePosition::Inside : style == "CtrF" ? StrokePosition::Center : StrokePosition::Outside;
        effects.Stroke = s;
    }
    // With nothing enabled the layer gets no effects at all.
    if (effects.IsEmpty()) return std::nullopt;
    return effects;
}

std::optional<LayerEffects> Read(const PsdFile& file, const PsdLayerRecord& record, const PsdNoteSink& note) {
    auto block = file.OpenBlock(record, "lfx2");
    if (!block) block = file.OpenBlock(record, "lmfx");
    if (!block) return std::nullopt;
    PsdDescriptor fx;
    try {
        // The two leading words are skipped unread.
        block->U32();
        block->U32();
        fx = PsdDescriptor::Read(*block);
    } catch (const ProjectException&) {
        if (note) note(PsdNote::EffectDropped);
        return std::nullopt;
    }
    auto effects = FromDescriptor(fx, file.GlobalAngle, note);
    // A layer with two effects of one kind keeps them all only in the multi-effect block; when the file
    // has it beside the single-effect one, the entries beyond those already counted are left out.
    if (effects && record.Block("lfx2") && record.Block("lmfx")) {
        try {
            auto multi = file.OpenBlock(record, "lmfx");
            multi->U32();
            multi->U32();
            const PsdDescriptor all = PsdDescriptor::Read(*multi);
            // A multi block switched off adds no notes.
            if (all.Bool("masterFXSwitch") != false)
                for (int extra = SecondEntries(all) - SecondEntries(fx); extra > 0; --extra)
                    if (note) note(PsdNote::EffectDropped);
        } catch (const ProjectException&) {
            if (note) note(PsdNote::EffectDropped);
        }
    }
    return effects;
}

PsdDescriptor Rgb(double red, double green, double blue) {
    PsdDescriptor d;
    d.ClassId = "RGBC";
    // Model channels in 0..1 are written back as 0..255 doubles.
    d.Add("Rd  ", 255 * red).Add("Grn ", 255 * green).Add("Bl  ", 255 * blue);
    return d;
}

PsdDescriptor Linear() {
    auto point = [](double x, double y) {
        PsdDescriptor p;
        p.ClassId = "CrPt";
        p.Add("Hrzn", x).Add("Vrtc", y);
        return p;
    };
    PsdDescriptor d;
    d.ClassId = "ShpC";
    // An identity transfer curve from (0, 0) to (255, 255).
    d.Add("Nm  ", "Linear").Add("Crv ", PsdList{point(0, 0), point(255, 255)});
    return d;
}

PsdDescriptor ToDescriptor(const LayerEffects& effects) {
    PsdDescriptor top;
    // A scale of 100 makes FromDescriptor's scale 1 on reading back.
    top.Add("Scl ", Unit("#Prc", 100)).Add("masterFXSwitch", true);
    if (const auto& s = effects.Shadow) {
        PsdDescriptor d;
        d.ClassId = "DrSh";
        d.Add("enab", s->Enabled)
            .Add("present", true)
            .Add("showInDialog", true)
            .Add("Md  ", PsdEnum{"BlnM", PsdBlend::ToDescriptor(s->Blend)})
            .Add("Clr ", Rgb(s->Red, s->Green, s->Blue))
            .Add("Opct", Unit("#Prc", 100 * s->Opacity))
            .Add("uglg", false)
            .Add("lagl", Unit("#Ang", s->Angle))
            .Add("Dstn", Unit("#Pxl", s->Distance))
            .Add("Ckmt", Unit("#Pxl", 100 * s->Spread))
            .Add("blur", Unit("#Pxl", s->Size))
            .Add("Nose", Unit("#Prc", 0))
            .Add("AntA", false)
            .Add("TrnS", Linear())
            .Add("layerConceals", true);
        top.Add("DrSh", std::move(d));
    }
    if (const auto& g = effects.Glow) {
        PsdDescriptor d;
        d.ClassId = "OrGl";
        d.Add("enab", g->Enabled)
            .Add("present", true)
            .Add("showInDialog", true)
            .Add("Md  ", PsdEnum{"BlnM", PsdBlend::ToDescriptor(g->Blend)})
            .Add("Clr ", Rgb(g->Red, g->Green, g->Blue))
            .Add("Opct", Unit("#Prc", 100 * g->Opacity))
            .Add("GlwT", PsdEnum{"BETE", "SfBL"})
            .Add("Ckmt", Unit("#Pxl", 100 * g->Spread))
            .Add("blur", Unit("#Pxl", g->Size))
            .Add("Nose", Unit("#Prc", 0))
            .Add("ShdN", Unit("#Prc", 0))
            .Add("AntA", false)
            .Add("TrnS", Linear())
            .Add("Inpr", Unit("#Prc", 50));
        top.Add("OrGl", std::move(d));
    }
    if (const auto& s = effects.Stroke) {
        PsdDescriptor d;
        d.ClassId = "FrFX";
        // The reverse of the style mapping in FromDescriptor.
        const char* style = s->Position == StrokePosition::Inside ? "InsF" : s->Position == StrokePosition::Center ? "CtrF" : "OutF";
        d.Add("enab", s->Enabled)
            .Add("present", true)
            .Add("showInDialog", true)
            .Add("Styl", PsdEnum{"FStl", style})
            .Add("PntT", PsdEnum{"FrFl", "SClr"})
            .Add("Md  ", PsdEnum{"BlnM", "Nrml"})
            .Add("Opct", Unit("#Prc", 100 * s->Opacity))
            .Add("Sz  ", Unit("#Pxl", s->Size))
            .Add("Clr ", Rgb(s->Red, s->Green, s->Blue))
            .Add("overprint", false);
        top.Add("FrFX", std::move(d));
    }
    return top;
}

std::function<void(PsdWriter&)> Writer(const std::optional<LayerEffects>& effects) {
    // An empty function means the record gets no effects block.
    if (!effects || effects->IsEmpty()) return nullptr;
    PsdDescriptor top = ToDescriptor(*effects);
    // The descriptor is moved into the closure, so the writer can run after the model is gone.
    return [top = std::move(top)](PsdWriter& writer) {
        writer.U32(0);
        // The two words that Read skips.
        writer.U32(16);
        top.Write(writer);
    };
}

}  // namespace ormolite::PsdEffects
