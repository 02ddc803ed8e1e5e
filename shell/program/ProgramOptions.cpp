/*
 * Turns the arguments into flags and values by searching for whole arguments, then picks the
 * program mode from the flags.
 */
#include "shell/program/ProgramOptions.h"

#include <algorithm>

namespace ormolite::shell {

ProgramOptions ProgramOptions::Parse(std::span<const std::string_view> arguments) {
    auto has = [&](std::string_view option) {
        return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
    };
    // None when the option is absent or is the last argument. Only the first occurrence counts,
    // and the value taken may itself be an option.
    auto valueOf = [&](std::string_view option) -> std::optional<std::string> {
        auto it = std::find(arguments.begin(), arguments.end(), option);
        if (it == arguments.end() || it + 1 == arguments.end()) return std::nullopt;
        return std::string(*(it + 1));
    };
    ProgramOptions options;
    options.SelfTest = has("--selftest");
    options.Mcp = has("--mcp");
    // Read here but not used by Mode.
    options.Headless = has("--headless");
    options.Image = valueOf("--image");
    options.Report = valueOf("--report");
    return options;
}

ProgramMode ProgramOptions::Mode() const {
    if (SelfTest) return ProgramMode::SelfTest;
    if (Mcp) return ProgramMode::Automation;
    return ProgramMode::Window;
}

}  // namespace ormolite::shell
