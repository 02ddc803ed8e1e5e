// Program entry: recognises --selftest, --report, --image, --mcp and --headless and ignores every other
// argument. An exception that escapes is written to standard error and the exit code is 1.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Errors.h"
#include "shell/bridge/McpHost.h"
#include "shell/program/ProgramOptions.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "shell/platform/windows/Win32.h"
#include "shell/platform/windows/WindowProgram.h"
#else
#include "shell/platform/linux/LinuxMemory.h"
#endif

namespace {

int Run(const ormolite::shell::ProgramOptions& options) {
    using ormolite::shell::ProgramMode;
    switch (options.Mode()) {
        case ProgramMode::SelfTest: throw ormolite::InvalidOperationError("the self-test is not part of this build");
        case ProgramMode::Automation: return ormolite::shell::McpHost::Run(options.Headless);
        case ProgramMode::Window: break;
    }
#ifdef _WIN32
    return ormolite::shell::WindowProgram::Run(options.Image);
#else
    // No window on this platform: the automation server is what this build is for.
    std::fputs("Ormolite: this build has no window on this platform; use --mcp for the automation server.\n", stderr);
    return 0;
#endif
}

// The arguments after the program's name, as UTF-8.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
    // The command line as Windows holds it (UTF-16), not as the C runtime decoded it in a code page.
    (void)argc, (void)argv;
    std::vector<std::string> arguments;
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) arguments.push_back(ormolite::shell::Win32::WideToUtf8(wide[i]));
        LocalFree(wide);
    }
    return arguments;
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Every mode runs on a thread in a single-threaded COM apartment: drag and drop, the clipboard and the
    // imaging component rely on it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
#else
    ormolite::shell::LinuxMemory::InstallLargeMemoryPolicy();
#endif
    int code = 1;
    try {
        std::vector<std::string> owned = Arguments(argc, argv);
        std::vector<std::string_view> arguments(owned.begin(), owned.end());
        code = Run(ormolite::shell::ProgramOptions::Parse(arguments));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", ormolite::KindNameOf(error), error.what());
        code = 1;
    } catch (...) {
        std::fputs("Exception: an unknown failure\n", stderr);
        code = 1;
    }
#ifdef _WIN32
    if (SUCCEEDED(com)) CoUninitialize();
#endif
    return code;
}
