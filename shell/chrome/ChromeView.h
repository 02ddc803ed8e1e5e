#pragma once
// ChromeView: what the chrome and its sheets ask of the canvas view.
//
// The chrome keeps no copy of document or tool state: every control reads its value from the view when
// it is drawn and hands changes straight back. This interface is that conversation, kept small so that
// the chrome's logic is tested against a scripted view; the window passes an adapter over its CanvasView.
// Each change is one undo step of the view.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Geometry.h"

namespace ormolite::shell {

// The open document as the chrome shows it.
struct DocumentFacts {
    int32_t Width = 0;
    int32_t Height = 0;
    // Pixels per inch.
    double Resolution = 72;
    // Device pixels per document pixel.
    double Zoom = 1;
    std::string Title;
    // Why the person's last action did nothing, while that still holds (the status bar shows it in place
    // of the title); empty otherwise.
    std::string Notice;
    // The families of the chosen text layer that are not installed, each with the installed families
    // that draw its text instead ("" when none does). What the layer stores is left as it is.
    std::vector<std::pair<std::string, std::string>> MissingFonts;
    // A long filter or fill running as a background job: what it is ("Applying Motion Blur…") and the
    // share done, 0 to 1; empty and 0 while none runs.
    std::string Work;
    double WorkDone = 0;

    friend bool operator==(const DocumentFacts& a, const DocumentFacts& b) {
        return a.Width == b.Width && a.Height == b.Height && DoubleEquals(a.Resolution, b.Resolution) &&
               DoubleEquals(a.Zoom, b.Zoom) && a.Title == b.Title && a.Notice == b.Notice &&
               a.MissingFonts == b.MissingFonts && a.Work == b.Work && DoubleEquals(a.WorkDone, b.WorkDone);
    }
};

class IChromeView {
public:
    virtual ~IChromeView() = default;

    // None while no document is open.
    virtual std::optional<DocumentFacts> Document() const = 0;
    virtual void SetZoomPercent(double percent) = 0;
    // The document point under a window point; none off the document's view.
    virtual std::optional<Point> DocumentAt(const Point& windowPoint) const = 0;
    // A filter or adjustment preview is open.
    virtual bool IsFiltering() const = 0;
    // The brush colours as stored (not as a mask being edited shows them).
    virtual Rgba ForegroundColor() const = 0;
    virtual Rgba BackgroundColor() const = 0;
    // The canvas grows or shrinks around the anchor cell (0 to 8, reading order); new area gets the fill,
    // or stays transparent without one.
    virtual void ResizeCanvas(int32_t width, int32_t height, int32_t anchor, std::optional<Rgba> fill) = 0;
    virtual void ResizeImage(int32_t width, int32_t height, double resolution) = 0;
    virtual void SetResolution(double resolution) = 0;
    // Stops the running background job (the status bar's Cancel); nothing when none runs.
    virtual void CancelWork() {}
};

}  // namespace ormolite::shell
