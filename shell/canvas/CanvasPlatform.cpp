/*
 * Gives the modifier-key record a printable form that lists its Shift, Control and Alt flags by
 * name.
 */
#include "shell/canvas/CanvasPlatform.h"

#include "core/base/Record.h"

namespace ormolite::shell {

std::string ModifierKeys::ToString() const {
    return RecordPrinter("ModifierKeys").Field("Shift", Shift).Field("Control", Control).Field("Alt", Alt).Finish();
}

}  // namespace ormolite::shell
