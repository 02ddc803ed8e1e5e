#pragma once
// White space as the automation surface trims it: the Unicode White_Space characters (ASCII blanks and
// line breaks, no-break spaces, the typographic spaces, the line and paragraph separators, the
// ideographic space), so text pasted from a word processor trims like typed text.
#include <string_view>

namespace ormolite {

bool IsWhiteSpace(char32_t c) noexcept;
// The UTF-8 text without white space at either end (a view into the same text).
std::string_view TrimWhiteSpace(std::string_view text) noexcept;
// True when the text is empty or holds only white space.
inline bool IsBlank(std::string_view text) noexcept { return TrimWhiteSpace(text).empty(); }

}  // namespace ormolite
