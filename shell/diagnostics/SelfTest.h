#pragma once
// SelfTest: the whole self-test mode. Run drives the graphics device, a hidden window, the pixel-format
// probes, the kernel library, the test image, the checks and the render comparison in a fixed order,
// collects failure texts, and writes one JSON report to standard output (and to the report file when
// one is named), then one "FAIL: " line per failure to standard error. The exit code is 1 when any
// failure was collected.
//
// Each check runs behind a guard: an exception inside it becomes one failure text (the check's prefix
// and the message) and its report members are left out. Device creation, the probes, the decoding of
// the test image... are not guarded: their failure ends the run before a report is written, since a
// report without a device would describe nothing.
//
// The menu, files, tools and AI checks each drive a window of their own that the device makes, and the
// benchmarks draw on the device's GPU backend; a device that makes no window, and checks this build does
// not have, are each reported as a failure saying that they did not run, so a run never passes for
// checks it did not make.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "core/base/PixelBuffer.h"
#include "shell/diagnostics/SelfTestDevice.h"
#include "shell/diagnostics/SelfTestReport.h"

namespace ormolite::shell {

class SelfTest {
public:
    using DeviceFactory = std::function<std::unique_ptr<ISelfTestDevice>()>;

    // The failure of a check that this build does not have.
    static constexpr const char* NotRun = "not run: this build has no canvas view";
    static constexpr const char* NoImage = "no image given, WIC decode not exercised";

    // The self-test with the device that `createDevice` makes; `imagePath` and `reportPath` are UTF-8.
    // The report goes to `out` exactly as built, failure lines and exception entries to `err`.
    static int Run(const DeviceFactory& createDevice, const std::optional<std::string>& imagePath,
                   const std::optional<std::string>& reportPath, std::ostream& out, std::ostream& err);

    // A left-to-right grey ramp from 0 to 255, opaque but for a transparent block in the top-left
    // quarter's corner (x < width / 4 and y < height / 4); owned by the caller.
    static PixelBufferRef Synthesize(int32_t width, int32_t height);
    // The sum of the alpha bytes divided by 255.
    static double TotalAlpha(PixelBuffer& buffer);
    // The histogram's composite channel must weigh what the alpha adds up to; the failure text, or
    // none when it does (a comparison with a NaN finds nothing).
    static std::optional<std::string> CheckHistogram(const PixelBufferPtr& image);
    // The folder the report's companion files go to: the report path's folder, the current folder when
    // the path names none, none without a report.
    static std::optional<std::string> FolderOf(const std::optional<std::string>& reportPath);
};

}  // namespace ormolite::shell
