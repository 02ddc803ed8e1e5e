#include "shell/diagnostics/AiCheck.h"

#include "shell/diagnostics/SelfTest.h"

namespace ormolite::shell {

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

AiCheck::Result AiCheck::RunModel() { return Result{}; }

AiCheck::Result AiCheck::Run(const CanvasHalf& canvas) {
    const Result model = RunModel();
    return model.WithGpuError(std::nullopt)
        .WithCanvas(canvas ? canvas(model.Installed) : std::optional<std::string>(SelfTest::NotRun));
}

}  // namespace ormolite::shell
