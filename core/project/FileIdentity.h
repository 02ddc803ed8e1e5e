#pragma once
// What the same-file test (DocumentFiles::SameFile) needs of the system, declared here so that the core
// includes no system header: whether two paths open one file, the number the system knows one file by,
// as the system identifies its files, and a file's stamp (FileStamp: whether it is still what a document
// read or wrote there).
//
// A platform installs its own at start (the program, the headless server and the tests all link the
// platform's factory file, which does): Windows compares the volume serial number and file index of what
// each path opens, Linux the device and file number. Without one the test uses the portable default
// (PortableFileIdentity): std::filesystem::equivalent, which compares device and file number elsewhere
// than Windows; MinGW's library compares the drive number it takes from each path first, so there one
// file reached through two drive letters (a substituted or mapped drive, a drive standing for a folder of
// another) would be two files. The standard library gives no file's number, so the portable default
// reads none (Of, StampOf): whoever asks falls back to comparing paths two by two, and no file is known to
// be unchanged.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/base/FileStamp.h"

namespace ormolite {

struct FileIdHash {
    size_t operator()(const FileId& id) const noexcept;
};

class IFileIdentity {
public:
    virtual ~IFileIdentity() = default;
    // Whether `a` and `b` open one file or folder, following links at every name. False with `error` set
    // when either cannot be opened.
    virtual bool Same(const std::filesystem::path& a, const std::filesystem::path& b,
                      std::error_code& error) const noexcept = 0;
    // The number of what `path` opens, following links at every name. None with `error` set when it
    // cannot be opened or its number cannot be read.
    virtual std::optional<FileId> Of(const std::filesystem::path& path, std::error_code& error) const noexcept = 0;
    // The stamp of the file `path` opens (its number, size and last-write time, read from one opening of
    // it), following links at every name. None with `error` set when it cannot be opened or read, and for a
    // folder: a project kept as a folder changes in its files, which leave the folder's own time alone.
    virtual std::optional<FileStamp> StampOf(const std::filesystem::path& path,
                                             std::error_code& error) const noexcept = 0;
};

// std::filesystem::equivalent; reads no number.
const IFileIdentity& PortableFileIdentity() noexcept;

// Makes `identity` (which must live as long as the process) the one the same-file test asks.
void InstallFileIdentity(const IFileIdentity& identity) noexcept;
// The installed one, else the portable default.
const IFileIdentity& InstalledFileIdentity() noexcept;

}  // namespace ormolite
