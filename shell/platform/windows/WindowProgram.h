#pragma once
// The window mode of the program: one instance per logon session, built up in a fixed order on the UI
// thread, torn down in the reverse order on every path. Parts of the editor that do not exist yet
// (graphics device, canvas view, file flows, menus, chrome, the automation pipe) join this order where
// their step stands.
#include <optional>
#include <string>

#include "core/model/CanvasDocument.h"

namespace ormolite::shell {

class WindowProgram {
public:
    static constexpr const wchar_t* MutexName = L"Local\\Ormolite_rodedi_rov.MainWindow";

    // Runs the window until it closes; 0. A second start activates the first window and returns 0.
    static int Run(const std::optional<std::string>& imagePath);
    // The first document: the image at the path when a file is there (the decoder's error when it cannot
    // be read), otherwise a blank 1600 x 1000 document at 72 pixels per inch with no layers.
    static CanvasDocumentPtr Open(const std::optional<std::string>& imagePath);
};

}  // namespace ormolite::shell
