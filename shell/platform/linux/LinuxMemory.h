#pragma once
// LinuxMemory: the Linux program's advice on large blocks (LargeMemory's advisor). It asks the kernel for
// transparent huge pages over the 2 MiB-aligned part of each block, so filling a large pixel buffer or a
// file read into memory takes one fault per 2 MiB instead of one per 4 KiB; on virtual machines, where a
// fault is dear, that is most of the time of opening a large document. Where the kernel offers huge pages
// only on request ("madvise", the usual setting) this is the request; where it offers none, or the call
// fails, nothing changes. The contents of the memory never depend on it.
namespace ormolite::shell::LinuxMemory {

// Installs the advisor for the whole process (once, at start-up).
void InstallLargePageAdvice() noexcept;

}  // namespace ormolite::shell::LinuxMemory
