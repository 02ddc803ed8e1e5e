#pragma once
// What the window holds, for measuring it from outside (open and close a picture over and over, pan and
// zoom, and read the process's memory beside the program's own counts). With the environment variable
// ORMOLITE_MEMORY_TRACE set, the window writes one line to standard error after its first frame, after
// each frame drawn with another number of tabs than the last line's, and after each frame that made
// anything on the graphics device:
//   memory frame <f> tabs <n>: buffers <live> bytes <bytes> kept <bytes> effects <entries> bytes <bytes>
//                    levels <entries> pixels <pixels> bitmaps <held> pixels <pixels> pooled <bitmaps>
//                    made bitmaps <b> targets <t> effects <e> uploads <u> pixels <p>
//                    total bitmaps <b> targets <t> effects <e> uploads <u> pixels <p>
// (one line) the frame's number, the pixel buffers alive and their bytes, the freed pixel memory kept for
// reuse, the layer-effect cache, the render backend's pyramid, the device bitmaps the backend keeps
// beyond a draw (of them, those in its pool), what the frame made on the device and uploaded to it, and
// the same since the window opened. Frames that made nothing and kept the tab count write nothing: a pan
// over an unchanged document that levels off goes quiet. Without the variable nothing is written.
namespace ormolite::shell {
class CanvasView;
}

namespace ormolite::shell::MemoryTrace {

bool Enabled();
// Writes the line when tracing is on and the view's tab count is not the one last written.
void AfterFrame(CanvasView& view);

}  // namespace ormolite::shell::MemoryTrace
