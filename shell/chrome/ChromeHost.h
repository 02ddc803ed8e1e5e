#pragma once
// ChromeHost: what the chrome asks of the window around it besides drawing.
//
// The toolkit's tooltip clock, the window's timers, repaint requests, the native popup list and the
// system's number format. The window implements it with the tick count, SetTimer/KillTimer,
// InvalidateRect, TrackPopupMenuEx and the user's locale; tests implement it with a settable clock, a
// scripted popup answer and a chosen separator.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/Geometry.h"

namespace ormolite::shell {

// One item of a popup list: its label and whether it shows a check mark.
struct PopupItem {
    std::string Label;
    bool Checked = false;

    friend bool operator==(const PopupItem&, const PopupItem&) = default;
};

class IChromeHost {
public:
    virtual ~IChromeHost() = default;

    // A monotonic millisecond clock (the tick count); only differences mean anything.
    virtual int64_t Milliseconds() const = 0;
    // Starts (or restarts) the window's one-shot timer `id`; its expiry comes back as Chrome::Timer(id).
    virtual void StartTimer(int32_t id, int32_t milliseconds) = 0;
    virtual void StopTimer(int32_t id) = 0;
    // Whether Ctrl is held now (drags handed to a sheet read it on every call).
    virtual bool ControlHeld() const = 0;
    // Asks for a frame; never draws.
    virtual void Invalidate() = 0;
    // Shows a popup list and answers the chosen item's index, or -1 when it was dismissed. A separator
    // follows each item whose index is listed. With an anchor (window pixels) the list drops below it and
    // never covers it; without one it opens at the pointer.
    virtual int32_t Popup(std::span<const PopupItem> items, std::span<const int32_t> separatorsAfter,
                          const std::optional<Rect>& anchor) = 0;
    // The decimal separator of the person's number format, for numbers written for people (not for the
    // invariant texts that files and fields read back).
    virtual std::string DecimalSeparator() const = 0;
};

}  // namespace ormolite::shell
