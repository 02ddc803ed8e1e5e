#pragma once
// CaseFolding: letter case folded so that every file system's folding is covered, for keying file names.
//
// A class is every code point that a simple case mapping or folding of the Unicode Character Database
// joins to another: upper, lower and title case, the common, simple and Turkic foldings. So "k", "K" and
// the Kelvin sign are one class, "i", "I", "ı" and "İ" one, "ß" and "ẞ" one, and so are the cased
// letters of every script (Cyrillic, Greek, Armenian, Georgian, Cherokee, Deseret, Adlam, ...). A file
// system that takes two names for one maps each character to another of its class (NTFS upper-cases
// each UTF-16 unit by its volume's table; a case-folding ext4, a Windows share mounted on Linux, FAT
// fold or upper-case alike), so names it takes for one fold alike here; names that differ in anything
// but the case of a letter fold apart. Hangul, kana, ideographs, digits and marks have no case and stay.
//
// Not covered: foldings that change a name's length ("ß" as "ss", which a case-folding ext4 makes) or
// its normal form, and case pairs newer than the table's Unicode version (15.0; scripts/
// case-folding-table.py writes the table from the Unicode Character Database).
#include <string>
#include <string_view>

namespace ormolite::CaseFolding {

// The smallest code point of c's class (ASCII letters fold to upper case).
char32_t Fold(char32_t c) noexcept;
// UTF-8 text with every code point through Fold; malformed bytes become U+FFFD.
std::string Fold(std::string_view text);

}  // namespace ormolite::CaseFolding
