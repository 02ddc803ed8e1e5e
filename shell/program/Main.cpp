// Program entry: recognises --selftest, --report, --image, --mcp and --headless and ignores every other
// argument. An exception that escapes is written to standard error and the exit code is 1.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Errors.h"
#include "shell/bridge/McpHost.h"
#include "shell/platform/Platform.h"
#include "shell/program/ProgramOptions.h"

namespace {

int Run(const ormolite::shell::Platform& platform, const ormolite::shell::ProgramOptions& options) {
    using ormolite::shell::ProgramMode;
    switch (options.Mode()) {
        case ProgramMode::SelfTest: return platform.RunSelfTest(options.Image, options.Report);
        case ProgramMode::Automation: return ormolite::shell::McpHost::Run(options.Headless);
        case ProgramMode::Window: break;
    }
    return platform.RunWindow(options.Image);
}

}  // namespace

int main(int argc, char** argv) {
    const ormolite::shell::Platform& platform = ormolite::shell::ThisPlatform();
    platform.BeginProcess();
    int code = 1;
    try {
        std::vector<std::string> owned = platform.Arguments(argc, argv);
        std::vector<std::string_view> arguments(owned.begin(), owned.end());
        code = Run(platform, ormolite::shell::ProgramOptions::Parse(arguments));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", ormolite::KindNameOf(error), error.what());
        code = 1;
    } catch (...) {
        std::fputs("Exception: an unknown failure\n", stderr);
        code = 1;
    }
    platform.EndProcess();
    return code;
}
