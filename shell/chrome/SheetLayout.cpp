/*
 * Lays out a sheet's rows top to bottom with a moving cursor: each row takes its height plus a 10
 * DIP gap, and controls are drawn only in the drawing pass. LabelledRow grows the shared label
 * column while measuring and, while drawing, places the label and returns where the control
 * starts. Slider maps between value and track fraction, linearly or on a log scale, and every
 * value it passes on is snapped to its digits and range.
 */
#include "shell/chrome/SheetLayout.h"

#include <algorithm>
#include <cmath>

#include "core/base/Errors.h"

namespace ormolite::shell {

SheetLayout::SheetLayout(Ui& ui, const Rect& area, bool measuring, float labelWidth)
    : ui_(ui), x_(area.X), width_(area.Width), top_(area.Y), cursor_(area.Y), measuring_(measuring),
      labelWidth_(labelWidth) {}

// The cursor sits past the last row's gap, so the gap is taken off; with no rows the difference is
// negative, hence the floor of 0.
double SheetLayout::Height() const { return std::max(0.0, cursor_ - top_ - ui_.P(10)); }

Rect SheetLayout::TakePixels(double pixels) {
    const Rect row{x_, cursor_, width_, pixels};
    // The gap is always added here, and Height removes the last one.
    cursor_ += pixels + ui_.P(10);
    return row;
}

void SheetLayout::Space(double dips) { cursor_ += ui_.P(dips); }

void SheetLayout::Label(std::string_view text) {
    // Only the measuring pass widens the column, by the text width plus 12 DIPs; the drawing pass
    // keeps the width it was seeded with.
    if (measuring_) labelWidth_ = std::max(labelWidth_, ui_.Measure(text, Ui::TextSize::Normal) + ui_.P(12));
}

bool SheetLayout::LabelledRow(std::optional<std::string_view> label, double dips, Rect& row, double& controlX) {
    if (label) Label(*label);
    row = Take(dips);
    // The row is taken in both passes so the cursor, and with it the sheet's height, agrees
    // between them.
    if (measuring_) return false;
    controlX = row.X;
    if (label) {
        ui_.Text(*label, {row.X, row.Y, labelWidth_, row.Height}, Ui::Muted);
        // Controls start 6 DIPs after the label column, so every labelled row's control lines up.
        controlX = row.X + labelWidth_ + ui_.P(6);
    }
    return true;
}

double SheetLayout::SliderFraction(double value, double min, double max, bool logarithmic) {
    // Values below min are raised to min, so they land on fraction 0; min must be above 0 for the
    // log. Example: min 1, max 100, value 10 gives ln 10 / ln 100 = 0.5. The linear case does not
    // clamp, so values outside the range give fractions outside 0..1.
    if (logarithmic) return (std::log(std::max(value, min)) - std::log(min)) / (std::log(max) - std::log(min));
    return (value - min) / (max - min);
}

double SheetLayout::SliderValue(double fraction, double min, double max, bool logarithmic) {
    // The inverse of SliderFraction: fraction 0.5 with min 1 and max 100 gives exp(ln 100 × 0.5) =
    // 10.
    if (logarithmic) return std::exp(std::log(min) + (std::log(max) - std::log(min)) * fraction);
    return min + (max - min) * fraction;
}

double SheetLayout::Snap(double value, int32_t digits, double min, double max) {
    if (digits < 0 || digits > 15) throw ArgumentOutOfRangeError("digits", "Digits must be 0 to 15.");
    if (min > max) throw ArgumentError("The minimum is above the maximum.", "min");
    // From 1e16 up a double has no fractional part left, so rounding is skipped and only the clamp
    // applies. Example: 0.125 with 2 digits is 12.5, ties to even give 12, so 0.12.
    if (std::fabs(value) < 1e16) {
        const double power = std::pow(10.0, digits);
        value = RoundHalfEven(value * power) / power;
    }
    return std::clamp(value, min, max);
}

void SheetLayout::Slider(std::string_view label, double value, double min, double max, int32_t digits,
                         std::function<void(double)> set, std::string_view unit, bool logarithmic) {
    Rect row;
    double controlX = 0;
    if (!LabelledRow(label, 28, row, controlX)) return;
    // The track gets what the row leaves after the label column and fixed room for the 62 DIP
    // field, the 34 DIP unit and 24 DIPs of spacing, but never less than 20 DIPs.
    const double trackWidth =
        std::max<double>(ui_.P(20), row.Width - labelWidth_ - ui_.P(62) - ui_.P(34) - ui_.P(24));
    const Rect track{controlX, row.Y, trackWidth, row.Height};
    // The setter is moved into shared storage so the track and the field call the same function
    // object.
    auto shared = std::make_shared<std::function<void(double)>>(std::move(set));
    ui_.Track(track, SliderFraction(value, min, max, logarithmic),
              [=](double f) { (*shared)(Snap(SliderValue(f, min, max, logarithmic), digits, min, max)); }, nullptr,
              nullptr);
    const Rect field{track.X + track.Width + ui_.P(14), row.Y + ui_.P(2), ui_.P(62), row.Height - ui_.P(4)};
    ui_.Field(field, std::string(label), value, digits, [=](double x) { (*shared)(Snap(x, digits, min, max)); });
    if (!unit.empty())
        ui_.Text(unit, {field.X + field.Width + ui_.P(6), row.Y, ui_.P(34), row.Height}, Ui::Muted,
                 Ui::TextSize::Normal, false, Ui::IsNumeric(unit));
}

void SheetLayout::Number(std::string_view label, double value, int32_t digits, std::function<void(double)> set,
                         std::string_view unit, double fieldWidth) {
    Rect row;
    double controlX = 0;
    if (!LabelledRow(label, 28, row, controlX)) return;
    const Rect field{controlX, row.Y + ui_.P(2), ui_.P(fieldWidth), row.Height - ui_.P(4)};
    ui_.Field(field, std::string(label), value, digits, std::move(set));
    if (!unit.empty())
        ui_.Text(unit, {field.X + field.Width + ui_.P(6), row.Y, ui_.P(60), row.Height}, Ui::Muted,
                 Ui::TextSize::Normal, false, Ui::IsNumeric(unit));
}

void SheetLayout::Numbers(std::span<const NumberItem> items) {
    // One 28 DIP row with no label column; it is taken even when items is empty, so both passes
    // give the same height.
    const Rect row = Take(28);
    if (measuring_ || items.empty()) return;
    const double n = static_cast<double>(items.size());
    // Each item gets an equal share; its 54 DIP field sits at the share's right end, 12 DIPs short
    // of the next share except for the last, and the label fills the rest. Example: 3 items over
    // 300 pixels at scale 1 give shares of 100, the first field spanning 34 to 88.
    const double segment = row.Width / n;
    for (size_t i = 0; i < items.size(); ++i) {
        const double segmentX = row.X + segment * static_cast<double>(i);
        const double right = segmentX + segment - (i + 1 < items.size() ? ui_.P(12) : 0.0);
        const double fieldX = right - ui_.P(54);
        ui_.Text(items[i].Label, {segmentX, row.Y, fieldX - segmentX - ui_.P(4), row.Height}, Ui::Muted,
                 Ui::TextSize::Small);
        ui_.Field({fieldX, row.Y + ui_.P(2), ui_.P(54), row.Height - ui_.P(4)}, items[i].Label, items[i].Value,
                  items[i].Digits, items[i].Set);
    }
}

void SheetLayout::Buttons(std::optional<std::string_view> label, std::span<const Ui::Option> buttons) {
    Rect row;
    double x = 0;
    if (!LabelledRow(label, 26, row, x)) return;
    const double right = row.X + row.Width;
    for (const Ui::Option& button : buttons) {
        // A button is its label's width plus 18 DIPs, cut to the room left before the row's right
        // edge and never negative, so buttons past the edge get width 0.
        const double width = std::max(0.0, std::min<double>(ui_.Measure(button.Label, Ui::TextSize::Normal) + ui_.P(18), right - x));
        const Rect box{x, row.Y, width, row.Height};
        ui_.Fill(box, button.Selected ? Ui::AccentDim : Ui::Control);
        ui_.Button(box, button.Click, std::nullopt, button.Selected, true, nullptr, button.Label, false);
        x += width + ui_.P(4);
    }
}

void SheetLayout::Dropdown(std::optional<std::string_view> label, std::string_view value, Ui::Action open,
                           double width) {
    Rect row;
    double x = 0;
    if (!LabelledRow(label, 26, row, x)) return;
    // The requested width in DIPs, but no wider than the room right of the label column.
    const Rect box{x, row.Y, std::max(0.0, std::min<double>(ui_.P(width), row.X + row.Width - x)), row.Height};
    ui_.Fill(box, Ui::Control);
    ui_.Button(box, std::move(open), std::nullopt, false, true, nullptr, std::nullopt, false);
    ui_.Text(value, {box.X + ui_.P(10), row.Y, box.Width - ui_.P(28), row.Height}, Ui::Ink);
    ui_.Text("\u25BE", {box.X + box.Width - ui_.P(18), row.Y, ui_.P(12), row.Height}, Ui::Muted);
}

void SheetLayout::Check(std::string_view label, bool on, Ui::Action toggle) {
    // A check row has no label column; the check draws its own label, which never widens the
    // column.
    const Rect row = Take(22);
    if (!measuring_) ui_.Check(row, label, on, std::move(toggle));
}

void SheetLayout::Choice(std::optional<std::string_view> label, std::span<const Ui::Option> options) {
    Rect row;
    double x = 0;
    if (!LabelledRow(label, 26, row, x)) return;
    // The choice fills the row from the control's start to its right edge.
    ui_.Choice({x, row.Y, row.X + row.Width - x, row.Height}, options);
}

void SheetLayout::Note(std::string_view text, bool warning) {
    // The height is the paragraph's wrapped height in pixels at the full width, hence TakePixels
    // rather than Take.
    const Rect row = TakePixels(ui_.ParagraphHeight(text, width_));
    if (!measuring_) ui_.Paragraph(text, row, warning ? Ui::Warning : Ui::Muted);
}

Rect SheetLayout::Custom(double height, const std::function<void(const Rect&)>& draw) {
    // The row is taken and returned in both passes; draw runs only while drawing and only when a
    // function is given.
    const Rect row = Take(height);
    if (!measuring_ && draw) draw(row);
    return row;
}

}  // namespace ormolite::shell
