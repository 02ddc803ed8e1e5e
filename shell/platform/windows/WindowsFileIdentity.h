#pragma once
// The same-file test's Windows identity of a file: the volume serial number and file index of what a
// path opens (FILE_ID_INFO where the file system gives it, else BY_HANDLE_FILE_INFORMATION), so one file
// reached through two drive letters (a substituted or mapped drive), a folder link or another letter
// case is one file. std::filesystem::equivalent in MinGW's library compares the drive number of each
// path first and calls such a file two.
#include "core/project/FileIdentity.h"

namespace ormolite::shell {

const IFileIdentity& WindowsFileIdentity() noexcept;

}  // namespace ormolite::shell
