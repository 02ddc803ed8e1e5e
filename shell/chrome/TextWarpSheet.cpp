/*
 * Runs the Warp Text sheet as one live edit session on the canvas view. The constructor opens the
 * session and records two warps: the shown style's warp and the new-text style's warp. Every list
 * or slider change goes through Set, which rewrites the shown style's warp at once. Accept or
 * Cancel then closes the session. The style list is built from Styles with separators at
 * SeparatorsAfter, and the three sliders appear only while a style other than None is chosen.
 */
#include "shell/chrome/TextWarpSheet.h"

#include <optional>
#include <string_view>
#include <vector>

#include "core/model/Localizer.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/SheetLayout.h"

namespace ormolite::shell {

namespace {

std::string_view T(TextKey key) { return Localizer::Text(key); }

// What a style stores for a warp: none for the None style, so no empty record lingers in the style.
std::optional<TextWarp> Stored(const TextWarp& warp) {
    if (warp.Style == TextWarpStyle::None) return std::nullopt;
    return warp;
}

}  // namespace

const std::array<TextWarpStyle, 16> TextWarpSheet::Styles = {
    TextWarpStyle::None,       TextWarpStyle::Arc,        TextWarpStyle::ArcLower, TextWarpStyle::ArcUpper,
    TextWarpStyle::Arch,       TextWarpStyle::Bulge,      TextWarpStyle::ShellLower, TextWarpStyle::ShellUpper,
    TextWarpStyle::Flag,       TextWarpStyle::Wave,       TextWarpStyle::Fish,     TextWarpStyle::Rise,
    TextWarpStyle::Fisheye,    TextWarpStyle::Inflate,    TextWarpStyle::Squeeze,  TextWarpStyle::Twist};

// None | Arc, Arc Lower, Arc Upper | Arch .. Shell Upper | Flag, Wave, Fish | Rise .. Twist.
const std::array<int32_t, 4> TextWarpSheet::SeparatorsAfter = {0, 3, 7, 10};

// When the shown style has no warp, the sheet starts from a None warp whose other values are 50, 0
// and 0, so the first style picked gets those values.
TextWarpSheet::TextWarpSheet(CanvasView& view, Chrome& chrome)
    : view_(view),
      chrome_(chrome),
      starting_(view.ShownTextStyle().Warp),
      newTextStarting_(view.Settings().TextStyle.Warp),
      current_(starting_.value_or(TextWarp{TextWarpStyle::None, 50, 0, 0})) {
    // Opened before any edit, so every Set until Accept or Cancel falls inside this one Text Style
    // history step.
    view_.BeginSession(HistoryName(TextKey::HistoryTextStyle));
}

std::string TextWarpSheet::Title() const { return std::string(T(TextKey::TitleWarpText)); }

// Any style not listed, None included, falls to the WarpNone name.
TextKey TextWarpSheet::Name(TextWarpStyle style) {
    switch (style) {
        case TextWarpStyle::Arc: return TextKey::WarpArc;
        case TextWarpStyle::ArcLower: return TextKey::WarpArcLower;
        case TextWarpStyle::ArcUpper: return TextKey::WarpArcUpper;
        case TextWarpStyle::Arch: return TextKey::WarpArch;
        case TextWarpStyle::Bulge: return TextKey::WarpBulge;
        case TextWarpStyle::ShellLower: return TextKey::WarpShellLower;
        case TextWarpStyle::ShellUpper: return TextKey::WarpShellUpper;
        case TextWarpStyle::Flag: return TextKey::WarpFlag;
        case TextWarpStyle::Wave: return TextKey::WarpWave;
        case TextWarpStyle::Fish: return TextKey::WarpFish;
        case TextWarpStyle::Rise: return TextKey::WarpRise;
        case TextWarpStyle::Fisheye: return TextKey::WarpFisheye;
        case TextWarpStyle::Inflate: return TextKey::WarpInflate;
        case TextWarpStyle::Squeeze: return TextKey::WarpSqueeze;
        case TextWarpStyle::Twist: return TextKey::WarpTwist;
        default: return TextKey::WarpNone;
    }
}

void TextWarpSheet::Set(const TextWarp& warp) {
    current_ = warp;
    // Worked out once, outside the callback, so every style the view changes receives the same
    // value; for None that value is empty.
    const std::optional<TextWarp> stored = Stored(warp);
    view_.ChangeTextStyle([stored](const LayerText& style) { return style.WithWarp(stored); });
}

void TextWarpSheet::Accept() { view_.EndSession(true); }

void TextWarpSheet::Cancel() {
    // The starting warp is written back before EndSession(false), so the restore lies inside the
    // session that is dropped.
    const std::optional<TextWarp> starting = starting_;
    view_.ChangeTextStyle([starting](const LayerText& style) { return style.WithWarp(starting); });
    view_.EndSession(false);
    // The new-text style is restored through the settings after the session has ended, apart from
    // the shown style's restore.
    const std::optional<TextWarp> newText = newTextStarting_;
    view_.ChangeSettings([&newText](ToolSettings& s) { s.TextStyle = s.TextStyle.WithWarp(newText); });
}

void TextWarpSheet::Content(SheetLayout& layout) {
    // The list is rebuilt on each press, ticking the entry equal to the current style; 180 is the
    // dropdown's width argument.
    layout.Dropdown(T(TextKey::LabelStyle), T(Name(current_.Style)), [this] {
        std::vector<PopupItem> items;
        for (const TextWarpStyle style : Styles) items.push_back({std::string(T(Name(style))), style == current_.Style});
        const int32_t chosen = chrome_.Popup(items, SeparatorsAfter);
        // A negative result or an index past Styles leaves the warp unchanged.
        if (chosen < 0 || chosen >= static_cast<int32_t>(Styles.size())) return;
        Set(current_.WithStyle(Styles[static_cast<size_t>(chosen)]));
    }, 180);
    // With None only the list is shown; current_ still holds the bend and distortions, so they
    // return with the sliders once another style is chosen.
    if (current_.Style == TextWarpStyle::None) return;
    // Each slider spans -100..100 and builds a new warp from current_ with its one value replaced,
    // then applies it through Set.
    layout.Slider(T(TextKey::LabelBend), current_.Bend, -100, 100, 0, [this](double v) { Set(current_.WithBend(v)); },
                  "%", false);
    layout.Slider(T(TextKey::LabelHorizontalDistortion), current_.Horizontal, -100, 100, 0,
                  [this](double v) { Set(current_.WithHorizontal(v)); }, "%", false);
    layout.Slider(T(TextKey::LabelVerticalDistortion), current_.Vertical, -100, 100, 0,
                  [this](double v) { Set(current_.WithVertical(v)); }, "%", false);
}

}  // namespace ormolite::shell
