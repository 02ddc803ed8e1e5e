#pragma once
// What the checks that judge interface texts by language share: a language's own name reads as any
// language, a text key's name (what the text table shows for a missing text) as none, and a text reads
// as Korean exactly when it holds a Hangul syllable. Each check adds its own exemptions around these.
#include <string_view>

#include "core/base/Utf16.h"
#include "core/model/Localizer.h"
#include "core/model/TextKey.h"

namespace ormolite::shell {

// The English name of English or the Korean name of Korean: written in that language wherever offered.
inline bool IsLanguageName(std::string_view text) {
    return text == Localizer::Text(TextKey::LanguageEnglish, Language::English) ||
           text == Localizer::Text(TextKey::LanguageKorean, Language::Korean);
}

inline bool IsTextKeyName(std::string_view text) {
    for (int32_t key = 0; key < TextKeyCount; ++key)
        if (text == TextKeyName(static_cast<TextKey>(key))) return true;
    return false;
}

inline bool ReadsAsKoreanScript(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const char32_t c = DecodeUtf8At(text, at);
        if (c >= 0xAC00 && c <= 0xD7A3) return true;
    }
    return false;
}

}  // namespace ormolite::shell
