#pragma once
// Text is UTF-8 everywhere inside the program. Where the system counts characters or indexes into text
// (style runs, selections, length limits) it counts UTF-16 code units: a Korean syllable is one unit,
// an emoji two. These helpers are the only place that knows both encodings. Malformed UTF-8 decodes
// as U+FFFD per bad byte, so counts and conversions never fail.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ormolite {

// The code point at text[pos] (pos < size); advances pos past it, by one byte for a malformed one.
char32_t DecodeUtf8At(std::string_view text, size_t& pos);
// Code points of UTF-8 text, in order.
std::vector<char32_t> DecodeUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t codePoint);
std::string EncodeUtf8(const std::vector<char32_t>& codePoints);
// True when every byte belongs to a well-formed UTF-8 sequence (no overlong forms, surrogates or values
// past U+10FFFF).
bool IsValidUtf8(std::string_view text) noexcept;
// The text itself when it is valid UTF-8; otherwise a copy with U+FFFD for each malformed byte. Bytes
// from outside (file contents, system messages, names on disk) pass through here where they enter a
// message, so that every message can be written.
std::string ValidUtf8(std::string text);

std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Number of UTF-16 code units of UTF-8 text.
int32_t Utf16Length(std::string_view text);
// Byte offset in UTF-8 text of the UTF-16 unit index (clamped to 0 ... length). An index that falls
// between the two halves of a surrogate pair is moved to the start of that character.
size_t Utf8OffsetOfUtf16Index(std::string_view text, int32_t index);
// The UTF-16 index range [start, start + count) of UTF-8 text, clamped to the text, as UTF-8.
std::string Utf16Substring(std::string_view text, int32_t start, int32_t count);

// White space as text trimming knows it: Unicode White_Space less the zero-width characters (ASCII
// blanks and line breaks, no-break spaces, the typographic spaces, the line and paragraph separators,
// the ideographic space), so text pasted from a word processor trims like typed text.
bool IsWhiteSpace(char32_t c) noexcept;
// The text without white space at both ends (a view into the same text); malformed bytes are kept.
std::string_view TrimWhiteSpace(std::string_view text) noexcept;
// True when the text is empty or holds only white space.
inline bool IsBlank(std::string_view text) noexcept { return TrimWhiteSpace(text).empty(); }

// The simple upper-case mapping of the bicameral scripts that names are written in (Latin, Greek,
// Cyrillic, full-width Latin); everything else, Hangul included, has no case. Titles, layer names and
// file names compared without regard to letter case go through it.
char32_t SimpleUpper(char32_t c) noexcept;
// UTF-8 text with every character through SimpleUpper.
std::string SimpleUpperText(std::string_view text);

}  // namespace ormolite
