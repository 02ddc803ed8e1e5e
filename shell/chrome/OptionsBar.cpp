/*
 * Draws the tool options bar: one horizontal row with the name of the current tool, or of liquify
 * or mesh warp, followed by the controls for that mode's settings, scrolled sideways when it does
 * not fit. Draw picks the row kind, clamps the scroll offset kept from the last frame, lays out
 * the title and notes, and hands the row to Controls, which dispatches to one method per tool.
 * Afterwards it measures where the row ended to set overflow_, which the arrow buttons and Scroll
 * use until the next frame. Controls are laid out left to right by Next on a RowCursor. Their
 * callbacks change settings through CanvasView or through the optional services_ hooks, which
 * override text styling, mesh style and liquify reset.
 */
#include "shell/chrome/OptionsBar.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/model/Localizer.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/Icons.h"
#include "shell/chrome/Sheet.h"
#include "shell/chrome/TextWarpSheet.h"
#include "shell/chrome/ToolRail.h"

namespace ormolite::shell {
namespace {

std::string Text(TextKey key) { return std::string(Localizer::Text(key)); }

// Rounds to hundredths through RoundHalfEven: 0.456 becomes 45.6, then 46, then 0.46.
double Round2(double v) { return RoundHalfEven(v * 100) / 100; }

// The logarithmic size slider: 1 at the left end, 2000 at the right, about 45 in the middle.
double SizeFraction(double diameter) { return std::log(std::max(1.0, diameter)) / std::log(2000.0); }
// The inverse of SizeFraction: a fraction of 0.25 gives 2000^0.25 ≈ 6.69, which rounds to 7. The
// clamp keeps any fraction outside 0..1 within 1..2000.
double SizeValue(double fraction) {
    return RoundHalfEven(std::clamp(std::exp(fraction * std::log(2000.0)), 1.0, 2000.0));
}

// Whole numbers only, through the Ui number format.
std::string Integer(double v) { return Ui::FormatNumber(v, 0); }

}  // namespace

// Both w and the 18-unit gap after the control go through ui.P, so callers give widths in unscaled
// units. Methods that size a control from measured text divide it by ui.Scale() first for that
// reason.
Rect OptionsBar::Next(Ui& ui, RowCursor& row, double w) {
    const Rect r{row.X, row.Top, ui.P(w), row.Height};
    row.X += ui.P(w) + ui.P(18);
    return r;
}

// Takes the cursor's x by reference so the caller's row advances. An empty label is not drawn, but
// x still moves by its measured width plus ui.P(8). Options are 2 apart and the group ends with a
// 16 gap; Next's 18 gap is not used here.
void OptionsBar::Segment(Ui& ui, double& x, double top, double height, std::string_view label,
                         std::span<const SegmentOption> options) {
    const double labelWidth = ui.Measure(label, Ui::TextSize::Normal) + ui.P(8);
    if (!label.empty()) ui.Text(label, {x, top, labelWidth, height}, Ui::Muted);
    x += labelWidth;
    for (const SegmentOption& option : options) {
        const double width = ui.Measure(option.Text, Ui::TextSize::Normal) + ui.P(18);
        const Rect box{x, top, width, height};
        // The chosen option gets the dimmed accent fill, the others the plain control fill, under
        // the button drawn over them.
        ui.Fill(box, option.Chosen ? Ui::AccentDim : Ui::Control);
        ui.Button(box, option.Click, std::nullopt, option.Chosen, true, nullptr, option.Text, false);
        x += width + ui.P(2);
    }
    x += ui.P(16);
}

void OptionsBar::WordButton(Ui& ui, RowCursor& row, TextKey key, Ui::Action click, bool accent, bool enabled) {
    const std::string text = Text(key);
    // The measured text is turned back into unscaled units before Next scales it again, with 24
    // units of padding.
    const Rect r = Next(ui, row, ui.Measure(text, Ui::TextSize::Normal) / ui.Scale() + 24);
    // Only non-accent buttons get the control fill underneath.
    if (!accent) ui.Fill(r, Ui::Control);
    ui.Button(r, std::move(click), std::nullopt, false, enabled, nullptr, text, accent);
}

// Used to turn a command's menu text into a short mode name. It removes every '&', cuts the text
// at the first '(' and trims spaces at both ends: "Dis&tort (x)" becomes "Distort". Text that is
// empty or all spaces after the cut gives an empty name.
std::string OptionsBar::ModeName(std::string_view text) {
    std::string name;
    for (const char c : text)
        if (c != '&') name += c;
    if (const size_t bracket = name.find('('); bracket != std::string::npos) name.resize(bracket);
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // find_last_not_of cannot miss here, because a non-space character was found at or after
    // first.
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

// Free, like any value not named in the switch, takes the TransformModeFree text; the other modes
// take their transform command's text.
std::string OptionsBar::TransformModeName(TransformHandleMode mode) {
    switch (mode) {
        case TransformHandleMode::Skew: return ModeName(Localizer::Text(TextKey::CommandTransformSkew));
        case TransformHandleMode::Distort: return ModeName(Localizer::Text(TextKey::CommandTransformDistort));
        case TransformHandleMode::Perspective: return ModeName(Localizer::Text(TextKey::CommandTransformPerspective));
        case TransformHandleMode::Warp: return ModeName(Localizer::Text(TextKey::CommandTransformWarp));
        case TransformHandleMode::Free: break;
    }
    return ModeName(Localizer::Text(TextKey::TransformModeFree));
}

void OptionsBar::Draw(Ui& ui, const Rect& bar) {
    ui.Fill(bar, Ui::Panel);
    ui.AddHit({bar, nullptr, nullptr, std::nullopt, nullptr, std::nullopt});
    // A one-pixel line along the bottom edge, half a pixel up so it falls on one row of pixels.
    ui.Line({0, bar.Y + bar.Height - 0.5}, {bar.X + bar.Width, bar.Y + bar.Height - 0.5}, Ui::Deep, 1);

    const bool liquify = view_.Liquifying();
    const bool mesh = view_.MeshWarping();
    // Liquify takes precedence over mesh warp, and both over the tool. Their kinds are -2 and -3,
    // so a switch among them resets the scroll the same way a change of tool does.
    const int32_t kind = liquify ? -2 : mesh ? -3 : static_cast<int32_t>(view_.Tool());
    // A new row kind starts at its left end; the old overflow no longer applies to it.
    if (kind != rowKind_) offset_ = overflow_ = 0;
    rowKind_ = kind;
    bar_ = bar;
    scale_ = ui.Scale();
    // The row as far as the last frame let it move (it is measured again below).
    offset_ = std::isfinite(offset_) ? std::clamp(offset_, 0.0, overflow_) : 0.0;
    // Everything in the row is drawn from start, shifted left by the offset.
    const double start = bar.X - offset_;

    const std::string title = liquify ? Text(TextKey::HistoryLiquify) : mesh ? Text(TextKey::HistoryWarp) : ToolName(view_.Tool());
    const double titleWidth = ui.Measure(title, Ui::TextSize::Strong);
    ui.Text(title, {start + ui.P(14), bar.Y, titleWidth + ui.P(24), bar.Height}, Ui::Ink, Ui::TextSize::Strong);
    // Controls sit 8 units below the bar's top and 8 above its bottom; the first one begins after
    // the title and 24 units of padding.
    RowCursor row{start + ui.P(14) + titleWidth + ui.P(24), bar.Y + ui.P(8), bar.Height - ui.P(16)};

    // Notes take the full bar height and push the cursor by their width plus 18, with no further
    // gap.
    const auto note = [&](TextKey key) {
        const std::string text = Text(key);
        const double w = ui.Measure(text, Ui::TextSize::Normal) + ui.P(18);
        ui.Text(text, {row.X, bar.Y, w, bar.Height}, Ui::Accent);
        row.X += w;
    };
    if (view_.IsFloating()) note(TextKey::NoteFloating);
    const CanvasTool tool = view_.Tool();
    const bool maskTool = tool == CanvasTool::Brush || tool == CanvasTool::Eraser || tool == CanvasTool::CloneStamp ||
                          tool == CanvasTool::Blur || tool == CanvasTool::Heal || tool == CanvasTool::Gradient;
    // The mask note shows for a painting tool while the mask is being edited, and for Move when
    // the transform applies to the mask.
    if ((view_.EditingMask() && maskTool) || (tool == CanvasTool::Move && view_.TransformsMask()))
        note(TextKey::LabelEditingMask);

    Controls(ui, row, bar);
    // The row's end unmoved, less the gap that follows the last control.
    const double end = row.X + offset_ - ui.P(16);
    // Less than half a pixel past the edge (rounding of scaled lengths) is no overflow.
    overflow_ = end - (bar.X + bar.Width) > 0.5 ? end - (bar.X + bar.Width) : 0.0;
    // The arrows appear only when the row is wider than the bar.
    if (overflow_ > 0) ScrollButtons(ui, bar);
}

void OptionsBar::Controls(Ui& ui, RowCursor& row, const Rect& bar) {
    const CanvasTool tool = view_.Tool();
    // Liquify and mesh warp take the row before the tool is looked at.
    if (view_.Liquifying()) return LiquifyControls(ui, row);
    if (view_.MeshWarping()) return WarpControls(ui, row);
    switch (tool) {
        case CanvasTool::Move: MoveControls(ui, row); break;
        case CanvasTool::RectangleMarquee:
        case CanvasTool::EllipseMarquee:
        case CanvasTool::Lasso:
        case CanvasTool::PolygonLasso: MarqueeControls(ui, row); break;
        case CanvasTool::MagicWand: WandControls(ui, row); break;
        case CanvasTool::Brush:
        case CanvasTool::Eraser:
        case CanvasTool::CloneStamp:
        case CanvasTool::Blur:
        case CanvasTool::Heal: BrushControls(ui, row, bar); break;
        case CanvasTool::Gradient: GradientControls(ui, row); break;
        case CanvasTool::Shape: ShapeControls(ui, row); break;
        case CanvasTool::Crop: CropControls(ui, row, bar); break;
        case CanvasTool::Eyedropper:
            Check(ui, row, 110, TextKey::LabelSampleRing, view_.Settings().ShowSampleRing,
                  [this] { view_.ChangeSettings([](ToolSettings& s) { s.ShowSampleRing = !s.ShowSampleRing; }); });
            break;
        case CanvasTool::Text: TextControls(ui, row); break;
        // Tools without a case show only the title and notes.
        default: break;
    }
}

// Arrow buttons at the ends of a row that does not fit, drawn over it: each moves the row by half the
// bar. They show that there is more, also to a person without a wheel.
void OptionsBar::ScrollButtons(Ui& ui, const Rect& bar) {
    // Each arrow moves the row by half the bar, but never by less than 48 scaled units; a bar 800
    // wide moves it by 400.
    const double w = ui.P(24), step = std::max<double>(ui.P(48), bar.Width / 2);
    const auto arrow = [&](double x, std::string_view glyph, double by) {
        const Rect r{x, bar.Y, w, bar.Height - 1};
        ui.Fill(r, Ui::Panel);
        // The click only changes offset_; the next Draw clamps it into 0..overflow_.
        ui.Button(r, [this, by] { offset_ += by; }, std::nullopt, false, true,
                  [&ui, glyph](const Rect& box) { ui.Text(glyph, box, Ui::Ink, Ui::TextSize::Strong, true, true); },
                  std::nullopt, false);
    };
    // The left arrow shows only once the row has moved, and the right one only while more than
    // half a pixel of it is hidden.
    if (offset_ > 0) arrow(bar.X, "\u2039", -step);
    if (offset_ < overflow_ - 0.5) arrow(bar.X + bar.Width - w, "\u203A", step);
}

bool OptionsBar::Scroll(const Point& p, double notches) {
    // bar_, scale_ and overflow_ come from the last Draw, so before the first Draw, outside the
    // bar, or with nothing hidden, the wheel is left to others.
    if (!bar_ || !bar_->Contains(p) || !(overflow_ > 0)) return false;
    // Each notch is 60 scaled units, passed through float; positive notches move the row back
    // toward its start. At scale 1.5, one notch lowers the offset by 90.
    offset_ -= static_cast<double>(static_cast<float>(60 * scale_)) * notches;
    // The same clamp as in Draw, so the wheel can never move the row past either end.
    offset_ = std::isfinite(offset_) ? std::clamp(offset_, 0.0, overflow_) : 0.0;
    return true;
}

void OptionsBar::Slider(Ui& ui, RowCursor& row, double width, TextKey label, double fraction,
                        const std::string& valueText, std::function<void(double)> set) {
    ui.Slider(Next(ui, row, width), Localizer::Text(label), fraction, valueText, std::move(set), nullptr, nullptr, 0);
}

void OptionsBar::Check(Ui& ui, RowCursor& row, double width, TextKey label, bool on, Ui::Action toggle) {
    ui.Check(Next(ui, row, width), Localizer::Text(label), on, std::move(toggle));
}

bool OptionsBar::KeepProportions() const { return view_.Settings().KeepProportions; }

void OptionsBar::SetKeepProportions(bool on) {
    view_.ChangeSettings([on](ToolSettings& s) { s.KeepProportions = on; });
}

// The label takes its measured width on the left, the unit its measured width on the right, and
// the field gets what is left, never less than zero. The field's name is the label after
// "transform ".
void OptionsBar::Box(Ui& ui, RowCursor& row, const std::string& label, bool untrackedLabel, double value, double width,
                     std::function<void(double)> commit, std::string_view unit) {
    const double labelBox = ui.Measure(label, Ui::TextSize::Normal) + ui.P(6);
    const Rect box = Next(ui, row, width);
    ui.Text(label, {box.X, box.Y, labelBox, box.Height}, Ui::Muted, Ui::TextSize::Normal, false, untrackedLabel);
    const double unitBox = unit.empty() ? 0.0 : ui.Measure(unit, Ui::TextSize::Normal) + ui.P(4);
    ui.Field({box.X + labelBox, box.Y, std::max(0.0, box.Width - labelBox - unitBox), box.Height}, "transform " + label, value,
             2, std::move(commit));
    if (!unit.empty())
        ui.Text(unit, {box.X + box.Width - unitBox + ui.P(4), box.Y, unitBox, box.Height}, Ui::Muted, Ui::TextSize::Normal,
                false, true);
}

void OptionsBar::TransformModeButton(Ui& ui, const Rect& r) {
    ui.Fill(r, Ui::Control);
    ui.Button(r,
              [this] {
                  // Static so that the index the popup returns maps straight back to a mode; the
                  // popup lists them in this order.
                  static constexpr TransformHandleMode modes[] = {TransformHandleMode::Free, TransformHandleMode::Skew,
                                                                  TransformHandleMode::Distort, TransformHandleMode::Perspective,
                                                                  TransformHandleMode::Warp};
                  const TransformHandleMode current = view_.HandleMode();
                  std::vector<PopupItem> items;
                  for (const TransformHandleMode mode : modes) items.push_back({TransformModeName(mode), mode == current});
                  const int32_t chosen = chrome_.Popup(items, {});
                  // An index outside the five modes, such as a negative one, starts nothing.
                  if (chosen >= 0 && chosen < 5) view_.StartTransformMode(modes[chosen]);
              },
              Text(TextKey::LabelTransformMode), false, true, nullptr, std::nullopt, false);
    // The current mode's name is drawn over the button, leaving room on the right for the
    // drop-down mark.
    ui.Text(TransformModeName(view_.HandleMode()), {r.X + ui.P(8), r.Y, r.Width - ui.P(24), r.Height}, Ui::Ink);
    ui.Text("\u25BE", {r.X + r.Width - ui.P(16), r.Y, ui.P(12), r.Height}, Ui::Muted);
}

void OptionsBar::MoveControls(Ui& ui, RowCursor& row) {
    const ImageLayerPtr active = view_.ActiveLayer();
    // Nothing is shown without an active layer, or for a folder unless the mask is being
    // transformed, or when the view has no transform target.
    if (!active || (active->IsGroup && !view_.TransformsMask())) return;
    const std::optional<LayerTransform> target = view_.TransformTarget();
    if (!target) return;
    const LayerTransform t = *target;
    const ormolite::Size px = view_.TransformTargetPixels();
    // As wide as the longest mode's name in the interface language (plus the arrow), so that no name is
    // cut and the button keeps its width as the mode changes.
    float widest = 0;
    for (const TransformHandleMode mode : {TransformHandleMode::Free, TransformHandleMode::Skew, TransformHandleMode::Distort,
                                           TransformHandleMode::Perspective, TransformHandleMode::Warp})
        widest = std::max(widest, ui.Measure(TransformModeName(mode), Ui::TextSize::Normal));
    // widest is in scaled pixels; dividing by ui.P(1) brings it back to unscaled units, 26 units
    // make room for the mark, and the button is never narrower than 120.
    TransformModeButton(ui, Next(ui, row, std::max(120.0, double(widest) / ui.P(1) + 26)));
    Check(ui, row, 110, TextKey::LabelAutoSelect, view_.Settings().AutoSelect,
          [this] { view_.ChangeSettings([](ToolSettings& s) { s.AutoSelect = !s.AutoSelect; }); });
    using Change = std::function<LayerTransform(const LayerTransform&)>;
    // change is copied into each commit callback, which applies its edit to the transform as it
    // stands when the value is committed.
    const auto change = [this](Change f) { view_.ChangeTransform(f); };
    Box(ui, row, "X", true, t.Origin.X, 92,
        [change](double v) { change([v](const LayerTransform& old) { return old.WithOrigin({v, old.Origin.Y}); }); }, "");
    Box(ui, row, "Y", true, t.Origin.Y, 92,
        [change](double v) { change([v](const LayerTransform& old) { return old.WithOrigin({old.Origin.X, v}); }); }, "");
    Box(ui, row, Text(TextKey::LabelWidth), false, t.Size.Width, 108,
        [this, change](double v) {
            // Widths below 1, and NaN (the comparison fails), are ignored. KeepProportions is read
            // at commit time, not when the row was drawn.
            if (!(v >= 1)) return;
            const bool keep = KeepProportions();
            change([v, keep](const LayerTransform& old) {
                // With proportions kept, a 200 × 100 transform given a width of 300 gets a height
                // of 300·100/200 = 150.
                const double h = keep ? old.Size.Height * v / old.Size.Width : old.Size.Height;
                return old.WithSize({v, h});
            });
        },
        "");
    Box(ui, row, Text(TextKey::LabelHeight), false, t.Size.Height, 108,
        [this, change](double v) {
            // As for the width: below 1 or NaN is ignored, and with proportions kept, 200 × 100
            // given a height of 50 becomes 100 × 50.
            if (!(v >= 1)) return;
            const bool keep = KeepProportions();
            change([v, keep](const LayerTransform& old) {
                const double w = keep ? old.Size.Width * v / old.Size.Height : old.Size.Width;
                return old.WithSize({w, v});
            });
        },
        "");
    const Rect chain = Next(ui, row, 20);
    const bool keep = KeepProportions();
    ui.Button(chain, [this] { SetKeepProportions(!KeepProportions()); }, Text(TextKey::TooltipLockRatio), keep, true,
              [&ui, keep](const Rect& r) { Icons::Chain(ui, r, keep ? Ui::Ink : Ui::Muted); }, std::nullopt, false);
    // The scale is a percentage relative to px, the target's pixel size; zero, negative and NaN
    // entries are ignored.
    Box(ui, row, Text(TextKey::LabelScale), false, t.ScalePercent(px), 112,
        [change, px](double v) {
            if (!(v > 0)) return;
            change([v, px](const LayerTransform& old) { return old.ScaledToPercent(v, px); });
        },
        "%");
    // fmod keeps the sign: 450 becomes 90, -30 stays -30, and 720 becomes 0.
    Box(ui, row, Text(TextKey::LabelAngle), false, t.Rotation, 100,
        [change](double v) { change([v](const LayerTransform& old) { return old.WithRotation(std::fmod(v, 360.0)); }); },
        "\u00B0");
    for (const TextKey key : {TextKey::ButtonFlipHorizontal, TextKey::ButtonFlipVertical}) {
        const std::string text = Text(key);
        const Rect r = Next(ui, row, ui.Measure(text, Ui::TextSize::Normal) / ui.Scale() + 20);
        ui.Fill(r, Ui::Control);
        const bool horizontal = key == TextKey::ButtonFlipHorizontal;
        // Each flip button toggles its own axis against the transform current at the click.
        ui.Button(r,
                  [change, horizontal] {
                      change([horizontal](const LayerTransform& old) {
                          return horizontal ? old.WithFlipX(!old.FlipX) : old.WithFlipY(!old.FlipY);
                      });
                  },
                  std::nullopt, false, true, nullptr, text, false);
    }
}

void OptionsBar::SelectionControls(Ui& ui, RowCursor& row) {
    // The mode is compared as a number: 0, 1 and 2 stand for New, Add and Subtract, as the options
    // below pair them.
    const int32_t mode = static_cast<int32_t>(view_.Settings().SelectionMode);
    const auto set = [this](SelectionModeChoice choice) {
        return [this, choice] { view_.ChangeSettings([choice](ToolSettings& s) { s.SelectionMode = choice; }); };
    };
    const SegmentOption options[] = {
        {Text(TextKey::SelectionReplace), mode == 0, set(SelectionModeChoice::New)},
        {Text(TextKey::SelectionAdd), mode == 1, set(SelectionModeChoice::Add)},
        {Text(TextKey::SelectionSubtract), mode == 2, set(SelectionModeChoice::Subtract)},
    };
    Segment(ui, row.X, row.Top, row.Height, Text(TextKey::LabelSelectionMode), options);
    // The anti-alias check is placed at the cursor by hand: 110 units wide, then the cursor moves
    // 126, which is the width plus a 16 gap instead of Next's 18.
    ui.Check({row.X, row.Top, ui.P(110), row.Height}, Localizer::Text(TextKey::LabelAntiAlias),
             view_.Settings().SelectionAntialiased,
             [this] { view_.ChangeSettings([](ToolSettings& s) { s.SelectionAntialiased = !s.SelectionAntialiased; }); });
    row.X += ui.P(126);
}

void OptionsBar::MarqueeControls(Ui& ui, RowCursor& row) {
    SelectionControls(ui, row);
    const int32_t step = view_.Settings().SelectionStep;
    // Steps 1..100 map onto the slider as (step − 1)/99, so step 50 sits at about 0.495. Back from
    // the slider, 0.5 gives 99·0.5 + 1 = 50.5, which rounds half-even to 50.
    Slider(ui, row, 230, TextKey::LabelSelectionStep, (step - 1) / 99.0, Chrome::Pixels(step), [this](double f) {
        const int32_t v = static_cast<int32_t>(std::clamp(RoundHalfEven(99 * f + 1), 1.0, 100.0));
        view_.ChangeSettings([v](ToolSettings& s) { s.SelectionStep = v; });
    });
}

void OptionsBar::WandControls(Ui& ui, RowCursor& row) {
    SelectionControls(ui, row);
    const WandSettings w = view_.Settings().Wand;
    const auto store = [this](std::function<WandSettings(const WandSettings&)> f) {
        view_.ChangeSettings([&f](ToolSettings& s) { s.Wand = f(s.Wand); });
    };
    Slider(ui, row, 200, TextKey::LabelTolerance, w.Tolerance / 255.0, Integer(w.Tolerance), [store](double f) {
        // Tolerance runs 0..255: a fraction of 0.5 gives 127.5, which rounds half-even to 128.
        const int32_t v = static_cast<int32_t>(std::clamp(RoundHalfEven(255 * f), 0.0, 255.0));
        store([v](const WandSettings& old) { return old.WithTolerance(v); });
    });
    Check(ui, row, 90, TextKey::LabelContiguous, w.Contiguous,
          [store] { store([](const WandSettings& old) { return old.WithContiguous(!old.Contiguous); }); });
    const auto radius = [store](int32_t r) {
        return [store, r] { store([r](const WandSettings& old) { return old.WithSampleRadius(r); }); };
    };
    // Sample radius 0 is the single point, 1 a 3×3 area and 2 a 5×5 area.
    const SegmentOption sizes[] = {
        {Text(TextKey::SamplePoint), w.SampleRadius == 0, radius(0)},
        {Text(TextKey::Sample3By3), w.SampleRadius == 1, radius(1)},
        {Text(TextKey::Sample5By5), w.SampleRadius == 2, radius(2)},
    };
    Segment(ui, row.X, row.Top, row.Height, Text(TextKey::LabelSampleSize), sizes);
    Check(ui, row, 110, TextKey::LabelAllLayers, w.SampleAllLayers,
          [store] { store([](const WandSettings& old) { return old.WithSampleAllLayers(!old.SampleAllLayers); }); });
}

void OptionsBar::BrushControls(Ui& ui, RowCursor& row, const Rect& bar) {
    const CanvasTool tool = view_.Tool();
    const BrushSettings b = view_.Settings().Brush;
    // The blur tool's mode decides which sliders follow: Blur shows a radius slider under
    // Strength, while Smudge and Liquify show hardness and opacity, the opacity labelled Strength.
    const BlurToolMode mode = view_.Settings().BlurMode;
    const auto store = [this](std::function<BrushSettings(const BrushSettings&)> f) {
        view_.ChangeSettings([&f](ToolSettings& s) { s.Brush = f(s.Brush); });
    };
    const auto note = [&] {
        ui.Text(Localizer::Text(TextKey::NoteMaskTool), {row.X, bar.Y, ui.P(320), bar.Height}, Ui::Muted);
    };
    // Only the blur tool shows the type segment, ahead of the size slider.
    if (tool == CanvasTool::Blur) {
        const auto setMode = [this](BlurToolMode m) {
            return [this, m] { view_.ChangeSettings([m](ToolSettings& s) { s.BlurMode = m; }); };
        };
        const SegmentOption modes[] = {
            {Text(TextKey::BlurModeBlur), mode == BlurToolMode::Blur, setMode(BlurToolMode::Blur)},
            {Text(TextKey::ToolSmudge), mode == BlurToolMode::Smudge, setMode(BlurToolMode::Smudge)},
            {Text(TextKey::ToolLiquify), mode == BlurToolMode::Liquify, setMode(BlurToolMode::Liquify)},
        };
        Segment(ui, row.X, row.Top, row.Height, Text(TextKey::LabelType), modes);
    }
    // The same logarithmic 1..2000 size slider as liquify uses.
    Slider(ui, row, 210, TextKey::LabelSize, SizeFraction(b.Diameter), Chrome::Pixels(b.Diameter), [store](double f) {
        const double v = SizeValue(f);
        store([v](const BrushSettings& old) { return old.WithDiameter(v); });
    });
    const auto hardness = [&](double width) {
        Slider(ui, row, width, TextKey::LabelHardness, b.Hardness, Chrome::Percent(b.Hardness), [store](double f) {
            const double v = Round2(f);
            store([v](const BrushSettings& old) { return old.WithHardness(v); });
        });
    };
    const auto opacity = [&](TextKey label) {
        Slider(ui, row, 180, label, b.Opacity, Chrome::Percent(b.Opacity), [store](double f) {
            // Opacity never drops below 1%: a fraction of 0.002 rounds to 0 and is raised to 0.01.
            const double v = std::max(0.01, Round2(f));
            store([v](const BrushSettings& old) { return old.WithOpacity(v); });
        });
    };
    if (tool != CanvasTool::Blur) {
        hardness(170);
        opacity(TextKey::LabelOpacity);
    } else if (mode == BlurToolMode::Blur) {
        // Radius 1..50 maps onto the slider as (radius − 1)/49; a fraction of 1 gives 50 and 0
        // gives 1.
        Slider(ui, row, 190, TextKey::LabelStrength, (b.BlurRadius - 1) / 49, Chrome::Pixels(b.BlurRadius), [store](double f) {
            const double v = std::clamp(RoundHalfEven(49 * f + 1), 1.0, 50.0);
            store([v](const BrushSettings& old) { return old.WithBlurRadius(v); });
        });
    } else {
        hardness(170);
        opacity(TextKey::LabelStrength);
        // In smudge and liquify modes the mask note follows the sliders while a mask is being
        // edited.
        if (view_.EditingMask()) note();
    }
    if (tool == CanvasTool::CloneStamp) {
        Check(ui, row, 90, TextKey::LabelAligned, view_.Settings().CloneAligned,
              [this] { view_.ChangeSettings([](ToolSettings& s) { s.CloneAligned = !s.CloneAligned; }); });
        Check(ui, row, 170, TextKey::LabelSampleAllLayers, view_.Settings().CloneSampleAll,
              [this] { view_.ChangeSettings([](ToolSettings& s) { s.CloneSampleAll = !s.CloneSampleAll; }); });
    }
    // Clone stamp and healing also get the mask note while a mask is being edited; it is drawn at
    // the cursor, which it does not move.
    if ((tool == CanvasTool::CloneStamp || tool == CanvasTool::Heal) && view_.EditingMask()) note();
    if (tool == CanvasTool::Heal) {
        const auto setHeal = [store](SpotHealingMode m) {
            return [store, m] { store([m](const BrushSettings& old) { return old.WithHealingMode(m); }); };
        };
        const SegmentOption modes[] = {
            {Text(TextKey::HealContentAware), b.HealingMode == SpotHealingMode::ContentAware, setHeal(SpotHealingMode::ContentAware)},
            {Text(TextKey::HealCreateTexture), b.HealingMode == SpotHealingMode::CreateTexture, setHeal(SpotHealingMode::CreateTexture)},
            {Text(TextKey::HealProximityMatch), b.HealingMode == SpotHealingMode::ProximityMatch, setHeal(SpotHealingMode::ProximityMatch)},
        };
        Segment(ui, row.X, row.Top, row.Height, Text(TextKey::LabelType), modes);
    }
}

// Gradient changes go through SetGradient with the settings as they are at the click, not through
// ChangeSettings.
void OptionsBar::GradientControls(Ui& ui, RowCursor& row) {
    const GradientSettings g = view_.Settings().Gradient;
    const auto store = [this](std::function<GradientSettings(const GradientSettings&)> f) {
        view_.SetGradient(f(view_.Settings().Gradient));
    };
    const auto kind = [store](GradientKind k) {
        return [store, k] { store([k](const GradientSettings& old) { return old.WithKind(k); }); };
    };
    const SegmentOption kinds[] = {
        {Text(TextKey::GradientLinear), g.Kind == GradientKind::Linear, kind(GradientKind::Linear)},
        {Text(TextKey::GradientRadial), g.Kind == GradientKind::Radial, kind(GradientKind::Radial)},
    };
    Segment(ui, row.X, row.Top, row.Height, Text(TextKey::LabelType), kinds);
    const auto style = [store](GradientStyle st) {
        return [store, st] { store([st](const GradientSettings& old) { return old.WithStyle(st); }); };
    };
    const SegmentOption styles[] = {
        {Text(TextKey::GradientForegroundBackground), g.Style == GradientStyle::ForegroundToBackground,
         style(GradientStyle::ForegroundToBackground)},
        {Text(TextKey::GradientForegroundTransparent), g.Style == GradientStyle::ForegroundToTransparent,
         style(GradientStyle::ForegroundToTransparent)},
    };
    // The style group has no label, so it carries on right after the type group.
    Segment(ui, row.X, row.Top, row.Height, "", styles);
    Check(ui, row, 90, TextKey::LabelReverse, g.Reversed,
          [store] { store([](const GradientSettings& old) { return old.WithReversed(!old.Reversed); }); });
    Slider(ui, row, 180, TextKey::LabelOpacity, g.Opacity, Chrome::Percent(g.Opacity), [store](double f) {
        const double v = std::max(0.01, Round2(f));
        store([v](const GradientSettings& old) { return old.WithOpacity(v); });
    });
    // Cancel and Apply appear only while a gradient is pending in the view.
    if (view_.HasPendingGradient()) {
        WordButton(ui, row, TextKey::DialogCancel, [this] { view_.CancelGradient(); }, false);
        WordButton(ui, row, TextKey::ButtonApply, [this] { view_.CommitGradient(); }, false);
    }
}

void OptionsBar::ShapeControls(Ui& ui, RowCursor& row) {
    const ShapeSettings s = view_.Settings().Shape;
    const auto store = [this](std::function<ShapeSettings(const ShapeSettings&)> f) {
        view_.ChangeSettings([&f](ToolSettings& t) { t.Shape = f(t.Shape); });
    };
    const auto kind = [store](ShapeKind k) {
        return [store, k] { store([k](const ShapeSettings& old) { return old.WithKind(k); }); };
    };
    const SegmentOption kinds[] = {
        {Text(TextKey::ShapeRectangle), s.Kind == ShapeKind::Rectangle, kind(ShapeKind::Rectangle)},
        {Text(TextKey::ShapeEllipse), s.Kind == ShapeKind::Ellipse, kind(ShapeKind::Ellipse)},
        {Text(TextKey::ShapePolygon), s.Kind == ShapeKind::Polygon, kind(ShapeKind::Polygon)},
        {Text(TextKey::ShapeStar), s.Kind == ShapeKind::Star, kind(ShapeKind::Star)},
        {Text(TextKey::ShapeLine), s.Kind == ShapeKind::Line, kind(ShapeKind::Line)},
    };
    Segment(ui, row.X, row.Top, row.Height, Text(TextKey::LabelType), kinds);
    // The corner radius runs 0..200 in whole units: a fraction of 0.25 gives 50.
    if (s.Kind == ShapeKind::Rectangle)
        Slider(ui, row, 200, TextKey::LabelCornerRadius, s.CornerRadius / 200, Chrome::Pixels(s.CornerRadius), [store](double f) {
            const double v = std::clamp(RoundHalfEven(200 * f), 0.0, 200.0);
            store([v](const ShapeSettings& old) { return old.WithCornerRadius(v); });
        });
    // Sides, or the points of a star, run 3..64: the slider shows (sides − 3)/61, and a fraction
    // of 1 gives 61 + 3 = 64.
    if (s.Kind == ShapeKind::Polygon || s.Kind == ShapeKind::Star)
        Slider(ui, row, 160, s.Kind == ShapeKind::Star ? TextKey::LabelPoints : TextKey::LabelSides, (s.Sides - 3) / 61.0,
               Integer(s.Sides), [store](double f) {
                   const int32_t v = static_cast<int32_t>(std::clamp(RoundHalfEven(61 * f), 0.0, 61.0)) + 3;
                   store([v](const ShapeSettings& old) { return old.WithSides(v); });
               });
    if (s.Kind == ShapeKind::Star) {
        Slider(ui, row, 170, TextKey::LabelInset, s.Inset, Chrome::Percent(s.Inset), [store](double f) {
            // The inset is rounded to hundredths and held within 0.05..0.95.
            const double v = std::clamp(Round2(f), 0.05, 0.95);
            store([v](const ShapeSettings& old) { return old.WithInset(v); });
        });
        Check(ui, row, 70, TextKey::LabelCurved, s.Curved,
              [store] { store([](const ShapeSettings& old) { return old.WithCurved(!old.Curved); }); });
    }
    // A line gets a width of 1..100 instead of the fill check and the stroke slider.
    if (s.Kind == ShapeKind::Line) {
        Slider(ui, row, 170, TextKey::LabelLineWidth, (s.LineWidth - 1) / 99, Chrome::Pixels(s.LineWidth), [store](double f) {
            const double v = std::clamp(RoundHalfEven(99 * f + 1), 1.0, 100.0);
            store([v](const ShapeSettings& old) { return old.WithLineWidth(v); });
        });
    } else {
        Check(ui, row, 56, TextKey::LabelFill, s.Filled,
              [store] { store([](const ShapeSettings& old) { return old.WithFilled(!old.Filled); }); });
        // Stroke widths run 0..50; a zero stroke is allowed, unlike the line width.
        Slider(ui, row, 160, TextKey::LabelStroke, s.StrokeWidth / 50, Chrome::Pixels(s.StrokeWidth), [store](double f) {
            const double v = std::clamp(RoundHalfEven(50 * f), 0.0, 50.0);
            store([v](const ShapeSettings& old) { return old.WithStrokeWidth(v); });
        });
    }
    Slider(ui, row, 160, TextKey::LabelOpacity, s.Opacity, Chrome::Percent(s.Opacity), [store](double f) {
        const double v = std::max(0.01, Round2(f));
        store([v](const ShapeSettings& old) { return old.WithOpacity(v); });
    });
}

void OptionsBar::CropControls(Ui& ui, RowCursor& row, const Rect& bar) {
    // The ratio is compared as a number: 0 free, 1 original, then 1:1, 4:3 and 16:9 as 2, 3 and 4;
    // set casts it back.
    const int32_t ratio = static_cast<int32_t>(view_.Settings().CropRatio);
    const auto set = [this](int32_t r) {
        return [this, r] { view_.ChangeSettings([r](ToolSettings& s) { s.CropRatio = static_cast<CropRatio>(r); }); };
    };
    const SegmentOption ratios[] = {
        {Text(TextKey::CropRatioFree), ratio == 0, set(0)},
        {Text(TextKey::CropRatioOriginal), ratio == 1, set(1)},
        {"1:1", ratio == 2, set(2)},
        {"4:3", ratio == 3, set(3)},
        {"16:9", ratio == 4, set(4)},
    };
    Segment(ui, row.X, row.Top, row.Height, Text(TextKey::LabelAspectRatio), ratios);
    if (const auto frame = view_.CropFrame()) {
        // The frame's size is cut toward zero, so a frame 640.9 wide reads 640.
        const std::string text = Localizer::Format(TextKey::NoteFrameSize, static_cast<int64_t>(std::trunc(frame->Width)),
                                                   static_cast<int64_t>(std::trunc(frame->Height)));
        const double w = ui.Measure(text, Ui::TextSize::Normal) + ui.P(18);
        ui.Text(text, {row.X, bar.Y, w, bar.Height}, Ui::Ink);
        row.X += w;
    }
    WordButton(ui, row, TextKey::DialogCancel, [this] { view_.CancelCrop(); }, false);
    // Apply is greyed while the view cannot apply the crop; Cancel is always enabled.
    WordButton(ui, row, TextKey::ButtonApplyCrop, [this] { view_.ApplyCrop(); }, false, view_.CanApplyCrop());
}

// ---- Liquify, mesh warp and text ----

std::string OptionsBar::WarpStyleName(TextWarpStyle style) {
    // None takes the "custom" text; any other style takes the key that lies as many places after
    // WarpNone as the style's value.
    if (style == TextWarpStyle::None) return Text(TextKey::WarpCustom);
    return Text(static_cast<TextKey>(static_cast<int32_t>(TextKey::WarpNone) + static_cast<int32_t>(style)));
}

LayerText OptionsBar::ShownTextStyle() const {
    // When the services hook is set it supplies the text style in place of the view, and the two
    // methods below follow the same rule.
    return services_.ShownTextStyle ? services_.ShownTextStyle() : view_.ShownTextStyle();
}

void OptionsBar::ChangeTextStyle(const std::function<LayerText(const LayerText&)>& f) {
    if (services_.ChangeTextStyle) {
        services_.ChangeTextStyle(f);
        return;
    }
    view_.ChangeTextStyle(f);
}

void OptionsBar::SetMeshStyle(const TextWarp& warp) {
    if (services_.SetMeshStyle) {
        services_.SetMeshStyle(warp);
        return;
    }
    view_.SetMeshStyle(warp);
}

void OptionsBar::LiquifyControls(Ui& ui, RowCursor& row) {
    static constexpr std::pair<LiquifyTool, TextKey> tools[] = {
        {LiquifyTool::Forward, TextKey::LiquifyForward}, {LiquifyTool::Reconstruct, TextKey::LiquifyReconstruct},
        {LiquifyTool::Twirl, TextKey::LiquifyTwirl},     {LiquifyTool::Pucker, TextKey::LiquifyPucker},
        {LiquifyTool::Bloat, TextKey::LiquifyBloat},     {LiquifyTool::PushLeft, TextKey::LiquifyPushLeft},
        {LiquifyTool::Freeze, TextKey::LiquifyFreeze},   {LiquifyTool::Thaw, TextKey::LiquifyThaw},
    };
    const ToolSettings& settings = view_.Settings();
    std::vector<SegmentOption> options;
    // One segment option per liquify brush, in the table's order, the current brush marked as
    // chosen.
    for (const auto& [tool, key] : tools)
        options.push_back({Text(key), settings.LiquifyBrush == tool, [this, tool] {
                               view_.ChangeSettings([tool](ToolSettings& s) { s.LiquifyBrush = tool; });
                           }});
    Segment(ui, row.X, row.Top, row.Height, "", options);
    // Size uses the same logarithmic slider as the brush; pressure never drops below 1%.
    Slider(ui, row, 180, TextKey::LabelSize, SizeFraction(settings.LiquifySize), Chrome::Pixels(settings.LiquifySize),
           [this](double f) {
               const double v = SizeValue(f);
               view_.ChangeSettings([v](ToolSettings& s) { s.LiquifySize = v; });
           });
    Slider(ui, row, 150, TextKey::LabelPressure, settings.LiquifyPressure, Chrome::Percent(settings.LiquifyPressure),
           [this](double f) {
               const double v = std::max(0.01, Round2(f));
               view_.ChangeSettings([v](ToolSettings& s) { s.LiquifyPressure = v; });
           });
    WordButton(ui, row, TextKey::ButtonRestoreAll, [this] {
        // Restore All goes through the services hook when it is set, otherwise through the view.
        services_.ResetLiquify ? services_.ResetLiquify() : view_.ResetLiquify();
    }, false);
    // Cancel ends liquify without keeping it, and OK, the accent button, ends it keeping the
    // result.
    WordButton(ui, row, TextKey::DialogCancel, [this] { view_.FinishLiquify(false); }, false);
    WordButton(ui, row, TextKey::DialogOk, [this] { view_.FinishLiquify(true); }, true);
}

void OptionsBar::WarpControls(Ui& ui, RowCursor& row) {
    const TextWarp m = view_.Settings().MeshStyle;
    const std::string style = Text(TextKey::LabelStyle);
    ui.Text(style, Next(ui, row, ui.Measure(style, Ui::TextSize::Normal) / ui.Scale() + 4), Ui::Muted);
    const Rect r = Next(ui, row, 150);
    ui.Fill(r, Ui::Control);
    ui.Button(r,
              [this] {
                  const TextWarp current = view_.Settings().MeshStyle;
                  // The first item is None, shown as custom; the rest follow in enum order from 1,
                  // so an item's index equals its style's value.
                  std::vector<PopupItem> items{{WarpStyleName(TextWarpStyle::None), current.Style == TextWarpStyle::None}};
                  for (int32_t v = 1; v < static_cast<int32_t>(EnumCount<TextWarpStyle>); ++v) {
                      const auto style = static_cast<TextWarpStyle>(v);
                      items.push_back({WarpStyleName(style), current.Style == style});
                  }
                  static constexpr int32_t separators[] = {0};
                  const int32_t chosen = chrome_.Popup(items, separators);
                  // Choosing the first item starts from a fresh warp with a bend of 50 instead of
                  // keeping the current one; any other choice keeps the current warp and changes
                  // only its style. An index out of range does nothing.
                  if (chosen == 0)
                      SetMeshStyle(TextWarp{}.WithBend(50));
                  else if (chosen > 0 && chosen < static_cast<int32_t>(items.size()))
                      SetMeshStyle(current.WithStyle(static_cast<TextWarpStyle>(chosen)));
              },
              style, false, true, nullptr, std::nullopt, false);
    ui.Text(WarpStyleName(m.Style), {r.X + ui.P(8), r.Y, r.Width - ui.P(24), r.Height}, Ui::Ink);
    ui.Text("\u25BE", {r.X + r.Width - ui.P(16), r.Y, ui.P(12), r.Height}, Ui::Muted);
    if (m.Style != TextWarpStyle::None) {
        // The bend runs from −100 to 100: a fraction of 0.75 gives 200·0.75 − 100 = 50. It shows
        // only when a style other than None is chosen.
        Slider(ui, row, 190, TextKey::LabelBend, (m.Bend + 100) / 200, Integer(m.Bend) + "%", [this](double f) {
            const double bend = RoundHalfEven(200 * f - 100);
            SetMeshStyle(view_.Settings().MeshStyle.WithBend(bend));
        });
    }
    WordButton(ui, row, TextKey::DialogCancel, [this] { view_.CancelMeshWarp(); }, false);
    WordButton(ui, row, TextKey::DialogOk, [this] { view_.CommitMeshWarp(); }, true);
    const std::string note = Text(TextKey::NoteWarpGrid);
    // The grid note closes the row and is laid out by Next, so it counts toward the overflow.
    ui.Text(note, Next(ui, row, ui.Measure(note, Ui::TextSize::Normal) / ui.Scale() + 8), Ui::Muted);
}

void OptionsBar::TextBox(Ui& ui, RowCursor& row, TextKey label, double value, int32_t digits, double width,
                         std::string_view unit, std::function<void(double)> commit) {
    const std::string text = Text(label);
    const Rect box = Next(ui, row, width);
    const double labelBox = ui.Measure(text, Ui::TextSize::Normal) + ui.P(6);
    ui.Text(text, {box.X, box.Y, labelBox, box.Height}, Ui::Muted);
    // Unlike Box, the 4-unit padding on the right is kept even when there is no unit.
    const double unitBox = (unit.empty() ? 0.0 : ui.Measure(unit, Ui::TextSize::Normal)) + ui.P(4);
    // The field's name is "text " plus the key's name, so each text field has its own.
    ui.Field({box.X + labelBox, box.Y, std::max(0.0, box.Width - labelBox - unitBox), box.Height},
             "text " + std::string(TextKeyName(label)), value, digits, std::move(commit));
    if (!unit.empty())
        ui.Text(unit, {box.X + box.Width - unitBox + ui.P(4), box.Y, unitBox, box.Height}, Ui::Muted, Ui::TextSize::Normal,
                false, true);
}

void OptionsBar::TextControls(Ui& ui, RowCursor& row) {
    const LayerText t = ShownTextStyle();
    using Change = std::function<LayerText(const LayerText&)>;
    const auto change = [this](Change f) { ChangeTextStyle(f); };

    // Font drop-down.
    const Rect font = Next(ui, row, 190);
    ui.Fill(font, Ui::Control);
    const bool korean = Localizer::Current() == Language::Korean;
    // Called once here to draw the current name and again at the click, so the popup lists the
    // families as they are then; the Korean flag goes to the services hook. Without the hook the
    // list is empty.
    const auto families = [this, korean] {
        return services_.Families ? services_.Families(korean) : std::vector<FontFamilyName>{};
    };
    // Compares names ASCII-case-insensitively, so a stored font name matches a family whatever its
    // case.
    const auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    // When no family matches, the raw font name is shown.
    std::string shown = t.Font;
    for (const FontFamilyName& family : families())
        if (same(family.Name, t.Font)) {
            shown = family.Shown;
            break;
        }
    ui.Button(font,
              [this, families, same, change] {
                  const std::vector<FontFamilyName> list = families();
                  const std::string current = ShownTextStyle().Font;
                  std::vector<PopupItem> items;
                  for (const FontFamilyName& family : list) items.push_back({family.Shown, same(family.Name, current)});
                  const int32_t chosen = chrome_.Popup(items, {});
                  // An index out of range of the list fetched for this popup does nothing.
                  if (chosen < 0 || chosen >= static_cast<int32_t>(list.size())) return;
                  const std::string name = list[size_t(chosen)].Name;
                  change([name](const LayerText& old) { return old.WithFont(name); });
              },
              Text(TextKey::LabelFont), false, true, nullptr, std::nullopt, false);
    ui.Text(shown, {font.X + ui.P(8), font.Y, font.Width - ui.P(24), font.Height}, Ui::Ink, Ui::TextSize::Normal, false, true);
    ui.Text("\u25BE", {font.X + font.Width - ui.P(16), font.Y, ui.P(12), font.Height}, Ui::Muted);

    // Bold shows as checked from weight 600 up; a click sets 400 when the weight is at least 600
    // and 700 otherwise, so a weight of 650 becomes 400.
    Check(ui, row, 62, TextKey::LabelBold, t.Weight >= 600, [change] {
        change([](const LayerText& old) { return old.WithWeight(old.Weight >= 600 ? 400 : 700); });
    });
    Check(ui, row, 70, TextKey::LabelItalic, t.Italic,
          [change] { change([](const LayerText& old) { return old.WithItalic(!old.Italic); }); });
    TextBox(ui, row, TextKey::LabelSize, t.Size, 1, 104, "px", [change](double v) {
        // Sizes are held within 1..5000 pixels.
        const double size = std::clamp(v, 1.0, 5000.0);
        change([size](const LayerText& old) { return old.WithSize(size); });
    });
    const auto align = [change](ormolite::TextAlign a) {
        return [change, a] { change([a](const LayerText& old) { return old.WithAlign(a); }); };
    };
    const SegmentOption aligns[] = {
        {Text(TextKey::AlignLeft), t.Align == ormolite::TextAlign::Left, align(ormolite::TextAlign::Left)},
        {Text(TextKey::AlignCenter), t.Align == ormolite::TextAlign::Center, align(ormolite::TextAlign::Center)},
        {Text(TextKey::AlignRight), t.Align == ormolite::TextAlign::Right, align(ormolite::TextAlign::Right)},
    };
    Segment(ui, row.X, row.Top, row.Height, "", aligns);

    // Colour swatch: the colour sheet's visit is one "Text Style" session.
    const Rect swatch = Next(ui, row, 26);
    // The colour channels run 0..1 and become bytes: 0.5 gives 127.5, which rounds half-even to
    // 128.
    const auto byte = [](double c) { return static_cast<uint8_t>(std::clamp(RoundHalfEven(255 * c), 0.0, 255.0)); };
    const Rgba colour{byte(t.Red), byte(t.Green), byte(t.Blue), 255};
    ui.Fill(swatch, {colour.R / 255.0f, colour.G / 255.0f, colour.B / 255.0f, 1});
    ui.Frame(swatch, Ui::Deep, 1);
    ui.Button(swatch,
              [this, colour, change] {
                  // The session is begun before the colour sheet opens and ended by the sheet's
                  // close callback, which says whether the colour was kept; the view is captured
                  // as a pointer for that callback.
                  view_.BeginSession(TextKey::HistoryTextStyle);
                  CanvasView* view = &view_;
                  PickColour(
                      chrome_, TextKey::LabelColour, colour,
                      [change](Rgba c) { change([c](const LayerText& old) { return old.WithColour(c); }); },
                      [view](bool kept) { view->EndSession(kept); },
                      [view](const Point& p) -> std::optional<ColourSheet::Rgb> { return view->CompositeColour(p); });
              },
              Text(TextKey::LabelColour), false, true, nullptr, std::nullopt, false);

    TextBox(ui, row, TextKey::LabelTracking, t.Tracking, 0, 100, "", [change](double v) {
        // Tracking is held within −1000..10000.
        const double tracking = std::clamp(v, -1000.0, 10000.0);
        change([tracking](const LayerText& old) { return old.WithTracking(tracking); });
    });
    // Leading is stored as a factor and shown as a percentage: 1.2 reads 120, and an entry of 120
    // stores 1.2, held within 0.1..20 (10%..2000%).
    TextBox(ui, row, TextKey::LabelLeading, t.Leading * 100, 0, 100, "%", [change](double v) {
        const double leading = std::clamp(v / 100, 0.1, 20.0);
        change([leading](const LayerText& old) { return old.WithLeading(leading); });
    });

    const std::string warp = Text(TextKey::ButtonWarp);
    const Rect warpBox = Next(ui, row, ui.Measure(warp, Ui::TextSize::Normal) / ui.Scale() + 24);
    // The Warp button gets the accent fill only when a warp is set and is not the identity.
    const bool warped = t.Warp && !t.Warp->IsIdentity();
    ui.Fill(warpBox, warped ? Ui::AccentDim : Ui::Control);
    ui.Button(warpBox,
              [this] {
                  // The services hook, when set, makes the warp sheet; otherwise a TextWarpSheet
                  // on this view opens.
                  chrome_.Open(services_.MakeTextWarpSheet ? services_.MakeTextWarpSheet()
                                                           : std::make_shared<TextWarpSheet>(view_, chrome_));
              },
              std::nullopt, false, true, nullptr, warp, false);

    const bool liveText = services_.ChosenLiveText ? services_.ChosenLiveText() : view_.ChosenLiveText();
    // The typing hint shows only when no live text layer is chosen and no text is being edited; it
    // is drawn at the cursor, which it does not move.
    if (!liveText && !view_.EditingText())
        ui.Text(Text(TextKey::NoteTypeHint), {row.X, row.Top, ui.P(420), row.Height}, Ui::Muted);
}

}  // namespace ormolite::shell
