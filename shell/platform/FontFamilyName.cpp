/*
 * Hashes and prints a FontFamilyName from Shown, then Name; the hash is seeded with RecordKindSeed
 * of the type name.
 */
#include "shell/platform/FontFamilyName.h"

#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite::shell {

uint64_t FontFamilyName::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("FontFamilyName");
    return HashOf(kind, Shown, Name);
}

std::string FontFamilyName::ToString() const {
    return RecordPrinter("FontFamilyName").Field("Shown", Shown).Field("Name", Name).Finish();
}

}  // namespace ormolite::shell
