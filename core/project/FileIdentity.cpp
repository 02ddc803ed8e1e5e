/*
 * Supplies the fallback answers to the system questions about files and the process-wide slot that
 * picks who answers them. PortableIdentity compares paths with std::filesystem::equivalent and
 * reports every file number and stamp as unsupported. FullPath, FoldCase and LongName here are the
 * portable answers that a platform's identity may override. InstallFileIdentity stores a pointer
 * that InstalledFileIdentity reads back, using the portable identity until one is installed.
 */
#include "core/project/FileIdentity.h"

#include <atomic>

#include "core/project/CaseFolding.h"
#include "core/project/PathForms.h"

namespace ormolite {

namespace {

class PortableIdentity final : public IFileIdentity {
public:
    bool Same(const std::filesystem::path& a, const std::filesystem::path& b,
              std::error_code& error) const noexcept override {
        // Cleared first, so false with no error means two distinct files and a set error means a
        // path could not be opened.
        error.clear();
        return std::filesystem::equivalent(a, b, error) && !error;
    }

    std::optional<FileId> Of(const std::filesystem::path&, std::error_code& error) const noexcept override {
        // Always none with function_not_supported, because the standard library exposes no file
        // number.
        error = std::make_error_code(std::errc::function_not_supported);
        return std::nullopt;
    }

    std::optional<FileStamp> StampOf(const std::filesystem::path&, std::error_code& error) const noexcept override {
        error = std::make_error_code(std::errc::function_not_supported);
        return std::nullopt;
    }
};

// Null until InstallFileIdentity runs; atomic, so a reader on another thread sees either null or a
// whole pointer.
std::atomic<const IFileIdentity*> installed{nullptr};

}  // namespace

std::filesystem::path IFileIdentity::FullPath(const std::filesystem::path& path, std::error_code& error) const {
    return PathForms::PortableAbsolute(path, error);
}

std::string IFileIdentity::FoldCase(std::string_view name) const { return CaseFolding::Fold(name); }

std::optional<std::string> IFileIdentity::LongName(const std::filesystem::path&, std::error_code& error) const {
    error = std::make_error_code(std::errc::function_not_supported);
    return std::nullopt;
}

size_t FileIdHash::operator()(const FileId& id) const noexcept {
    // The file number varies most; the volume and the high half rarely.
    uint64_t hash = id.Low * 0x9E3779B97F4A7C15ull;
    hash ^= (id.High + 0x632BE59BD9B4E019ull + (hash << 6) + (hash >> 2));
    hash ^= (id.Volume * 0xC2B2AE3D27D4EB4Full + (hash << 6) + (hash >> 2));
    // Folds the upper 32 bits into the lower, so a 32-bit size_t still depends on every field.
    return size_t(hash ^ (hash >> 32));
}

const IFileIdentity& PortableFileIdentity() noexcept {
    static const PortableIdentity identity;
    return identity;
}

void InstallFileIdentity(const IFileIdentity& identity) noexcept { installed.store(&identity); }

const IFileIdentity& InstalledFileIdentity() noexcept {
    const IFileIdentity* identity = installed.load();
    return identity ? *identity : PortableFileIdentity();
}

}  // namespace ormolite
