/*
 * Test doubles for the chrome's painter, text-measure, host and view interfaces. Each one records
 * what the chrome asks of it in public fields that a test reads afterwards, and answers queries
 * from public fields that a test sets beforehand. RecordingPainter turns each drawing call into a
 * PaintCall appended to `calls`, and OfKind and TextCall search that list. Upload hands back
 * RecordingBitmap objects whose sizes later bitmap draws copy into their records. FakeHost and
 * FakeView keep no state beyond their fields, so a test steers the next frame or event by changing
 * `now`, `ctrl`, `document` or `documentArea` between calls.
 */
#pragma once
// Stand-ins for the window around the chrome: a painter that records every call, a measurer with fixed
// metrics, a host with a settable clock and scripted popup answers, and a scripted canvas view.
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Utf16.h"
#include "shell/chrome/ChromeHost.h"
#include "shell/chrome/ChromePainter.h"
#include "shell/chrome/ChromeView.h"

namespace ormolite::shell::testing {

// One record per painter call. Only the fields that call supplies are filled; the rest stay
// value-initialised. Each push below lists the members in declaration order: kind, area, from, to,
// radiusX, radiusY, width, colour, text, format, stops, map.
struct PaintCall {
    enum Kind { Fill, Rectangle, Line, FillEllipse, Ellipse, Text, Gradient, Bitmap, MappedBitmap, Clip, Unclip } kind;
    Rect area;            // Fill, Rectangle, Text box, Gradient, Bitmap destination
    Point from, to;       // Line; ellipse centre in `from`
    // For Bitmap and MappedBitmap records these three hold the bitmap's width, its height and the
    // opacity, not radii and a stroke width.
    float radiusX = 0, radiusY = 0, width = 0;
    Colour colour;
    std::string text;
    TextFormat format;
    // Gradient stops, copied out of the caller's span so the record stays valid after the call
    // returns.
    std::vector<Colour> stops;
    Affine map;  // MappedBitmap
};

// Keeps only the size of the uploaded pixels, so a test can check which upload a later draw used
// but never its contents.
class RecordingBitmap final : public IChromeBitmap {
public:
    RecordingBitmap(int32_t w, int32_t h) : w_(w), h_(h) {}
    int32_t Width() const override { return w_; }
    int32_t Height() const override { return h_; }

private:
    int32_t w_, h_;
};

class RecordingPainter final : public IChromePainter {
public:
    explicit RecordingPainter(Size target = {1280, 800}) : target_(target) {}
    // Calls in the order they were issued. Clear empties this list but leaves uploads and
    // clipDepth as they are.
    std::vector<PaintCall> calls;
    // Sizes of the accepted uploads, in order. A refused upload is not recorded because the throw
    // comes before the push.
    std::vector<Size> uploads;
    // Each side is checked on its own: 16384 on both sides passes, while 16385 on either side
    // throws.
    int32_t maxBitmapSide = 16384;

    Size TargetSize() const override { return target_; }
    void FillRectangle(const Rect& area, const Colour& colour) override {
        calls.push_back({PaintCall::Fill, area, {}, {}, 0, 0, 0, colour, {}, {}, {}, {}});
    }
    void DrawRectangle(const Rect& area, const Colour& colour, float width) override {
        calls.push_back({PaintCall::Rectangle, area, {}, {}, 0, 0, width, colour, {}, {}, {}, {}});
    }
    void DrawLine(const Point& from, const Point& to, const Colour& colour, float width) override {
        calls.push_back({PaintCall::Line, {}, from, to, 0, 0, width, colour, {}, {}, {}, {}});
    }
    void FillEllipse(const Point& centre, float rx, float ry, const Colour& colour) override {
        calls.push_back({PaintCall::FillEllipse, {}, centre, {}, rx, ry, 0, colour, {}, {}, {}, {}});
    }
    void DrawEllipse(const Point& centre, float rx, float ry, const Colour& colour, float width) override {
        calls.push_back({PaintCall::Ellipse, {}, centre, {}, rx, ry, width, colour, {}, {}, {}, {}});
    }
    void DrawText(std::string_view text, const Rect& box, const Colour& colour, const TextFormat& format) override {
        calls.push_back({PaintCall::Text, box, {}, {}, 0, 0, 0, colour, std::string(text), format, {}, {}});
    }
    void FillGradient(const Rect& area, const Point& from, const Point& to, std::span<const Colour> stops) override {
        calls.push_back({PaintCall::Gradient, area, from, to, 0, 0, 0, {}, {}, {}, {stops.begin(), stops.end()}, {}});
    }
    std::shared_ptr<IChromeBitmap> Upload(PixelBuffer& pixels) override {
        // The device's limit: a bitmap larger than this is refused, as Direct2D refuses one.
        if (pixels.Width() > maxBitmapSide || pixels.Height() > maxBitmapSide)
            throw std::runtime_error("bitmap too large for the device");
        uploads.push_back({double(pixels.Width()), double(pixels.Height())});
        return std::make_shared<RecordingBitmap>(pixels.Width(), pixels.Height());
    }
    void DrawBitmap(const IChromeBitmap& bitmap, const Rect& destination, float opacity) override {
        // The bitmap's own size goes into radiusX/radiusY, separate from the destination
        // rectangle, so a test can tell a scaled draw from a same-size one.
        calls.push_back({PaintCall::Bitmap, destination, {}, {}, float(bitmap.Width()), float(bitmap.Height()),
                         opacity, {}, {}, {}, {}, {}});
    }

    void DrawBitmapMapped(const IChromeBitmap& bitmap, const Affine& map, float opacity) override {
        calls.push_back({PaintCall::MappedBitmap, {}, {}, {}, float(bitmap.Width()), float(bitmap.Height()), opacity, {},
                         {}, {}, {}, map});
    }
    void PushClip(const Rect& area) override {
        calls.push_back({PaintCall::Clip, area, {}, {}, 0, 0, 0, {}, {}, {}, {}, {}});
        // Net count of pushes over pops. A frame with balanced clips brings it back to its
        // starting value.
        ++clipDepth;
    }
    void PopClip() override {
        calls.push_back({PaintCall::Unclip, {}, {}, {}, 0, 0, 0, {}, {}, {}, {}, {}});
        --clipDepth;
    }
    int32_t clipDepth = 0;

    void Clear() { calls.clear(); }
    // The returned pointers point into `calls` and dangle after the next Clear, or after any push
    // that makes the vector reallocate.
    std::vector<const PaintCall*> OfKind(PaintCall::Kind kind) const {
        std::vector<const PaintCall*> found;
        for (const PaintCall& call : calls)
            if (call.kind == kind) found.push_back(&call);
        return found;
    }
    // Returns the first Text record whose string matches exactly, or nullptr. Without a Clear
    // beforehand, a match may come from an earlier frame.
    const PaintCall* TextCall(std::string_view text) const {
        for (const PaintCall& call : calls)
            if (call.kind == PaintCall::Text && call.text == text) return &call;
        return nullptr;
    }

private:
    // Fixed at construction. The sizes passed to the chrome's Draw do not change what TargetSize
    // reports.
    Size target_;
};

// Every UTF-16 unit is half the format's size wide; a line is 1.25 sizes high; wrapping formats break
// into as many lines as the width needs. The device it stands for draws every character except those in
// Unwritten, and nothing but blanks in a family of Glyphless.
class FixedMeasure final : public ITextMeasure {
public:
    // Families in which every character except the space counts as missing.
    std::set<std::string> Glyphless;
    // Code points that count as missing in every family.
    std::u32string Unwritten;
    // Counts every MissingGlyphs query, so a test can see whether the chrome asked at all.
    int32_t MissingCalls = 0;

    std::u32string MissingGlyphs(std::string_view text, const TextFormat& format) override {
        ++MissingCalls;
        std::u32string missing;
        // Each missing character is reported once, in first-seen order, and spaces never. For
        // example, "abca" with Unwritten "ab" gives "ab".
        for (const char32_t c : DecodeUtf8(text))
            if (c != U' ' && (Glyphless.count(format.Family) != 0 || Unwritten.find(c) != std::u32string::npos) &&
                missing.find(c) == std::u32string::npos)
                missing += c;
        return missing;
    }

    // Trailing spaces are dropped before measuring, so "Open " and "Open" measure the same. The
    // line-spacing argument is ignored. For example, "Open…" at size 12 is five UTF-16 units and
    // so 5 × 6 = 30 wide and 15 high.
    Size Measure(std::string_view text, const TextFormat& format, float maxWidth, float) override {
        std::string trimmed(text);
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        const double width = Utf16Length(trimmed) * format.Size * 0.5;
        const double lineHeight = format.Size * 1.25;
        // A non-wrapping format ignores maxWidth, and its width may exceed it.
        if (!format.Wrap) return {width, lineHeight};
        // The divisor is held at 1 or more so a zero or negative maxWidth cannot divide by zero.
        // Even empty text takes one line. For example, width 300 with maxWidth 120 gives ceil(2.5)
        // = 3 lines, and the returned width is capped at 120.
        const double lines = std::max(1.0, std::ceil(width / std::max(1.0f, maxWidth)));
        return {std::min<double>(width, maxWidth), lines * lineHeight};
    }
};

class FakeHost final : public IChromeHost {
public:
    // Starts above zero. Tests move time forward by adding to it before firing a timer.
    int64_t now = 1000;
    bool ctrl = false;
    int32_t invalidations = 0;
    // One entry per StartTimer call. Stopping a timer never removes its entry.
    std::vector<std::pair<int32_t, int32_t>> started;  // (id, ms)
    std::vector<int32_t> stopped;
    // Returned as the chosen index whatever items are offered.
    int32_t popupAnswer = -1;
    std::vector<PopupItem> lastPopupItems;
    std::vector<int32_t> lastPopupSeparators;
    // Overwritten on every Popup, including with nullopt when no anchor is given.
    std::optional<Rect> lastPopupAnchor;
    std::string decimalSeparator = ".";

    int64_t Milliseconds() const override { return now; }
    void StartTimer(int32_t id, int32_t ms) override { started.emplace_back(id, ms); }
    void StopTimer(int32_t id) override { stopped.push_back(id); }
    bool ControlHeld() const override { return ctrl; }
    void Invalidate() override { ++invalidations; }
    int32_t Popup(std::span<const PopupItem> items, std::span<const int32_t> separatorsAfter,
                  const std::optional<Rect>& anchor) override {
        lastPopupItems.assign(items.begin(), items.end());
        lastPopupSeparators.assign(separatorsAfter.begin(), separatorsAfter.end());
        lastPopupAnchor = anchor;
        return popupAnswer;
    }
    std::string DecimalSeparator() const override { return decimalSeparator; }
};

class FakeView final : public IChromeView {
public:
    // When empty, the view has no document, and the chrome then draws its welcome panel in place
    // of the status bar texts.
    std::optional<DocumentFacts> document;
    bool filtering = false;
    Rgba foreground{10, 20, 30, 255}, background{200, 210, 220, 255};
    // Every zoom the chrome commits, in order.
    std::vector<double> zooms;
    // Canvas, image, resolution and cancel requests, written as text in call order.
    std::vector<std::string> log;
    // Window points map to document points one to one inside this rectangle.
    Rect documentArea{48, 72, 968, 702};

    std::optional<DocumentFacts> Document() const override { return document; }
    void SetZoomPercent(double percent) override { zooms.push_back(percent); }
    std::optional<Point> DocumentAt(const Point& p) const override {
        if (!documentArea.Contains(p)) return std::nullopt;
        // For example, with the area at (96, 144), window point (100, 150) maps to document point
        // (4, 6).
        return Point{p.X - documentArea.X, p.Y - documentArea.Y};
    }
    bool IsFiltering() const override { return filtering; }
    Rgba ForegroundColor() const override { return foreground; }
    Rgba BackgroundColor() const override { return background; }
    void ResizeCanvas(int32_t w, int32_t h, int32_t anchor, std::optional<Rgba> fill) override {
        log.push_back("canvas " + std::to_string(w) + "x" + std::to_string(h) + " @" + std::to_string(anchor) + " " +
                      (fill ? fill->ToString() : std::string("none")));
    }
    void ResizeImage(int32_t w, int32_t h, double resolution) override {
        log.push_back("image " + std::to_string(w) + "x" + std::to_string(h) + " " + FormatDouble(resolution));
    }
    void SetResolution(double resolution) override { log.push_back("resolution " + FormatDouble(resolution)); }
    void CancelWork() override { log.push_back("cancel work"); }
};

}  // namespace ormolite::shell::testing
