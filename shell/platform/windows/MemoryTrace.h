#pragma once
// What the window holds, for measuring it from outside (open and close a picture over and over, and
// read the process's memory beside the program's own counts). With the environment variable
// ORMOLITE_MEMORY_TRACE set, the window writes one line to standard error after its first frame and after
// each frame drawn with another number of tabs than the last line's:
//   memory tabs <n>: buffers <live> bytes <bytes> kept <bytes> effects <entries> bytes <bytes>
//                    levels <entries> pixels <pixels> bitmaps <held> pixels <pixels>
// (one line) the pixel buffers alive and their bytes, the freed pixel memory kept for reuse, the
// layer-effect cache, the render backend's pyramid and the device bitmaps the backend keeps beyond a
// draw. Without the variable nothing is written.
namespace ormolite::shell {
class CanvasView;
}

namespace ormolite::shell::MemoryTrace {

bool Enabled();
// Writes the line when tracing is on and the view's tab count is not the one last written.
void AfterFrame(CanvasView& view);

}  // namespace ormolite::shell::MemoryTrace
