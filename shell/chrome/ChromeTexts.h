#pragma once
// Texts of the chrome that the interface text table does not hold yet, in English and Korean, looked up
// in the current interface language like the table's own.
#include <string_view>

#include "shell/canvas/CanvasTool.h"

namespace ormolite::shell {

enum class ChromeText {
    // The JPEG export found nothing it could write.
    NothingToExport,
    // Cut found the clipboard held by another program and left the pixels in place.
    ClipboardNotOpened,
};

std::string_view ChromeTextOf(ChromeText text);
// What the status bar says when a painting press painted nothing.
std::string_view PaintRefusalText(PaintRefusal refusal);

}  // namespace ormolite::shell
