/*
 * Tests ClipboardAdapter, which puts and takes images as pixel buffers through this window's
 * clipboard. An image it puts comes back from Take with its placement for as long as the clipboard
 * still holds that put. Once another window empties the clipboard and puts a DIB, Take still reads
 * the pixels but gives no placement. Text alone yields no image, and a null image is refused
 * without disturbing the text already there.
 */
#include "shell/platform/windows/ClipboardAdapter.h"

#include <gtest/gtest.h>

#include "shell/platform/ClipboardImages.h"
#include "tests/TestSupport.h"
#include "tests/shell/platform/windows/HiddenWindow.h"

namespace ormolite::shell {
namespace {

using ormolite::testing::GetPixel;
using ormolite::testing::LiveBufferCheck;
using ormolite::testing::SetPixel;
using testing::HiddenWindow;

// Every alpha is 255, so the DIB route compares exactly, with no colour rounding.
PixelBufferRef Opaque() {
    PixelBufferRef pixels = PixelBuffer::Allocate(2, 2);
    SetPixel(*pixels, 0, 0, 200, 100, 50, 255);
    SetPixel(*pixels, 1, 0, 1, 2, 3, 255);
    SetPixel(*pixels, 0, 1, 9, 8, 7, 255);
    SetPixel(*pixels, 1, 1, 40, 50, 60, 255);
    return pixels;
}

void ExpectSame(PixelBuffer& expected, PixelBuffer& actual) {
    ASSERT_EQ(actual.Width(), expected.Width());
    ASSERT_EQ(actual.Height(), expected.Height());
    for (int32_t y = 0; y < expected.Height(); ++y)
        for (int32_t x = 0; x < expected.Width(); ++x) EXPECT_EQ(GetPixel(actual, x, y), GetPixel(expected, x, y));
}

const LayerTransform Placement{{5, 7}, {2, 2}, 30, false, true, LayerSampling::High};

TEST(ClipboardAdapterTest, PasteInTheSameWindowKeepsThePlacementUntilAnotherOwnerPuts) {
    LiveBufferCheck live;
    HiddenWindow window, other;
    ClipboardAdapter adapter(window.Handle());
    PixelBufferRef pixels = Opaque();
    ASSERT_TRUE(adapter.Put(pixels, Placement));

    std::optional<ClipboardImage> taken = adapter.Take();
    ASSERT_TRUE(taken && taken->Pixels);
    ExpectSame(*pixels, *taken->Pixels);
    EXPECT_EQ(taken->Placement, Placement);
    taken.reset();

    // Emptying the clipboard from another window changes its owner, and that change is what makes
    // the adapter drop the placement.
    ASSERT_TRUE(OpenClipboard(other.Handle()));
    EmptyClipboard();
    EXPECT_TRUE(Clipboard::Give(CF_DIB, ClipboardImages::Dib(*pixels)));
    CloseClipboard();
    taken = adapter.Take();
    ASSERT_TRUE(taken && taken->Pixels);
    ExpectSame(*pixels, *taken->Pixels);
    EXPECT_EQ(taken->Placement, std::nullopt);
}

TEST(ClipboardAdapterTest, NothingToTakeAndNothingToPut) {
    LiveBufferCheck live;
    HiddenWindow window;
    ClipboardAdapter adapter(window.Handle());
    ASSERT_TRUE(adapter.PutText("line\nnext"));
    EXPECT_FALSE(adapter.Take().has_value());  // text only: no image

    EXPECT_FALSE(adapter.Put(nullptr, Placement));
    ASSERT_TRUE(OpenClipboard(window.Handle()));
    const std::optional<std::vector<uint8_t>> text = Clipboard::Read(CF_UNICODETEXT);
    CloseClipboard();
    ASSERT_TRUE(text);  // the refused image left the text in place
    // The bytes are read as a NUL-terminated wide string; the lone newline has been widened to CR
    // LF.
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(text->data())), L"line\r\nnext");
}

}  // namespace
}  // namespace ormolite::shell
