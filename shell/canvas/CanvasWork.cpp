// Background jobs of a person's long filters and fills: the computation on a worker thread, a ticker that
// asks for a frame every 100 ms until the job's end is taken (so the status bar's share moves, and a
// finished job is never left waiting for a frame), the per-frame poll that records the result, and
// Cancel.
//
// Threads. The task reads only the layer record and the image it retained; the image stays alive even if
// the layer, the tab or the view goes away meanwhile. Its result crosses to the UI thread through the
// task's own state, which Poll reads. A task reaches the view only to ask for a frame, through a link the
// view cuts when it is disposed. A result nobody takes (the job cancelled, or the view gone) is released
// with the task's state by whichever side lets go of it last, so nothing leaks.
#include "shell/canvas/CanvasWork.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/base/DetachedThread.h"
#include "core/edit/LayerFilters.h"
#include "core/edit/PixelCommands.h"
#include "core/render/PixelFilters.h"
#include "shell/canvas/VirtualKeys.h"

namespace ormolite::shell {

namespace {

// About a tenth of a second of eight threads: a motion blur of 1,000 x 1,000 pixels over 64 pixels, a
// fill of a 128 x 128 hole.
constexpr int64_t DefaultInlineLimit = int64_t(1) << 26;
std::atomic<int64_t> inlineLimit{DefaultInlineLimit};

// How often a running job asks for a frame.
constexpr auto TickerPeriod = std::chrono::milliseconds(100);

// The result slot a task fills once and Poll reads once it is done.
struct TaskState {
    std::mutex Lock;
    bool Done = false;
    std::optional<ImageLayer> Result;
    std::optional<std::string> Failure;
    bool Cancelled = false;
    PixelBufferPtr Input;  // the layer's own image: a result that is this image owns nothing
    WorkProgress Progress;

    ~TaskState() { Drop(); }
    // Releases a result nobody took.
    void Drop() noexcept {
        if (Result && Result->Image && Result->Image != Input) {
            try {
                Result->Image->Release();
            } catch (...) {
                // Only a buffer released more often than retained fails here; there is no one to tell.
            }
        }
        Result.reset();
    }
};

// The ticker's side of a job: it asks for a frame every period until the view has taken the job's end
// (recorded, discarded or cancelled). It keeps asking after the result is in, because a request that
// arrives while a frame is being drawn is answered by that frame's end, which may have polled just
// before the result came; the next request then brings the frame that takes it.
struct Ticker {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Taken = false;

    void Take() {
        {
            std::lock_guard guard(Lock);
            Taken = true;
        }
        Changed.notify_all();
    }
};

// The count of computations still running, over every view (tickers hold no pixels and end when their
// job is taken, so they are not counted).
struct WorkTasks {
    std::mutex Lock;
    std::condition_variable Idle;
    int32_t Running = 0;

    void Add(int32_t count) {
        std::lock_guard guard(Lock);
        Running += count;
    }
    void Finish() {
        std::lock_guard guard(Lock);
        if (--Running == 0) Idle.notify_all();
    }
};

WorkTasks& Tasks() {
    static WorkTasks tasks;
    return tasks;
}

}  // namespace

struct WorkJob {
    TextKey Title = TextKey::FilterMotionBlur;
    std::shared_ptr<TaskState> Task;
    std::shared_ptr<Ticker> Frames;
    CanvasWork::Recording Record;
};

int64_t CanvasWork::InlineLimit() noexcept { return inlineLimit.load(std::memory_order_relaxed); }

void CanvasWork::SetInlineLimit(int64_t units) noexcept {
    inlineLimit.store(units < 0 ? DefaultInlineLimit : units, std::memory_order_relaxed);
}

int64_t CanvasWork::FilterWork(const ImageLayer& layer, FilterKind kind, const FilterSettings& settings) {
    if (!layer.Image) return 0;
    const int64_t margin = LayerFilters::Margin(layer, kind, settings);
    const int64_t pixels = (layer.Image->Width() + 2 * margin) * (layer.Image->Height() + 2 * margin);
    int64_t perPixel = 4;
    if (kind == FilterKind::GaussianBlur) perPixel = 16;
    if (kind == FilterKind::MotionBlur) {
        const double distance = settings.Normalized().Distance;
        perPixel = std::isfinite(distance) ? static_cast<int64_t>(std::ceil(std::clamp(distance, 0.0, 1e6))) + 1 : 1;
    }
    return pixels > INT64_MAX / perPixel ? INT64_MAX : pixels * perPixel;
}

int64_t CanvasWork::FillWork(const ImageLayer& layer, const std::optional<DocumentSelection>& selection) {
    if (!layer.Image) return 0;
    const int64_t pixels = int64_t(layer.Image->Width()) * layer.Image->Height();
    if (!selection) return pixels;
    const Rect bounds = selection->Bounds();
    const double area = std::max(0.0, bounds.Width) * std::max(0.0, bounds.Height);
    // Beyond the largest layer's area the bounds say nothing more.
    const double hole = std::isfinite(area) ? std::min(area, 1e10) : 1e10;
    return pixels + static_cast<int64_t>(hole * 4096 > 4e18 ? 4e18 : hole * 4096);
}

void CanvasWork::WaitForWorkTasks() {
    WorkTasks& tasks = Tasks();
    std::unique_lock guard(tasks.Lock);
    tasks.Idle.wait(guard, [&] { return tasks.Running == 0; });
}

std::optional<WorkShown> CanvasWork::Shown() const {
    if (!job_) return std::nullopt;
    return WorkShown{job_->Title, job_->Task->Progress.Fraction()};
}

std::optional<WorkEnding> CanvasWork::Ending() const {
    if (!ending_ || job_) return std::nullopt;
    const std::shared_ptr<const CanvasDocument> left = endingDocument_.lock();
    if (!left || left != edits_.Document()) return std::nullopt;
    return ending_;
}

void CanvasWork::Start(TextKey title, const ImageLayer& layer, Computation compute, Recording record) {
    if (job_ || !layer.Image) return;
    if (!link_) link_ = std::make_shared<TaskLink>(&context_.Platform());
    auto job = std::make_shared<WorkJob>();
    job->Title = title;
    job->Task = std::make_shared<TaskState>();
    job->Task->Input = layer.Image;
    job->Frames = std::make_shared<Ticker>();
    job->Record = std::move(record);

    // Two threads: the computation, and a ticker that asks for frames until the job is taken.
    Tasks().Add(1);
    auto body = [image = PixelBufferRef::RetainOf(layer.Image), layer = std::make_shared<const ImageLayer>(layer),
                 state = job->Task, link = link_,
                 compute = std::move(compute)]() mutable {
        std::optional<ImageLayer> result;
        std::optional<std::string> failure;
        bool cancelled = false;
        try {
            result = compute(*layer, state->Progress);
            cancelled = state->Progress.Cancelled();
        } catch (const OperationCancelledError&) {
            cancelled = true;
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown error";
        }
        {
            std::lock_guard guard(state->Lock);
            state->Result = std::move(result);
            state->Failure = std::move(failure);
            state->Cancelled = cancelled;
            state->Done = true;
        }
        // What the computation holds goes before the count falls, so that a waiter finds nothing left.
        compute = nullptr;
        layer.reset();
        image.Reset();
        link->Invalidate();
        link.reset();
        state.reset();
        Tasks().Finish();
    };
    auto ticker = [frames = job->Frames, link = link_] {
        std::unique_lock guard(frames->Lock);
        while (!frames->Changed.wait_for(guard, TickerPeriod, [&] { return frames->Taken; })) {
            guard.unlock();
            link->Invalidate();
            guard.lock();
        }
    };
    try {
        RunDetached(std::move(body));
    } catch (...) {
        Tasks().Finish();
        throw;
    }
    try {
        RunDetached(std::move(ticker));
    } catch (...) {
        // Without its ticker the job still ends and asks for its last frame; the share shown moves less.
    }
    job_ = std::move(job);
    ending_ = std::nullopt;
    context_.Redraw();
}

void CanvasWork::CancelJob() {
    if (!job_) return;
    std::shared_ptr<WorkJob> job = std::move(job_);
    job_ = nullptr;
    job->Task->Progress.Cancel();
    job->Frames->Take();
    EndedWithout(job->Title, std::nullopt);
}

bool CanvasWork::WorkKey(int32_t key) {
    if (!job_ || key != VirtualKey::Escape) return false;
    CancelJob();
    return true;
}

void CanvasWork::Poll() {
    if (!job_) return;
    TaskState& task = *job_->Task;
    std::optional<ImageLayer> result;
    std::optional<std::string> failure;
    bool cancelled = false;
    {
        std::lock_guard guard(task.Lock);
        if (!task.Done) return;
        result = std::move(task.Result);
        task.Result.reset();
        failure = std::move(task.Failure);
        cancelled = task.Cancelled;
    }
    std::shared_ptr<WorkJob> job = std::move(job_);
    job_ = nullptr;
    job->Frames->Take();
    if (cancelled || failure) {
        if (result && result->Image && result->Image != task.Input) result->Image->Release();
        EndedWithout(job->Title, std::move(failure));
        return;
    }
    // The gate is open again: the recording runs the synchronous road's own step.
    if (result) job->Record(std::move(*result));
    context_.Redraw();
}

void CanvasWork::ContentAwareFill() {
    const DocumentSelectionPtr& shown = edits_.Selection();
    const ImageLayerPtr active = edits_.ActiveLayer();
    std::optional<DocumentSelection> selection;
    if (shown) selection = *shown;
    if (!shown || !active || !edits_.CanEdit() || FillWork(*active, selection) <= InlineLimit())
        return edits_.ContentAwareFill();
    // A large fill runs as a background job, then records the step the synchronous road would.
    Start(
        TextKey::CommandContentAwareFill, *active,
        [selection](const ImageLayer& layer, WorkProgress& progress) {
            return PixelCommands::ContentAwareFill(layer, selection, &progress);
        },
        [this, id = active->Id](ImageLayer filled) {
            PixelBufferRef owned = PixelBufferRef::Adopt(filled.Image);
            const bool taken = edits_.Edit(TextKey::CommandContentAwareFill, [&](const CanvasDocumentPtr& document) {
                return document->Layer(id) ? std::optional<EditResult>(EditResult{
                                                 std::make_shared<const CanvasDocument>(
                                                     document->Replacing(std::move(filled))),
                                                 std::nullopt})
                                           : std::nullopt;
            });
            // The recorded document hands the new image's reference to the history.
            if (taken) (void)owned.Detach();
        });
}

void CanvasWork::DetachWorkTasks() {
    if (link_) link_->Cut();
}

void CanvasWork::EndedWithout(TextKey title, std::optional<std::string> failure) {
    ending_ = WorkEnding{title, std::move(failure)};
    endingDocument_ = edits_.Document();
    context_.Redraw();
}

}  // namespace ormolite::shell
