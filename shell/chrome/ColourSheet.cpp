/*
 * A colour picker sheet that keeps the colour being edited as hue, saturation and brightness in
 * current_ and hands each change at once to the apply callback, so the choice previews live. The
 * saturation and brightness field, the hue strip, the byte fields, the hex field, the start swatch
 * and canvas samples all change current_ and then call Changed. Cancel writes the start colour
 * back through apply before ended hears false; Accept only reports true.
 */
#include "shell/chrome/ColourSheet.h"

#include <algorithm>
#include <cmath>

#include "core/model/Localizer.h"
#include "shell/chrome/SheetLayout.h"

namespace ormolite::shell {
namespace {

// NaN and infinities become 0 and the rest is clamped into 0..1, so each stored channel is a valid
// fraction.
double Unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

Colour Opaque(const ColourSheet::Rgb& c) {
    return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), 1};
}

// A fraction to 0..255 with halves to even: 0.5 gives 127.5, which rounds to 128.
int32_t Byte(double channel) { return static_cast<int32_t>(RoundHalfEven(255 * Unit(channel))); }

}  // namespace

// start_ keeps the clamped input exactly; current_ is derived from it.
ColourSheet::ColourSheet(TextKey title, Rgb start, Apply apply, Sampler sampler, Ended ended)
    : title_(title), start_{Unit(start[0]), Unit(start[1]), Unit(start[2])}, apply_(std::move(apply)),
      sampler_(std::move(sampler)), ended_(std::move(ended)),
      current_(Hsb::FromRgb(start_[0], start_[1], start_[2])) {}

std::string ColourSheet::Title() const { return std::string(Localizer::Text(title_)); }

void ColourSheet::Changed() {
    if (!apply_) return;
    const Rgb c = current_.ToRgb();
    apply_(c[0], c[1], c[2]);
}

void ColourSheet::SetRgb(double red, double green, double blue) {
    Hsb next = Hsb::FromRgb(Unit(red), Unit(green), Unit(blue));
    // A grey has no hue of its own; keeping the previous hue leaves the strip marker and the
    // field's pure colour where they were.
    if (next.Saturation == 0) next.Hue = current_.Hue;
    current_ = next;
    Changed();
}

void ColourSheet::Sample(const Point& documentPoint) {
    // Without a sampler, canvas presses and drags change nothing; a sampler answering none also
    // leaves the colour alone.
    if (!sampler_) return;
    if (const auto colour = sampler_(documentPoint)) SetRgb((*colour)[0], (*colour)[1], (*colour)[2]);
}

void ColourSheet::CanvasPress(const Point& documentPoint, bool) { Sample(documentPoint); }
void ColourSheet::CanvasDrag(const Point& documentPoint, double, bool) { Sample(documentPoint); }

void ColourSheet::Accept() {
    if (ended_) ended_(true);
}

void ColourSheet::Cancel() {
    // The starting colour exactly as it came in, not as it survives a trip through HSB.
    if (apply_) apply_(start_[0], start_[1], start_[2]);
    if (ended_) ended_(false);
}

void ColourSheet::Content(SheetLayout& layout) {
    Ui& ui = layout.Toolkit();
    // The row holds a square field as tall as the row, a 20-wide hue strip 12 to its right, and
    // the details after a further 18 gap, in scaled units.
    layout.Custom(220, [this, &ui](const Rect& r) {
        const double h = r.Height;
        Field(ui, {r.X, r.Y, h, h});
        HueStrip(ui, {r.X + h + ui.P(12), r.Y, ui.P(20), h});
        const double dx = h + ui.P(12) + ui.P(20) + ui.P(18);
        Details(ui, {r.X + dx, r.Y, r.Width - (h + ui.P(32)) - ui.P(18), h});
    });
    if (sampler_) layout.Note(Localizer::Text(TextKey::NoteColourPickerSample), false);
}

void ColourSheet::Field(Ui& ui, const Rect& f) {
    const Colour pure = Opaque(Hsb{current_.Hue, 1, 1}.ToRgb());
    const Colour across[] = {{1, 1, 1, 1}, pure};
    // White to the pure hue across, then transparent to black downward over it, so a point at
    // fractions (s, 1 - b) shows saturation s and brightness b.
    ui.Gradient(f, false, across);
    const Colour down[] = {{0, 0, 0, 0}, {0, 0, 0, 1}};
    ui.Gradient(f, true, down);
    ui.Frame(f, Ui::Deep, 1);
    ui.Dot({f.X + current_.Saturation * f.Width, f.Y + (1 - current_.Brightness) * f.Height}, 5.5, {0, 0, 0, 0},
           {1, 1, 1, 1});
    ui.AddHit({f, nullptr,
               [this, f](Point p, bool) {
                   // The press point as fractions of the field gives saturation across and
                   // brightness upward, keeping the hue.
                   const Point at = RectFractions::Of(f, p);
                   current_ = Hsb{current_.Hue, at.X, 1 - at.Y};
                   Changed();
               },
               std::nullopt, nullptr, std::nullopt});
}

void ColourSheet::HueStrip(Ui& ui, const Rect& u) {
    Colour stops[7];
    // Stops from hue 360 down to 0 in steps of 60, top to bottom, matching the marker drawn at (1
    // - hue / 360) of the height.
    for (int32_t i = 0; i < 7; ++i) stops[i] = Opaque(Hsb{360.0 - 60.0 * i, 1, 1}.ToRgb());
    ui.Gradient(u, true, stops);
    ui.Frame(u, Ui::Deep, 1);
    ui.Fill({u.X - ui.P(4), u.Y + (1 - current_.Hue / 360) * u.Height - ui.P(1.5), u.Width + ui.P(8), ui.P(3)}, Ui::Ink);
    // The hit area reaches 6 past each side of the strip, so presses on the marker's overhang also
    // set the hue.
    ui.AddHit({{u.X - ui.P(6), u.Y, u.Width + ui.P(12), u.Height}, nullptr,
               [this, u](Point p, bool) {
                   const Point at = RectFractions::Of(u, p);
                   current_ = Hsb{(1 - at.Y) * 360, current_.Saturation, current_.Brightness};
                   Changed();
               },
               std::nullopt, nullptr, std::nullopt});
}

void ColourSheet::Details(Ui& ui, const Rect& d) {
    const Rgb rgb = current_.ToRgb();
    const double x = d.X, y = d.Y;
    ui.Fill({x, y, ui.P(56), ui.P(26)}, Opaque(rgb));
    const Rect startSwatch{x, y + ui.P(26), ui.P(56), ui.P(26)};
    ui.Fill(startSwatch, Opaque(start_));
    ui.Frame({x, y, ui.P(56), ui.P(52)}, Ui::Deep, 1);
    // Clicking the lower swatch restores the starting colour as a live change while the sheet
    // stays open.
    ui.AddHit({startSwatch, [this] { SetRgb(start_[0], start_[1], start_[2]); }, nullptr,
               std::string(Localizer::Text(TextKey::LabelCurrentColour)), nullptr, std::nullopt});
    ui.Text(Localizer::Text(TextKey::LabelNewColour), {x + ui.P(64), y, d.Width - ui.P(64), ui.P(26)}, Ui::Muted);
    ui.Text(Localizer::Text(TextKey::LabelCurrentColour), {x + ui.P(64), y + ui.P(26), d.Width - ui.P(64), ui.P(26)},
            Ui::Muted);

    struct Channel {
        TextKey Label;
        const char* Id;
    };
    static constexpr Channel channels[] = {{TextKey::LabelR, "LabelR"}, {TextKey::LabelG, "LabelG"}, {TextKey::LabelB, "LabelB"}};
    double rowY = y + ui.P(70);
    for (size_t i = 0; i < 3; ++i) {
        ui.Text(Localizer::Text(channels[i].Label), {x, rowY, ui.P(22), ui.P(28)}, Ui::Muted);
        // Each field shows its channel as a byte; a typed value is clamped to 0..255 and replaces
        // only that channel of the colour drawn this frame, so typing 300 into G sets green to 1.
        ui.Field({x + ui.P(22), rowY + ui.P(2), ui.P(60), ui.P(24)}, channels[i].Id, Byte(rgb[i]), 0,
                 [this, rgb, i](double typed) {
                     Rgb next = rgb;
                     next[i] = std::clamp(typed, 0.0, 255.0) / 255;
                     SetRgb(next[0], next[1], next[2]);
                 });
        rowY += ui.P(28) + ui.P(4);
    }
    const double hexY = y + ui.P(166);
    ui.Text("#", {x, hexY, ui.P(22), ui.P(28)}, Ui::Muted, Ui::TextSize::Normal, false, true);
    ui.TextField({x + ui.P(22), hexY + ui.P(2), ui.P(84), ui.P(24)}, "hex", Hex(rgb[0], rgb[1], rgb[2]),
                 [this](const std::string& text) {
                     if (const auto colour = ParseHex(text)) SetRgb((*colour)[0], (*colour)[1], (*colour)[2]);
                 },
                 [](char16_t c) {
                     // Only hex digits and '#' can be typed; ParseHex decides whether the text is
                     // a colour.
                     return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f') || c == u'#';
                 });
}

// For example, (1, 0.5, 0) gives the bytes 255, 128 and 0, written as "FF8000" in upper case
// without '#'.
std::string ColourSheet::Hex(double red, double green, double blue) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const double channel : {red, green, blue}) {
        const int32_t b = Byte(channel);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<ColourSheet::Rgb> ColourSheet::ParseHex(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // Exactly six digits are required, so shorter forms are refused and leave the colour
    // unchanged.
    if (text.size() != 6) return std::nullopt;
    uint32_t v = 0;
    for (const char c : text) {
        uint32_t d;
        if (c >= '0' && c <= '9') d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
        else return std::nullopt;
        v = v * 16 + d;
    }
    // "#FF8000" gives v = 0xFF8000 and the channels 1, 128 / 255 and 0.
    return Rgb{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

}  // namespace ormolite::shell
