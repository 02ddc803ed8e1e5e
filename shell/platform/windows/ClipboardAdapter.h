#pragma once
// ClipboardAdapter: the window's system clipboard as the canvas and the command table use it. Images go
// out with the placement they were copied from and come back with it while the clipboard still holds
// what this window put there; text goes out as Unicode text.
#include <optional>
#include <string>

#include <windows.h>

#include "shell/canvas/CanvasServices.h"
#include "shell/platform/windows/Clipboard.h"

namespace ormolite::shell {

class ClipboardAdapter final : public ICanvasClipboard {
public:
    // The window owns what this adapter puts on the clipboard.
    explicit ClipboardAdapter(HWND window) : window_(window), clipboard_(window) {}

    // False also for no image: nothing is put then.
    bool Put(const PixelBufferPtr& pixels, const LayerTransform& placement) override;
    // None when another program holds the clipboard or it holds no readable image.
    std::optional<ClipboardImage> Take() override;
    bool PutText(const std::string& text) override;

    const Clipboard& System() const noexcept { return clipboard_; }

private:
    HWND window_;
    Clipboard clipboard_;
};

}  // namespace ormolite::shell
