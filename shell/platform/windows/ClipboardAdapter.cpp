/*
 * Forwards the canvas's clipboard calls to Clipboard: a null image is refused before the clipboard
 * is opened, and Take turns a clipboard held elsewhere, or one with no readable image, into none.
 */
#include "shell/platform/windows/ClipboardAdapter.h"

#include <utility>

namespace ormolite::shell {

bool ClipboardAdapter::Put(const PixelBufferPtr& pixels, const LayerTransform& placement) {
    if (!pixels) return false;
    return clipboard_.Put(*pixels, placement);
}

std::optional<ClipboardImage> ClipboardAdapter::Take() {
    Clipboard::Taken taken = clipboard_.Take();
    if (!taken.Opened || !taken.Pixels) return std::nullopt;
    return ClipboardImage{std::move(taken.Pixels), taken.Placement};
}

bool ClipboardAdapter::PutText(const std::string& text) { return Clipboard::PutText(window_, text); }

}  // namespace ormolite::shell
