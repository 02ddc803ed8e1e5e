/*
 * Implements the New Canvas, Canvas Size and Image Size sheets. The two resize sheets start a
 * SizeDraft from the view's document, let it draw and keep the size rows, and on Accept round its
 * pixel sides and pass them to the view with the sheet's own choices. The New Canvas sheet keeps
 * its own two values and hands the rounded sides to its creation callback.
 */
#include "shell/chrome/SizeSheets.h"

#include <algorithm>

#include "core/edit/DocumentCommands.h"
#include "core/model/Localizer.h"
#include "shell/chrome/SheetLayout.h"

namespace ormolite::shell {

namespace {

SizeDraft DraftOf(const IChromeView& view) {
    const auto document = view.Document();
    // Without a document the draft starts at 1 by 1, which keeps the percent conversions from
    // dividing by a zero starting side.
    return document ? SizeDraft(document->Width, document->Height) : SizeDraft(1, 1);
}

void CurrentSizeNote(SheetLayout& layout, const SizeDraft& draft) {
    layout.Note(Localizer::Format(TextKey::NoteCurrentSize, draft.StartWidth, draft.StartHeight), false);
}

}  // namespace

// ---- New canvas ----

std::string NewCanvasSheet::Title() const { return std::string(Localizer::Text(TextKey::SheetNewCanvas)); }

// Uses the same rounding as Accept, so a size that passes here is the size created.
bool NewCanvasSheet::CanAccept() const {
    return DocumentCommands::IsValidSize(SizeDraft::RoundSize(CanvasWidth), SizeDraft::RoundSize(CanvasHeight));
}

void NewCanvasSheet::Content(SheetLayout& layout) {
    const std::string px(Localizer::Text(TextKey::UnitPx));
    // The fields store the typed values unrounded; rounding happens only at the check and at
    // Accept.
    layout.Number(Localizer::Text(TextKey::SheetWidth), CanvasWidth, 0, [this](double v) { CanvasWidth = v; }, px, 90);
    layout.Number(Localizer::Text(TextKey::SheetHeight), CanvasHeight, 0, [this](double v) { CanvasHeight = v; }, px, 90);
    if (CanAccept())
        layout.Note(Localizer::Text(TextKey::NoteNewCanvas), false);
    else
        layout.Note(Localizer::Text(TextKey::NoteSizeLimits), true);
}

void NewCanvasSheet::Accept() {
    // Without a creation callback nothing is created, though the chrome still removes the sheet.
    if (create_) create_(SizeDraft::RoundSize(CanvasWidth), SizeDraft::RoundSize(CanvasHeight));
}

// ---- Canvas size ----

TextKey CanvasSizeSheet::ExtensionName(Extension extension) {
    switch (extension) {
        case Extension::Foreground: return TextKey::ExtensionForeground;
        case Extension::Background: return TextKey::ExtensionBackground;
        case Extension::White: return TextKey::ExtensionWhite;
        case Extension::Black: return TextKey::ExtensionBlack;
        // Any value not listed above gets the transparent name.
        default: return TextKey::ExtensionTransparent;
    }
}

CanvasSizeSheet::CanvasSizeSheet(IChromeView& view, Chrome& chrome) : Draft(DraftOf(view)), view_(view), chrome_(chrome) {}

std::string CanvasSizeSheet::Title() const { return std::string(Localizer::Text(TextKey::SheetCanvasSize)); }

void CanvasSizeSheet::Content(SheetLayout& layout) {
    CurrentSizeNote(layout, Draft);
    Draft.Rows(layout, true);
    // The anchor grid takes a custom 80 DIP row: three 24 DIP cells with two 3 DIP gaps need 78.
    layout.Custom(80, [this, &layout](const Rect& row) { AnchorGrid(layout, row); });
    layout.Dropdown(Localizer::Text(TextKey::LabelCanvasExtension), Localizer::Text(ExtensionName(Fill)),
                    [this] { ChooseExtension(); }, 150);
}

void CanvasSizeSheet::AnchorGrid(SheetLayout& layout, const Rect& row) {
    Ui& ui = layout.Toolkit();
    // The label sits in the label column without widening it.
    ui.Text(Localizer::Text(TextKey::LabelAnchor), {row.X, row.Y, ui.P(90), ui.P(24)}, Ui::Muted);
    // The cells start where labelled controls start, after the label column and its 6 DIP gap, so
    // the grid lines up with the fields.
    const double left = row.X + layout.LabelWidth() + ui.P(6);
    for (int32_t i = 0; i < 9; ++i) {
        // Cells run row by row: index 0 is the top left, 4 the centre and 8 the bottom right.
        const Rect cell{left + (i % 3) * (ui.P(24) + ui.P(3)), row.Y + (i / 3) * (ui.P(24) + ui.P(3)), ui.P(24), ui.P(24)};
        const bool chosen = i == Anchor;
        ui.Fill(cell, chosen ? Ui::Accent : Ui::Control);
        ui.Button(cell, [this, i] { Anchor = i; }, std::nullopt, chosen, true, nullptr, std::nullopt, false);
    }
}

void CanvasSizeSheet::ChooseExtension() {
    std::vector<PopupItem> items;
    // The popup lists the extension values 0 to 4 in enum order, so a chosen index maps straight
    // back to a value; any index outside 0..4 keeps the current fill.
    for (int32_t value = 0; value <= 4; ++value) {
        const auto extension = static_cast<Extension>(value);
        items.push_back({std::string(Localizer::Text(ExtensionName(extension))), extension == Fill});
    }
    const int32_t chosen = chrome_.Popup(items);
    if (chosen >= 0 && chosen <= 4) Fill = static_cast<Extension>(chosen);
}

void CanvasSizeSheet::Accept() {
    // The transparent choice leaves fill empty; the others are resolved at Accept, so the
    // foreground and background colours current then are used.
    std::optional<Rgba> fill;
    switch (Fill) {
        case Extension::Foreground: fill = view_.ForegroundColor(); break;
        case Extension::Background: fill = view_.BackgroundColor(); break;
        case Extension::White: fill = Rgba::White(); break;
        case Extension::Black: fill = Rgba::Black(); break;
        default: break;
    }
    view_.ResizeCanvas(SizeDraft::RoundSize(Draft.Width), SizeDraft::RoundSize(Draft.Height), Anchor, fill);
}

// ---- Image size ----

ImageSizeSheet::ImageSizeSheet(IChromeView& view) : Draft(DraftOf(view)), view_(view) {
    // Image size starts with the aspect lock on.
    Draft.LockAspect = true;
    if (const auto document = view.Document()) Resolution = document->Resolution;
}

std::string ImageSizeSheet::Title() const { return std::string(Localizer::Text(TextKey::SheetImageSize)); }

void ImageSizeSheet::Content(SheetLayout& layout) {
    CurrentSizeNote(layout, Draft);
    // Without resampling the size rows are hidden and only the resolution can change.
    if (Resample) Draft.Rows(layout, false);
    layout.Number(Localizer::Text(TextKey::LabelResolution), Resolution, 2,
                  [this](double v) { Resolution = v < 1 ? 1 : (v > 9600 ? 9600 : v); },
                  Localizer::Text(TextKey::UnitPixelsPerInch), 90);
    layout.Check(Localizer::Text(TextKey::LabelResample), Resample, [this] { Resample = !Resample; });
    layout.Note(Localizer::Text(Resample ? TextKey::NoteResample : TextKey::NoteNoResample), false);
}

void ImageSizeSheet::Accept() {
    // Resampling passes the rounded draft size with the resolution; otherwise only the resolution
    // is set.
    if (Resample)
        view_.ResizeImage(SizeDraft::RoundSize(Draft.Width), SizeDraft::RoundSize(Draft.Height), Resolution);
    else
        view_.SetResolution(Resolution);
}

}  // namespace ormolite::shell
