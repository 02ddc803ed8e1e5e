#include "core/project/CaseFolding.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <locale.h>
#include <wctype.h>
#endif

namespace ormolite {
namespace {

#ifndef _WIN32
// Every code point folds as its upper and its lower case do, by the C library's own Unicode tables
// (glibc's C.UTF-8), which the table was not made from. Windows' own upper-casing is checked against the
// platform's folding in WindowsFileIdentityTests.
TEST(CaseFoldingTest, EveryLetterFoldsAsItsUpperAndLowerCaseDo) {
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    ASSERT_NE(utf8, locale_t(0));
    int paired = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const char32_t folded = CaseFolding::Fold(c);
        EXPECT_EQ(CaseFolding::Fold(folded), folded) << std::hex << uint32_t(c);
        for (const wint_t other : {towupper_l(wint_t(c), utf8), towlower_l(wint_t(c), utf8)}) {
            if (char32_t(other) == c) continue;
            ++paired;
            EXPECT_EQ(CaseFolding::Fold(char32_t(other)), folded) << std::hex << uint32_t(c) << " and " << uint32_t(other);
        }
    }
    freelocale(utf8);
    EXPECT_GT(paired, 2000);  // the locale knows Unicode's letters, not ASCII's only
}
#endif

// Letters of one class fold to one, whatever the script; what has no case stays itself.
TEST(CaseFoldingTest, TextFoldsLetterByLetter) {
    EXPECT_EQ(CaseFolding::Fold("Abc-1.png"), "ABC-1.PNG");
    EXPECT_EQ(CaseFolding::Fold("\u043F\u0440\u0438\u0432\u0435\u0442"), CaseFolding::Fold("\u041F\u0420\u0418\u0412\u0415\u0422"));
    EXPECT_EQ(CaseFolding::Fold("\uACE0\uC591\uC774 \u5716"), "\uACE0\uC591\uC774 \u5716");
    EXPECT_EQ(CaseFolding::Fold("\u212A"), "K");
    EXPECT_EQ(CaseFolding::Fold("\u0131\u0130i"), "III");
}

}  // namespace
}  // namespace ormolite
