#pragma once
// CanvasWork: a person's long filter or fill as a background job of a canvas view. The computation runs
// on a worker thread over the layer it retained, reporting how far it came through a WorkProgress; the
// window keeps painting and answering meanwhile, the status bar shows the job's title, its share done and
// a Cancel button, and Escape cancels too. While the job runs the document is held: the gate is closed,
// so no command, tool or pipe request changes it (pipe requests wait in the queue, as behind any
// interaction, and run once the job has ended). A finished job is
// recorded on the UI thread by the very code the synchronous road runs, so it makes the same one step;
// a cancelled one records nothing and leaves a status line saying so. It owns the job and the link its
// tasks reach the view through; a running job is an interaction that holds the gate.
//
// Small work stays on the UI thread: a person's filter or fill becomes a job only when its estimated
// work (FilterWork, FillWork) passes InlineLimit, about a tenth of a second of the machine's threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/WorkProgress.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentSelection.h"
#include "core/model/FilterSettings.h"
#include "core/model/TextKey.h"
#include "shell/canvas/CanvasEdits.h"
#include "shell/canvas/TaskLink.h"

namespace ormolite::shell {

struct WorkJob;

// A job as the chrome shows it: what runs and the share done (0 to 1).
struct WorkShown {
    TextKey Title = TextKey::FilterMotionBlur;
    double Fraction = 0;
};

// How the last job ended without a step, while the document it left stays shown: cancelled (no
// failure), or failed with the failure's sentence.
struct WorkEnding {
    TextKey Title = TextKey::FilterMotionBlur;
    std::optional<std::string> Failure;
};

class CanvasWork final : public CanvasInteraction {
public:
    // On the worker thread, from the layer record (whose image the job retains for the call): the layer
    // changed, its new image owned by the answer, or none for "nothing to do". It may throw;
    // OperationCancelledError ends the job as cancelled.
    using Computation = std::function<std::optional<ImageLayer>(const ImageLayer& layer, WorkProgress& progress)>;
    // On the UI thread with the computed layer, whose image's reference it takes: records the step.
    using Recording = std::function<void(ImageLayer changed)>;

    explicit CanvasWork(CanvasEdits& edits) noexcept
        : CanvasInteraction(edits, InteractionKind::Work), edits_(edits), context_(edits.Context()) {}
    CanvasWork(const CanvasWork&) = delete;
    CanvasWork& operator=(const CanvasWork&) = delete;

    // The estimated work above which a person's filter or fill runs as a job (tests lower it to reach
    // the job on small images; a negative value restores the default).
    static int64_t InlineLimit() noexcept;
    static void SetInlineLimit(int64_t units) noexcept;
    // The work of filtering the layer: the pixels of the grown layer times the filter's cost per pixel
    // (a motion blur's taps, 16 for a Gaussian blur's passes, 4 for the others).
    static int64_t FilterWork(const ImageLayer& layer, FilterKind kind, const FilterSettings& settings);
    // The work of a content-aware fill: the layer's pixels plus 4,096 for each pixel of the selection's
    // bounds (each rebuilt pixel compares many patches).
    static int64_t FillWork(const ImageLayer& layer, const std::optional<DocumentSelection>& selection);
    // Waits until no job task of any view runs (program exit, tests).
    static void WaitForWorkTasks();

    // A job runs: the gate is closed.
    bool Working() const noexcept { return job_ != nullptr; }
    std::optional<WorkShown> Shown() const;
    // How the last job ended without a step, while the document it left is still the one shown.
    std::optional<WorkEnding> Ending() const;
    // Starts the job over the layer (its image retained until the computation returns).
    void Start(TextKey title, const ImageLayer& layer, Computation compute, Recording record);
    // Stops the running job: the task is told to stop and its result, whenever it comes, is dropped;
    // nothing is recorded and the gate opens at once.
    void CancelJob();
    // Escape cancels a running job; every other key goes on as usual (the gate refuses what would change
    // the document).
    bool WorkKey(int32_t key);
    // The per-frame step: records a finished job, or notes how it ended.
    void Poll();
    // Disposal: tasks still running never reach this view again.
    void DetachWorkTasks();
    // Content-Aware Fill as a person runs it: a large fill as a job, a small one at once
    // (CanvasEdits::ContentAwareFill); both record the same step.
    void ContentAwareFill();

    // The interaction. A running job cannot be kept early: it records itself when it ends.
    bool HoldsDocument() const override { return Working(); }
    bool KeepsTool() const override { return Working(); }
    void Commit() override {}
    void Cancel() override { CancelJob(); }

private:
    void EndedWithout(TextKey title, std::optional<std::string> failure);

    CanvasEdits& edits_;
    CanvasContext& context_;
    std::shared_ptr<WorkJob> job_;
    std::optional<WorkEnding> ending_;
    std::weak_ptr<const CanvasDocument> endingDocument_;
    std::shared_ptr<TaskLink> link_;
};

}  // namespace ormolite::shell
