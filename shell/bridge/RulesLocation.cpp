/*
 * Places the rules file in the program's folder under the platform's settings root, and keeps one
 * rules object for the process, built on first call.
 */
#include "shell/bridge/RulesLocation.h"

#include <string>

#include "core/model/Localizer.h"
#include "shell/platform/Platform.h"

namespace ormolite::shell {

std::filesystem::path ApplicationFolder() { return ThisPlatform().SettingsRoot() / "Ormolite_rodedi_rov"; }

std::filesystem::path RulesFilePath() { return ApplicationFolder() / "ai-rules.md"; }

const AiRules& ProcessRules() {
    // A function-local static is built once, even when several threads call at once; the lambda
    // supplies the localized default text.
    static const AiRules rules(RulesFilePath(), [] { return std::string(Localizer::Text(TextKey::AiRulesDefault)); });
    return rules;
}

}  // namespace ormolite::shell
