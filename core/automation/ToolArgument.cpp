/*
 * Holds the out-of-line parts of the argument descriptors. It joins word lists into the sentences
 * that refusals use and throws those refusals. It also does the reads that need a check beyond
 * clamping: a required integer, a box whose far edges must stay finite, and a word matched against
 * a ChoiceArgument's list.
 */
#include "core/automation/ToolArgument.h"

#include <cmath>

namespace ormolite {

// {"a", "b", "c"} gives "a", then ", b", then " or c", making "a, b or c". Two words give "a or
// b", and an empty list gives "".
std::string ToolWords::Listed(std::span<const std::string_view> words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

std::string ToolWords::Joined(std::span<const std::string_view> words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) text.append(i > 0 ? ", " : "").append(words[i]);
    return text;
}

// With an empty Lead the usual refusal throws at once, so the lines after it run only for a Lead
// of the tool's own.
void WordRefusal::Refuse(std::string_view name, std::string_view word, std::span<const std::string_view> words) const {
    if (Lead.empty()) ToolWords::Refuse(name, words);
    std::string message(Lead);
    // Only the first "{}" is replaced by the given word.
    if (const size_t at = message.find("{}"); at != std::string::npos) message.replace(at, 2, word);
    message.append(Commas ? ToolWords::Joined(words) : ToolWords::Listed(words)).append(1, '.');
    throw ToolException(message);
}

void ToolWords::Refuse(std::string_view name, std::span<const std::string_view> words) {
    std::string message;
    message.append(1, '\'').append(name).append("' is ").append(Listed(words)).append(1, '.');
    throw ToolException(message);
}

int32_t IntegerArgument::Required(const ToolArguments& arguments) const {
    const std::optional<int32_t> value = arguments.Int(Name);
    if (!value) {
        std::string message;
        message.append(1, '\'').append(Name).append("' is required.");
        throw ToolException(message);
    }
    // The missing check comes before clamping, so only a given value is held to the range.
    return std::clamp(*value, Min, Max);
}

Rect BoxArgument::Read(const ToolArguments& arguments) const {
    const double x = X.Required(arguments), y = Y.Required(arguments);
    const double width = Width.Required(arguments), height = Height.Required(arguments);
    // Finite numbers whose sum is not would leave the box without a far edge.
    if (!std::isfinite(x + width) || !std::isfinite(y + height))
        throw ToolException("That box reaches past any number of pixels.");
    return {x, y, width, height};
}

// Returns the list's own view, so the result outlives the caller's word.
std::string_view ChoiceArgument::Parse(std::string_view word) const {
    for (std::string_view listed : Words)
        if (listed == word) return listed;
    // A Lenient argument reads any unlisted word as the first word. An empty list still refuses.
    if (Lenient && !Words.empty()) return Words.front();
    // Refuse is noreturn, so nothing follows it.
    Refuse(word);
}

}  // namespace ormolite
