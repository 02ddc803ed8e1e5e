#pragma once
// CanvasSheets: a dialog sheet's session on a canvas view: the sheet's live changes held as one step of
// the shown tab's history, kept or put back when the sheet closes. It owns the document the session
// started from; the view forwards to it.
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentHistory.h"

namespace ormolite::shell {

class CanvasView;

class CanvasSheets {
public:
    explicit CanvasSheets(CanvasView& view) noexcept : view_(view) {}
    CanvasSheets(const CanvasSheets&) = delete;
    CanvasSheets& operator=(const CanvasSheets&) = delete;

    // A dialog sheet's live changes as one step: Begin opens it, End keeps or puts back the document.
    void BeginSession(const HistoryName& name);
    void EndSession(bool keep);

private:
    friend class CanvasView;
    friend class CanvasTabs;
    friend class CanvasText;
    friend class CanvasEdits;
    CanvasView& view_;
    CanvasDocumentPtr sessionStart_;
};

}  // namespace ormolite::shell
