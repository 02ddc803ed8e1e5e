/*
 * Implements both halves of the background-removal check. The model half, as it stands here,
 * returns a default result with no model installed. The canvas half opens a disc picture as a
 * document in a self-test window and runs the Remove Background command through the menu bar. With
 * a model, it then waits for the model, finishes the filter with chosen settings and inspects the
 * mask left on the layer. Run joins the two: it clears the GPU error and fills the Canvas slot
 * from the supplied canvas half, or with the not-run text. The canvas steps depend on their order,
 * since each reads the view state the one before leaves.
 */
#include "shell/diagnostics/AiCheck.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "core/workspace/SessionFiles.h"
#include "shell/canvas/CanvasView.h"
#include "shell/chrome/MenuBar.h"
#include "shell/diagnostics/SelfTest.h"

namespace ormolite::shell {

namespace {
// Command id handed to the menu bar, whose Run reports whether the command ran at all.
constexpr int32_t RemoveBackground = 610;
}  // namespace

// Passed is computed while printing, so the text always agrees with the fields it is derived from.
std::string AiCheck::Result::ToString() const {
    return RecordPrinter(TypeName)
        .Field("Installed", Installed)
        .Field("Device", Device)
        .Field("LoadMs", LoadMs)
        .Field("RunMs", RunMs)
        .Field("Inside", Inside)
        .Field("Outside", Outside)
        .Field("Error", Error)
        .Field("Passed", Passed())
        .Field("GpuError", GpuError)
        .Field("Canvas", Canvas)
        .Finish();
}

// A default Result has Installed false, which makes Passed true without looking at Inside or
// Outside.
AiCheck::Result AiCheck::RunModel() { return Result{}; }

AiCheck::Result AiCheck::Run(const CanvasHalf& canvas) {
    // The model's Installed flag decides what the canvas half expects: a refusal without a model,
    // a finished mask with one.
    const Result model = RunModel();
    // WithGpuError and WithCanvas each return an altered copy, leaving model unchanged; a null
    // CanvasHalf leaves SelfTest::NotRun as the Canvas text.
    return model.WithGpuError(std::nullopt)
        .WithCanvas(canvas ? canvas(model.Installed) : std::optional<std::string>(SelfTest::NotRun));
}

PixelBufferRef AiCheck::Disc(int32_t width, int32_t height, double radius) {
    PixelBufferRef image = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image->Row(y).data();
        for (int32_t x = 0; x < width; ++x) {
            // Worked: for 640 x 480 the centre is (320, 240), so pixel (320, 240) is at distance 0
            // and inside, while (10, 10) is about 386 away and outside a radius of 130.
            const double dx = x - width * 0.5, dy = y - height * 0.5;
            const bool inside = std::sqrt(dx * dx + dy * dy) <= radius;
            uint8_t* p = row + size_t(x) * 4;
            p[0] = inside ? 150 : 225;
            p[1] = inside ? 30 : 228;
            p[2] = inside ? 40 : 232;
            // Alpha 255 keeps every pixel opaque, so the picture has no transparency of its own
            // for the mask to follow.
            p[3] = 255;
        }
    }
    return image;
}

std::optional<std::string> AiCheck::RunCanvas(ISelfTestDevice& device, SurfaceFormat format, bool installed) {
    const std::unique_ptr<ISelfTestWindow> window = device.OpenWindow(format, 1024, 700, false);
    // A null window means the device makes no windows; the not-run text is returned as this half's
    // finding.
    if (!window) return std::string(SelfTest::NotRun);
    return RunCanvas(*window, installed);
}

std::optional<std::string> AiCheck::RunCanvas(ISelfTestWindow& window, bool installed) {
    CanvasView& view = window.View();
    // These sizes give the mask checks below a known answer: the centre (320, 240) lies on the
    // disc and (10, 10) far off it.
    PixelBufferRef disc = Disc(640, 480, 130);
    CanvasDocumentPtr document = SessionFiles::FromImage(disc.Get(), "disc");
    static_cast<void>(disc.Detach());  // the document holds the reference now; the view's history owns it
    view.Open(document, std::nullopt, std::string("disc"), false);
    view.ChooseTopImageLayer();
    // The layer is later looked up by this id in whatever document the view holds after the filter
    // finishes.
    const ImageLayerPtr active = view.ActiveLayer();
    if (!active) throw std::runtime_error("the disc document has no image layer");
    const Guid id = active->Id;

    const bool ran = window.Menus().Run(RemoveBackground);
    // Without a model the command must be refused, so a run is the failure and a refusal passes.
    if (!installed) return ran ? std::optional<std::string>("the plain build ran Remove Background") : std::nullopt;
    if (!ran) return "Remove Background did not run";

    // Up to Polls sleeps of 50 ms, calling Tick after each, and stopping as soon as
    // BackgroundWorking turns false.
    for (int32_t poll = 0; poll < Polls && view.BackgroundWorking(); ++poll) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        view.Tick();
    }
    // A view that stopped working without being ready failed; its own failure text is used, or
    // "timed out" when it gives none.
    if (!view.BackgroundReady()) return "the model did not answer: " + view.BackgroundFailure().value_or("timed out");

    view.ChangeSettings([](ToolSettings& settings) {
        settings.Filters = settings.Filters.WithBackground(BackgroundSettings{}
                                                               .WithQuality(BackgroundQuality::Advanced)
                                                               .WithRefine(12)
                                                               .WithContrast(25)
                                                               .WithShiftEdge(-2));
    });
    view.ShowFilter();
    // Captured before finishing, so an undo name that is unchanged afterwards shows that no
    // history step was added.
    const std::string undoBefore = view.UndoName();
    view.FinishFilter(true);

    const ImageLayerPtr layer = view.Document() ? view.Document()->Layer(id) : nullptr;
    if (!layer || !layer->Mask || !layer->Mask->Coverage) return "no mask was laid down";
    PixelBuffer& coverage = *layer->Mask->Coverage;
    if (coverage.Width() != 640 || coverage.Height() != 480)
        return "the mask is " + std::to_string(coverage.Width()) + "\u00D7" + std::to_string(coverage.Height());
    // Coverage is read as the first byte of the pixel at x * 4 in the row: (320, 240) on the disc
    // and (10, 10) in the corner.
    const int centre = coverage.Row(240)[320 * 4];
    const int corner = coverage.Row(10)[10 * 4];
    if (centre < 200 || corner > 55)
        return "the mask is " + std::to_string(centre) + " over the disc and " + std::to_string(corner) + " in the corner";
    if (view.UndoName() == undoBefore) return "no history step";
    if (!view.EditingMask()) return "the new mask is not the target";
    return std::nullopt;
}

}  // namespace ormolite::shell
