#pragma once
// Where the person's rules for assistants live, and the one rules object of the process.
// Windows: the roaming application-data folder. Linux: the XDG configuration folder ($XDG_CONFIG_HOME
// when it is an absolute path, otherwise ~/.config). In both, the folder "Ormolite_rodedi_rov" and the
// file "ai-rules.md".
#include <filesystem>

#include "core/automation/AiRules.h"

namespace ormolite::shell {

// The program's own folder there (also the home of the window's settings file).
std::filesystem::path ApplicationFolder();
std::filesystem::path RulesFilePath();
// Made on first use; the servers of the process share it.
const AiRules& ProcessRules();

}  // namespace ormolite::shell
