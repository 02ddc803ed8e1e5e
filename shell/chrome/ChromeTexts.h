#pragma once
// Texts of the chrome that the interface text table does not hold yet, in English and Korean, looked up
// in the current interface language like the table's own.
#include <string>
#include <string_view>

#include "shell/canvas/CanvasTool.h"

namespace ormolite::shell {

enum class ChromeText {
    // The JPEG export found nothing it could write.
    NothingToExport,
    // Cut found the clipboard held by another program and left the pixels in place.
    ClipboardNotOpened,
    // A long filter or fill runs in the background: "Applying {0}…".
    WorkRunning,
    // The person cancelled it: "{0} was cancelled. The document is unchanged."
    WorkCancelled,
    // It failed: "{0} could not finish: {1}"
    WorkFailed,
    // An assistant's request saved the shown tab to a PSD that could not carry everything, so it reads
    // unsaved: "{0} was saved by an assistant's request, but …: {1}" ({1} lists what was left out).
    RequestSaveNotCarried,
};

std::string_view ChromeTextOf(ChromeText text);
// The text with "{0}", "{1}" replaced by the arguments.
std::string ChromeFormat(ChromeText text, std::string_view first, std::string_view second = {});
// What the status bar says when a painting press painted nothing.
std::string_view PaintRefusalText(PaintRefusal refusal);

}  // namespace ormolite::shell
