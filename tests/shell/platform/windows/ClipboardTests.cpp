/*
 * Tests Clipboard, which puts an image both as a registered PNG format and as CF_DIB, and
 * remembers the placement and clipboard sequence of its own put. Take opens the clipboard and
 * reads the PNG when one is present, otherwise the DIB. It gives the placement back only while the
 * clipboard still holds its own put, and its Opened flag tells a failed open apart from an empty
 * result. The static Give and Read move raw bytes in one format and need the clipboard already
 * open, so the tests open and close it around them. Text goes through PutText with Windows line
 * ends.
 */
#include "shell/platform/windows/Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

#include "shell/platform/ClipboardImages.h"
#include "tests/TestSupport.h"
#include "tests/shell/platform/windows/HiddenWindow.h"

namespace ormolite::shell {
namespace {

using ormolite::testing::GetPixel;
using ormolite::testing::LiveBufferCheck;
using ormolite::testing::SetPixel;
using testing::HiddenWindow;

// Opaque, transparent and half-covered pixels: the last kind is where straight and premultiplied colour
// part ways.
PixelBufferRef Sample() {
    PixelBufferRef pixels = PixelBuffer::Allocate(3, 2);
    SetPixel(*pixels, 0, 0, 200, 100, 50, 255);
    SetPixel(*pixels, 1, 0, 0, 0, 0, 0);
    SetPixel(*pixels, 2, 0, 10, 20, 30, 60);
    SetPixel(*pixels, 0, 1, 1, 2, 3, 255);
    SetPixel(*pixels, 1, 1, 120, 0, 60, 128);
    SetPixel(*pixels, 2, 1, 7, 7, 7, 7);
    return pixels;
}

// Alpha exactly, colour within one level (WIC premultiplies the PNG's straight colour by its own rounding).
void ExpectSamePixels(PixelBuffer& expected, PixelBuffer& actual, int tolerance) {
    ASSERT_EQ(actual.Width(), expected.Width());
    ASSERT_EQ(actual.Height(), expected.Height());
    // Alpha must match exactly; each colour channel may differ by up to tolerance levels, and the
    // DIB paths pass 0.
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x) {
            const Rgba e = GetPixel(expected, x, y), a = GetPixel(actual, x, y);
            EXPECT_EQ(a.A, e.A) << x << ", " << y;
            EXPECT_LE(std::abs(a.R - e.R), tolerance) << x << ", " << y;
            EXPECT_LE(std::abs(a.G - e.G), tolerance) << x << ", " << y;
            EXPECT_LE(std::abs(a.B - e.B), tolerance) << x << ", " << y;
        }
}

const LayerTransform Placement{{12, 34}, {3, 2}, 15, true, false, LayerSampling::High};

TEST(ClipboardTest, CopyAndPasteInOneWindowBringsThePlacementBack) {
    LiveBufferCheck live;
    HiddenWindow window;
    Clipboard clipboard(window.Handle());
    PixelBufferRef pixels = Sample();
    ASSERT_TRUE(clipboard.Put(*pixels, Placement));
    // A successful put records a nonzero clipboard sequence number.
    EXPECT_NE(clipboard.LastSequence(), 0u);

    Clipboard::Taken taken = clipboard.Take();
    EXPECT_TRUE(taken.Opened);
    ASSERT_TRUE(taken.Pixels);
    // The PNG route is allowed one level of colour error.
    ExpectSamePixels(*pixels, *taken.Pixels, 1);
    EXPECT_EQ(taken.Placement, Placement);

    // Both formats are there: the PNG is the core encoder's file, the DIB carries straight colour and
    // reads back exactly.
    ASSERT_TRUE(OpenClipboard(window.Handle()));
    const std::optional<std::vector<uint8_t>> png = Clipboard::Read(Clipboard::PngFormat());
    const std::optional<std::vector<uint8_t>> dib = Clipboard::Read(CF_DIB);
    CloseClipboard();
    ASSERT_TRUE(png && dib);
    const std::vector<uint8_t> encoded = ClipboardImages::Png(*pixels);
    // A clipboard block can be larger than the bytes given to it, so only the encoder's bytes at
    // its start are compared.
    ASSERT_GE(png->size(), encoded.size());
    EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), png->begin()));
    // The DIB decodes with no colour error at all.
    ExpectSamePixels(*pixels, *ClipboardImages::FromDib(*dib), 0);
}

TEST(ClipboardTest, AnotherProgramsCopyDropsThePlacementAndADibAloneIsRead) {
    LiveBufferCheck live;
    HiddenWindow window, other;
    Clipboard clipboard(window.Handle());
    PixelBufferRef pixels = Sample();
    ASSERT_TRUE(clipboard.Put(*pixels, Placement));

    // Another owner puts a DIB alone, as many programs do.
    ASSERT_TRUE(OpenClipboard(other.Handle()));
    EmptyClipboard();
    EXPECT_TRUE(Clipboard::Give(CF_DIB, ClipboardImages::Dib(*pixels)));
    CloseClipboard();

    Clipboard::Taken taken = clipboard.Take();
    EXPECT_TRUE(taken.Opened);
    ASSERT_TRUE(taken.Pixels);
    // A DIB alone is read exactly, and it carries no placement because this object did not put it.
    ExpectSamePixels(*pixels, *taken.Pixels, 0);
    EXPECT_EQ(taken.Placement, std::nullopt);
}

TEST(ClipboardTest, UnreadableImagesAreNotFound) {
    LiveBufferCheck live;
    HiddenWindow window;
    Clipboard clipboard(window.Handle());
    struct Case {
        const char* Name;
        UINT Format;
        std::vector<uint8_t> Bytes;
    };
    const std::vector<uint8_t> dib = ClipboardImages::Dib(*Sample());
    // The first case's bytes cannot decode as a PNG, the second keeps only the first 50 bytes of a
    // valid DIB, and the third is UTF-16 text with no image.
    const Case cases[] = {
        {"a PNG that is not one (the DIB beside it is not tried)", Clipboard::PngFormat(), {0x89, 'P', 'N', 'G', 1, 2, 3}},
        {"a DIB cut short", CF_DIB, std::vector<uint8_t>(dib.begin(), dib.begin() + 50)},
        {"text only", CF_UNICODETEXT, {'a', 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(OpenClipboard(window.Handle()));
        EmptyClipboard();
        EXPECT_TRUE(Clipboard::Give(c.Format, c.Bytes));
        // A valid DIB sits beside the bad PNG, to show that Take does not fall back to it.
        if (c.Format == Clipboard::PngFormat()) {
            EXPECT_TRUE(Clipboard::Give(CF_DIB, dib));
        }
        CloseClipboard();
        Clipboard::Taken taken = clipboard.Take();
        // The clipboard did open; it simply held nothing readable as an image.
        EXPECT_TRUE(taken.Opened);
        EXPECT_FALSE(taken.Pixels);
        EXPECT_EQ(taken.Placement, std::nullopt);
    }
}

TEST(ClipboardTest, TextGoesWithCrLfLineEndsAndANul) {
    HiddenWindow window;
    // The input mixes a bare LF, a CR LF, a lone CR and a three-byte UTF-8 sequence. Only the bare
    // LF gains a CR, and the UTF-8 sequence becomes one UTF-16 unit.
    ASSERT_TRUE(Clipboard::PutText(window.Handle(), "one\ntwo\r\nthree\r\xED\x95\x9C"));
    ASSERT_TRUE(OpenClipboard(window.Handle()));
    const std::optional<std::vector<uint8_t>> bytes = Clipboard::Read(CF_UNICODETEXT);
    CloseClipboard();
    ASSERT_TRUE(bytes);
    const std::wstring expected = L"one\r\ntwo\r\nthree\r\uD55C";
    // Seventeen characters plus the NUL, at two bytes each, need at least 36 bytes.
    ASSERT_GE(bytes->size(), (expected.size() + 1) * 2);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes->data())), expected);
}

TEST(ClipboardTest, AClipboardHeldElsewhereIsReportedToTheCaller) {
    LiveBufferCheck live;
    HiddenWindow window;
    Clipboard clipboard(window.Handle());
    PixelBufferRef pixels = Sample();
    ASSERT_TRUE(clipboard.Put(*pixels, Placement));
    const uint32_t sequence = clipboard.LastSequence();

    // Another thread (standing for another program) holds the clipboard open until told to let go.
    std::promise<bool> held;
    std::promise<void> release;
    // The holder uses its own window on its own thread, and the two promises let the main thread
    // wait until the clipboard is held and then free it.
    std::thread holder([&] {
        HiddenWindow owner;
        const bool opened = OpenClipboard(owner.Handle()) != FALSE;
        held.set_value(opened);
        release.get_future().wait();
        if (opened) CloseClipboard();
    });
    const bool opened = held.get_future().get();
    if (opened) {
        // The placement here differs from the one already put, so an unchanged LastPlacement shows
        // that the failed put stored nothing.
        EXPECT_FALSE(clipboard.Put(*pixels, LayerTransform{}));
        EXPECT_EQ(clipboard.LastSequence(), sequence);
        EXPECT_EQ(clipboard.LastPlacement(), Placement);  // nothing new remembered
        const Clipboard::Taken taken = clipboard.Take();
        EXPECT_FALSE(taken.Opened);
        EXPECT_FALSE(taken.Pixels);
        EXPECT_FALSE(Clipboard::PutText(window.Handle(), "text"));
    }
    // The thread is released and joined before the assertion, because a failing ASSERT returns at
    // once and destroying a joinable std::thread terminates the program.
    release.set_value();
    holder.join();
    ASSERT_TRUE(opened) << "the holding thread could not open the clipboard";
}

}  // namespace
}  // namespace ormolite::shell
