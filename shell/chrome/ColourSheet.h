#pragma once
// ColourSheet: the in-window colour picker every colour of the chrome is chosen with.
//
// It shows a saturation/brightness field, a hue strip, the new and the starting colour, R, G and B
// fields and a hexadecimal field, and samples the canvas while it is open. The colour is applied live:
// every change goes to the opener at once, Accept keeps it, Cancel hands the starting colour back.
//
// The colour is held as hue, saturation and brightness rather than RGB, so the hue survives while the
// colour passes through grey or black (a colour with no saturation has no hue of its own to convert to).
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "core/base/Geometry.h"
#include "core/model/TextKey.h"
#include "core/render/Hsb.h"
#include "shell/chrome/Sheet.h"
#include "shell/chrome/Ui.h"

namespace ormolite::shell {

class ColourSheet final : public Sheet {
public:
    using Rgb = std::array<double, 3>;
    using Apply = std::function<void(double red, double green, double blue)>;
    // The colour under a canvas (document) point; none for a transparent pixel or outside the document.
    using Sampler = std::function<std::optional<Rgb>(const Point&)>;
    using Ended = std::function<void(bool kept)>;

    ColourSheet(TextKey title, Rgb start, Apply apply, Sampler sampler, Ended ended);

    std::string Title() const override;
    double Width() const override { return 470; }
    void Content(SheetLayout& layout) override;
    void Accept() override;
    void Cancel() override;
    bool UsesCanvas() const override { return static_cast<bool>(sampler_); }
    void CanvasPress(const Point& documentPoint, bool ctrl) override;
    void CanvasDrag(const Point& documentPoint, double travel, bool ctrl) override;

    // Sets the colour from RGB (each channel limited to 0..1); a grey keeps the hue there was.
    void SetRgb(double red, double green, double blue);
    void Sample(const Point& documentPoint);
    const Hsb& Current() const { return current_; }
    Rgb CurrentRgb() const { return current_.ToRgb(); }
    const Rgb& Start() const { return start_; }

    void Field(Ui& ui, const Rect& area);
    void HueStrip(Ui& ui, const Rect& area);
    void Details(Ui& ui, const Rect& area);
    // Six upper-case hexadecimal digits, each channel rounded to a byte (halves to even), without "#".
    static std::string Hex(double red, double green, double blue);
    // "ff8000", "#FF8000", "##ff8000" -> the colour; anything else (other lengths, other characters) none.
    static std::optional<Rgb> ParseHex(std::string_view text);

private:
    void Changed();

    TextKey title_;
    Rgb start_;
    Apply apply_;
    Sampler sampler_;
    Ended ended_;
    Hsb current_;
};

}  // namespace ormolite::shell
