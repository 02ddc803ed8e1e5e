#pragma once
// The command line of the program. Options are matched against whole arguments, case-sensitively;
// every other argument is ignored. An option that takes a value uses the argument right after its
// first occurrence (none when it is the last argument), and that argument still counts as itself:
// "--image --mcp" starts the automation server.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ormolite::shell {

enum class ProgramMode { SelfTest, Automation, Window };

struct ProgramOptions {
    bool SelfTest = false;
    bool Mcp = false;
    bool Headless = false;
    std::optional<std::string> Image;
    std::optional<std::string> Report;

    // The arguments after the program's name.
    static ProgramOptions Parse(std::span<const std::string_view> arguments);
    // --selftest wins over --mcp; without either, the window.
    ProgramMode Mode() const;
};

}  // namespace ormolite::shell
