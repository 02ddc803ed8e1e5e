/*
 * Hashes a face from a type seed plus its family, weight and italic flag, and prints those three
 * fields under the type name.
 */
#include "core/model/TextFace.h"

#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

uint64_t TextFace::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("TextFace");
    return HashOf(kind, Family, Weight, Italic);
}

std::string TextFace::ToString() const {
    return RecordPrinter("TextFace").Field("Family", Family).Field("Weight", Weight).Field("Italic", Italic).Finish();
}

}  // namespace ormolite
