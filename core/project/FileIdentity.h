#pragma once
// What the same-file test (DocumentFiles::SameFile) needs of the system, declared here so that the core
// includes no system header: whether two paths open one file, as the system identifies its files.
//
// A platform installs its own at start (the program, the headless server and the tests all link the
// platform's factory file, which does): Windows compares the volume serial number and file index of what
// each path opens. Without one the test uses the portable default (PortableFileIdentity):
// std::filesystem::equivalent, which compares device and file number elsewhere than Windows; MinGW's
// library compares the drive number it takes from each path first, so there one file reached through
// two drive letters (a substituted or mapped drive, a drive standing for a folder of another) would be
// two files.
#include <filesystem>
#include <system_error>

namespace ormolite {

class IFileIdentity {
public:
    virtual ~IFileIdentity() = default;
    // Whether `a` and `b` open one file or folder, following links at every name. False with `error` set
    // when either cannot be opened.
    virtual bool Same(const std::filesystem::path& a, const std::filesystem::path& b,
                      std::error_code& error) const noexcept = 0;
};

// std::filesystem::equivalent.
const IFileIdentity& PortableFileIdentity() noexcept;

// Makes `identity` (which must live as long as the process) the one the same-file test asks.
void InstallFileIdentity(const IFileIdentity& identity) noexcept;
// The installed one, else the portable default.
const IFileIdentity& InstalledFileIdentity() noexcept;

}  // namespace ormolite
