#pragma once
// The pool of pixel memory behind PixelBuffer: large blocks freed are kept for the next buffer of the
// same size (a render's surfaces come and go at one size), a few blocks and a bounded total. These let
// whoever has just closed a document give them back to the system, since its sizes may never come
// again, and let diagnostics see them beside PixelBuffer::LiveBytes, which counts only live buffers.
#include <cstdint>

namespace ormolite::PixelMemory {

// Bytes of the blocks kept for reuse.
int64_t KeptBytes();
// Frees every kept block.
void GiveBackKept() noexcept;

}  // namespace ormolite::PixelMemory
