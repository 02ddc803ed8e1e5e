// The Windows platform: the window program's system, with the shell's editor services.
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <iostream>
#include <memory>

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "core/base/Errors.h"
#include "shell/diagnostics/SelfTest.h"
#include "shell/platform/Platform.h"
#include "shell/platform/windows/LivePipe.h"
#include "shell/platform/windows/ShellEditorServices.h"
#include "shell/platform/windows/Win32.h"
#include "shell/platform/windows/WindowsFileIdentity.h"
#include "shell/platform/windows/WindowProgram.h"
#include "shell/platform/windows/WindowsPoolPlatform.h"
#include "shell/platform/windows/WindowsSelfTestDevice.h"

namespace ormolite::shell {

namespace {

class WindowsPlatform final : public Platform {
public:
    void BeginProcess() const override {
        // Every mode runs on a thread in a single-threaded COM apartment: drag and drop, the clipboard and
        // the imaging component rely on it.
        com_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    }
    void EndProcess() const noexcept override {
        if (SUCCEEDED(com_)) CoUninitialize();
    }

    std::vector<std::string> Arguments(int, char**) const override {
        // The command line as Windows holds it (UTF-16), not as the C runtime decoded it in a code page.
        std::vector<std::string> arguments;
        int count = 0;
        if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
            for (int i = 1; i < count; ++i) arguments.push_back(Win32::WideToUtf8(wide[i]));
            LocalFree(wide);
        }
        return arguments;
    }

    int RunWindow(const std::optional<std::string>& imagePath) const override { return WindowProgram::Run(imagePath); }

    int RunSelfTest(const std::optional<std::string>& imagePath,
                    const std::optional<std::string>& reportPath) const override {
        // The report goes out byte for byte, single line feeds included.
        _setmode(_fileno(stdout), _O_BINARY);
        return SelfTest::Run([] { return std::make_unique<WindowsSelfTestDevice>(); }, imagePath, reportPath,
                             std::cout, std::cerr);
    }

    // The roaming application-data folder.
    std::filesystem::path SettingsRoot() const override {
        PWSTR folder = nullptr;
        std::filesystem::path root;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder))) root = folder;
        CoTaskMemFree(folder);
        return root;
    }

    uint16_t InterfaceLanguage() const override { return GetUserDefaultUILanguage(); }

    const char* LineEnd() const override { return "\r\n"; }

    void PrepareStandardStreams() const override {
        // Answers end with a single line feed and the input is decoded here: no text-mode translation.
        _setmode(_fileno(stdin), _O_BINARY);
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
    }

    size_t ReadStandardInput(char* buffer, size_t capacity) const override {
        int n = _read(0, buffer, static_cast<unsigned>(capacity > 1u << 30 ? 1u << 30 : capacity));
        if (n < 0) throw IoError("Standard input could not be read.");
        return static_cast<size_t>(n);
    }

    std::unique_ptr<BasicEditorServices> MakeEditorServices() const override {
        return std::make_unique<ShellEditorServices>();
    }

    WindowPipeAttempt ConnectWindowPipe(std::chrono::milliseconds timeout) const override {
        return LivePipe::Connect(timeout);
    }

private:
    mutable HRESULT com_ = E_FAIL;
};

}  // namespace

const Platform& ThisPlatform() {
    static const WindowsPlatform platform;
    return platform;
}

// The worker pool waits through this platform from the start: the program, the headless server and the
// tests all link this file, and the pool takes its platform at its first loop, after static
// initialisation (a loop before that would run on the pool's portable default, only slower to wake).
[[maybe_unused]] const bool poolPlatformInstalled = InstallPoolPlatform(WindowsPoolPlatform());

// Files are told apart by volume serial number and file index in everything that links this file (the
// same-file test is asked only after static initialisation): the portable default takes one file reached
// through two drive letters for two files.
[[maybe_unused]] const bool fileIdentityInstalled = [] {
    InstallFileIdentity(WindowsFileIdentity());
    return true;
}();

}  // namespace ormolite::shell
