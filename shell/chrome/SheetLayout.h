#pragma once
// SheetLayout: the vertical row layout of one pass over a sheet's content.
//
// Rows run top to bottom, each followed by a 10 DIP gap. Labelled rows share one label column: the
// measuring pass (nothing drawn, no regions) widens it to the longest label, and the drawing pass is
// seeded with that width, so every labelled row's control starts at the same x. A row's field id is its
// label, which is what keeps a field's focus from one frame to the next.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/Geometry.h"
#include "shell/chrome/Ui.h"

namespace ormolite::shell {

class SheetLayout {
public:
    struct NumberItem {
        std::string Label;
        double Value = 0;
        int32_t Digits = 0;
        std::function<void(double)> Set;
    };

    // The box's X, width and top come from area; its height is not used.
    SheetLayout(Ui& ui, const Rect& area, bool measuring, float labelWidth);

    Ui& Toolkit() const { return ui_; }
    bool Measuring() const { return measuring_; }
    float LabelWidth() const { return labelWidth_; }
    double X() const { return x_; }
    double Width() const { return width_; }
    // The height the rows took, without the gap after the last one; at least 0.
    double Height() const;

    Rect TakePixels(double pixels);
    Rect Take(double dips) { return TakePixels(ui_.P(dips)); }
    void Space(double dips);
    void Label(std::string_view text);

    void Slider(std::string_view label, double value, double min, double max, int32_t digits,
                std::function<void(double)> set, std::string_view unit, bool logarithmic);
    void Number(std::string_view label, double value, int32_t digits, std::function<void(double)> set,
                std::string_view unit, double fieldWidth);
    void Numbers(std::span<const NumberItem> items);
    void Buttons(std::optional<std::string_view> label, std::span<const Ui::Option> buttons);
    void Dropdown(std::optional<std::string_view> label, std::string_view value, Ui::Action open, double width);
    void Check(std::string_view label, bool on, Ui::Action toggle);
    void Choice(std::optional<std::string_view> label, std::span<const Ui::Option> options);
    void Note(std::string_view text, bool warning);
    Rect Custom(double height, const std::function<void(const Rect&)>& draw);

    // The slider mappings: value to track fraction and back, linear or logarithmic.
    static double SliderFraction(double value, double min, double max, bool logarithmic);
    static double SliderValue(double fraction, double min, double max, bool logarithmic);
    // Rounds to `digits` (0 to 15) decimals, ties to even, then limits to min..max (min above max is an
    // argument error).
    static double Snap(double value, int32_t digits, double min, double max);

private:
    // Takes a labelled row; false in a measuring pass (the row is then done).
    bool LabelledRow(std::optional<std::string_view> label, double dips, Rect& row, double& controlX);

    Ui& ui_;
    double x_, width_, top_, cursor_;
    bool measuring_;
    float labelWidth_;
};

}  // namespace ormolite::shell
