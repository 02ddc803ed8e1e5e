#pragma once
// What the program needs of the system to tell which file a path names, declared here so that the core
// includes no system header: whether two paths open one file and the number the system knows one file
// by (the same-file test, DocumentFiles::SameFile), a file's stamp (FileStamp: whether it is still what a
// document read or wrote there), the full form the system makes of a path (where a write lands), and how
// its file systems spell one name otherwise (letter case, short names), for keying names (WrittenFiles).
//
// A platform installs its own at start (the program, the headless server and the tests all link the
// platform's factory file, which does): Windows compares the volume serial number and file index of what
// each path opens, Linux the device and file number. Without one the test uses the portable default
// (PortableFileIdentity): std::filesystem::equivalent, which compares device and file number elsewhere
// than Windows; MinGW's library compares the drive number it takes from each path first, so there one
// file reached through two drive letters (a substituted or mapped drive, a drive standing for a folder of
// another) would be two files. The standard library gives no file's number, so the portable default
// reads none (Of, StampOf): whoever asks falls back to comparing paths two by two, and no file is known to
// be unchanged. The other questions have portable answers, which a platform replaces where it has its own
// call: Windows makes a path full with GetFullPathNameW, upper-cases a name as its file systems do
// (LCMapStringEx) and gives a short name's long name (GetLongPathNameW).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

    // The full form the system makes of `path`, the file a write through it reaches. On Windows paths
    // full and normal as Windows reads them ("." and ".." taken out by the names, never above the root,
    // the last name without trailing dots and blanks, "\\?\" as written); elsewhere full, the links and
    // ".." left for the caller to resolve by walking. `error` is set when there is none. The portable
    // answer is PathForms::PortableAbsolute.
    virtual std::filesystem::path FullPath(const std::filesystem::path& path, std::error_code& error) const;
    // A file name with each letter's case folded so that names that one of the system's file systems
    // takes for one name fold alike, and names that differ in more than letter case fold apart. The
    // portable answer is CaseFolding::Fold.
    virtual std::string FoldCase(std::string_view name) const;
    // The long name of the file or folder `path` names, where the system gives one more than one name
    // (a Windows short name, "PICTUR~1.PNG"), read from the folder: the name every spelling of the last
    // name stands for. None with `error` set when it cannot be read; the portable answer is none.
    virtual std::optional<std::string> LongName(const std::filesystem::path& path, std::error_code& error) const;
};

// std::filesystem::equivalent; reads no number; the portable answers to the rest.
const IFileIdentity& PortableFileIdentity() noexcept;

// Makes `identity` (which must live as long as the process) the one the program asks.
void InstallFileIdentity(const IFileIdentity& identity) noexcept;
// The installed one, else the portable default.
const IFileIdentity& InstalledFileIdentity() noexcept;

}  // namespace ormolite
