// Program entry: recognises --selftest, --report, --image, --mcp and --headless and ignores every other
// argument. An exception that escapes is written to standard error and the exit code is 1.
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "core/base/Errors.h"
#include "shell/bridge/McpHost.h"
#include "shell/platform/ProgramOptions.h"

namespace {

int Run(const ormolite::shell::ProgramOptions& options) {
    using ormolite::shell::ProgramMode;
    switch (options.Mode()) {
        case ProgramMode::SelfTest: throw ormolite::InvalidOperationError("the self-test needs the Windows program");
        case ProgramMode::Automation: return ormolite::shell::McpHost::Run(options.Headless);
        case ProgramMode::Window: break;
    }
    // No window on this platform: the automation server is what this build is for.
    std::fputs("Ormolite: this build has no window on this platform; use --mcp for the automation server.\n", stderr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string_view> arguments(argv + 1, argv + argc);
        return Run(ormolite::shell::ProgramOptions::Parse(arguments));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", ormolite::KindNameOf(error), error.what());
        return 1;
    } catch (...) {
        std::fputs("Exception: an unknown failure\n", stderr);
        return 1;
    }
}
