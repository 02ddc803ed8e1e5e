#include "core/project/FileIdentity.h"

#include <atomic>

namespace ormolite {

namespace {

class PortableIdentity final : public IFileIdentity {
public:
    bool Same(const std::filesystem::path& a, const std::filesystem::path& b,
              std::error_code& error) const noexcept override {
        error.clear();
        return std::filesystem::equivalent(a, b, error) && !error;
    }
};

std::atomic<const IFileIdentity*> installed{nullptr};

}  // namespace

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
