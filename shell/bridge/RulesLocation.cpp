#include "shell/bridge/RulesLocation.h"

#include <cstdlib>
#include <string>

#include "core/model/Localizer.h"

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace ormolite::shell {

namespace {

std::filesystem::path SettingsRoot() {
#ifdef _WIN32
    PWSTR folder = nullptr;
    std::filesystem::path root;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder))) root = folder;
    CoTaskMemFree(folder);
    return root;
#else
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        std::filesystem::path path(xdg);
        if (path.is_absolute()) return path;  // relative values are to be ignored
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (const passwd* entry = getpwuid(getuid())) home = entry->pw_dir;
    }
    return home ? std::filesystem::path(home) / ".config" : std::filesystem::path();
#endif
}

}  // namespace

std::filesystem::path ApplicationFolder() { return SettingsRoot() / "Ormolite_rodedi_rov"; }

std::filesystem::path RulesFilePath() { return ApplicationFolder() / "ai-rules.md"; }

const AiRules& ProcessRules() {
    static const AiRules rules(RulesFilePath(), [] { return std::string(Localizer::Text(TextKey::AiRulesDefault)); });
    return rules;
}

}  // namespace ormolite::shell
