/*
 * Edits the drop shadow, glow and stroke of the chosen layers inside one view session, which the
 * constructor opens and Accept or Cancel closes. The sheet keeps its own LayerEffects copy. Every
 * control builds a new value from that copy and passes it through Set, which stores it and pushes
 * it to the view, so the canvas follows each change. Content rebuilds the rows from the current
 * value on every frame and shows an effect's colour and sliders only while that effect is enabled.
 */
#include "shell/chrome/LayerStyleSheet.h"

#include <algorithm>
#include <memory>

#include "core/model/Localizer.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/SheetLayout.h"
#include "shell/chrome/ToolRail.h"

namespace ormolite::shell {
namespace {

// Copies the localized text so callers own the string.
std::string Text(TextKey key) { return std::string(Localizer::Text(key)); }

}  // namespace

LayerStyleSheet::LayerStyleSheet(CanvasView& view, Chrome& chrome) : view_(view), chrome_(chrome) {
    // The copy starts from the active layer's effects; with no active layer, or a layer without
    // effects, it keeps LayerEffects' defaults.
    if (const ImageLayerPtr active = view_.ActiveLayer(); active && active->Effects) effects_ = *active->Effects;
    // The session opened here is ended by Accept, which keeps its changes, or Cancel, which drops
    // them.
    view_.BeginSession(TextKey::HistoryLayerStyle);
}

std::string LayerStyleSheet::Title() const { return Text(TextKey::HistoryLayerStyle); }

// The flag passed to EndSession decides whether the session's changes are kept (true) or dropped
// (false).
void LayerStyleSheet::Accept() { view_.EndSession(true); }
void LayerStyleSheet::Cancel() { view_.EndSession(false); }

// Every change passes through here, so after any control acts, the held value and what the view
// was given are the same.
void LayerStyleSheet::Set(LayerEffects effects) {
    effects_ = std::move(effects);
    view_.SetEffects(effects_);
}

void LayerStyleSheet::ToggleShadow() {
    const auto& e = effects_.Shadow;
    // With no shadow yet, a default ShadowEffect is added; otherwise only Enabled flips, so the
    // settings survive being switched off and on.
    Set(effects_.WithShadow(!e ? ShadowEffect{} : e->WithEnabled(!e->Enabled)));
}

void LayerStyleSheet::ToggleGlow() {
    const auto& e = effects_.Glow;
    // Same rule as the shadow's toggle, for the glow.
    Set(effects_.WithGlow(!e ? GlowEffect{} : e->WithEnabled(!e->Enabled)));
}

void LayerStyleSheet::ToggleStroke() {
    const auto& e = effects_.Stroke;
    Set(effects_.WithStroke(!e ? StrokeEffect{} : e->WithEnabled(!e->Enabled)));
}

void LayerStyleSheet::Slider(SheetLayout& layout, std::string_view effect, TextKey label, double value, double min,
                             double max, std::function<void(double)> set, std::string_view unit) {
    const std::string text = Text(label);
    // The id is the effect name, a space, then the label's key name, so the same label under two
    // effects yields two different ids.
    const std::string id = std::string(effect) + " " + std::string(TextKeyName(label));
    layout.Label(text);
    Ui& ui = layout.Toolkit();
    const float labelWidth = layout.LabelWidth();
    const std::string unitText(unit);
    // The row draws its own label, track, number field and unit rather than using the layout's
    // slider row.
    layout.Custom(28, [&, text, id, unitText](const Rect& row) {
        // The geometry of the sheet layout's own slider rows, so these rows line up with theirs.
        ui.Text(text, {row.X, row.Y, labelWidth, row.Height}, Ui::Muted);
        const double controlX = row.X + labelWidth + ui.P(6);
        // The track gets the row width less the label, 62 for the field, 34 for the unit and 24
        // more, floored at 20. Example, taking each P value as its argument: a 400-wide row with a
        // 120 label gives 400 - 120 - 62 - 34 - 24 = 160.
        const double trackWidth = std::max<double>(ui.P(20), row.Width - labelWidth - ui.P(62) - ui.P(34) - ui.P(24));
        const Rect track{controlX, row.Y, trackWidth, row.Height};
        // One heap copy of the setter is shared by the track's and the field's callbacks.
        auto shared = std::make_shared<std::function<void(double)>>(set);
        // Dragging maps the track fraction back into min..max, and the value passes through
        // SheetLayout::Snap with that range before the setter sees it.
        ui.Track(track, SheetLayout::SliderFraction(value, min, max, false),
                 [=](double f) { (*shared)(SheetLayout::Snap(SheetLayout::SliderValue(f, min, max, false), 0, min, max)); },
                 nullptr, nullptr);
        const Rect field{track.X + track.Width + ui.P(14), row.Y + ui.P(2), ui.P(62), row.Height - ui.P(4)};
        // Typed values go through the same Snap and range as dragged ones.
        ui.Field(field, id, value, 0, [=](double x) { (*shared)(SheetLayout::Snap(x, 0, min, max)); });
        ui.Text(unitText, {field.X + field.Width + ui.P(6), row.Y, ui.P(34), row.Height}, Ui::Muted, Ui::TextSize::Normal,
                false, true);
    });
}

void LayerStyleSheet::Colour(SheetLayout& layout, double red, double green, double blue, std::function<void(Rgba)> set) {
    // Channels from 0 to 1 become bytes: 255 × c, rounded half to even and clamped to 0..255.
    // Example: 0.5 gives 127.5, which rounds to 128.
    const auto byte = [](double c) { return static_cast<uint8_t>(std::clamp(RoundHalfEven(255 * c), 0.0, 255.0)); };
    const Rgba rgba{byte(red), byte(green), byte(blue), 255};
    Ui& ui = layout.Toolkit();
    const float labelWidth = layout.LabelWidth();
    // The swatch is filled with the exact double channels; only the picker's starting colour goes
    // through the byte rounding.
    layout.Custom(26, [&, rgba, red, green, blue](const Rect& r) {
        ui.Text(Localizer::Text(TextKey::LabelColour), {r.X + ui.P(22), r.Y, labelWidth, r.Height}, Ui::Muted);
        const Rect swatch{r.X + ui.P(22) + labelWidth, r.Y + ui.P(3), ui.P(48), r.Height - ui.P(6)};
        ui.Fill(swatch, {static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), 1});
        ui.Frame(swatch, Ui::Deep, 1);
        // The picker also gets a callback that reads the canvas's composite colour at a point,
        // through a pointer to the view.
        CanvasView* view = &view_;
        ui.Button(swatch,
                  [this, rgba, set, view] {
                      PickColour(chrome_, TextKey::LabelColour, rgba, set, nullptr,
                                 [view](const Point& p) -> std::optional<ColourSheet::Rgb> { return view->CompositeColour(p); });
                  },
                  std::nullopt, false, true, nullptr, std::nullopt, false);
    });
}

void LayerStyleSheet::Content(SheetLayout& layout) {
    // The unit texts shown after each field; the last is the degree sign.
    const std::string percent = "%", pixels = "px", degrees = "\u00B0";
    const auto& shadow = effects_.Shadow;
    layout.Check(Text(TextKey::EffectShadow), shadow && shadow->Enabled, [this] { ToggleShadow(); });
    if (shadow && shadow->Enabled) {
        // Every change starts from the value the sheet holds when it happens, not from this frame's copy.
        const auto set = [this](auto with) {
            return [this, with](double v) {
                if (effects_.Shadow) Set(effects_.WithShadow(with(*effects_.Shadow, v)));
            };
        };
        // Picked colours arrive as bytes and are stored as c / 255, so a channel that started at
        // 0.5 and is picked as 128 comes back as about 0.502.
        Colour(layout, shadow->Red, shadow->Green, shadow->Blue, [this](Rgba c) {
            if (effects_.Shadow)
                Set(effects_.WithShadow(effects_.Shadow->WithRed(c.R / 255.0).WithGreen(c.G / 255.0).WithBlue(c.B / 255.0)));
        });
        // Opacity and spread are stored from 0 to 1 but shown in percent: the slider gets 100
        // times the value, and the setter divides by 100.
        Slider(layout, "shadow", TextKey::LabelOpacity, 100 * shadow->Opacity, 0, 100,
               set([](const ShadowEffect& e, double v) { return e.WithOpacity(v / 100); }), percent);
        // The angle runs from -180 to 180 degrees and is stored as shown.
        Slider(layout, "shadow", TextKey::LabelAngle, shadow->Angle, -180, 180,
               set([](const ShadowEffect& e, double v) { return e.WithAngle(v); }), degrees);
        Slider(layout, "shadow", TextKey::LabelDistance, shadow->Distance, 0, 300,
               set([](const ShadowEffect& e, double v) { return e.WithDistance(v); }), pixels);
        Slider(layout, "shadow", TextKey::LabelSpread, 100 * shadow->Spread, 0, 100,
               set([](const ShadowEffect& e, double v) { return e.WithSpread(v / 100); }), percent);
        Slider(layout, "shadow", TextKey::LabelSize, shadow->Size, 0, 250,
               set([](const ShadowEffect& e, double v) { return e.WithSize(v); }), pixels);
    }

    const auto& glow = effects_.Glow;
    // The glow has no angle or distance; otherwise its rows follow the shadow's pattern.
    layout.Check(Text(TextKey::EffectGlow), glow && glow->Enabled, [this] { ToggleGlow(); });
    if (glow && glow->Enabled) {
        const auto set = [this](auto with) {
            return [this, with](double v) {
                if (effects_.Glow) Set(effects_.WithGlow(with(*effects_.Glow, v)));
            };
        };
        Colour(layout, glow->Red, glow->Green, glow->Blue, [this](Rgba c) {
            if (effects_.Glow)
                Set(effects_.WithGlow(effects_.Glow->WithRed(c.R / 255.0).WithGreen(c.G / 255.0).WithBlue(c.B / 255.0)));
        });
        Slider(layout, "glow", TextKey::LabelOpacity, 100 * glow->Opacity, 0, 100,
               set([](const GlowEffect& e, double v) { return e.WithOpacity(v / 100); }), percent);
        Slider(layout, "glow", TextKey::LabelSpread, 100 * glow->Spread, 0, 100,
               set([](const GlowEffect& e, double v) { return e.WithSpread(v / 100); }), percent);
        Slider(layout, "glow", TextKey::LabelSize, glow->Size, 0, 250,
               set([](const GlowEffect& e, double v) { return e.WithSize(v); }), pixels);
    }

    const auto& stroke = effects_.Stroke;
    layout.Check(Text(TextKey::EffectStroke), stroke && stroke->Enabled, [this] { ToggleStroke(); });
    if (stroke && stroke->Enabled) {
        const auto set = [this](auto with) {
            return [this, with](double v) {
                if (effects_.Stroke) Set(effects_.WithStroke(with(*effects_.Stroke, v)));
            };
        };
        Colour(layout, stroke->Red, stroke->Green, stroke->Blue, [this](Rgba c) {
            if (effects_.Stroke)
                Set(effects_.WithStroke(effects_.Stroke->WithRed(c.R / 255.0).WithGreen(c.G / 255.0).WithBlue(c.B / 255.0)));
        });
        // The stroke's size starts at 1, unlike the other size sliders, which start at 0.
        Slider(layout, "stroke", TextKey::LabelSize, stroke->Size, 1, 250,
               set([](const StrokeEffect& e, double v) { return e.WithSize(v); }), pixels);
        // Each position option, like the setters above, checks that the stroke still exists when
        // it is picked, and replaces only its position.
        const auto position = [this](StrokePosition p) {
            return [this, p] {
                if (effects_.Stroke) Set(effects_.WithStroke(effects_.Stroke->WithPosition(p)));
            };
        };
        const Ui::Option positions[] = {
            {Text(TextKey::StrokeOutside), stroke->Position == StrokePosition::Outside, position(StrokePosition::Outside)},
            {Text(TextKey::StrokeInside), stroke->Position == StrokePosition::Inside, position(StrokePosition::Inside)},
            {Text(TextKey::StrokeCenter), stroke->Position == StrokePosition::Center, position(StrokePosition::Center)},
        };
        // Exactly one option is marked, the stroke's current position.
        layout.Choice(Text(TextKey::LabelPosition), positions);
        Slider(layout, "stroke", TextKey::LabelOpacity, 100 * stroke->Opacity, 0, 100,
               set([](const StrokeEffect& e, double v) { return e.WithOpacity(v / 100); }), percent);
    }
}

}  // namespace ormolite::shell
