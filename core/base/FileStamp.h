#pragma once
// FileId and FileStamp: how the system knows one file, and what a file was at one moment. Values only:
// reading them is the files' layer's (core/project/FileIdentity.h, DocumentFiles::StampOf), through the
// platform. They sit here so that whoever keeps a document (a session's entry, a window's tab) can keep
// its stamp without seeing the files' layer.
#include <cstdint>

namespace ormolite {

// The number the system knows a file or folder by: device and file number, or volume serial number
// and file index (128 bits where the file system has them). Two paths open one file exactly when their
// numbers are equal, for as long as the file is there: a number freed by a file that went may be given
// to the next file made.
struct FileId {
    uint64_t Volume = 0;
    uint64_t High = 0;
    uint64_t Low = 0;

    bool operator==(const FileId&) const = default;
};

// A file as it stood when a document read it or wrote it: its number, its size in bytes and its
// last-write time as the system counts it (on Windows 100 ns ticks since 1601, elsewhere nanoseconds
// since 1970; only ever compared with another of the same system). A file is still what the document read
// or wrote there exactly while the stamp read from it now is equal: this program replaces a file whole at
// every write (AtomicFile renames a new file over the name, a new number), as do most programs that save,
// and one that writes into the file in place changes its size or its time.
struct FileStamp {
    FileId Id;
    uint64_t Size = 0;
    int64_t LastWrite = 0;

    bool operator==(const FileStamp&) const = default;
};

}  // namespace ormolite
