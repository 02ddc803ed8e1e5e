#include "shell/platform/windows/Direct2DChromePainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/model/Localizer.h"
#include "shell/chrome/Chrome.h"
#include "shell/platform/windows/DirectWriteTextMeasure.h"
#include "shell/platform/windows/GraphicsDevice.h"
#include "shell/platform/windows/Win32.h"
#include "tests/TestSupport.h"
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
    view.document = DocumentFacts{640, 480, 72, 0.5, "photo.png"};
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
    view.document = DocumentFacts{800, 600, 72, 1, "Untitled"};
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

}  // namespace
}  // namespace ormolite::shell
