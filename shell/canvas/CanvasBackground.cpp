// Background removal: the segmentation model runs on a worker thread, each frame polls it (Tick), and
// its logits become a preview mask, then on Accept the final mask, as one step.
//
// Threads. The task reads only the image it retained, the language and the text table; its result
// crosses to the UI thread through its own completed state, which Tick reads. The task reaches the view
// only to ask for a frame, and only through a link the view cuts when it is disposed: a task that
// outlives its view (the window closed while the model ran) finishes, releases its image and asks nobody.
#include "shell/canvas/CanvasBackground.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/base/DetachedThread.h"
#include "core/edit/BackgroundRemoval.h"
#include "core/model/Localizer.h"

namespace ormolite::shell {

namespace {

constexpr int32_t PreviewWorkingSize = 1400;
constexpr int32_t FinalWorkingSize = 3072;

// The result slot a task fills once and Tick reads once it is done.
struct TaskState {
    std::mutex Lock;
    bool Done = false;
    BackgroundResult Result;
};

// The process-wide model and the count of tasks still running.
struct BackgroundTasks {
    std::mutex Lock;
    std::condition_variable Idle;
    int32_t Running = 0;
    BackgroundModel Model;
};

BackgroundTasks& Tasks() {
    static BackgroundTasks tasks;
    return tasks;
}

BackgroundResult Unavailable(const PixelBufferPtr&) {
    BackgroundResult result;
    result.Failure = std::string(Localizer::Text(TextKey::NoteAiUnavailable));
    return result;
}

}  // namespace

struct BackgroundJob {
    ImageLayer Layer;
    FilterCommand Command = FilterCommand::RemoveBackground;
    DocumentSelectionPtr Selection;
    CanvasDocumentPtr Document;
    std::shared_ptr<TaskState> Work;
    std::vector<float> Logits;
    int32_t GridSize = 0;
    std::optional<std::string> Failure;
    PixelBufferRef Preview;
    bool Finished = false;

    std::optional<DocumentSelection> SelectionValue() const {
        if (!Selection) return std::nullopt;
        return *Selection;
    }
};

void CanvasBackground::SetBackgroundModel(BackgroundModel model) {
    BackgroundTasks& tasks = Tasks();
    std::lock_guard guard(tasks.Lock);
    tasks.Model = std::move(model);
}

void CanvasBackground::WaitForBackgroundTasks() {
    BackgroundTasks& tasks = Tasks();
    std::unique_lock guard(tasks.Lock);
    tasks.Idle.wait(guard, [&] { return tasks.Running == 0; });
}

bool CanvasBackground::BackgroundWorking() const { return job_ && !job_->Finished; }

bool CanvasBackground::BackgroundReady() const {
    const BackgroundJob* job = job_.get();
    return job && job->Finished && !job->Failure && !job->Logits.empty();
}

std::optional<std::string> CanvasBackground::BackgroundFailure() const {
    if (!job_) return std::nullopt;
    return job_->Failure;
}

void CanvasBackground::StartBackground(const ImageLayer& layer, FilterCommand command) {
    if (!edits_.Document() || !layer.Image) return;
    if (!backgroundLink_) backgroundLink_ = std::make_shared<TaskLink>(&context_.Platform());
    auto job = std::make_shared<BackgroundJob>();
    job->Layer = layer;
    job->Command = command;
    job->Selection = edits_.Selection();
    job->Document = edits_.Document();
    job->Work = std::make_shared<TaskState>();

    BackgroundModel model;
    {
        BackgroundTasks& tasks = Tasks();
        std::lock_guard guard(tasks.Lock);
        model = tasks.Model ? tasks.Model : BackgroundModel(Unavailable);
        ++tasks.Running;
    }
    auto body = [image = PixelBufferRef::RetainOf(layer.Image), state = job->Work, link = backgroundLink_,
                 model = std::move(model)]() mutable {
        BackgroundResult result;
        try {
            result = model(image.Get());
        } catch (const std::exception& error) {
            result = BackgroundResult{};
            result.Failure = Localizer::Format(TextKey::NoteAiFailed, std::string(error.what()));
        } catch (...) {
            result = BackgroundResult{};
            result.Failure = Localizer::Format(TextKey::NoteAiFailed, std::string("unknown error"));
        }
        {
            std::lock_guard guard(state->Lock);
            state->Result = std::move(result);
            state->Done = true;
        }
        image.Reset();
        link->Invalidate();
        link.reset();
        BackgroundTasks& tasks = Tasks();
        std::lock_guard guard(tasks.Lock);
        if (--tasks.Running == 0) tasks.Idle.notify_all();
    };
    try {
        RunDetached(std::move(body));
    } catch (...) {
        BackgroundTasks& tasks = Tasks();
        std::lock_guard guard(tasks.Lock);
        if (--tasks.Running == 0) tasks.Idle.notify_all();
        throw;
    }
    job_ = std::move(job);
}

void CanvasBackground::DetachBackgroundTasks() {
    if (backgroundLink_) backgroundLink_->Cut();
}

void CanvasBackground::Poll() {
    BackgroundJob* job = job_.get();
    if (!job || job->Finished) return;
    {
        std::lock_guard guard(job->Work->Lock);
        if (!job->Work->Done) return;
        BackgroundResult& result = job->Work->Result;
        job->Logits = std::move(result.Logits);
        job->GridSize = result.GridSize;
        job->Failure = std::move(result.Failure);
    }
    // A grid that does not hold one logit per cell is no result.
    if (!job->Failure && (job->GridSize < 1 || static_cast<int64_t>(job->Logits.size()) <
                                                   static_cast<int64_t>(job->GridSize) * job->GridSize)) {
        job->Logits.clear();
        job->GridSize = 0;
        job->Failure = Localizer::Format(TextKey::NoteAiFailed, std::string("the model gave no mask"));
    }
    job->Finished = true;
    ShowBackground();
}

void CanvasBackground::ShowBackground() {
    BackgroundJob* job = job_.get();
    if (!job) return;
    PixelBufferRef mask;
    if (!job->Logits.empty() && context_.Settings().PreviewOn)
        mask = BackgroundRemoval::Mask(job->Layer, job->Logits, job->GridSize, context_.Settings().Filters.Background,
                                       job->SelectionValue(), PreviewWorkingSize, false);
    if (mask.Get())
        step_.Show(std::make_shared<const CanvasDocument>(
            job->Document->Replacing(BackgroundRemoval::WithMask(job->Layer, mask.Get()))));
    else
        step_.Show(job->Document);
    job->Preview = std::move(mask);
    context_.Redraw();
}

bool CanvasBackground::FinishBackground(bool accept) {
    if (!job_) return false;
    std::shared_ptr<BackgroundJob> job = std::move(job_);
    job_ = nullptr;
    step_.Show(job->Document);
    const bool recorded = accept && !job->Logits.empty();
    if (recorded) {
        PixelBufferRef mask = BackgroundRemoval::Mask(job->Layer, job->Logits, job->GridSize,
                                                      context_.Settings().Filters.Background, job->SelectionValue(),
                                                      FinalWorkingSize, true);
        auto changed = std::make_shared<const CanvasDocument>(
            edits_.Document()->Replacing(BackgroundRemoval::WithMask(job->Layer, mask.Get())));
        const Guid id = job->Layer.Id;
        step_.Begin(HistoryName(FilterTitle(job->Command)), id);
        step_.Update(std::move(changed));
        step_.Commit(id);
        // The recorded document hands the mask's reference to the history.
        (void)mask.Detach();
        edits_.SetMaskEditLayer(id);
    }
    job->Preview.Reset();
    context_.Redraw();
    return recorded;
}

}  // namespace ormolite::shell
