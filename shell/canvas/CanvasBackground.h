#pragma once
// CanvasBackground: a background removal of a canvas view: the segmentation model running on a worker
// thread, its preview mask and its final mask, as one step. It owns the job and the link its tasks reach
// the view through. It is the filter session's (CanvasFilters), which holds the gate while a job is there.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "core/model/CanvasDocument.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/FilterCommand.h"
#include "shell/canvas/TaskLink.h"

namespace ormolite::shell {

struct BackgroundJob;

// What the segmentation model answers: a square grid of subject logits, or why there is none.
struct BackgroundResult {
    std::vector<float> Logits;
    int32_t GridSize = 0;
    std::optional<std::string> Failure;
};
// The model run on a worker thread over the layer's image (retained for the call). This build has none:
// the default answers the "not available" notice. Tests and an AI build install their own.
using BackgroundModel = std::function<BackgroundResult(const PixelBufferPtr& image)>;

class CanvasBackground {
public:
    explicit CanvasBackground(CanvasEdits& edits) noexcept
        : edits_(edits), context_(edits.Context()), step_(edits) {}
    CanvasBackground(const CanvasBackground&) = delete;
    CanvasBackground& operator=(const CanvasBackground&) = delete;

    static void SetBackgroundModel(BackgroundModel model);
    // Waits until no background task of any view runs (program exit, tests).
    static void WaitForBackgroundTasks();
    bool BackgroundWorking() const;
    bool BackgroundReady() const;
    std::optional<std::string> BackgroundFailure() const;
    // The per-frame step: takes a finished result of the model.
    void Poll();

    // A job is there (running, or finished and shown): the session holds the document.
    bool HasJob() const noexcept { return job_ != nullptr; }
    // Starts the model on the layer; `command` names the step an accepted result records.
    void StartBackground(const ImageLayer& layer, FilterCommand command);
    void ShowBackground();
    // Ends the job; true when accepting recorded the mask as a step.
    bool FinishBackground(bool accept);
    // Disposal: tasks still running never reach this view again.
    void DetachBackgroundTasks();

private:
    CanvasEdits& edits_;
    CanvasContext& context_;
    InteractionStep step_;
    std::shared_ptr<BackgroundJob> job_;
    // The link lets a task outlive the view without reaching it.
    std::shared_ptr<TaskLink> backgroundLink_;
};

}  // namespace ormolite::shell
