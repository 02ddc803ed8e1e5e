// Placeholders for the canvas interactions that are still being written: each answers "nothing happens"
// (false, none, no change) so the window, the commands and the panels can be built against the final
// operations. Each definition moves to the file of its interaction when that interaction is built; this
// file goes away when it is empty.
#include "shell/canvas/CanvasView.h"

namespace ormolite::shell {


}  // namespace ormolite::shell
