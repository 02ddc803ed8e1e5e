#pragma once
// Scripted pointer input for the canvas view: presses, moves and releases given in document points, with
// the modifier keys held on the scripted platform.
#include <cmath>
#include <vector>

#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell::testing {

using ormolite::testing::GetPixel;
using ormolite::testing::SetPixel;

constexpr int32_t VkEnter = 13, VkEscape = 27, VkBackspace = 8, VkLeft = 37, VkUp = 38, VkRight = 39, VkDown = 40;

class InputFixture : public CanvasFixture {
protected:
    // A 400 x 400 view at 100 %: one view point is one document pixel.
    void SetUp() override { View->Resize(400, 400, 1); }

    std::vector<Guid> OpenAtActualPixels(int32_t width, int32_t height, std::vector<ImageLayerPtr> layers) {
        std::vector<Guid> ids = OpenDocument(width, height, std::move(layers));
        View->ActualPixels();
        // A pan to whole view points, so that view and document points convert exactly.
        const Point origin = ViewAt({0, 0});
        View->PointerDown({0, 0}, true, false);
        View->PointerMoved({std::floor(origin.X) - origin.X, std::floor(origin.Y) - origin.Y}, false, false, false);
        View->PointerUp();
        const Point whole = ViewAt({0, 0});
        EXPECT_EQ(whole.X, std::floor(whole.X));
        EXPECT_EQ(whole.Y, std::floor(whole.Y));
        View->FrameDrawn();
        return ids;
    }

    Point ViewAt(Point document) const { return View->Viewport().ViewPoint(document, View->Document()->Size()); }
    // The document point the view computes for the view point of `document` (the same point up to
    // rounding), for building the same input by hand.
    Point RoundTrip(Point document) const {
        return View->Viewport().DocumentPoint(ViewAt(document), View->Document()->Size());
    }

    void Hold(bool shift = false, bool ctrl = false, bool alt = false) { Platform.Keys = {shift, ctrl, alt}; }
    void Press(Point document, bool doubleClick = false) { View->PointerDown(ViewAt(document), false, doubleClick); }
    void Move(Point document) {
        View->PointerMoved(ViewAt(document), Platform.Keys.Shift, Platform.Keys.Alt, Platform.Keys.Control);
    }
    void Release() { View->PointerUp(); }
    // A press, moves through every point after the first, and the release.
    void Drag(const std::vector<Point>& points) {
        Press(points.front());
        for (size_t i = 1; i < points.size(); ++i) Move(points[i]);
        Release();
    }
    void Click(Point document) { Drag({document}); }

    std::vector<std::string> StepNames() const {
        std::vector<std::string> names;
        for (const DocumentHistory::Entry& entry : View->History().UndoEntries()) names.push_back(entry.Name.DisplayText());
        return names;
    }
};

}  // namespace ormolite::shell::testing
