/*
 * Checks the JPEG export sheet from end to end through `Chrome`. Pointer, key and character input
 * goes in, and the tests inspect what gets drawn, encoded, saved and left open. A fake codec
 * records each encoding and returns a fixed-size byte vector, and the save callback records the
 * sizes it receives. From these the tests check when encodings happen, how the quality field is
 * clamped and remembered in the static `LastQuality`, how the preview is scaled and uploaded, how
 * failures of encoding, decoding and saving are reported, and how the matte follows a nested
 * colour sheet. A separate test covers the byte-size text.
 */
#include "shell/chrome/JpegSheet.h"

#include <gtest/gtest.h>

#include "shell/chrome/ColourSheet.h"
#include "shell/chrome/SheetLayout.h"
#include "tests/shell/chrome/ChromeFakes.h"

namespace ormolite::shell {
namespace {

using testing::FakeHost;
using testing::FakeView;
using testing::FixedMeasure;
using testing::PaintCall;
using testing::RecordingPainter;

// Encodes to `size` bytes (a failure when `failEncode`), decodes to a picture of the image's size.
class FakeCodec final : public IJpegCodec {
public:
    // 1536 bytes, so the size note reads "1.5 KB" unless a test changes it.
    size_t size = 1536;
    bool failEncode = false, failDecode = false;
    std::vector<std::pair<double, MatteColour>> encoded;
    int32_t width = 0, height = 0;

    // Each call records its quality and matte so tests can count encodings and see the settings
    // used, and stores the image size so that `Decode` can return a picture of the same
    // dimensions.
    std::vector<uint8_t> Encode(PixelBuffer& image, double quality, const MatteColour& matte) override {
        if (failEncode) throw std::runtime_error("encoder unavailable");
        encoded.emplace_back(quality, matte);
        width = image.Width();
        height = image.Height();
        return std::vector<uint8_t>(size, 0xAB);
    }
    // The bytes are ignored: the preview is a blank buffer sized like the last encoded image.
    PixelBufferRef Decode(std::span<const uint8_t>) override {
        if (failDecode) throw std::runtime_error("decoder unavailable");
        return PixelBuffer::Allocate(width, height);
    }
};

TEST(JpegSizeTextTest, BytesKilobytesAndMegabytesInThePersonsNumberFormat) {
    struct Case {
        int64_t n;
        const char* separator;
        const char* text;
    };
    // Below 1024 the count is whole bytes. Kilobytes show at most one decimal and megabytes at
    // most two, with trailing zeros dropped: 1075 / 1024 = 1.0498 gives "1 KB", and 1315963 /
    // 1048576 is just over 1.255, giving "1.26 MB". 1048575 rounds to "1024 KB" and is not moved
    // up to MB.
    const Case cases[] = {
        {0, ".", "0 B"},           {1023, ".", "1023 B"},      {1024, ".", "1 KB"},
        {1536, ".", "1.5 KB"},     {1075, ".", "1 KB"},        {1126, ".", "1.1 KB"},
        {1048575, ".", "1024 KB"}, {1048576, ".", "1 MB"},     {1310720, ".", "1.25 MB"},
        {1315963, ".", "1.26 MB"}, {1536, ",", "1,5 KB"},      {1310720, ",", "1,25 MB"},
        {1024, ",", "1 KB"},       {1023, ",", "1023 B"},      {1536, "\u066B", "1\u066B5 KB"},
    };
    // The separator argument replaces the decimal point as given, including a separator longer
    // than one byte.
    for (const Case& c : cases) EXPECT_EQ(JpegSheet::Bytes(c.n, c.separator), c.text) << c.n << " " << c.separator;
}

class JpegSheetTest : public ::testing::Test {
protected:
    FixedMeasure measure;
    FakeHost host;
    FakeView view;
    // A 1280 x 800 device, matching the size `Frame` draws at.
    RecordingPainter painter{{1280, 800}};
    Chrome chrome{view, host, measure, [] {}, [](int32_t) { return true; }};
    FakeCodec codec;
    std::vector<size_t> saved;
    bool saveFails = false;

    void SetUp() override {
        view.document = DocumentFacts{640, 480, 72, 1, "photo", {}};
        // `LastQuality` is static and the export tests change it, so each test resets it to start
        // from 90 %.
        JpegSheet::LastQuality = 0.9;
        painter.maxBitmapSide = 4096;
    }
    std::shared_ptr<JpegSheet> OpenSheet(int32_t w = 640, int32_t h = 480, double quality = JpegSheet::LastQuality) {
        // A width of zero or less gives a null picture, which the nothing-to-export test relies
        // on.
        auto sheet = std::make_shared<JpegSheet>(
            w > 0 ? PixelBuffer::Allocate(w, h) : PixelBufferRef(),
            [this](const std::vector<uint8_t>& bytes) {
                // Returning false is a save that fails without throwing; on success only the byte
                // count is kept.
                if (saveFails) return false;
                saved.push_back(bytes.size());
                return true;
            },
            chrome, codec, quality);
        chrome.Open(sheet);
        return sheet;
    }
    void Frame() {
        painter.Clear();
        chrome.Draw(painter, 1280, 800, 1);
    }
    // The quality slider and field are found relative to this label's painted rectangle.
    Rect QualityLabel() const {
        const PaintCall* label = painter.TextCall("Quality");
        EXPECT_NE(label, nullptr);
        return label ? label->area : Rect{};
    }
};

TEST_F(JpegSheetTest, QualityStartsAtNinetyAndExportRemembersIt) {
    auto sheet = OpenSheet();
    Frame();
    EXPECT_NE(painter.TextCall("Export JPEG"), nullptr);
    EXPECT_NE(painter.TextCall("Export…"), nullptr);
    // The sheet is 520 px wide.
    EXPECT_EQ(chrome.SheetRects()[0].Width, 520);
    EXPECT_NE(painter.TextCall("90"), nullptr);
    // 640 x 480 comes from the picture and 1536 bytes from the fake codec.
    EXPECT_NE(painter.TextCall("640 × 480 px · 1.5 KB"), nullptr);
    ASSERT_EQ(codec.encoded.size(), 1u);
    EXPECT_EQ(codec.encoded[0].first, 0.9);
    // The matte starts white.
    EXPECT_EQ(codec.encoded[0].second, (MatteColour{1, 1, 1}));

    // Typing is held to 0..100 whole percent.
    const Rect label = QualityLabel();
    // Past the label come a 6 px gap, the 310 px slider track and a 14 px gap; the extra 5 px put
    // the press inside the quality field.
    const Point field{label.X + label.Width + 6 + 310 + 14 + 5, label.Y + 10};
    struct Case {
        std::u16string typed;
        double quality;
    };
    // 101 clamps to 100 %, -5 to 0 %, and "74,6" is read with a comma and rounded to 75 %.
    const Case cases[] = {{u"101", 1}, {u"-5", 0}, {u"74,6", 0.75}};
    for (const Case& c : cases) {
        chrome.PointerDown(field, false);
        for (char16_t ch : c.typed) chrome.Char(ch);
        // 0x09 is Tab, which commits the typed text; focus is then dropped so the next press
        // starts a fresh edit.
        chrome.KeyDown(0x09, false, false, false);
        chrome.Toolkit().DropFocus();
        Frame();
        EXPECT_EQ(sheet->Quality, c.quality);
    }
    // The opening encoding plus one for each of the three cases.
    EXPECT_EQ(codec.encoded.size(), 4u) << "one encoding for each new quality";

    // 0x0D is Enter, which exports: it saves the bytes, stores the quality in `LastQuality`, and
    // disposes and closes the sheet.
    chrome.SheetKey(0x0D, false, false, false);
    EXPECT_EQ(saved, (std::vector<size_t>{1536}));
    EXPECT_EQ(JpegSheet::LastQuality, 0.75);
    EXPECT_TRUE(sheet->IsDisposed());
    EXPECT_FALSE(chrome.HasSheet());

    // The next export opens at 75 %; cancelling it keeps the remembered quality.
    auto next = OpenSheet();
    EXPECT_EQ(next->Quality, 0.75);
    next->Quality = 0.3;
    // 0x1B is Escape; a cancelled sheet is disposed without touching `LastQuality`.
    chrome.SheetKey(0x1B, false, false, false);
    EXPECT_EQ(JpegSheet::LastQuality, 0.75);
    EXPECT_TRUE(next->IsDisposed());
}

// The quality field is the sheet's only field, so Tab and Shift+Tab focus it again: it must show the
// quality just typed, and Export must not hand the old text back to it.
TEST_F(JpegSheetTest, AQualityLeftWithTabIsTheOneExported) {
    struct Case {
        const char* name;
        bool shift;
        bool frameBeforeExport;
        bool clickExport;  // else Enter
    };
    const Case cases[] = {
        {"Tab, Export clicked", false, true, true},
        {"Tab, Enter at once", false, false, false},
        {"Shift+Tab, Enter after a frame", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saved.clear();
        codec.encoded.clear();
        auto sheet = OpenSheet(640, 480, 0.9);
        Frame();
        const PaintCall* shown = painter.TextCall("90");
        ASSERT_NE(shown, nullptr);
        // Pressing the centre of the painted "90" focuses the quality field.
        chrome.PointerDown({shown->area.X + shown->area.Width / 2, shown->area.Y + shown->area.Height / 2}, false);
        ASSERT_TRUE(chrome.Toolkit().FocusedId());
        for (const char16_t ch : std::u16string_view(u"45")) chrome.Char(ch);
        chrome.KeyDown(0x09, false, c.shift, false);
        // Tab commits the new quality right away, before any frame is drawn.
        EXPECT_EQ(sheet->Quality, 0.45);
        if (c.frameBeforeExport) {
            Frame();
            // After a frame the refocused field shows the committed text and not the old "90".
            EXPECT_EQ(chrome.Toolkit().EditText(), "45");
            EXPECT_NE(painter.TextCall("45"), nullptr);
        }
        if (c.clickExport) {
            const PaintCall* button = painter.TextCall("Export…");
            ASSERT_NE(button, nullptr);
            chrome.PointerDown({button->area.X + button->area.Width / 2, button->area.Y + button->area.Height / 2}, false);
        } else {
            chrome.KeyDown(0x0D, false, false, false);
        }
        EXPECT_FALSE(chrome.HasSheet());
        EXPECT_EQ(saved.size(), 1u);
        ASSERT_FALSE(codec.encoded.empty());
        // Whichever path the export takes, the last encoding, the saved bytes and `LastQuality`
        // all use 45 %.
        EXPECT_EQ(codec.encoded.back().first, 0.45);
        EXPECT_EQ(JpegSheet::LastQuality, 0.45);
    }
}

TEST_F(JpegSheetTest, EncodesOncePerChangeNeverInTheMeasuringPassNorDuringADrag) {
    auto sheet = OpenSheet();
    Frame();
    Frame();
    // Two frames with unchanged settings still give a single encoding.
    EXPECT_EQ(sheet->Encodings(), 1);
    const Rect label = QualityLabel();
    const double trackX = label.X + label.Width + 6;
    // Pressing the track at half its 310 px width starts a drag, and the moves set the quality
    // from the pointer's position along the track.
    chrome.PointerDown({trackX + 310 * 0.5, label.Y + 14}, false);
    chrome.PointerMoved({trackX + 310 * 0.2, label.Y + 14});
    Frame();
    chrome.PointerMoved({trackX + 310 * 0.25, label.Y + 14});
    Frame();
    EXPECT_EQ(sheet->Encodings(), 1) << "no encoding while the slider is dragged";
    EXPECT_EQ(sheet->Quality, 0.25);
    chrome.PointerUp({trackX + 310 * 0.25, label.Y + 14});
    Frame();
    Frame();
    // Releasing the slider gives one encoding at the final quality, however many frames follow.
    EXPECT_EQ(sheet->Encodings(), 2);
    EXPECT_EQ(codec.encoded.back().first, 0.25);
}

TEST_F(JpegSheetTest, ThePreviewIsReducedToItsRowBeforeUploadAndUploadedOncePerEncoding) {
    painter.maxBitmapSide = 1000;
    auto sheet = OpenSheet(1200, 900);
    Frame();
    // With the largest bitmap side set to 1000 px, the 1200 x 900 picture cannot be uploaded at
    // full size.
    ASSERT_EQ(painter.uploads.size(), 1u) << "a picture beyond the device's largest bitmap still previews";
    // The row is 484 x 260: the picture scales by 260 / 900.
    EXPECT_EQ(painter.uploads[0], (Size{346, 260}));
    const auto bitmaps = painter.OfKind(PaintCall::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    const double w = 1200 * (260.0 / 900);
    // The bitmap is drawn at the exact, unrounded width.
    EXPECT_NEAR(bitmaps[0]->area.Width, w, 1e-9);
    EXPECT_EQ(bitmaps[0]->area.Height, 260);
    // The recorder keeps a bitmap's opacity in its `width` field.
    EXPECT_EQ(bitmaps[0]->width, 1.0f) << "opacity";
    Frame();
    Frame();
    // Frames with no new encoding reuse the uploaded preview.
    EXPECT_EQ(painter.uploads.size(), 1u);
    sheet->Quality = 0.5;
    Frame();
    // Changing the quality gives a new encoding and so one more upload.
    EXPECT_EQ(painter.uploads.size(), 2u);
}

TEST_F(JpegSheetTest, ASmallPictureIsEnlargedToFillItsRow) {
    OpenSheet(10, 10);
    Frame();
    ASSERT_EQ(painter.uploads.size(), 1u);
    // The small picture is uploaded at its own 10 x 10 size and only scaled when drawn.
    EXPECT_EQ(painter.uploads[0], (Size{10, 10}));
    const auto bitmaps = painter.OfKind(PaintCall::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0]->area.Height, 260);
    EXPECT_EQ(bitmaps[0]->area.Width, 260);
    // The picture is enlarged to the 260 px row height and centred across the 484 px row: X = 498
    // + (484 - 260) / 2 = 610.
    EXPECT_EQ(bitmaps[0]->area.X, 480 + 18 + (484 - 260) / 2.0);
}

TEST_F(JpegSheetTest, NothingToExportIsToldInsteadOfClosingSilently) {
    OpenSheet(0, 0);
    Frame();
    // With a null picture the codec is never called.
    EXPECT_EQ(codec.encoded.size(), 0u);
    chrome.SheetKey(0x0D, false, false, false);
    EXPECT_TRUE(saved.empty());
    // Enter saves nothing, and the only open sheet is then a notice.
    ASSERT_EQ(chrome.OpenSheets().size(), 1u);
    auto notice = std::dynamic_pointer_cast<NoticeSheet>(chrome.OpenSheets()[0]);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->Title(), "Export JPEG");
    EXPECT_EQ(notice->Text(), "There is nothing to export: the image could not be encoded as JPEG.");
}

TEST_F(JpegSheetTest, AFailingEncoderShowsAWarningTriesOnlyAfterAChangeAndExportTellsWhy) {
    codec.failEncode = true;
    auto sheet = OpenSheet();
    Frame();
    // The encoder's exception text is added in parentheses after the general message.
    const std::string message =
        "There is nothing to export: the image could not be encoded as JPEG. (encoder unavailable)";
    const PaintCall* note = painter.TextCall(message);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->colour, Ui::Warning);

    codec.failEncode = false;
    Frame();
    // A failed encoding is not retried while quality and matte are unchanged, even once the
    // encoder works again.
    EXPECT_EQ(sheet->Encodings(), 0) << "the same settings are not tried again every frame";
    sheet->Quality = 0.8;
    Frame();
    EXPECT_EQ(sheet->Encodings(), 1);
    // A successful encoding removes the warning.
    EXPECT_EQ(painter.TextCall(message), nullptr);

    codec.failEncode = true;
    sheet->Quality = 0.7;
    Frame();
    chrome.SheetKey(0x0D, false, false, false);
    // The 0.8 bytes from the earlier success are not used for the failed 0.7 setting.
    EXPECT_TRUE(saved.empty()) << "the bytes of an older setting are not exported";
    ASSERT_EQ(chrome.OpenSheets().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<NoticeSheet>(chrome.OpenSheets()[0])->Text(), message);
}

TEST_F(JpegSheetTest, AFailingPreviewDecoderStillExports) {
    codec.failDecode = true;
    OpenSheet();
    Frame();
    EXPECT_TRUE(painter.uploads.empty());
    // The size note comes from the encoded bytes, so it still shows without a decoded preview.
    EXPECT_NE(painter.TextCall("640 × 480 px · 1.5 KB"), nullptr);
    chrome.SheetKey(0x0D, false, false, false);
    EXPECT_EQ(saved, (std::vector<size_t>{1536}));
}

TEST_F(JpegSheetTest, AFailingSaveLeavesTheSheetOpenAndWhole) {
    {
        // This save callback throws rather than returning false.
        auto sheet = std::make_shared<JpegSheet>(PixelBuffer::Allocate(4, 4),
                                                 [](const std::vector<uint8_t>&) -> bool { throw std::runtime_error("disk full"); },
                                                 chrome, codec, 0.9);
        chrome.Open(sheet);
        Frame();
        // The exception reaches the caller of `SheetKey` and the sheet is neither closed nor
        // disposed.
        EXPECT_THROW(chrome.SheetKey(0x0D, false, false, false), std::runtime_error);
        EXPECT_FALSE(sheet->IsDisposed());
        EXPECT_EQ(chrome.OpenSheets().size(), 1u);
        Frame();
        // The sheet keeps drawing its note from the bytes it already encoded.
        EXPECT_NE(painter.TextCall("4 × 4 px · 1.5 KB"), nullptr);
        // Closes this first sheet so that the second part starts with no sheet open.
        chrome.Cancel(*sheet);
    }
    // A save that failed and told the person so: the sheet stays with its quality and matte, and the
    // next Export tries again with them.
    auto sheet = OpenSheet();
    sheet->Quality = 0.6;
    sheet->Matte = MatteColour{0, 0.5, 1};
    Frame();
    saveFails = true;
    chrome.SheetKey(0x0D, false, false, false);
    ASSERT_EQ(chrome.OpenSheets().size(), 1u);
    // A save that returns false keeps this same sheet open with its settings.
    EXPECT_EQ(chrome.OpenSheets()[0], sheet);
    EXPECT_FALSE(sheet->IsDisposed());
    EXPECT_EQ(sheet->Quality, 0.6);
    EXPECT_EQ(sheet->Matte, (MatteColour{0, 0.5, 1}));
    Frame();
    EXPECT_NE(painter.TextCall("640 × 480 px · 1.5 KB"), nullptr);
    saveFails = false;
    chrome.SheetKey(0x0D, false, false, false);
    EXPECT_EQ(saved, (std::vector<size_t>{1536}));
    // The retry encodes with the sheet's current quality and matte.
    EXPECT_EQ(codec.encoded.back(), (std::pair{0.6, MatteColour{0, 0.5, 1}}));
    EXPECT_FALSE(chrome.HasSheet());
}

TEST_F(JpegSheetTest, TheSizeNoteUsesTheHostsDecimalSeparator) {
    // The size note takes its decimal separator from the host.
    host.decimalSeparator = ",";
    OpenSheet();
    Frame();
    EXPECT_NE(painter.TextCall("640 × 480 px · 1,5 KB"), nullptr);
}

TEST_F(JpegSheetTest, TheMatteSwatchOpensTheColourSheetAboveAndFollowsItsColour) {
    auto sheet = OpenSheet();
    Frame();
    const PaintCall* label = painter.TextCall("Background for transparency");
    ASSERT_NE(label, nullptr);
    // The swatch sits about 20 px left of its label.
    const Point swatchPoint{label->area.X - 20, label->area.Y + 5};
    chrome.PointerDown(swatchPoint, false);
    chrome.PointerUp(swatchPoint);
    // The colour sheet opens on top of the JPEG sheet, which stays open below it.
    ASSERT_EQ(chrome.OpenSheets().size(), 2u);
    EXPECT_EQ(chrome.OpenSheets()[0], sheet);
    auto colour = std::dynamic_pointer_cast<ColourSheet>(chrome.OpenSheets()[1]);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->Title(), "Background for transparency");
    EXPECT_EQ(colour->Start(), (ColourSheet::Rgb{1, 1, 1}));
    // The colour sheet starts from the current white matte and does not use the canvas.
    EXPECT_FALSE(colour->UsesCanvas());

    colour->SetRgb(1, 0, 0);
    // Each colour change is copied straight into the matte.
    EXPECT_EQ(sheet->Matte, (MatteColour{1, 0, 0})) << "the matte follows the colour sheet live";
    Frame();
    EXPECT_EQ(codec.encoded.back().second, (MatteColour{1, 0, 0})) << "the sheet below still encodes";
    bool swatch = false;
    for (const PaintCall* fill : painter.OfKind(PaintCall::Fill))
        swatch = swatch || (fill->colour == Colour{1, 0, 0, 1} && fill->area.Width == 22);
    EXPECT_TRUE(swatch);

    // Cancel there puts the matte back; OK keeps the one chosen.
    chrome.SheetKey(0x1B, false, false, false);
    EXPECT_EQ(sheet->Matte, (MatteColour{1, 1, 1}));
    Frame();
    chrome.PointerDown(swatchPoint, false);
    chrome.PointerUp(swatchPoint);
    ASSERT_EQ(chrome.OpenSheets().size(), 2u);
    std::dynamic_pointer_cast<ColourSheet>(chrome.OpenSheets()[1])->SetRgb(0, 0, 1);
    // Enter on the colour sheet closes it and keeps the blue matte; the next Enter then goes to
    // the JPEG sheet and exports.
    chrome.SheetKey(0x0D, false, false, false);
    ASSERT_EQ(chrome.OpenSheets().size(), 1u);
    EXPECT_EQ(sheet->Matte, (MatteColour{0, 0, 1}));
    chrome.SheetKey(0x0D, false, false, false);
    EXPECT_EQ(codec.encoded.back().second, (MatteColour{0, 0, 1})) << "Export encodes with the chosen matte";
}

}  // namespace
}  // namespace ormolite::shell
