#pragma once
// A window destroyed by an earlier test posted the quit message of its thread; a test takes it before it
// pumps messages itself, so that it does not end that test's pumping.
#include "shell/platform/windows/MainWindow.h"

namespace ormolite::shell::testing {

inline void TakePendingQuit() {
    while (!MainWindow::PumpMessages()) {
    }
}

}  // namespace ormolite::shell::testing
