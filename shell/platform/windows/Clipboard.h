#pragma once
// Clipboard: pixels and text between the editor and the Windows clipboard. Cut, Copy and Copy Merged put
// pixels with the placement they were copied from; Paste takes an image and, while the clipboard still
// holds what this window put there (its sequence number has not moved), that placement too.
//
// An image goes out as the registered "PNG" format (a PNG file from the core's encoder) and as CF_DIB
// (straight alpha, ClipboardImages::Dib); it comes back from the PNG when there is one, else from the
// DIB. Text goes out as CF_UNICODETEXT with CR LF line ends. The bytes of each format are made and read
// by the portable ClipboardImages; this class only moves them through the system's movable global memory.
//
// The clipboard is shared with every other program and is held open only for the length of one call.
// When another program holds it, Put and PutText return false and Take answers not Opened: the caller
// says so to the person rather than letting a copy vanish. Nothing is retried. UI thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <windows.h>

#include "core/base/PixelBuffer.h"
#include "core/model/LayerTransform.h"

namespace ormolite::shell {

class Clipboard {
public:
    // The window that owns what this object puts on the clipboard.
    explicit Clipboard(HWND window) : window_(window) {}

    // Empties the clipboard and puts the image as PNG and as a DIB; the caller keeps the buffer. Both are
    // encoded before the clipboard is opened, so other programs wait no longer than the copy into global
    // memory. A format whose memory cannot be had is left out and the other still goes. Returns false
    // (and remembers nothing) when the clipboard could not be opened or neither format could be put.
    [[nodiscard]] bool Put(PixelBuffer& pixels, const LayerTransform& placement);

    struct Taken {
        bool Opened = false;    // false: another program held the clipboard
        PixelBufferRef Pixels;  // none when no readable image was there; owned by the caller
        std::optional<LayerTransform> Placement;  // when the clipboard still holds this window's last Put
    };
    // Reads the PNG when the clipboard has one (a PNG that cannot be decoded finds nothing, and the DIB is
    // not tried), else the DIB. An unreadable image writes "clipboard PNG unreadable: " or "clipboard DIB
    // unreadable: " and the reason to standard error.
    Taken Take();

    // Empties the clipboard and puts the text (ClipboardImages::UnicodeText). False when the clipboard
    // could not be opened or the text could not be put.
    [[nodiscard]] static bool PutText(HWND window, std::string_view text);

    // One format in, through movable global memory that the system owns once it is set. False when the
    // memory could not be had or the system refused it (then the memory is freed). The clipboard is open.
    static bool Give(UINT format, std::span<const uint8_t> bytes);
    // One format out: the whole global block (it may be longer than what the provider wrote); none when
    // the clipboard has no such data or it cannot be locked. The clipboard is open.
    static std::optional<std::vector<uint8_t>> Read(UINT format);

    // The registered "PNG" format, registered once per process.
    static UINT PngFormat();

    uint32_t LastSequence() const noexcept { return lastSequence_; }
    const std::optional<LayerTransform>& LastPlacement() const noexcept { return lastPlacement_; }

private:
    HWND window_;
    uint32_t lastSequence_ = 0;
    std::optional<LayerTransform> lastPlacement_;
};

}  // namespace ormolite::shell
