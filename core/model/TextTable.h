#pragma once
// The fixed table of interface texts: the English and the Korean text of every TextKey, compiled into
// the program.
//
// Conventions of the texts: UTF-8; they may hold line feeds and the placeholders "{0}", "{1}" and "{2}"
// (no other placeholder form, no escaped braces). Menu texts carry a mnemonic: English marks the letter
// with "&" ("&Open…"), Korean puts the letter in brackets at the end, before any ellipsis ("열기(&O)…").
// Commands that open a dialog end in one "…" (U+2026). A placeholder may stand in a different place in
// the two languages ("&Undo {0}" / "{0} 실행 취소(&U)").
#include <cstdint>
#include <span>
#include <string_view>

#include "core/model/TextKey.h"

namespace ormolite {

enum class Language : int32_t {
    English = 0,
    Korean = 1,
};

struct TextRow {
    TextKey Key;
    std::string_view English;
    std::string_view Korean;
};

class TextTable {
public:
    // The text of a key: Korean for Language::Korean, English for English and for any other value. A value
    // that is no key shows its decimal number ("9999"), so a bad key is visible but never fails. The view
    // stays valid for the life of the process; a lookup of a real key allocates nothing and is safe from
    // any thread.
    static std::string_view Lookup(TextKey key, Language language);

    // One row per key, in key order (row i holds the key with value i).
    static std::span<const TextRow> Rows() noexcept;

    // The nine keys whose English and Korean texts are identical (language names, "{0}%", "RGB", "R", "G",
    // "B", "3 × 3", "5 × 5"). A check of the interface language counts their texts as either language.
    static std::span<const TextKey> SameInBothLanguages() noexcept;
    static bool IsSameInBothLanguages(TextKey key) noexcept;
};

}  // namespace ormolite
