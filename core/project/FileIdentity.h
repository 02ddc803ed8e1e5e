#pragma once
// What the same-file test (DocumentFiles::SameFile) needs of the system, declared here so that the core
// includes no system header: whether two paths open one file, and the number the system knows one file
// by, as the system identifies its files.
//
// A platform installs its own at start (the program, the headless server and the tests all link the
// platform's factory file, which does): Windows compares the volume serial number and file index of what
// each path opens, Linux the device and file number. Without one the test uses the portable default
// (PortableFileIdentity): std::filesystem::equivalent, which compares device and file number elsewhere
// than Windows; MinGW's library compares the drive number it takes from each path first, so there one
// file reached through two drive letters (a substituted or mapped drive, a drive standing for a folder of
// another) would be two files. The standard library gives no file's number, so the portable default
// reads none (Of): whoever asks falls back to comparing paths two by two.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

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
};

// std::filesystem::equivalent; reads no number.
const IFileIdentity& PortableFileIdentity() noexcept;

// Makes `identity` (which must live as long as the process) the one the same-file test asks.
void InstallFileIdentity(const IFileIdentity& identity) noexcept;
// The installed one, else the portable default.
const IFileIdentity& InstalledFileIdentity() noexcept;

}  // namespace ormolite
