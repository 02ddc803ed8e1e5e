// Program entry: recognises --selftest, --report, --image, --mcp and --headless and ignores every other
// argument. An exception that escapes is written to standard error and the exit code is 1.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "core/model/Errors.h"

namespace {

struct Options {
    bool selfTest = false;
    bool mcp = false;
    bool headless = false;
    std::string report;
    std::string image;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--selftest") options.selfTest = true;
        else if (arg == "--mcp") options.mcp = true;
        else if (arg == "--headless") options.headless = true;
        else if (arg == "--report" && i + 1 < argc) options.report = argv[++i];
        else if (arg == "--image" && i + 1 < argc) options.image = argv[++i];
    }
    return options;
}

int Run(const Options& options) {
    if (options.selfTest) throw ormolite::InvalidOperationError("the self-test needs the Windows program");
    if (options.mcp) throw ormolite::InvalidOperationError("the automation server is not part of this build yet");
    std::fputs("Ormolite: this build has no window on this platform; use --mcp for the automation server.\n", stderr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(ParseOptions(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", ormolite::KindNameOf(error), error.what());
        return 1;
    }
}
