#pragma once
// Platform: everything the portable program asks of the system it runs on, in one interface.
//
// The portable shell (shell/program, shell/bridge and what joins them) never names a platform: each
// platform folder defines ThisPlatform() once, in its factory file (shell/platform/linux/LinuxPlatform.cpp,
// shell/platform/windows/WindowsPlatform.cpp), and the build links exactly one of them. A platform sees
// the portable shell; the portable shell sees nothing of a platform's folder.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ormolite {
class BasicEditorServices;
}  // namespace ormolite

namespace ormolite::shell {

struct WindowPipeAttempt;  // shell/platform/PipeConnection.h

class Platform {
public:
    virtual ~Platform() = default;

    // The process's set-up for the whole run, first thing in main, and its undoing, last thing there
    // (the single-threaded COM apartment on Windows; the large-memory policy on Linux).
    virtual void BeginProcess() const = 0;
    virtual void EndProcess() const noexcept = 0;
    // The arguments after the program's name, as UTF-8.
    virtual std::vector<std::string> Arguments(int argc, char** argv) const = 0;
    // The window mode; its exit code.
    virtual int RunWindow(const std::optional<std::string>& imagePath) const = 0;
    // The self-test mode on this system's graphics device, with the test image and the report file
    // (UTF-8 paths, either absent); its exit code.
    virtual int RunSelfTest(const std::optional<std::string>& imagePath,
                            const std::optional<std::string>& reportPath) const = 0;

    // The folder under which per-user programs keep their settings (empty when there is none).
    virtual std::filesystem::path SettingsRoot() const = 0;
    // The person's interface language as a Windows language identifier.
    virtual uint16_t InterfaceLanguage() const = 0;
    // How the program ends the lines it writes to standard error.
    virtual const char* LineEnd() const = 0;

    // Standard input and output made ready to carry the automation protocol.
    virtual void PrepareStandardStreams() const = 0;
    // Standard input as it arrives: what the pipe holds, up to `capacity` bytes; 0 at its end.
    virtual size_t ReadStandardInput(char* buffer, size_t capacity) const = 0;
    // The editor services of this platform (fonts, image decoding and encoding, image generators).
    virtual std::unique_ptr<BasicEditorServices> MakeEditorServices() const = 0;
    // The automation pipe of an open editor window of this user, connected within `timeout`, with the
    // window's process held when the system can tell it (WindowPipeAttempt::Server). Otherwise
    // Busy when the window is there but every place stayed taken for the whole `timeout`, and Absent when
    // no window serves the pipe or the pipe refused this process.
    virtual WindowPipeAttempt ConnectWindowPipe(std::chrono::milliseconds timeout) const = 0;
};

// The platform this program was linked with.
const Platform& ThisPlatform();

}  // namespace ormolite::shell
