#include "core/automation/ToolArgument.h"

namespace ormolite {

std::string ToolWords::Listed(std::span<const std::string_view> words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

void ToolWords::Refuse(std::string_view name, std::span<const std::string_view> words) {
    std::string message;
    message.append(1, '\'').append(name).append("' is ").append(Listed(words)).append(1, '.');
    throw ToolException(message);
}

}  // namespace ormolite
