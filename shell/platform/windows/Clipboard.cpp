#include "shell/platform/windows/Clipboard.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "shell/platform/ClipboardImages.h"
#include "shell/platform/windows/ImageCodecs.h"

namespace ormolite::shell {

namespace {

// Holds the clipboard open for one call and closes it on every path. Another program that has it open
// usually lets go within milliseconds (clipboard viewers and managers read it on every change), so an
// open is tried a few times over about 100 ms before the clipboard counts as held elsewhere.
class OpenedClipboard {
public:
    explicit OpenedClipboard(HWND window) {
        for (int attempt = 0; attempt < 10 && !open_; ++attempt) {
            if (attempt > 0) Sleep(10);
            open_ = OpenClipboard(window) != FALSE;
        }
    }
    ~OpenedClipboard() {
        if (open_) CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    explicit operator bool() const noexcept { return open_; }

private:
    bool open_ = false;
};

class LockedGlobal {
public:
    explicit LockedGlobal(HGLOBAL memory) : memory_(memory), data_(memory ? GlobalLock(memory) : nullptr) {}
    ~LockedGlobal() {
        if (data_) GlobalUnlock(memory_);
    }
    LockedGlobal(const LockedGlobal&) = delete;
    LockedGlobal& operator=(const LockedGlobal&) = delete;
    void* Data() const noexcept { return data_; }

private:
    HGLOBAL memory_;
    void* data_;
};

void Report(const char* prefix, const std::exception& error) { std::fprintf(stderr, "%s%s\n", prefix, error.what()); }

}  // namespace

UINT Clipboard::PngFormat() {
    static const UINT format = RegisterClipboardFormatW(L"PNG");
    return format;
}

bool Clipboard::Give(UINT format, std::span<const uint8_t> bytes) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory) return false;
    {
        LockedGlobal locked(memory);
        if (!locked.Data()) {
            GlobalFree(memory);
            return false;
        }
        if (!bytes.empty()) std::memcpy(locked.Data(), bytes.data(), bytes.size());
    }
    if (!SetClipboardData(format, memory)) {
        GlobalFree(memory);
        return false;
    }
    return true;  // the system owns the memory now
}

std::optional<std::vector<uint8_t>> Clipboard::Read(UINT format) {
    HANDLE handle = GetClipboardData(format);
    if (!handle) return std::nullopt;
    LockedGlobal locked(handle);
    if (!locked.Data()) return std::nullopt;
    const uint8_t* data = static_cast<const uint8_t*>(locked.Data());
    return std::vector<uint8_t>(data, data + GlobalSize(handle));
}

bool Clipboard::Put(PixelBuffer& pixels, const LayerTransform& placement) {
    const std::vector<uint8_t> png = ClipboardImages::Png(pixels);
    const std::vector<uint8_t> dib = ClipboardImages::Dib(pixels);
    bool given = false;
    {
        OpenedClipboard open(window_);
        if (!open) return false;
        EmptyClipboard();
        // Both are tried: a DIB still serves when the PNG's memory could not be had.
        given = Give(PngFormat(), png);
        given = Give(CF_DIB, dib) || given;
    }
    if (!given) return false;
    lastSequence_ = GetClipboardSequenceNumber();
    lastPlacement_ = placement;
    return true;
}

Clipboard::Taken Clipboard::Take() {
    Taken taken;
    std::optional<std::vector<uint8_t>> png, dib;
    {
        OpenedClipboard open(window_);
        if (!open) return taken;
        taken.Opened = true;
        if (IsClipboardFormatAvailable(PngFormat())) png = Read(PngFormat());
        if (!png && IsClipboardFormatAvailable(CF_DIB)) dib = Read(CF_DIB);
    }
    if (lastPlacement_ && GetClipboardSequenceNumber() == lastSequence_) taken.Placement = lastPlacement_;
    if (png) {
        try {
            ImageLoader loader;
            taken.Pixels = loader.Load(*png);
        } catch (const std::exception& error) {
            Report("clipboard PNG unreadable: ", error);
        }
    } else if (dib) {
        try {
            taken.Pixels = ClipboardImages::FromDib(*dib);
        } catch (const std::exception& error) {
            Report("clipboard DIB unreadable: ", error);
        }
    }
    if (!taken.Pixels) taken.Placement.reset();  // a placement only ever comes with pixels
    return taken;
}

bool Clipboard::PutText(HWND window, std::string_view text) {
    const std::vector<uint8_t> bytes = ClipboardImages::UnicodeText(text);
    OpenedClipboard open(window);
    if (!open) return false;
    EmptyClipboard();
    return Give(CF_UNICODETEXT, bytes);
}

}  // namespace ormolite::shell
