#pragma once
// AiCheck: background removal, the one feature that rests on a subject-segmentation model from outside
// the program. The model half reports whether a model is installed (in this program none is, so it
// reports "not installed" and passes); the canvas half drives the Remove Background command through a
// hidden window and must see it refused without a model, or, with one, lay down the right mask as one
// undo step and leave it as the editing target. On a device that makes no windows the canvas half is
// reported as not run, which does not pass.
//
// Findings are texts in the result; exceptions are not caught here (the self-test reports them).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "core/base/PixelBuffer.h"
#include "core/base/Record.h"
#include "shell/diagnostics/SelfTestDevice.h"

namespace ormolite::shell {

class AiCheck {
public:
    struct Result {
        bool Installed = false;
        std::string Device = "none";
        double LoadMs = 0;
        double RunMs = 0;
        double Inside = 0;   // the model's mask level over the subject, 0 to 1
        double Outside = 0;  // away from the subject
        std::optional<std::string> Error;
        std::optional<std::string> GpuError;
        std::optional<std::string> Canvas;  // the canvas half's failure

        // Without a model there is nothing to judge; with one, no error and a mask that tells the subject
        // from the rest (strictly; a NaN fails).
        bool Passed() const { return !Installed || (!Error && Inside > 0.6 && Outside < 0.4); }

        Result WithCanvas(std::optional<std::string> v) const { auto c = *this; c.Canvas = std::move(v); return c; }
        Result WithGpuError(std::optional<std::string> v) const { auto c = *this; c.GpuError = std::move(v); return c; }

        static constexpr std::string_view TypeName = "Result";
        static constexpr auto Members() {
            return std::tuple{RecordMember("Installed", &Result::Installed), RecordMember("Device", &Result::Device),
                              RecordMember("LoadMs", &Result::LoadMs), RecordMember("RunMs", &Result::RunMs),
                              RecordMember("Inside", &Result::Inside), RecordMember("Outside", &Result::Outside),
                              RecordMember("Error", &Result::Error), RecordMember("GpuError", &Result::GpuError),
                              RecordMember("Canvas", &Result::Canvas)};
        }
        friend bool operator==(const Result& a, const Result& b) { return MembersEqual(a, b); }
        // Installed, Device, LoadMs, RunMs, Inside, Outside, Error, Passed, GpuError, Canvas.
        std::string ToString() const;
    };

    // The canvas half: given whether a model is installed, its failure text or none.
    using CanvasHalf = std::function<std::optional<std::string>(bool installed)>;

    // The model half, then the canvas half; without a canvas half its slot says it did not run.
    static Result Run(const CanvasHalf& canvas);
    // The model half as the program stands: no model.
    static Result RunModel();

    // The canvas half in a hidden 1024 x 700 window of the device: its failure text, or none.
    static std::optional<std::string> RunCanvas(ISelfTestDevice& device, SurfaceFormat format, bool installed);
    // The canvas half in a freshly made window whose view holds no document.
    static std::optional<std::string> RunCanvas(ISelfTestWindow& window, bool installed);
    // An opaque picture: a red (150, 30, 40) disc of the radius about the centre (width / 2, height / 2),
    // distances measured from each pixel's top-left corner, on light grey (225, 228, 232). Owned by the
    // caller.
    static PixelBufferRef Disc(int32_t width, int32_t height, double radius);
    // How long the canvas half waits for the model: 2400 polls 50 ms apart (two minutes).
    static constexpr int32_t Polls = 2400;
};

}  // namespace ormolite::shell
