/*
 * Tests CanvasBench in four ways: the generated ramp image, the pixel budget a fitted frame is
 * judged by, a full Run on the test device, and Time's frame loop. Time is observed through
 * RecordingBackend, a software backend wrapper that logs clears, reads and where each frame's
 * first draw lands. The Run and Time tests also count live buffers or release surfaces before
 * disposing, so whatever the benchmark allocates must be given back.
 */
#include "shell/diagnostics/CanvasBench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/render/SoftwareBackend.h"
#include "shell/diagnostics/BenchSupport.h"
#include "tests/TestSupport.h"
#include "tests/shell/diagnostics/BenchTestDevice.h"

namespace ormolite::shell {
namespace {

using ormolite::testing::GetPixel;

TEST(CanvasBenchFill, IsAnOpaqueHorizontalRampOnEveryRow) {
    struct Case {
        int32_t width, x;
        uint8_t red;
    };
    // Width 1 divides by 1, not by 0; the ends of a wider ramp are 0 and 255.
    for (const Case& c : {Case{1, 0, 0}, Case{2, 0, 0}, Case{2, 1, 255}, Case{256, 128, 128}, Case{256, 255, 255},
                          Case{1000, 500, 127}}) {
        // The 1000-wide case expects 127 at x 500, while the 256-wide one expects 128 at x 128, so
        // the cases pin how a fraction of the ramp is rounded and not only its ends.
        PixelBufferRef image = CanvasBench::Fill(c.width, 3);
        for (int32_t y = 0; y < 3; ++y)
            EXPECT_EQ(GetPixel(*image, c.x, y), (Rgba{c.red, uint8_t(255 - c.red), 128, 255}))
                << "width " << c.width << " at " << c.x << ", " << y;
    }
}

TEST(CanvasBenchBudget, AFittedFrameMayReadFourViewsOfPixels) {
    struct Case {
        int64_t pixelsRead;
        bool within;
    };
    // The limit is inclusive: exactly four times ViewPixels (4,096,000 here) passes and one pixel
    // more fails. DocumentPixels is set far larger to show it plays no part in the verdict.
    const int64_t view = 1280 * 800;
    for (const Case& c : {Case{view, true}, Case{4 * view, true}, Case{4 * view + 1, false}, Case{100000000, false}}) {
        CanvasBench::Result result;
        result.DocumentPixels = 100000000;
        result.ViewPixels = view;
        result.PixelsRead = c.pixelsRead;
        EXPECT_EQ(result.WithinBudget(), c.within) << c.pixelsRead;
        EXPECT_EQ(CanvasBench::Failure(result).has_value(), !c.within) << c.pixelsRead;
    }
    // DocumentPixels is left at its default here; the failure text quotes only PixelsRead and
    // ViewPixels.
    CanvasBench::Result over;
    over.ViewPixels = view;
    over.PixelsRead = 100000000;
    EXPECT_EQ(CanvasBench::Failure(over),
              "a frame reads 100000000 pixels for a window of 1024000: the cost is following the document");
    EXPECT_NE(over.ToString().find("WithinBudget = False"), std::string::npos) << over.ToString();
}

TEST(CanvasBenchRun, MeasuresALargeDocumentInAWindowSizedView) {
    testing::BenchTestDevice device;
    // Taken before the device makes anything, so any buffer Run leaves alive shows up as a
    // difference.
    const int32_t before = PixelBuffer::LiveCount();
    const CanvasBench::Result result = CanvasBench::Run(device, 1500, 320, 200);
    EXPECT_EQ(PixelBuffer::LiveCount(), before) << "the image and the read-backs are released";
    EXPECT_EQ(result.DocumentPixels, 1500 * 1500);
    EXPECT_EQ(result.ViewPixels, 320 * 200);
    // Run must read exactly what a 320x200 view fitted to the 1500-square document needs, computed
    // here independently through the same viewport calls.
    const CanvasViewport fitted = ViewOf(320, 200).Fit(Size{1500, 1500});
    EXPECT_EQ(result.PixelsRead, fitted.PixelsToRead(Size{1500, 1500}));
    EXPECT_GT(result.PixelsRead, 0);
    EXPECT_TRUE(result.WithinBudget()) << result.ToString();
    EXPECT_TRUE(std::isfinite(result.FittedMs) && result.FittedMs > 0) << result.ToString();
    EXPECT_TRUE(std::isfinite(result.FullSizeMs) && result.FullSizeMs > 0) << result.ToString();
    EXPECT_EQ(result.PeakWorkingSetBytes, device.peakWorkingSet);
    // Run asks the device for a backend once, not once for each of its two timings.
    EXPECT_EQ(device.backendsMade, 1);
}

// A software backend whose surfaces note what the benchmark asks of them.
class RecordingBackend final : public IRenderBackend {
public:
    // Fresh is set by every Clear and reset by the next Draw, so FirstDrawX gains one entry per
    // cleared frame that draws, holding that draw's origin X.
    struct Log {
        int32_t Clears = 0, Reads = 0, ReadsBeforeLastClear = 0;
        std::vector<double> FirstDrawX;  // the first draw's placement after each clear
        bool Fresh = false;
    };

    std::string Name() const override { return "recording"; }
    std::unique_ptr<IRenderSurface> CreateSurface(int32_t width, int32_t height) override {
        // Each surface holds a reference to this backend's log, so surfaces must be gone before
        // the backend is; the timing test scopes its surface for that reason.
        return std::make_unique<Surface>(inner_.CreateSurface(width, height), log);
    }
    std::unique_ptr<IRenderSurface> CreateWindowSurface(int32_t, int32_t) override { return nullptr; }
    void Dispose() override { inner_.Dispose(); }

    Log log;

private:
    class Surface final : public IRenderSurface {
    public:
        Surface(std::unique_ptr<IRenderSurface> inner, Log& log) : inner_(std::move(inner)), log_(log) {}
        int32_t Width() const override { return inner_->Width(); }
        int32_t Height() const override { return inner_->Height(); }
        void Clear() override {
            ++log_.Clears;
            log_.Fresh = true;
            inner_->Clear();
        }
        void Draw(const LayerDraw& draw) override {
            if (log_.Fresh) log_.FirstDrawX.push_back(draw.Placement.Origin.X);
            log_.Fresh = false;
            inner_->Draw(draw);
        }
        void PushClip(const Rect& rect) override { inner_->PushClip(rect); }
        void PopClip() override { inner_->PopClip(); }
        PixelBufferRef Read() override {
            ++log_.Reads;
            return inner_->Read();
        }
        void Write(const PixelBufferPtr& pixels) override { inner_->Write(pixels); }
        void Dispose() override { inner_->Dispose(); }

    private:
        std::unique_ptr<IRenderSurface> inner_;
        Log& log_;
    };

    SoftwareRenderBackend inner_;
};

TEST(CanvasBenchTime, TimesTwelveFramesEachOnePixelFurtherRightAndReadsBackOnce) {
    PixelBufferRef image = CanvasBench::Fill(600, 600);
    const CanvasDocument document = SquareDocument(600, "bench", image.Get());
    RecordingBackend backend;
    {
        SurfaceGuard surface(backend.CreateSurface(160, 100));
        for (const double zoom : {0.0, 1.0}) {  // fitted, then 100 %
            const CanvasViewport fitted = ViewOf(160, 100).Fit(document.Size());
            // Zoom 0 marks the fitted view itself; 1.0 zooms the fitted view to 100 % about its
            // centre.
            const CanvasViewport viewport = zoom == 0 ? fitted : fitted.ZoomedTo(zoom, fitted.Center(), document.Size());
            // Resetting the log on each pass makes the counts below belong to a single Time call.
            backend.log = {};
            const double ms = CanvasBench::Time(document, viewport, *surface, backend);
            EXPECT_TRUE(std::isfinite(ms) && ms > 0);
            EXPECT_EQ(backend.log.Clears, 15) << "three warm-up frames and twelve timed ones";
            EXPECT_EQ(backend.log.Reads, 1);
            const std::vector<double>& x = backend.log.FirstDrawX;
            ASSERT_EQ(x.size(), 15u);
            // The three warm-up frames draw at the same place. From frame 3 on, each frame lands
            // one pixel right of the one before, so the first timed frame is already shifted from
            // the warm-ups.
            EXPECT_EQ(x[0], x[1]);
            EXPECT_EQ(x[1], x[2]);
            for (size_t i = 3; i < x.size(); ++i) EXPECT_DOUBLE_EQ(x[i] - x[i - 1], 1) << "frame " << i;
        }
    }
    backend.Dispose();
}

}  // namespace
}  // namespace ormolite::shell
