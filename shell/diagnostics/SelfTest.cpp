/*
 * Runs the whole self-test on one device and turns the results into a report and an exit code. Run
 * creates the device, probes both surface formats, and checks the kernel ABI. It decodes or
 * synthesizes the test image, then runs the histogram check, the window present, and the menu, UI,
 * files, tools, AI and render checks, followed by three benchmarks. Every step adds to one shared
 * FailureList, and the guard helpers turn an escaping std::exception into an entry in that list.
 * Only after all checks have run are the image and the effect cache released and the live pixel
 * buffers counted. The report is then written to standard output and, when a path is given, to a
 * file, and each failure is echoed to standard error.
 */
#include "shell/diagnostics/SelfTest.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <span>
#include <system_error>

#include "core/base/Errors.h"
#include "core/base/Numeric.h"
#include "core/kernels/PixelKernels.h"
#include "core/project/DocumentFiles.h"
#include "core/render/EffectRendering.h"
#include "core/render/Histogram.h"
#include "shell/diagnostics/AdjustBench.h"
#include "shell/diagnostics/AiCheck.h"
#include "shell/diagnostics/CanvasBench.h"
#include "shell/diagnostics/StrokeBench.h"
#include "shell/diagnostics/FilesCheck.h"
#include "shell/diagnostics/MenuCheck.h"
#include "shell/diagnostics/RenderCheck.h"
#include "shell/diagnostics/StrokeBench.h"
#include "shell/diagnostics/ToolsCheck.h"
#include "shell/diagnostics/UiCheck.h"

namespace ormolite::shell {

namespace {

// Keeps only the message; the exception's kind reaches standard error only through WriteException.
std::string Message(const std::exception& error) { return error.what(); }

// The entry of an escaping exception on standard error: its kind and message.
void WriteException(std::ostream& err, const std::exception& error) {
    err << KindNameOf(error) << ": " << error.what() << "\n";
}

// A check behind its guard: an exception becomes the prefix and its message.
template <class F>
void Guarded(FailureList& failures, const char* prefix, F&& step) {
    // Only std::exception is caught, so anything else thrown by the step leaves Run. Failures the
    // step pushed before throwing stay in the list next to the prefixed message.
    try {
        step();
    } catch (const std::exception& error) {
        failures.push_back(prefix + Message(error));
    }
}

// A check that drives a window of its own behind its guard: the whole exception also goes to standard
// error at once. A device that makes no window cannot run it, which is a failure that says so.
template <class F>
void WindowCheck(FailureList& failures, std::ostream& err, const char* prefix, F&& step) {
    try {
        // A step returns false when the device gave no window, and the failure is then the prefix
        // followed by NotRun.
        if (!step()) failures.push_back(prefix + std::string(SelfTest::NotRun));
    } catch (const std::exception& error) {
        WriteException(err, error);
        failures.push_back(prefix + Message(error));
    }
}

// Every render key is always written, and a comparison that was not measured gives null instead of
// a figure, so the same keys appear whether or not the device could draw a scene.
void RenderMembers(SelfTestReport& report, const RenderCheck::Result& r) {
    report.Line("renderBackend", r.BackendName);
    // Comparisons the device could not draw are named here and their figures are null.
    report.Line("renderUnmeasured", r.Unmeasured);
    // The pointer to member picks which field of the difference is printed; the int32 maxima are
    // widened to int64 for the report.
    auto max = [&](const char* name, const std::optional<RenderCheck::Difference>& d, int32_t RenderCheck::Difference::*field) {
        if (d) report.Line(name, int64_t(*d.*field));
        else report.Null(name);
    };
    auto mean = [&](const char* name, const std::optional<RenderCheck::Difference>& d, double RenderCheck::Difference::*field) {
        if (d) report.Line(name, *d.*field);
        else report.Null(name);
    };
    using D = RenderCheck::Difference;
    max("renderExactMax", r.Exact, &D::Max);
    mean("renderExactMean", r.Exact, &D::Mean);
    max("renderPlacementMax", r.Placement, &D::Max);
    mean("renderPlacementMean", r.Placement, &D::Mean);
    max("renderPlacementFlatMax", r.Placement, &D::FlatMax);
    mean("renderPlacementEdgeMean", r.Placement, &D::EdgeMean);
    max("renderResampledMax", r.Resampled, &D::Max);
    mean("renderResampledMean", r.Resampled, &D::Mean);
    max("renderAdjustedMax", r.Adjusted, &D::Max);
    mean("renderAdjustedMean", r.Adjusted, &D::Mean);
    max("renderPreviewedMax", r.Previewed, &D::Max);
    mean("renderPreviewedMean", r.Previewed, &D::Mean);
}

void AiMembers(SelfTestReport& report, const AiCheck::Result& r) {
    // Flattens the GPU error into one report line. Backslashes become slashes, double quotes
    // become single quotes, and each break becomes one space, so "a\r\nb" gives "a b" while
    // "a\n\nb" gives "a  b".
    std::string gpu = r.GpuError.value_or("");
    for (char& c : gpu) {
        if (c == '\\') c = '/';
        else if (c == '"') c = '\'';
    }
    std::string flat;
    for (size_t i = 0; i < gpu.size(); ++i) {
        // The CR of a CR LF pair is skipped so that the LF alone becomes the single space.
        if (gpu[i] == '\r' && i + 1 < gpu.size() && gpu[i + 1] == '\n') continue;  // CR LF is one break
        flat += gpu[i] == '\r' || gpu[i] == '\n' ? ' ' : gpu[i];
    }
    report.Line("aiInstalled", r.Installed);
    report.Line("aiDevice", r.Device);
    report.Line("aiLoadMs", r.LoadMs);
    report.Line("aiRunMs", r.RunMs);
    report.Line("aiInside", r.Inside);
    report.Line("aiOutside", r.Outside);
    // The AI result only counts as passed here when the canvas part also reported nothing.
    report.Line("aiPassed", r.Passed() && !r.Canvas);
    report.Line("aiGpuError", flat);
}

void CanvasBenchMembers(SelfTestReport& report, const CanvasBench::Result& r) {
    report.Line("canvasDocumentPixels", r.DocumentPixels);
    report.Line("canvasViewPixels", r.ViewPixels);
    report.Line("canvasPixelsRead", r.PixelsRead);
    report.Line("canvasWithinBudget", r.WithinBudget());
    report.Line("canvasFittedFrameMs", r.FittedMs);
    report.Line("canvasFullSizeFrameMs", r.FullSizeMs);
    report.Line("canvasPeakWorkingSetBytes", r.PeakWorkingSetBytes);
}

void StrokeBenchMembers(SelfTestReport& report, const StrokeBench::Result& r) {
    report.Line("strokeSmallAppendMs", r.SmallAppendMs);
    report.Line("strokeLargeAppendMs", r.LargeAppendMs);
    report.Line("strokeLiveFrameMs", r.LiveFrameMs);
    report.Line("strokeTilesTouched", int64_t(r.TilesTouched));
    report.Line("strokeLargeLayerPixels", r.LargeLayerPixels);
    report.Line("strokeWithinBudget", r.WithinBudget());
}

void AdjustBenchMembers(SelfTestReport& report, const AdjustBench::Result& r) {
    report.Line("adjustDocumentPixels", r.DocumentPixels);
    report.Line("adjustViewPixels", r.ViewPixels);
    report.Line("adjustLayers", int64_t(r.Adjustments));
    report.Line("adjustPixelsPerFrame", r.PixelsAdjustedPerFrame);
    report.Line("adjustPlainFrameMs", r.PlainFrameMs);
    report.Line("adjustFrameMs", r.AdjustedFrameMs);
    report.Line("adjustChangeFrameMs", r.SettingsChangeFrameMs);
    report.Line("previewOpenMs", r.PreviewOpenMs);
    report.Line("previewFittedMs", r.PreviewFittedMs);
    report.Line("previewFittedPixels", r.PreviewFittedPixels);
    report.Line("previewFullSizeMs", r.PreviewFullSizeMs);
    report.Line("previewFullSizePixels", r.PreviewFullSizePixels);
    report.Line("adjustWithinBudget", r.WithinBudget());
    // Writes one line per adjustment kind, keyed "adjustMs" followed by the kind's name.
    for (const AdjustBench::KindTime& kind : r.PerKindMs) report.Line("adjustMs" + ToString(kind.Kind), kind.Ms);
}

const char* FormatName(SurfaceFormat format) {
    // Any format other than R8G8B8A8 is named as B8G8R8A8.
    return format == SurfaceFormat::R8G8B8A8 ? "R8G8B8A8_UNorm" : "B8G8R8A8_UNorm";
}

void WriteReportFile(const std::string& path, const std::string& text) {
    std::ofstream file(DocumentFiles::PathOf(path), std::ios::binary | std::ios::trunc);
    // Writes only when the file opened. A failed open, write or flush all end in the same IoError.
    if (file) file.write(text.data(), std::streamsize(text.size()));
    if (!file || !file.flush()) throw IoError("The report could not be written to " + path + ".");
}

}  // namespace

// Builds a premultiplied grey ramp that runs from black at the left edge to white at the right,
// with its top-left quarter fully transparent. With width 256, x = 128 gives 128 * 255 / 255 =
// 128, and every pixel with x and y below 64 gets alpha 0.
PixelBufferRef SelfTest::Synthesize(int32_t width, int32_t height) {
    PixelBufferRef image = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image->Row(y).data();
        for (int32_t x = 0; x < width; ++x) {
            const int a = x < width / 4 && y < height / 4 ? 0 : 255;
            // The max with 1 keeps a one-pixel-wide image from dividing by zero; its only column
            // then gets v = 0.
            const int v = x * 255 / std::max(1, width - 1);
            // Premultiplication makes the colour 0 wherever alpha is 0.
            const uint8_t c = static_cast<uint8_t>(v * a / 255);
            uint8_t* p = row + size_t(x) * 4;
            p[0] = p[1] = p[2] = c;
            p[3] = static_cast<uint8_t>(a);
        }
    }
    return image;
}

// Sums alpha over all pixels and divides by 255, giving the count of fully opaque pixels that
// would hold the same total. The synthesized 256x256 image gives 65536 - 4096 = 61440.
double SelfTest::TotalAlpha(PixelBuffer& buffer) {
    // Materializes the buffer first so that Row reads real pixels.
    buffer.EnsureMaterialized();
    int64_t sum = 0;
    for (int32_t y = 0; y < buffer.Height(); ++y) {
        const uint8_t* row = buffer.Row(y).data();
        for (int32_t x = 0; x < buffer.Width(); ++x) sum += row[size_t(x) * 4 + 3];
    }
    return double(sum) / 255.0;
}

std::optional<std::string> SelfTest::CheckHistogram(const PixelBufferPtr& image) {
    const Histogram histogram = Histogram::Measure(image);
    double s = 0;
    for (const double bin : histogram.Channel(0)) s += bin;
    const double t = TotalAlpha(*image);
    if (std::abs(s - t) > std::max(0.5, t * 0.000001))
        return "histogram total " + FormatFixed(s, 1, 1) + " does not match summed alpha " + FormatFixed(t, 1, 1);
    return std::nullopt;
}

// Gives the folder that holds the report, which is where render pairs and screenshots go. With no
// report path there is no folder. "out/report.txt" gives "out", and a bare "report.txt" gives ".".
std::optional<std::string> SelfTest::FolderOf(const std::optional<std::string>& reportPath) {
    if (!reportPath) return std::nullopt;
    const std::filesystem::path folder = DocumentFiles::PathOf(*reportPath).parent_path();
    // A bare file name lives in the current folder, where the report itself is written.
    if (folder.empty()) return std::string(".");
    // Converts the UTF-8 form of the path byte for byte into a std::string.
    const auto text = folder.u8string();
    return std::string(text.begin(), text.end());
}

int SelfTest::Run(const DeviceFactory& createDevice, const std::optional<std::string>& imagePath,
                  const std::optional<std::string>& reportPath, std::ostream& out, std::ostream& err) {
    FailureList failures;
    // Disposed as the very last act, also when an unguarded step raises.
    const std::unique_ptr<ISelfTestDevice> device = createDevice();
    // Both formats are probed only for the report's support lines. The chosen format is the one
    // used for decoding, presenting and every window.
    const FormatSupport r8 = device->Probe(SurfaceFormat::R8G8B8A8);
    const FormatSupport b8 = device->Probe(SurfaceFormat::B8G8R8A8);
    const SurfaceFormat format = device->Choose();

    int64_t kernelAbi = 0;
    // A call that throws leaves kernelAbi at 0 and is reported with this prefix. A call that
    // returns any version other than 1 is its own failure.
    Guarded(failures, "kernel P/Invoke failed: ", [&] {
        const int32_t version = PixelKernels::AbiVersion();
        kernelAbi = version;
        if (version != 1) failures.push_back("kernel ABI " + std::to_string(version) + ", expected 1");
    });

    // The test image. A file that is there but cannot be decoded is a finding like any other: it is
    // reported, and the run goes on with the synthesized image so that the other checks still report.
    PixelBufferRef image;
    bool wicDecoded = false;
    std::error_code missing;
    // The error_code overload keeps a missing or unreadable path from throwing. No path, or a path
    // that is not a regular file, is reported as NoImage.
    if (imagePath && std::filesystem::is_regular_file(DocumentFiles::PathOf(*imagePath), missing)) {
        try {
            image = device->Decode(*imagePath, format);
            wicDecoded = true;
        } catch (const std::exception& error) {
            failures.push_back("the image " + *imagePath + " could not be decoded: " + Message(error));
        }
    } else {
        failures.push_back(NoImage);
    }
    // Whenever no image was decoded, the checks go on with a 256x256 synthesized image.
    if (!image) image = Synthesize(256, 256);
    // The size is taken now because the image is released before the report is built.
    const int64_t imageWidth = image->Width(), imageHeight = image->Height();

    if (std::optional<std::string> histogram = CheckHistogram(image)) failures.push_back(*histogram);

    bool windowPresented = false;
    std::optional<double> timeToFirstFrame;
    // On failure, timeToFirstFrame stays empty and the report shows -1.
    Guarded(failures, "window/present failed: ", [&] {
        timeToFirstFrame = device->PresentInWindow(image, format);
        windowPresented = true;
    });

    const std::optional<std::string> folder = FolderOf(reportPath);
    // Menu check: the command table and the native menus in both languages, in a window of its own.
    std::optional<MenuCheck::Result> menu;
    WindowCheck(failures, err, "menu check failed: ", [&] {
        const std::unique_ptr<ISelfTestWindow> window = device->OpenWindow(format, 1280, 800, false);
        if (!window) return false;
        menu = MenuCheck::Run(*window, image.Get());
        for (const std::string& text : menu->Untranslated) failures.push_back("menu not translated: " + text);
        for (const std::string& text : menu->NeverRan) failures.push_back("command never became runnable: " + text);
        for (const std::string& text : menu->Errors) failures.push_back("command failed: " + text);
        if (menu->Jpeg != "ok") failures.push_back("JPEG export: " + menu->Jpeg);
        // A clipboard reported as "unavailable" is accepted; any other text besides "ok" is a
        // failure.
        if (menu->Clipboard != "ok" && menu->Clipboard != "unavailable") failures.push_back("clipboard: " + menu->Clipboard);
        return true;
    });

    // UI check: the chrome in both languages through every state, screenshots beside the report.
    std::optional<UiCheck::Result> ui;
    WindowCheck(failures, err, "panel check failed: ", [&] {
        const std::unique_ptr<ISelfTestWindow> window = device->OpenWindow(format, UiCheck::Width, UiCheck::Height, true);
        if (!window) return false;
        // The window draws in software what the device lacks, so no state is excused: every frame is judged.
        ui = UiCheck::Run(*window, image.Get(), folder);
        for (const std::string& text : ui->Untranslated) failures.push_back("panel text not translated: " + text);
        return true;
    });

    // Files check: project and PSD round trips, tabs and drops through the window's own flows.
    std::optional<FilesCheck::Result> files;
    WindowCheck(failures, err, "files check failed: ", [&] {
        const std::unique_ptr<ISelfTestWindow> window = device->OpenWindow(format, 1024, 700, false);
        if (!window) return false;
        files = FilesCheck::Run(*window, image.Get(), err);
        for (const std::string& error : files->Errors) failures.push_back("files: " + error);
        return true;
    });

    // Tools check: the scripted drive of the canvas view in a window of its own.
    std::optional<ToolsCheck::Result> tools;
    WindowCheck(failures, err, "tools check failed: ", [&] {
        const std::unique_ptr<ISelfTestWindow> window = device->OpenWindow(format, 1024, 700, false);
        if (!window) return false;
        // The drop callback borrows the window, which lives only until this step returns.
        tools = ToolsCheck::Run(window->View(), window->Menus(), image.Get(),
                                [&](std::span<const uint8_t> png) { window->DropImage(png); }, err);
        for (const std::string& error : tools->Errors) failures.push_back("tools: " + error);
        return true;
    });

    std::optional<AiCheck::Result> ai;
    // Guarded by hand rather than through Guarded, so that the whole exception also reaches
    // standard error, as it does for the window checks.
    try {
        ai = AiCheck::Run([&](bool installed) { return AiCheck::RunCanvas(*device, format, installed); });
        // A failed result is reported with its error, or "subject not found" when it has none,
        // together with the inside and outside figures to two decimals.
        if (!ai->Passed())
            failures.push_back("ai: " + ai->Error.value_or("subject not found") + " (inside " + FormatFixed(ai->Inside, 2, 2) +
                               ", outside " + FormatFixed(ai->Outside, 2, 2) + ")");
        if (ai->Canvas) failures.push_back("ai canvas: " + *ai->Canvas);
    } catch (const std::exception& error) {
        WriteException(err, error);
        failures.push_back("ai check failed: " + Message(error));
    }

    std::optional<RenderCheck::Result> render;
    // When RenderCheck::Run raises, render stays empty and the report carries no render keys at
    // all. The judged failures are moved into the shared list.
    Guarded(failures, "render check failed: ", [&] {
        std::unique_ptr<IRenderBackend> candidate = device->MakeRenderBackend();
        render = RenderCheck::Run(*candidate, device->MissingEffects(), folder);
        for (std::string& failure : RenderCheck::Judge(*render)) failures.push_back(std::move(failure));
    });

    // This is read before the benchmarks run, so the peaks those benchmarks reach are not in this
    // figure.
    const int64_t peakWorkingSet = device->PeakWorkingSet();
    // The canvas, stroke and adjustment benchmarks: each judged by its own budget.
    const ISelfTestDevice::BenchSize bench = device->BenchSizes();
    // All three benchmarks run at the same sizes from the device, and each adds the failure from
    // its own budget check.
    std::optional<CanvasBench::Result> canvasBench;
    Guarded(failures, "canvas bench failed: ", [&] {
        canvasBench = CanvasBench::Run(*device, bench.Side, bench.ViewWidth, bench.ViewHeight);
        if (auto failure = CanvasBench::Failure(*canvasBench)) failures.push_back(*failure);
    });
    std::optional<StrokeBench::Result> strokeBench;
    Guarded(failures, "stroke bench failed: ", [&] {
        strokeBench = StrokeBench::Run(*device, bench.Side, bench.ViewWidth, bench.ViewHeight);
        if (auto failure = StrokeBench::Failure(*strokeBench)) failures.push_back(*failure);
    });
    std::optional<AdjustBench::Result> adjustBench;
    Guarded(failures, "adjust bench failed: ", [&] {
        adjustBench = AdjustBench::Run(*device, bench.Side, bench.ViewWidth, bench.ViewHeight);
        if (auto failure = AdjustBench::Failure(*adjustBench)) failures.push_back(*failure);
    });
    const int64_t exeBytes = device->ExecutableBytes();

    // The test image and the cached effect renders are released first; otherwise they would be
    // counted as leaked buffers.
    image.Reset();
    EffectRendering::ClearCache();
    const int32_t leaked = PixelBuffer::LiveCount();
    // Any pixel buffer still alive at this point counts as a leak.
    if (leaked != 0) failures.push_back(std::to_string(leaked) + " pixel buffers leaked");

    SelfTestReport report(failures);
    report.Line("milestone", "M6");
    report.Line("shell", "win32-direct2d");
    report.Line("driver", device->IsWarp() ? "warp" : "hardware");
    report.Line("adapter", device->Adapter());
    report.Line("featureLevel", device->FeatureLevel());
    report.Line("chosenFormat", FormatName(format));
    report.Line("wicDecoded", wicDecoded);
    report.Line("windowPresented", windowPresented);
    report.Line("kernelAbi", kernelAbi);
    report.Line("imageWidth", imageWidth);
    report.Line("imageHeight", imageHeight);
    report.Line("exeBytes", exeBytes);
    // -1 marks a window that never presented.
    report.Line("timeToFirstFrameMs", timeToFirstFrame.value_or(-1.0));
    report.Line("peakWorkingSetBytes", peakWorkingSet);
    report.Line("managedHeapBytes", device->HeapBytes());
    report.Line("pixelBufferLiveBytes", PixelBuffer::LiveBytes());
    report.Line("pixelBufferLiveCount", int64_t(PixelBuffer::LiveCount()));
    // Each section is written only when its check produced a result.
    if (render) RenderMembers(report, *render);
    if (canvasBench) CanvasBenchMembers(report, *canvasBench);
    if (strokeBench) StrokeBenchMembers(report, *strokeBench);
    if (menu) {
        report.Line("menuItems", int64_t(menu->Items));
        report.Line("menuUntranslated", int64_t(menu->Untranslated.Count()));
        report.Line("menuCommandsRun", int64_t(menu->CommandsRun));
        report.Line("menuKoreanUndo", menu->KoreanUndo);
        report.Line("menuJpeg", menu->Jpeg);
        report.Line("menuClipboard", menu->Clipboard);
        report.Line("menuPassed", menu->Passed());
    }
    if (ui) {
        std::string shots;
        // Screenshot names are joined with single spaces.
        for (const std::string& name : ui->Screenshots) shots += (shots.empty() ? "" : " ") + name;
        report.Line("panelStrings", int64_t(ui->Strings));
        report.Line("panelUntranslated", int64_t(ui->Untranslated.Count()));
        report.Line("panelScreenshots", shots);
        // States a window could not draw, with the reason; empty, since the window draws what the device
        // lacks in software.
        report.Line("panelUnchecked", ui->Unchecked);
        report.Line("panelPassed", ui->Passed());
    }
    if (files) {
        report.Line("filesLayers", int64_t(files->Layers));
        report.Line("filesMaximumDifference", int64_t(files->MaximumDifference));
        report.Line("filesTabs", int64_t(files->Tabs));
        report.Line("filesPassed", files->Passed());
    }
    if (ai) AiMembers(report, *ai);
    if (tools) {
        report.Line("toolsChecks", int64_t(tools->Checks));
        report.Line("toolsPassed", tools->Passed());
        // Expectations this system could not judge (no font for text layers under Wine), with the reason.
        std::string unmeasured;
        // Unmeasured entries are joined with "; ".
        for (const std::string& entry : tools->Unmeasured) unmeasured += (unmeasured.empty() ? "" : "; ") + entry;
        report.Line("toolsUnmeasured", unmeasured);
    }
    if (adjustBench) AdjustBenchMembers(report, *adjustBench);
    report.Support("r8g8b8a8", r8);
    report.Support("b8g8r8a8", b8);
    report.Failures();

    // The report goes to standard output before the file is written. If writing the file throws
    // IoError, Run leaves after the report was printed but before any FAIL line reaches standard
    // error.
    out << report.Text();
    out.flush();
    if (reportPath) WriteReportFile(*reportPath, report.Text());
    for (const std::string& failure : failures) err << "FAIL: " << failure << "\n";
    err.flush();
    // The exit code is 0 only when no failure was recorded.
    return failures.empty() ? 0 : 1;
}

}  // namespace ormolite::shell
