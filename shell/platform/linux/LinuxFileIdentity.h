#pragma once
// The same-file test's Linux identity of a file: the device and file number of what a path opens
// (stat), which the standard library compares but never gives.
#include "core/project/FileIdentity.h"

namespace ormolite::shell {

const IFileIdentity& LinuxFileIdentity() noexcept;

}  // namespace ormolite::shell
