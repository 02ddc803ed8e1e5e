// Dialog-sheet sessions: a sheet's live changes are one step of the shown tab's history, opened when the
// sheet opens and closed (kept, or put back to where the session started) when it closes. While a session
// is open the shown tab stays shown (CanvasView::HoldsShownTab), so the step closes on its own history.
#include "shell/canvas/CanvasSheets.h"

#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {

void CanvasSheets::BeginSession(const HistoryName& name) {
    if (!view_.edits_.document_ || sessionStart_) return;
    // A text edit has its step open already; the session's changes join it.
    if (!view_.text_.editingText_) view_.edits_.history_->Begin(name, view_.edits_.document_, view_.Primary());
    sessionStart_ = view_.edits_.document_;
}

void CanvasSheets::EndSession(bool keep) {
    if (!sessionStart_) return;
    if (!keep) view_.edits_.Replace(sessionStart_);
    if (!view_.text_.editingText_) view_.edits_.history_->End(view_.edits_.document_, view_.Primary());
    sessionStart_ = nullptr;
    if (view_.edits_.history_->Depth() == 0) view_.edits_.ReleaseInBetween();
    view_.Redraw();
}

}  // namespace ormolite::shell
