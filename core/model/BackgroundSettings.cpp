/*
 * Gives background settings a quality name, equality, a hash and a printed form. The hash starts
 * from a seed for the record kind and folds in each member's value hash in the order ForEachMember
 * visits them. The printed form gives each member under its name in that same order.
 */
#include "core/model/BackgroundSettings.h"

#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

namespace {

// The members in their order; equality, hashing and the printed form all walk this one list.
template <class Visit>
void ForEachMember(const BackgroundSettings& s, Visit&& visit) {
    visit("Quality", s.Quality);
    visit("Refine", s.Refine);
    visit("Contrast", s.Contrast);
    visit("ShiftEdge", s.ShiftEdge);
}

}  // namespace

std::string ToString(BackgroundQuality quality) {
    switch (quality) {
        case BackgroundQuality::Basic: return "Basic";
        case BackgroundQuality::Advanced: return "Advanced";
    }
    // A quality other than the two named values, as from a cast, prints as its number.
    return std::to_string(static_cast<int32_t>(quality));
}

bool operator==(const BackgroundSettings& a, const BackgroundSettings& b) {
    return a.Quality == b.Quality && ValueEquals(a.Refine, b.Refine) && ValueEquals(a.Contrast, b.Contrast) &&
           ValueEquals(a.ShiftEdge, b.ShiftEdge);
}

uint64_t BackgroundSettings::Hash() const {
    uint64_t seed = RecordKindSeed("BackgroundSettings");
    // The member names are ignored here, so only the values feed the seed.
    ForEachMember(*this, [&](std::string_view, const auto& value) { seed = HashCombine(seed, ValueHash(value)); });
    return seed;
}

std::string BackgroundSettings::ToString() const {
    RecordPrinter printer("BackgroundSettings");
    ForEachMember(*this, [&](std::string_view name, const auto& value) { printer.Field(name, value); });
    return printer.Finish();
}

}  // namespace ormolite
