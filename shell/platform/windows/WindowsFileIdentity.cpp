#include "shell/platform/windows/WindowsFileIdentity.h"

#include <windows.h>

#include <cstring>

namespace ormolite::shell {

namespace {

// A handle that asks for no access: it reads attributes only, so a file another program holds open, or
// one this user may not read, still answers. Backup semantics open folders too; links are followed.
class Opened {
public:
    explicit Opened(const std::filesystem::path& path)
        : handle_(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
    ~Opened() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    HANDLE Handle() const noexcept { return handle_; }

private:
    HANDLE handle_;
};

std::error_code LastError() noexcept { return std::error_code(int(GetLastError()), std::system_category()); }

class FileIndexIdentity final : public IFileIdentity {
public:
    bool Same(const std::filesystem::path& a, const std::filesystem::path& b,
              std::error_code& error) const noexcept override {
        error.clear();
        const Opened first(a);
        if (first.Handle() == INVALID_HANDLE_VALUE) return error = LastError(), false;
        const Opened second(b);
        if (second.Handle() == INVALID_HANDLE_VALUE) return error = LastError(), false;
        // The 128-bit id where the file system has one (ReFS needs it); both paths are asked the same
        // way, so the two answers are of one kind.
        FILE_ID_INFO ids[2];
        if (GetFileInformationByHandleEx(first.Handle(), FileIdInfo, &ids[0], sizeof ids[0]) &&
            GetFileInformationByHandleEx(second.Handle(), FileIdInfo, &ids[1], sizeof ids[1]))
            return ids[0].VolumeSerialNumber == ids[1].VolumeSerialNumber &&
                   std::memcmp(&ids[0].FileId, &ids[1].FileId, sizeof ids[0].FileId) == 0;
        BY_HANDLE_FILE_INFORMATION infos[2];
        if (!GetFileInformationByHandle(first.Handle(), &infos[0]) || !GetFileInformationByHandle(second.Handle(), &infos[1]))
            return error = LastError(), false;
        return infos[0].dwVolumeSerialNumber == infos[1].dwVolumeSerialNumber &&
               infos[0].nFileIndexHigh == infos[1].nFileIndexHigh && infos[0].nFileIndexLow == infos[1].nFileIndexLow;
    }
};

}  // namespace

const IFileIdentity& WindowsFileIdentity() noexcept {
    static const FileIndexIdentity identity;
    return identity;
}

}  // namespace ormolite::shell
