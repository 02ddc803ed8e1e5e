#pragma once
// LinuxMemory: how the Linux program treats large blocks of memory, installed once at start-up.
//
// Huge pages: LargeMemory's advisor asks the kernel for transparent huge pages over the 2 MiB-aligned part
// of each large block, so filling a large pixel buffer or a file read into memory takes one fault per
// 2 MiB instead of one per 4 KiB; on virtual machines, where a fault is dear, that was most of the time
// of opening a large document. Where the kernel offers huge pages only on request ("madvise", the usual
// setting) this is the request; where it offers none, or the call fails, nothing changes.
//
// Keeping freed memory: blocks up to 32 MiB (a 2048 x 4096 pixel buffer) come from the C library's heap,
// and up to 256 MiB of freed heap is kept for the next blocks instead of going back to the system at
// once, so an editor that makes and drops large buffers all the time (opening, rendering, undo) does
// not fault the same memory in again and again. Larger blocks come fresh from the system and go back
// when freed. The contents of memory never depend on either.
namespace ormolite::shell::LinuxMemory {

// Installs both for the whole process (once, at start-up, before other threads allocate).
void InstallLargeMemoryPolicy() noexcept;

}  // namespace ormolite::shell::LinuxMemory
