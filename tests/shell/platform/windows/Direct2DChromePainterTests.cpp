#include "shell/platform/windows/Direct2DChromePainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/model/Localizer.h"
#include "core/model/TextTable.h"
#include "core/text/FamilyChoice.h"
#include "core/render/SoftwareBackend.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/Panels.h"
#include "shell/platform/windows/DirectWriteTextMeasure.h"
#include "shell/platform/windows/GraphicsDevice.h"
#include "shell/platform/windows/Win32.h"
#include "tests/FakeGlyphSource.h"
#include "tests/TestSupport.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/chrome/ChromeFakes.h"
#include "tests/shell/platform/windows/SystemCapabilities.h"

namespace ormolite::shell {
namespace {

using Microsoft::WRL::ComPtr;
using ormolite::testing::GetPixel;

// An offscreen R8G8B8A8 target on the device's context, cleared to one colour, drawn into between one
// BeginDraw and EndDraw and read back as a PixelBuffer.
class Target {
public:
    Target(GraphicsDevice& device, int32_t w, int32_t h) : context_(device.Context()), w_(w), h_(h) {
        const auto format = D2D1::PixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);
        const auto target = D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET, format, 96, 96, nullptr);
        CheckHResult(context_->CreateBitmap(D2D1::SizeU(UINT32(w), UINT32(h)), nullptr, 0, &target, &bitmap_),
                     "CreateBitmap");
        const auto readable =
            D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, format, 96, 96, nullptr);
        CheckHResult(context_->CreateBitmap(D2D1::SizeU(UINT32(w), UINT32(h)), nullptr, 0, &readable, &readBack_),
                     "CreateBitmap");
    }

    PixelBufferRef Draw(const Colour& clear, const std::function<void()>& draw) {
        ComPtr<ID2D1Image> previous;
        context_->GetTarget(&previous);
        context_->SetTarget(bitmap_.Get());
        context_->BeginDraw();
        context_->SetTransform(D2D1::Matrix3x2F::Identity());
        context_->Clear(D2D1::ColorF(clear.R, clear.G, clear.B, clear.A));
        try {
            draw();
        } catch (...) {
            context_->EndDraw();
            context_->SetTarget(previous.Get());
            throw;
        }
        CheckHResult(context_->EndDraw(), "EndDraw");
        context_->SetTarget(previous.Get());
        const D2D1_POINT_2U origin{0, 0};
        const D2D1_RECT_U all{0, 0, UINT32(w_), UINT32(h_)};
        CheckHResult(readBack_->CopyFromBitmap(&origin, bitmap_.Get(), &all), "CopyFromBitmap");
        D2D1_MAPPED_RECT mapped{};
        CheckHResult(readBack_->Map(D2D1_MAP_OPTIONS_READ, &mapped), "Map");
        PixelBufferRef pixels = PixelBuffer::Allocate(w_, h_);
        for (int32_t y = 0; y < h_; ++y)
            std::memcpy(pixels->Row(y).data(), mapped.bits + size_t(y) * mapped.pitch, size_t(w_) * 4);
        readBack_->Unmap();
        return pixels;
    }

    ID2D1DeviceContext* Context() const { return context_; }

private:
    ID2D1DeviceContext* context_;
    int32_t w_, h_;
    ComPtr<ID2D1Bitmap1> bitmap_, readBack_;
};

int Distance(const Rgba& a, const Rgba& b) {
    return std::max({std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
}

Rgba Byte(const Colour& c) {
    auto b = [](float v) { return uint8_t(std::lround(v * 255)); };
    return {b(c.R), b(c.G), b(c.B), 255};
}

// The columns of a pixel rectangle holding "ink": pixels that differ from the ground by more than a
// faint antialiasing edge. Answers (first, last) or (-1, -1).
std::pair<int, int> InkColumns(PixelBuffer& pixels, const PixelRect& area, const Rgba& ground) {
    int first = -1, last = -1;
    for (int x = std::max(0, area.X); x < std::min(pixels.Width(), area.Right()); ++x)
        for (int y = std::max(0, area.Y); y < std::min(pixels.Height(), area.Bottom()); ++y)
            if (Distance(GetPixel(pixels, x, y), ground) > 40) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

PixelRect Whole(const Rect& r) { return {int32_t(r.X), int32_t(r.Y), int32_t(r.Width), int32_t(r.Height)}; }

class Direct2DChromePainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CAPABILITY(Device);
        device_ = testing::SharedDevice();
        ASSERT_NE(device_, nullptr);
        Localizer::SetCurrent(Language::English);
    }
    void TearDown() override { Localizer::SetCurrent(Language::English); }

    GraphicsDevice* device_ = nullptr;
    DirectWriteTextMeasure measure_;
};

// The canvas area is the view's to draw; the chrome leaves it as it was.
constexpr Colour Canvas{0.35f, 0.1f, 0.1f, 1};

struct Frame {
    PixelBufferRef Pixels;
    shell::testing::RecordingPainter Recorded;
};

// The same chrome frame drawn on the device and recorded, with the same measurer, so the recorded boxes
// are where the device put the texts.
Frame DrawChrome(GraphicsDevice& device, DirectWriteTextMeasure& measure, shell::testing::FakeView& view,
                 int32_t w, int32_t h, double scale, const std::function<void(Chrome&)>& prepare = nullptr,
                 std::vector<Rect>* sheetRects = nullptr) {
    shell::testing::FakeHost host;
    Chrome chrome(view, host, measure, [] {}, [](int32_t) { return false; });
    if (prepare) prepare(chrome);
    Frame frame;
    frame.Recorded = shell::testing::RecordingPainter(Size{double(w), double(h)});
    chrome.Draw(frame.Recorded, w, h, scale);
    Target target(device, w, h);
    Direct2DChromePainter painter(target.Context(), measure);
    frame.Pixels = target.Draw(Canvas, [&] {
        EXPECT_EQ(painter.TargetSize(), (Size{double(w), double(h)}));
        chrome.Draw(painter, w, h, scale);
    });
    if (sheetRects) *sheetRects = chrome.SheetRects();
    return frame;
}

TEST_F(Direct2DChromePainterTest, StatusBarAndWelcomePanelShowTheirTextsWhereTheLayoutSays) {
    constexpr int32_t W = 800, H = 500;
    shell::testing::FakeView view;
    Frame frame = DrawChrome(*device_, measure_, view, W, H, 1);
    PixelBuffer& pixels = *frame.Pixels;
    const Chrome::Layout layout = Chrome::LayoutOf(W, H, 1);

    // The status bar's panel fill, away from its text, and the canvas area left alone.
    EXPECT_LE(Distance(GetPixel(pixels, W - 20, H - 10), Byte(Ui::Panel)), 1);
    EXPECT_LE(Distance(GetPixel(pixels, int(layout.Canvas.X + 5), int(layout.Canvas.Y + 5)), Byte(Canvas)), 1);

    struct Expected {
        std::string Text;
        Rgba Ground;
        bool Centred;
    };
    const std::vector<Expected> texts = {
        {std::string(Localizer::Text(TextKey::StatusNoDocument)), Byte(Ui::Panel), false},
        {std::string(Localizer::Text(TextKey::WelcomeTitle)), Byte(Canvas), true},
        {"Open\u2026", Byte(Ui::Control), true},
    };
    for (const Expected& e : texts) {
        SCOPED_TRACE(e.Text);
        const shell::testing::PaintCall* call = frame.Recorded.TextCall(e.Text);
        ASSERT_NE(call, nullptr);
        const double width = measure_.Measure(e.Text, call->format, 10000, 1000).Width;
        ASSERT_GT(width, 10);
        const auto [first, last] = InkColumns(pixels, Whole(call->area), e.Ground);
        ASSERT_GE(first, 0) << "no text drawn in " << call->area.ToString();
        // The ink spans the measured width from where the alignment starts it, give or take the glyphs'
        // side bearings and antialiasing.
        const double left = e.Centred ? call->area.X + (call->area.Width - width) / 2 : call->area.X;
        EXPECT_NEAR(first, left, 3);
        EXPECT_NEAR(last + 1, left + width, 4);
        // Nothing of it outside its box: the rows above and below stay plain.
        const PixelRect above{int32_t(call->area.X), int32_t(call->area.Y) - 3, int32_t(call->area.Width), 2};
        if (above.Y >= 0 && e.Ground == Byte(Canvas)) {
            EXPECT_EQ(InkColumns(pixels, above, e.Ground).first, -1);
        }
    }
}

TEST_F(Direct2DChromePainterTest, StatusBarWithADocumentDrawsTheZoomFieldAndTheSize) {
    constexpr int32_t W = 960, H = 600;
    constexpr double S = 1.5;
    shell::testing::FakeView view;
    view.document = DocumentFacts{640, 480, 72, 0.5, "photo.png", {}};
    Frame frame = DrawChrome(*device_, measure_, view, W, H, S);
    PixelBuffer& pixels = *frame.Pixels;

    const std::string size = Localizer::Format(TextKey::StatusDocumentSize, 640, 480);
    for (const std::string& text : {size, std::string("%"), std::string("photo.png"), std::string("50")}) {
        SCOPED_TRACE(text);
        const shell::testing::PaintCall* call = frame.Recorded.TextCall(text);
        ASSERT_NE(call, nullptr);
        // The zoom field's text sits on the field's well, the others on the panel.
        const Rgba ground = text == "50" ? Byte(Ui::Well) : Byte(Ui::Panel);
        const auto [first, last] = InkColumns(pixels, Whole(call->area), ground);
        ASSERT_GE(first, 0);
        EXPECT_LE(last, call->area.X + call->area.Width);
        const double width = measure_.Measure(text, call->format, 10000, 1000).Width;
        EXPECT_NEAR(last + 1 - first, width, 5);
    }
    // No welcome panel with a document open.
    EXPECT_EQ(frame.Recorded.TextCall(std::string(Localizer::Text(TextKey::WelcomeTitle))), nullptr);
}

TEST_F(Direct2DChromePainterTest, AnOpenSheetShowsWhereTheHostPutsIt) {
    constexpr int32_t W = 1000, H = 640;
    shell::testing::FakeView view;
    view.document = DocumentFacts{800, 600, 72, 1, "Untitled", {}};
    std::vector<Rect> sheets;
    Frame frame = DrawChrome(
        *device_, measure_, view, W, H, 1,
        [](Chrome& chrome) { chrome.Open(std::make_shared<NoticeSheet>("Nothing to export", "The document is empty.")); },
        &sheets);
    ASSERT_EQ(sheets.size(), 1u);
    const Rect sheet = sheets[0];
    PixelBuffer& pixels = *frame.Pixels;
    // The body, its hairline frame, and the canvas beyond the shadow.
    EXPECT_LE(Distance(GetPixel(pixels, int(sheet.X + 6), int(sheet.Y + sheet.Height / 2)), Byte(Ui::Panel)), 1);
    EXPECT_LE(Distance(GetPixel(pixels, int(sheet.X), int(sheet.Y + sheet.Height / 2)), Byte(Ui::Control)), 1);
    EXPECT_LE(Distance(GetPixel(pixels, int(sheet.X) - 14, int(sheet.Y + sheet.Height / 2)), Byte(Canvas)), 1);
    EXPECT_LE(Distance(GetPixel(pixels, int(sheet.X + sheet.Width) + 14, int(sheet.Y + 10)), Byte(Canvas)), 1);
    // The OK button: the one accent fill, inside the sheet's bottom right, on the device where recorded.
    const shell::testing::PaintCall* ok = nullptr;
    for (const shell::testing::PaintCall* fill : frame.Recorded.OfKind(shell::testing::PaintCall::Fill))
        if (fill->colour == Ui::Accent) ok = fill;
    ASSERT_NE(ok, nullptr);
    EXPECT_GT(ok->area.X, sheet.X + sheet.Width / 2);
    EXPECT_NEAR(ok->area.Y + ok->area.Height, sheet.Y + sheet.Height - 18, 1);
    EXPECT_LE(Distance(GetPixel(pixels, int(ok->area.X + 3), int(ok->area.Y + 3)), Byte(Ui::Accent)), 1);
    // Its title in the title row.
    const shell::testing::PaintCall* title = frame.Recorded.TextCall("Nothing to export");
    ASSERT_NE(title, nullptr);
    EXPECT_GE(InkColumns(pixels, Whole(title->area), Byte(Ui::Panel)).first, int(sheet.X + 18) - 1);
}

TEST_F(Direct2DChromePainterTest, KoreanChromeDrawsItsTexts) {
    Localizer::SetCurrent(Language::Korean);
    shell::testing::FakeView view;
    Frame frame = DrawChrome(*device_, measure_, view, 800, 500, 1);
    const std::string title(Localizer::Text(TextKey::WelcomeTitle));
    const shell::testing::PaintCall* call = frame.Recorded.TextCall(title);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->format.Family, "Malgun Gothic");
    EXPECT_GT(measure_.Measure(title, call->format, 10000, 1000).Width, 50);
    EXPECT_GE(InkColumns(*frame.Pixels, Whole(call->area), Byte(Canvas)).first, 0);
}

TEST_F(Direct2DChromePainterTest, MeasuredWidthsFollowTheDrawnText) {
    const TextFormat normal = Ui::MakeFormat(Ui::FormatKind::Normal, Language::English, 1);
    const TextFormat strong = Ui::MakeFormat(Ui::FormatKind::Strong, Language::English, 2);
    struct Case {
        std::string Text;
        TextFormat Format;
    };
    const std::vector<Case> cases = {
        {"i", normal}, {"Image Size", normal}, {"WWWWWWWWWW", normal}, {"Canvas Size", strong}, {"1,234 x 56", strong},
    };
    Target target(*device_, 640, 80);
    Direct2DChromePainter painter(target.Context(), measure_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text + " " + c.Format.ToString());
        const Size measured = measure_.Measure(c.Text, c.Format, 10000, 1000);
        const Rect box{20, 10, 600, 60};
        PixelBufferRef pixels = target.Draw({0, 0, 0, 1}, [&] { painter.DrawText(c.Text, box, {1, 1, 1, 1}, c.Format); });
        const auto [first, last] = InkColumns(*pixels, Whole(box), {0, 0, 0, 255});
        ASSERT_GE(first, 0);
        EXPECT_GE(first, 20 - 1);
        EXPECT_LE(last + 1, 20 + measured.Width + 3);
        EXPECT_GE(last + 1, 20 + measured.Width - 4);
        EXPECT_GT(measured.Height, c.Format.Size);
    }
    // Trailing spaces are not part of the width; a wrapping format breaks within its width.
    EXPECT_EQ(measure_.Measure("Layer  ", normal, 10000, 1000).Width, measure_.Measure("Layer", normal, 10000, 1000).Width);
    const TextFormat paragraph = Ui::MakeFormat(Ui::FormatKind::Paragraph, Language::English, 1);
    const std::string words = "The quick brown fox jumps over the lazy dog again and again";
    const Size one = measure_.Measure(words, paragraph, 10000, 10000);
    const Size wrapped = measure_.Measure(words, paragraph, 120, 10000);
    EXPECT_LE(wrapped.Width, 120);
    EXPECT_GE(wrapped.Height, 3 * one.Height);
    // Formats are made once per record.
    const size_t made = measure_.FormatCount();
    measure_.Measure("again", normal, 100, 100);
    EXPECT_EQ(measure_.FormatCount(), made);
}

TEST_F(Direct2DChromePainterTest, MissingFamiliesAreReplacedByInstalledOnesThatWriteTheLanguage) {
    ComPtr<IDWriteFontCollection> fonts;
    ASSERT_TRUE(SUCCEEDED(measure_.Factory()->GetSystemFontCollection(&fonts, FALSE)));
    struct Case {
        const char* Family;
        const char* Locale;
        char32_t Letter;
    };
    const std::vector<Case> cases = {
        {"Segoe UI", "en-us", U'a'},
        {"Malgun Gothic", "ko-kr", U'\uD55C'},
        {"No Such Family 7f3a", "en-us", U'a'},
        {"No Such Family 7f3a", "ko-kr", U'\uAE00'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Family) + " " + c.Locale);
        const std::wstring& chosen = measure_.InstalledFamily(c.Family, c.Locale);
        UINT32 index = 0;
        BOOL exists = FALSE;
        ASSERT_TRUE(SUCCEEDED(fonts->FindFamilyName(chosen.c_str(), &index, &exists)));
        ASSERT_TRUE(exists) << Win32::WideToUtf8(chosen);
        ComPtr<IDWriteFontFamily> found;
        ComPtr<IDWriteFont> font;
        ASSERT_TRUE(SUCCEEDED(fonts->GetFontFamily(index, &found)));
        ASSERT_TRUE(SUCCEEDED(found->GetFirstMatchingFont(DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                                          DWRITE_FONT_STYLE_NORMAL, &font)));
        BOOL writes = FALSE;
        font->HasCharacter(c.Letter, &writes);
        EXPECT_TRUE(writes) << Win32::WideToUtf8(chosen);
        EXPECT_FALSE(font->IsSymbolFont()) << Win32::WideToUtf8(chosen);
        // An installed family is its own choice.
        EXPECT_EQ(measure_.InstalledFamily(Win32::WideToUtf8(chosen), c.Locale), chosen);
    }
}

// Debian's Ghostscript font "Droid Sans Fallback" names Korean and has some syllables, but not 한, the
// digits or Latin letters: it is never the family of the Korean interface, even when asked for by name.
TEST_F(Direct2DChromePainterTest, AFamilyThatClaimsKoreanWithoutItsGlyphsIsSkipped) {
    ComPtr<IDWriteFontCollection> fonts;
    ASSERT_TRUE(SUCCEEDED(measure_.Factory()->GetSystemFontCollection(&fonts, FALSE)));
    UINT32 index = 0;
    BOOL exists = FALSE;
    fonts->FindFamilyName(L"Droid Sans Fallback", &index, &exists);
    if (!exists) GTEST_SKIP() << "Droid Sans Fallback is not installed";
    const auto writes = [&](const std::wstring& family, std::u32string_view letters) {
        UINT32 at = 0;
        BOOL found = FALSE;
        ComPtr<IDWriteFontFamily> matched;
        ComPtr<IDWriteFont> font;
        if (FAILED(fonts->FindFamilyName(family.c_str(), &at, &found)) || !found ||
            FAILED(fonts->GetFontFamily(at, &matched)) ||
            FAILED(matched->GetFirstMatchingFont(DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                                 DWRITE_FONT_STYLE_NORMAL, &font)))
            return false;
        for (const char32_t c : letters) {
            BOOL has = FALSE;
            if (FAILED(font->HasCharacter(UINT32(c), &has)) || !has) return false;
        }
        return true;
    };
    EXPECT_TRUE(writes(L"Droid Sans Fallback", U"\uAC00"));
    EXPECT_FALSE(writes(L"Droid Sans Fallback", U"\uD55C"));
    for (const char* family : {"Droid Sans Fallback", "Malgun Gothic"}) {
        const std::wstring& chosen = measure_.InstalledFamily(family, "ko-kr");
        EXPECT_NE(chosen, L"Droid Sans Fallback") << family;
        EXPECT_TRUE(writes(chosen, FamilyChoice::LanguageSample("ko-kr"))) << Win32::WideToUtf8(chosen);
    }
}

// Every interface text in Korean, as the device draws it in the Korean formats: no character lands on the
// empty glyph, and Hangul syllables come out as shapes of their own, not the one box that a font without
// them draws for each (a character no font has shows what that box looks like).
TEST_F(Direct2DChromePainterTest, KoreanTextsAreDrawnWithGlyphsNotBoxes) {
    Localizer::SetCurrent(Language::Korean);
    for (const Ui::FormatKind kind : {Ui::FormatKind::Normal, Ui::FormatKind::Small, Ui::FormatKind::Strong}) {
        const TextFormat format = Ui::MakeFormat(kind, Language::Korean, 1);
        for (const TextRow& row : TextTable::Rows()) {
            const std::u32string missing = measure_.MissingGlyphs(row.Korean, format);
            EXPECT_TRUE(missing.empty()) << row.Korean << " " << format.ToString();
        }
        // The symbols the chrome puts beside its texts, which a Korean font may lack, come from a family
        // that has them.
        for (const char* text : {"\uD45C\uC900 \u25BE", "\u2026", "\u00D7", "\u2022", "\u2192"})
            EXPECT_TRUE(measure_.MissingGlyphs(text, format).empty()) << text << " " << format.ToString();
        // A character that no font has is seen as drawn with the empty glyph.
        EXPECT_EQ(measure_.MissingGlyphs("\U000F0000 \uAC00", format), U"\U000F0000");
    }

    const TextFormat format = Ui::MakeFormat(Ui::FormatKind::Normal, Language::Korean, 2);
    Target target(*device_, 48, 48);
    Direct2DChromePainter painter(target.Context(), measure_);
    const auto ink = [&](const char* text) {
        PixelBufferRef pixels =
            target.Draw({0, 0, 0, 1}, [&] { painter.DrawText(text, {4, 4, 40, 40}, {1, 1, 1, 1}, format); });
        std::vector<uint8_t> levels;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 48; ++x) levels.push_back(GetPixel(*pixels, x, y).G);
        return levels;
    };
    const auto inked = [](const std::vector<uint8_t>& levels) {
        return std::count_if(levels.begin(), levels.end(), [](uint8_t v) { return v > 64; });
    };
    const std::vector<uint8_t> box = ink("\U000F0000");
    std::vector<std::vector<uint8_t>> shapes;
    for (const char* letter : {"\uAC00", "\uD55C", "\uAE00", "\uB808", "1"}) {
        SCOPED_TRACE(letter);
        shapes.push_back(ink(letter));
        EXPECT_GT(inked(shapes.back()), 20);
        EXPECT_NE(shapes.back(), box);
    }
    for (size_t a = 0; a < shapes.size(); ++a)
        for (size_t b = a + 1; b < shapes.size(); ++b) EXPECT_NE(shapes[a], shapes[b]) << a << " " << b;
}

TEST_F(Direct2DChromePainterTest, TextStaysInsideItsBox) {
    const TextFormat normal = Ui::MakeFormat(Ui::FormatKind::Normal, Language::English, 1);
    Target target(*device_, 300, 60);
    Direct2DChromePainter painter(target.Context(), measure_);
    const Rect box{10, 10, 40, 30};
    PixelBufferRef pixels =
        target.Draw({0, 0, 0, 1}, [&] { painter.DrawText("A long label that does not fit", box, {1, 1, 1, 1}, normal); });
    EXPECT_GE(InkColumns(*pixels, Whole(box), {0, 0, 0, 255}).first, 10);
    EXPECT_EQ(InkColumns(*pixels, {51, 0, 249, 60}, {0, 0, 0, 255}).first, -1);
}

TEST_F(Direct2DChromePainterTest, PrimitivesLandOnTheirPixels) {
    Target target(*device_, 120, 80);
    Direct2DChromePainter painter(target.Context(), measure_);
    PixelBufferRef picture = PixelBuffer::Allocate(2, 1);
    ormolite::testing::SetPixel(*picture, 0, 0, 255, 0, 0, 255);
    ormolite::testing::SetPixel(*picture, 1, 0, 0, 0, 255, 255);
    std::shared_ptr<IChromeBitmap> bitmap;
    const std::vector<Colour> stops = {{0, 0, 0, 1}, {1, 1, 1, 1}};
    PixelBufferRef pixels = target.Draw({0, 0, 0, 1}, [&] {
        painter.FillRectangle({2, 2, 10, 10}, {0, 1, 0, 1});
        painter.DrawRectangle({20.5, 2.5, 10, 10}, {1, 1, 0, 1}, 1);
        painter.DrawLine({40, 5.5}, {50, 5.5}, {0, 1, 1, 1}, 1);
        painter.FillEllipse({60, 7}, 5, 5, {1, 0, 1, 1});
        painter.DrawEllipse({80, 7}, 5, 5, {1, 1, 1, 1}, 2);
        painter.FillGradient({0, 30, 120, 10}, {0, 30}, {120, 30}, stops);
        bitmap = painter.Upload(*picture);
        painter.DrawBitmap(*bitmap, {0, 50, 40, 20}, 1);
        painter.DrawBitmap(*bitmap, {60, 50, 40, 20}, 0.5f);
    });
    EXPECT_EQ(bitmap->Width(), 2);
    EXPECT_EQ(bitmap->Height(), 1);
    struct Probe {
        int X, Y;
        Rgba Expected;
        int Tolerance;
    };
    const std::vector<Probe> probes = {
        {6, 6, {0, 255, 0, 255}, 0},        {13, 6, {0, 0, 0, 255}, 0},       // fill and its edge
        {20, 6, {255, 255, 0, 255}, 0},     {25, 6, {0, 0, 0, 255}, 0},       // outline, hollow inside
        {45, 5, {0, 255, 255, 255}, 0},     {52, 5, {0, 0, 0, 255}, 0},       // flat end
        {60, 7, {255, 0, 255, 255}, 0},     {80, 7, {0, 0, 0, 255}, 0},       // filled and outlined circle
        {85, 7, {255, 255, 255, 255}, 40},  {2, 35, {0, 0, 0, 255}, 12},      // ring; gradient's dark end
        {117, 35, {255, 255, 255, 255}, 12},                                  // light end
        {5, 60, {255, 0, 0, 255}, 2},       {35, 60, {0, 0, 255, 255}, 2},    // bitmap stretched
        {65, 60, {128, 0, 0, 255}, 3},                                        // half opacity
    };
    for (const Probe& p : probes)
        EXPECT_LE(Distance(GetPixel(*pixels, p.X, p.Y), p.Expected), p.Tolerance)
            << p.X << "," << p.Y << " " << GetPixel(*pixels, p.X, p.Y).ToString();
    // Gamma 2.2 interpolation is interpolation of the stored (sRGB) values: the middle of a black-to-white
    // ramp is the half of 255, not the brighter half of linear light.
    EXPECT_NEAR(GetPixel(*pixels, 60, 35).R, 128, 3);
}

TEST_F(Direct2DChromePainterTest, RefusedAndForeignPicturesAreErrors) {
    Target target(*device_, 16, 16);
    Direct2DChromePainter painter(target.Context(), measure_);
    shell::testing::RecordingBitmap foreign(2, 2);
    PixelBufferRef huge = PixelBuffer::Allocate(20000, 1);
    target.Draw({0, 0, 0, 1}, [&] {
        EXPECT_THROW(painter.Upload(*huge), HResultException);
        EXPECT_THROW(painter.DrawBitmap(foreign, {0, 0, 4, 4}, 1), ArgumentError);
    });
}

constexpr Rgba BlackPixel{0, 0, 0, 255}, GreenPixel{0, 255, 0, 255}, RedPixel{255, 0, 0, 255}, BluePixel{0, 0, 255, 255};

struct Probe {
    int X, Y;
    Rgba Expected;
};

void ExpectProbes(PixelBuffer& pixels, const std::vector<Probe>& probes, int tolerance) {
    for (const Probe& p : probes)
        EXPECT_LE(Distance(GetPixel(pixels, p.X, p.Y), p.Expected), tolerance)
            << p.X << "," << p.Y << " " << GetPixel(pixels, p.X, p.Y).ToString();
}

TEST_F(Direct2DChromePainterTest, AClipCutsFillsAndTextsAtItsEdge) {
    const TextFormat strong = Ui::MakeFormat(Ui::FormatKind::Strong, Language::English, 2);
    Target target(*device_, 160, 60);
    Direct2DChromePainter painter(target.Context(), measure_);
    const Rect clip{10.4, 10.4, 40, 30};  // aliased: whole pixels 10 to 49 across
    PixelBufferRef pixels = target.Draw({0, 0, 0, 1}, [&] {
        painter.PushClip(clip);
        painter.FillRectangle({0, 0, 160, 60}, {0, 1, 0, 1});
        painter.DrawText("WWWWWWWW", {20, 10, 140, 30}, {1, 1, 1, 1}, strong);
        painter.PopClip();
        EXPECT_EQ(painter.ClipDepth(), 0);
        // After the pop the whole target takes drawing again.
        painter.FillRectangle({150, 50, 10, 10}, {1, 0, 0, 1});
    });
    ExpectProbes(*pixels,
                 {{5, 5, BlackPixel}, {12, 12, GreenPixel}, {11, 38, GreenPixel}, {9, 20, BlackPixel},
                  {12, 41, BlackPixel}, {70, 20, BlackPixel}, {155, 55, RedPixel}},
                 1);
    // The text is drawn inside the clip and cut at its right edge, though its own box goes on.
    const auto [first, last] = InkColumns(*pixels, {10, 10, 40, 30}, GreenPixel);
    EXPECT_GE(first, 20 - 1);
    EXPECT_GE(last, 45);
    EXPECT_LE(last, 49);
    EXPECT_EQ(InkColumns(*pixels, {50, 0, 110, 50}, BlackPixel).first, -1);
}

TEST_F(Direct2DChromePainterTest, NestedClipsIntersectAndUnbalancedOnesAreClosedAtTheFrameEnd) {
    Target target(*device_, 80, 80);
    // Nested: the inner clip narrows the outer; after its pop the outer holds again.
    {
        Direct2DChromePainter painter(target.Context(), measure_);
        PixelBufferRef pixels = target.Draw({0, 0, 0, 1}, [&] {
            painter.PushClip({10, 10, 40, 40});
            painter.PushClip({30, 30, 40, 40});
            EXPECT_EQ(painter.ClipDepth(), 2);
            painter.FillRectangle({0, 0, 80, 80}, {0, 1, 0, 1});
            painter.PopClip();
            painter.FillRectangle({0, 0, 20, 80}, {0, 0, 1, 1});
            painter.PopClip();
            painter.PopClip();  // one too many: nothing
            EXPECT_EQ(painter.EndFrame(), 0);
        });
        ExpectProbes(*pixels,
                     {{35, 35, GreenPixel}, {49, 49, GreenPixel}, {20, 20, BlackPixel}, {55, 35, BlackPixel},
                      {35, 55, BlackPixel}, {15, 15, BluePixel}, {15, 55, BlackPixel}, {5, 15, BlackPixel}},
                     1);
    }
    // A panel that throws between its push and its pop: the painter's end closes the clips, the
    // drawing ends without an error and later drawing is not clipped.
    PixelBufferRef pixels = target.Draw({0, 0, 0, 1}, [&] {
        try {
            Direct2DChromePainter painter(target.Context(), measure_);
            painter.PushClip({0, 0, 10, 10});
            painter.PushClip({0, 0, 5, 5});
            throw std::runtime_error("a panel failed");
        } catch (const std::runtime_error&) {
        }
        Direct2DChromePainter next(target.Context(), measure_);
        next.FillRectangle({0, 0, 80, 80}, {1, 0, 0, 1});
        next.PushClip({0, 0, 40, 40});
        EXPECT_EQ(next.EndFrame(), 1);
    });
    ExpectProbes(*pixels, {{2, 2, RedPixel}, {70, 70, RedPixel}}, 0);
}

TEST_F(Direct2DChromePainterTest, MappedBitmapsLandWhereTheMapTakesThem) {
    // Red, green / blue, white.
    PixelBufferRef picture = PixelBuffer::Allocate(2, 2);
    ormolite::testing::SetPixel(*picture, 0, 0, 255, 0, 0, 255);
    ormolite::testing::SetPixel(*picture, 1, 0, 0, 255, 0, 255);
    ormolite::testing::SetPixel(*picture, 0, 1, 0, 0, 255, 255);
    ormolite::testing::SetPixel(*picture, 1, 1, 255, 255, 255, 255);
    constexpr Rgba White{255, 255, 255, 255};
    struct Case {
        const char* Name;
        Affine Map;
        std::vector<Probe> Probes;  // pixels near the quadrants' outer corners, away from interpolation
    };
    const std::vector<Case> cases = {
        {"scaled and moved", {10, 0, 0, 10, 20, 10},
         {{21, 11, RedPixel}, {38, 11, GreenPixel}, {21, 28, BluePixel}, {38, 28, White},
          {18, 11, BlackPixel}, {41, 20, BlackPixel}, {30, 31, BlackPixel}}},
        {"mirrored", {-10, 0, 0, 10, 100, 10},
         {{98, 11, RedPixel}, {81, 11, GreenPixel}, {98, 28, BluePixel}, {101, 20, BlackPixel}, {78, 20, BlackPixel}}},
        // A quarter turn: (x, y) goes to (60 - 10 y, 35 + 10 x).
        {"turned", {0, 10, -10, 0, 60, 35},
         {{58, 36, RedPixel}, {58, 53, GreenPixel}, {41, 36, BluePixel}, {41, 53, White}, {61, 45, BlackPixel}}},
    };
    Target target(*device_, 120, 70);
    Direct2DChromePainter painter(target.Context(), measure_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PixelBufferRef pixels = target.Draw({0, 0, 0, 1}, [&] {
            std::shared_ptr<IChromeBitmap> bitmap = painter.Upload(*picture);
            painter.DrawBitmapMapped(*bitmap, c.Map, 1);
        });
        ExpectProbes(*pixels, c.Probes, 3);
    }
    // The context's own transform applies after the map and is the same afterwards.
    PixelBufferRef pixels = target.Draw({0, 0, 0, 1}, [&] {
        const D2D1_MATRIX_3X2_F shifted = D2D1::Matrix3x2F::Translation(50, 5);
        target.Context()->SetTransform(&shifted);
        std::shared_ptr<IChromeBitmap> bitmap = painter.Upload(*picture);
        painter.DrawBitmapMapped(*bitmap, {10, 0, 0, 10, 20, 10}, 0.5f);
        D2D1_MATRIX_3X2_F after{};
        target.Context()->GetTransform(&after);
        EXPECT_EQ(std::memcmp(&after, &shifted, sizeof after), 0);
        target.Context()->SetTransform(D2D1::Matrix3x2F::Identity());
    });
    ExpectProbes(*pixels, {{71, 16, {128, 0, 0, 255}}, {88, 33, {128, 128, 128, 255}}, {21, 11, BlackPixel}}, 3);
    shell::testing::RecordingBitmap foreign(2, 2);
    target.Draw({0, 0, 0, 1}, [&] { EXPECT_THROW(painter.DrawBitmapMapped(foreign, {}, 1), ArgumentError); });
}

// The layers panel of a real view drawn on the device and recorded with the same measurer: each row's
// thumbnail shows its layer's pixels where the recorded map puts them, over the checkerboard.
TEST_F(Direct2DChromePainterTest, LayersPanelThumbnailsLandWhereTheRecordingSays) {
    constexpr int32_t W = 1280, H = 800;
    shell::testing::ScriptedPlatform platform;
    ormolite::testing::FakeGlyphSource glyphs;
    CanvasView view(std::make_unique<SoftwareRenderBackend>(), glyphs, platform);
    // Bottom to top: a red layer over the canvas, a blue one on the canvas's right half.
    ASSERT_TRUE(view.Open(shell::testing::MakeDocument(100, 100, {shell::testing::PixelLayer("Under", 100, 100, {255, 0, 0, 255}),
                                                                  shell::testing::PixelLayer("Right half", 50, 100,
                                                                                             {0, 0, 255, 255}, {50, 0})}),
                          std::nullopt, std::nullopt, false));
    shell::testing::FakeView facts;
    facts.document = DocumentFacts{100, 100, 72, 1, "x", {}};
    shell::testing::FakeHost host;
    Frame frame;
    {
        Chrome chrome(facts, host, measure_, [] {}, [](int32_t) { return false; });
        Panels panels(view, chrome);
        chrome.SetPanels(panels.Callbacks());
        frame.Recorded = shell::testing::RecordingPainter(Size{double(W), double(H)});
        chrome.Draw(frame.Recorded, W, H, 1);
        // The recording's pictures are not the device's.
        panels.Pictures().Clear();
        Target target(*device_, W, H);
        Direct2DChromePainter painter(target.Context(), measure_);
        frame.Pixels = target.Draw(Canvas, [&] {
            chrome.Draw(painter, W, H, 1);
            EXPECT_EQ(painter.ClipDepth(), 0);
        });
        EXPECT_EQ(panels.Pictures().BitmapCount(), 2u);
    }
    view.Dispose();
    PixelBuffer& pixels = *frame.Pixels;

    // The pictures in row order (top row first): each clip of a picture with the map drawn inside it.
    struct Picture {
        Rect Clip;
        Affine Map;
        float Width, Height;
    };
    std::vector<Picture> pictures;
    std::optional<Rect> clip;
    for (const shell::testing::PaintCall& call : frame.Recorded.calls) {
        if (call.kind == shell::testing::PaintCall::Clip) clip = call.area;
        if (call.kind == shell::testing::PaintCall::MappedBitmap && clip)
            pictures.push_back({*clip, call.map, call.radiusX, call.radiusY});
    }
    ASSERT_EQ(pictures.size(), 2u);
    const std::vector<Rgba> colours = {BluePixel, RedPixel};
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        const Picture& p = pictures[i];
        // Where the map takes the bitmap's middle and its corners, a pixel inside.
        const double x0 = p.Map.Dx, y0 = p.Map.Dy;
        const double x1 = x0 + p.Map.M11 * p.Width, y1 = y0 + p.Map.M22 * p.Height;
        ExpectProbes(pixels,
                     {{int((x0 + x1) / 2), int((y0 + y1) / 2), colours[i]},
                      {int(x0) + 1, int(y0) + 1, colours[i]},
                      {int(std::ceil(x1)) - 2, int(std::ceil(y1)) - 2, colours[i]}},
                     3);
        // Outside the picture's clip the row's own panel shows, untouched by the bitmap.
        EXPECT_GT(Distance(GetPixel(pixels, int(p.Clip.X + p.Clip.Width) + 2, int(p.Clip.MidY())), colours[i]), 100);
    }
    // The half layer leaves the picture's left half to the checkerboard's greys.
    const Picture& half = pictures[0];
    const Rgba left = GetPixel(pixels, int(half.Clip.X) + 2, int(half.Clip.Y) + 2);
    EXPECT_TRUE(Distance(left, Byte({0.22f, 0.22f, 0.22f, 1})) <= 1 || Distance(left, Byte({0.32f, 0.32f, 0.32f, 1})) <= 1)
        << left.ToString();
    // The row names are on the device where recorded.
    for (const char* name : {"Under", "Right half"}) {
        SCOPED_TRACE(name);
        const shell::testing::PaintCall* call = frame.Recorded.TextCall(name);
        ASSERT_NE(call, nullptr);
        const Rgba ground = GetPixel(pixels, int(call->area.X + call->area.Width) - 2, int(call->area.Y) + 1);
        EXPECT_GE(InkColumns(pixels, Whole(call->area), ground).first, int(call->area.X) - 1);
    }
}

}  // namespace
}  // namespace ormolite::shell
