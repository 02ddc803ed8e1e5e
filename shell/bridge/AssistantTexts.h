#pragma once
// The English texts that the automation host gives assistants: the "how to work" text appended to the
// initialize instructions and the default rules written into a new rules file. They are the English
// entries of the interface text table; the host asks for them through these two functions so that the
// current interface language can answer instead once the table is in the core.
#include <string>

namespace ormolite::shell {

std::string WorkflowText();
std::string RulesDefaultText();

}  // namespace ormolite::shell
