#pragma once
// CanvasBackground: a background removal of a canvas view: the segmentation model running on a worker
// thread, its preview mask and its final mask, as one step. It owns the job and the link its tasks reach
// the view through; the view forwards to it.
#include <memory>
#include <optional>
#include <string>

#include "core/model/CanvasDocument.h"

namespace ormolite::shell {

class CanvasView;
struct BackgroundJob;

class CanvasBackground {
public:
    explicit CanvasBackground(CanvasView& view) noexcept : view_(view) {}
    CanvasBackground(const CanvasBackground&) = delete;
    CanvasBackground& operator=(const CanvasBackground&) = delete;

    bool BackgroundWorking() const;
    bool BackgroundReady() const;
    std::optional<std::string> BackgroundFailure() const;
    // The per-frame step: takes a finished result of the model.
    void Poll();

    // For the view and the other interactions, which reach it through the view.
    void StartBackground(const ImageLayer& layer);
    void ShowBackground();
    void FinishBackground(bool accept);
    // Disposal: tasks still running never reach this view again.
    void DetachBackgroundTasks();

private:
    friend class CanvasView;
    friend class CanvasFilters;
    CanvasView& view_;
    std::shared_ptr<BackgroundJob> job_;
    // The link lets a task outlive the view without reaching it.
    struct BackgroundLink;
    std::shared_ptr<BackgroundLink> backgroundLink_;
};

}  // namespace ormolite::shell
