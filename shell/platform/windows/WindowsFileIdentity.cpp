#include "shell/platform/windows/WindowsFileIdentity.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "core/project/CaseFolding.h"
#include "shell/platform/windows/Win32.h"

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

// The number of an opened file: the 128-bit id where the file system has one (ReFS needs it), else the
// volume serial number and the 64-bit index. One volume answers one way, so two numbers of one volume
// are of one kind.
std::optional<FileId> NumberOf(HANDLE handle, std::error_code& error) noexcept {
    FILE_ID_INFO id;
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        FileId number{id.VolumeSerialNumber, 0, 0};
        static_assert(sizeof id.FileId == 2 * sizeof(uint64_t));
        std::memcpy(&number.Low, &id.FileId, sizeof number.Low);
        std::memcpy(&number.High, reinterpret_cast<const unsigned char*>(&id.FileId) + sizeof number.Low, sizeof number.High);
        return number;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return error = LastError(), std::nullopt;
    return FileId{info.dwVolumeSerialNumber, 0, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

class FileIndexIdentity final : public IFileIdentity {
public:
    bool Same(const std::filesystem::path& a, const std::filesystem::path& b,
              std::error_code& error) const noexcept override {
        error.clear();
        const Opened first(a);
        if (first.Handle() == INVALID_HANDLE_VALUE) return error = LastError(), false;
        const Opened second(b);
        if (second.Handle() == INVALID_HANDLE_VALUE) return error = LastError(), false;
        const std::optional<FileId> one = NumberOf(first.Handle(), error);
        if (!one) return false;
        const std::optional<FileId> other = NumberOf(second.Handle(), error);
        return other && *one == *other;
    }

    std::optional<FileId> Of(const std::filesystem::path& path, std::error_code& error) const noexcept override {
        error.clear();
        const Opened opened(path);
        if (opened.Handle() == INVALID_HANDLE_VALUE) return error = LastError(), std::nullopt;
        return NumberOf(opened.Handle(), error);
    }

    std::optional<FileStamp> StampOf(const std::filesystem::path& path, std::error_code& error) const noexcept override {
        error.clear();
        // One handle for all three, so they describe one file even while another program renames over it.
        const Opened opened(path);
        if (opened.Handle() == INVALID_HANDLE_VALUE) return error = LastError(), std::nullopt;
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(opened.Handle(), &info)) return error = LastError(), std::nullopt;
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return error = std::make_error_code(std::errc::is_a_directory), std::nullopt;
        const std::optional<FileId> number = NumberOf(opened.Handle(), error);
        if (!number) return std::nullopt;
        const uint64_t size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        const uint64_t written = (uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
        return FileStamp{*number, size, int64_t(written)};
    }

    // Windows' own full form: GetFullPathNameW, as every call that opens the path reads it. A path
    // written "\\?\" goes to the file system as written, so it is its own full form (Wine's function
    // resolves its ".." and drops its trailing dots, which Windows' and Wine's own opening do not).
    std::filesystem::path FullPath(const std::filesystem::path& path, std::error_code& error) const override {
        error.clear();
        std::wstring full;
        const std::wstring& given = path.native();
        if (given.empty()) return error = std::make_error_code(std::errc::invalid_argument), std::filesystem::path();
        if (given.starts_with(L"\\\\?\\")) return path;
        DWORD needed = MAX_PATH;
        for (;;) {
            full.resize(needed);
            const DWORD written = GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
            if (written == 0) return error = LastError(), std::filesystem::path();
            if (written < needed) {
                full.resize(written);
                return std::filesystem::path(full);
            }
            needed = written;  // the size it needs, its terminating zero included
        }
    }

    // The file systems' own upper-casing (LCMapStringEx without linguistic casing upper-cases by the
    // system's table, as NTFS does each UTF-16 unit), then the portable classes on top, so a name that
    // either takes for one is one key.
    std::string FoldCase(std::string_view name) const override {
        std::wstring wide = Win32::Utf8ToWide(name);
        if (!wide.empty()) {
            std::wstring upper(wide.size(), L'\0');
            const int made = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), int(wide.size()),
                                           upper.data(), int(upper.size()), nullptr, nullptr, 0);
            if (made == int(upper.size())) wide = std::move(upper);
        }
        return CaseFolding::Fold(Win32::WideToUtf8(wide));
    }

    // The name the folder holds for the file (GetLongPathNameW), which a short name stands for.
    std::optional<std::string> LongName(const std::filesystem::path& path, std::error_code& error) const override {
        error.clear();
        std::wstring full;
        DWORD needed = MAX_PATH;
        for (;;) {
            full.resize(needed);
            const DWORD written = GetLongPathNameW(path.c_str(), full.data(), needed);
            if (written == 0) return error = LastError(), std::nullopt;
            if (written < needed) {
                full.resize(written);
                break;
            }
            needed = written;
        }
        const std::wstring name = std::filesystem::path(full).filename().native();
        if (name.empty()) return error = std::make_error_code(std::errc::invalid_argument), std::nullopt;
        return Win32::WideToUtf8(name);
    }
};

}  // namespace

const IFileIdentity& WindowsFileIdentity() noexcept {
    static const FileIndexIdentity identity;
    return identity;
}

}  // namespace ormolite::shell
