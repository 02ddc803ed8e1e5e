/*
 * Identifies a file on Linux by the device and inode numbers that stat reports, with the middle
 * FileId field always 0. One static DeviceAndNumber serves every caller. Of and StampOf put a stat
 * failure's errno into the error code. StampOf also refuses anything but a regular file and adds
 * the size and the modification time in nanoseconds.
 */
#include "shell/platform/linux/LinuxFileIdentity.h"

#include <sys/stat.h>

#include <cerrno>

namespace ormolite::shell {

namespace {

class DeviceAndNumber final : public IFileIdentity {
public:
    bool Same(const std::filesystem::path& a, const std::filesystem::path& b,
              std::error_code& error) const noexcept override {
        // Returns false at the first failed stat, leaving that error set; when a fails, b is never
        // examined.
        const std::optional<FileId> one = Of(a, error);
        if (!one) return false;
        const std::optional<FileId> other = Of(b, error);
        return other && *one == *other;
    }

    std::optional<FileId> Of(const std::filesystem::path& path, std::error_code& error) const noexcept override {
        error.clear();
        struct stat info;
        // stat follows symbolic links, so a link and its target get the same identity.
        if (::stat(path.c_str(), &info) != 0) {
            error = std::error_code(errno, std::generic_category());
            return std::nullopt;
        }
        return FileId{uint64_t(info.st_dev), 0, uint64_t(info.st_ino)};
    }

    std::optional<FileStamp> StampOf(const std::filesystem::path& path, std::error_code& error) const noexcept override {
        error.clear();
        struct stat info;
        if (::stat(path.c_str(), &info) != 0) {
            error = std::error_code(errno, std::generic_category());
            return std::nullopt;
        }
        // Every non-regular file, whether a directory, device or pipe, is reported as
        // is_a_directory.
        if (!S_ISREG(info.st_mode)) {
            error = std::make_error_code(std::errc::is_a_directory);
            return std::nullopt;
        }
        // Example: 2 seconds and 5 nanoseconds give 2000000005.
        const int64_t written = int64_t(info.st_mtim.tv_sec) * 1000000000 + int64_t(info.st_mtim.tv_nsec);
        return FileStamp{FileId{uint64_t(info.st_dev), 0, uint64_t(info.st_ino)}, uint64_t(info.st_size), written};
    }
};

}  // namespace

const IFileIdentity& LinuxFileIdentity() noexcept {
    // Initialised once and thread-safe; it holds no state.
    static const DeviceAndNumber identity;
    return identity;
}

}  // namespace ormolite::shell
