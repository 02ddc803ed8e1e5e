#pragma once
// ISelfTestWindow: a main window the self-test makes for one check and never shows, with a canvas view
// attached, the command table and its native menu bar, the document-file flows and, when asked for, the
// chrome. Windows answers with its real window and Direct2D; the tests answer with a software view over
// recorded menus, so every check that drives the whole program runs natively too.
//
// The window owns everything it made; destroying it disposes the chrome, the menu bar, the view and the
// window in that order, also when a check ends by an exception.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/base/PixelBuffer.h"

namespace ormolite::shell {

class CanvasView;
class Chrome;
class ICommandHost;
class INativeMenus;
class MenuBar;

class ISelfTestWindow {
public:
    virtual ~ISelfTestWindow() = default;

    virtual CanvasView& View() = 0;
    // The command host the command table runs behind (file flows, clipboard, messages).
    virtual ICommandHost& Host() = 0;
    // The menu bar built from the command table, already given to the window.
    virtual MenuBar& Menus() = 0;
    // The native menus under the menu bar, for reading labels back by position.
    virtual INativeMenus& NativeMenus() = 0;
    // The chrome, or null when the window was made without one.
    virtual Chrome* TheChrome() = 0;

    // Draws one frame; presents it (sync interval 1) when asked and the device has a swap chain.
    virtual void Render(bool present) = 0;
    // The back buffer as premultiplied R, G, B, A, owned by the caller; none when there is no frame.
    virtual PixelBufferRef CaptureBackBuffer() = 0;
    // Sends the window the menu-command message for `id` with a zero parameter, through its procedure.
    virtual void SendCommand(int32_t id) = 0;

    // The document-file flows' own operations (no dialogs: the window's flows are quiet).
    // Saves the current document as a project file; false when it was not written.
    virtual bool WriteProject(const std::string& path) = 0;
    // Opens a project, PSD or image file in a new tab; false when it did not open.
    virtual bool OpenPath(const std::string& path) = 0;
    // Files dropped onto the canvas area.
    virtual void Drop(const std::vector<std::string>& paths) = 0;
    // PNG bytes dropped onto the tab strip's new-tab place.
    virtual void DropImage(std::span<const uint8_t> png) = 0;

    // ---- Menu check: the platform's own image codecs ----
    // Writes the pixels as a JPEG file (quality 0.9 over white) through the platform's imaging component,
    // replacing a file there; false when this window has no JPEG encoder. Raises when it cannot be written.
    virtual bool WriteJpeg(PixelBuffer& pixels, const std::string& path) = 0;
    // The image file decoded by the platform's imaging component in the window's pixel layout, as
    // premultiplied R, G, B, A owned by the caller. Raises when it cannot be decoded.
    virtual PixelBufferRef ReadImage(const std::string& path) = 0;
};

}  // namespace ormolite::shell
