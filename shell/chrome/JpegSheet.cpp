#include "shell/chrome/JpegSheet.h"

#include <algorithm>
#include <cmath>

#include "core/base/Errors.h"
#include "core/model/Localizer.h"
#include "core/render/PreviewPictures.h"
#include "shell/chrome/ChromeTexts.h"
#include "shell/chrome/ColourSheet.h"
#include "shell/chrome/SheetLayout.h"

namespace ormolite::shell {

JpegSheet::JpegSheet(PixelBufferRef image, SaveAction save, Chrome& chrome, IJpegCodec& codec, double quality,
                     MatteColour matte)
    : Quality(quality), Matte(matte), image_(std::move(image)), save_(std::move(save)), chrome_(chrome),
      codec_(codec) {}

JpegSheet::~JpegSheet() { Dispose(); }

std::string JpegSheet::Title() const { return std::string(Localizer::Text(TextKey::SheetExportJpeg)); }

void JpegSheet::Encode() {
    if (disposed_) throw ObjectDisposedError("JpegSheet");
    if (encoded_ && encodedQuality_ == Quality && encodedMatte_ == Matte) return;
    std::optional<std::vector<uint8_t>> bytes;
    if (image_.Get()) bytes = codec_.Encode(*image_.Get(), Quality, Matte);
    ++encodings_;
    bytes_ = std::move(bytes);
    encoded_ = true;
    encodedQuality_ = Quality;
    encodedMatte_ = Matte;
    failedSettings_.reset();
    failure_.clear();
    bitmap_.reset();
    preview_.Reset();
    uploadFailed_ = false;
    if (bytes_) preview_ = codec_.Decode(*bytes_);
}

void JpegSheet::TryEncode() {
    try {
        Encode();
    } catch (const std::exception& e) {
        failure_ = e.what();
        // The bytes were made and only decoding the preview failed: the export still has its file.
        const bool encodedNow = encoded_ && bytes_ && encodedQuality_ == Quality && encodedMatte_ == Matte;
        if (!encodedNow) failedSettings_ = std::pair{Quality, Matte};
    }
}

std::string JpegSheet::Bytes(int64_t n, std::string_view decimalSeparator) {
    if (n < 1024) return std::to_string(n) + " B";
    // The invariant number, then the person's separator in place of its point.
    const auto local = [&](std::string number) {
        if (const size_t point = number.find('.'); point != std::string::npos)
            number.replace(point, 1, decimalSeparator);
        return number;
    };
    if (n < 1024 * 1024) return local(FormatFixed(static_cast<double>(n) / 1024, 0, 1)) + " KB";
    return local(FormatFixed(static_cast<double>(n) / (1024 * 1024), 0, 2)) + " MB";
}

void JpegSheet::Content(SheetLayout& layout) {
    Ui& ui = layout.Toolkit();
    // Once a frame, in the drawing pass, and not while a drag goes on: the release's frame encodes once.
    // Settings that just failed wait for a change instead of failing again every frame.
    if (!layout.Measuring() && !ui.DragActive() && !disposed_) {
        const bool failedBefore = failedSettings_ && failedSettings_->first == Quality && failedSettings_->second == Matte;
        if (!failedBefore) TryEncode();
    }
    layout.Custom(260, [&](const Rect& row) { Preview(ui, row); });
    layout.Slider(Localizer::Text(TextKey::LabelQuality), RoundHalfEven(Quality * 100), 0, 100, 0,
                  [this](double x) { Quality = x / 100; }, "%", false);
    layout.Custom(28, [&](const Rect& row) { MatteRow(ui, row); });
    if (bytes_ && !failedSettings_) {
        const PixelBufferPtr& image = image_.Get();
        layout.Note(Localizer::Format(TextKey::NoteJpegSize, image ? image->Width() : 0, image ? image->Height() : 0,
                                      Bytes(static_cast<int64_t>(bytes_->size()), chrome_.Host().DecimalSeparator())),
                    false);
    } else if (failedSettings_ || (encoded_ && !bytes_)) {
        std::string text(ChromeTextOf(ChromeText::NothingToExport));
        if (!failure_.empty()) text += " (" + failure_ + ")";
        layout.Note(text, true);
    } else {
        layout.Note("", false);
    }
}

void JpegSheet::Preview(Ui& ui, const Rect& row) {
    ui.Fill(row, {0.09f, 0.09f, 0.095f, 1});
    const PixelBufferPtr& pixels = preview_.Get();
    if (pixels && pixels->Width() > 0 && pixels->Height() > 0) {
        const double scale = std::min(row.Width / pixels->Width(), row.Height / pixels->Height());
        const double w = pixels->Width() * scale, h = pixels->Height() * scale;
        // The bitmap never needs more pixels than the row shows; a large document is boxed down once per
        // encoding (and again only if the row itself changes size).
        const Size box{std::max(1.0, std::floor(w)), std::max(1.0, std::floor(h))};
        if (bitmap_ && !(bitmapBox_ == box)) bitmap_.reset();
        if (!bitmap_ && !uploadFailed_) {
            try {
                if (pixels->Width() > box.Width || pixels->Height() > box.Height) {
                    PixelBufferRef reduced = PreviewPictures::Downscaled(*pixels, static_cast<int32_t>(box.Width),
                                                                        static_cast<int32_t>(box.Height));
                    bitmap_ = ui.Painter().Upload(*reduced.Get());
                } else {
                    bitmap_ = ui.Painter().Upload(*pixels);
                }
                bitmapBox_ = box;
            } catch (const std::exception&) {
                // A preview the device refuses is left out rather than retried every frame; the export
                // itself does not need it.
                uploadFailed_ = true;
            }
        }
        if (bitmap_)
            ui.Painter().DrawBitmap(*bitmap_, {row.X + (row.Width - w) / 2, row.Y + (row.Height - h) / 2, w, h}, 1);
    }
    ui.Frame(row, Ui::Deep, 1);
}

void JpegSheet::MatteRow(Ui& ui, const Rect& row) {
    const Rect swatch{row.X, row.Y + (row.Height - ui.P(22)) / 2, ui.P(22), ui.P(22)};
    ui.Fill(swatch, {static_cast<float>(Matte.R), static_cast<float>(Matte.G), static_cast<float>(Matte.B), 1});
    ui.Frame(swatch, Ui::Ink, 1);
    ui.Text(Localizer::Text(TextKey::LabelMatte), {row.X + ui.P(22) + ui.P(8), row.Y, row.Width - ui.P(22), row.Height},
            Ui::Ink);
    ui.AddHit({{row.X, row.Y, row.Width / 2, row.Height}, [this] { PickMatte(); }, nullptr, std::nullopt, nullptr,
               std::nullopt});
}

void JpegSheet::PickMatte() {
    if (disposed_) return;
    // The colour sheet may outlive this one (the chrome can go with both open): its action holds this
    // sheet weakly.
    std::weak_ptr<JpegSheet> self;
    for (const std::shared_ptr<Sheet>& open : chrome_.OpenSheets())
        if (open.get() == this) self = std::static_pointer_cast<JpegSheet>(open);
    auto apply = [self](double red, double green, double blue) {
        if (const std::shared_ptr<JpegSheet> sheet = self.lock(); sheet && !sheet->disposed_)
            sheet->Matte = MatteColour{red, green, blue};
    };
    chrome_.Open(std::make_shared<ColourSheet>(TextKey::LabelMatte, ColourSheet::Rgb{Matte.R, Matte.G, Matte.B},
                                               std::move(apply), nullptr, nullptr));
}

void JpegSheet::Accept() {
    // Export tries once more whatever failed in a frame.
    failedSettings_.reset();
    TryEncode();
    LastQuality = Quality;
    if (bytes_ && !failedSettings_) {
        // A failing save leaves the sheet open and whole, for another try.
        if (!save_(*bytes_)) return;
    } else {
        std::string text(ChromeTextOf(ChromeText::NothingToExport));
        if (!failure_.empty()) text += " (" + failure_ + ")";
        chrome_.Open(std::make_shared<NoticeSheet>(Title(), std::move(text)));
    }
    Dispose();
}

void JpegSheet::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    bitmap_.reset();
    preview_.Reset();
    image_.Reset();
}

}  // namespace ormolite::shell
