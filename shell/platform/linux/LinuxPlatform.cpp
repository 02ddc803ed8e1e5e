// The Linux platform: the headless automation server's system, with the Linux editor services.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "core/base/Errors.h"
#include "shell/platform/PipeConnection.h"
#include "shell/platform/Platform.h"
#include "shell/platform/linux/LinuxEditorServices.h"
#include "shell/platform/linux/LinuxFileIdentity.h"
#include "shell/platform/linux/LinuxMemory.h"
#include "shell/platform/linux/LinuxPoolPlatform.h"

namespace ormolite::shell {

namespace {

class LinuxPlatform final : public Platform {
public:
    void BeginProcess() const override { LinuxMemory::InstallLargeMemoryPolicy(); }
    void EndProcess() const noexcept override {}

    std::vector<std::string> Arguments(int argc, char** argv) const override {
        return std::vector<std::string>(argv + 1, argv + argc);
    }

    int RunWindow(const std::optional<std::string>&) const override {
        // No window on this platform: the automation server is what this build is for.
        std::fputs("Ormolite: this build has no window on this platform; use --mcp for the automation server.\n", stderr);
        return 0;
    }

    int RunSelfTest(const std::optional<std::string>&, const std::optional<std::string>&) const override {
        // The self-test drives the Windows graphics device and window; the portable checks run in the tests.
        throw InvalidOperationError("the self-test is not part of this build");
    }

    // The XDG configuration folder: $XDG_CONFIG_HOME when it is an absolute path, otherwise ~/.config.
    std::filesystem::path SettingsRoot() const override {
        if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
            std::filesystem::path path(xdg);
            if (path.is_absolute()) return path;  // relative values are to be ignored
        }
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            if (const passwd* entry = getpwuid(getuid())) home = entry->pw_dir;
        }
        return home ? std::filesystem::path(home) / ".config" : std::filesystem::path();
    }

    uint16_t InterfaceLanguage() const override { return 0x0409; }  // the window mode is Windows-only; elsewhere English

    const char* LineEnd() const override { return "\n"; }

    void PrepareStandardStreams() const override {
        // A client that closes its end of our standard output makes the next write fail (EPIPE); the
        // server then ends normally instead of being killed by the signal.
        std::signal(SIGPIPE, SIG_IGN);
        // Likewise a save past the file-size limit (ulimit -f): the write fails with EFBIG, the save
        // answers that the file is too large and removes its temporary file, and the open documents stay.
        std::signal(SIGXFSZ, SIG_IGN);
    }

    size_t ReadStandardInput(char* buffer, size_t capacity) const override {
        for (;;) {
            ssize_t n = ::read(STDIN_FILENO, buffer, capacity);
            if (n >= 0) return static_cast<size_t>(n);
            if (errno != EINTR)
                throw IoError(std::string("Standard input could not be read: ") + std::strerror(errno) + ".");
        }
    }

    // No window on this platform: the automation server always serves by itself.
    WindowPipeAttempt ConnectWindowPipe(std::chrono::milliseconds) const override { return {}; }

    std::unique_ptr<BasicEditorServices> MakeEditorServices() const override {
        return std::make_unique<LinuxEditorServices>();
    }
};

}  // namespace

const Platform& ThisPlatform() {
    static const LinuxPlatform platform;
    return platform;
}

// The worker pool waits through this platform from the start: the program, the headless server and the
// tests all link this file, and the pool takes its platform at its first loop, after static
// initialisation (a loop before that would run on the pool's portable default, only slower to wake).
[[maybe_unused]] const bool poolPlatformInstalled = InstallPoolPlatform(LinuxPoolPlatform());

// Files are known by device and file number in everything that links this file, so a list of files
// written looks each up by its number instead of comparing it with every other.
[[maybe_unused]] const bool fileIdentityInstalled = [] {
    InstallFileIdentity(LinuxFileIdentity());
    return true;
}();

}  // namespace ormolite::shell
