#pragma once
// The person's refinement settings of background removal. They travel inside FilterSettings (its
// Background member); only the Advanced quality reads Refine, Contrast and ShiftEdge.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/EnumNames.h"
#include "core/base/Record.h"

namespace ormolite {

ORMOLITE_ENUM(BackgroundQuality, int32_t, Basic = 0, Advanced = 1)

struct BackgroundSettings {
    BackgroundQuality Quality = BackgroundQuality::Basic;  // Basic: the model's matte as it comes
    double Refine = 12;    // guided-filter radius in image pixels; 0 or less: no guided filter
    double Contrast = 25;  // 0..100, steepness of the matte's edge; 0 or less: unchanged
    double ShiftEdge = 0;  // image pixels: positive grows the subject, negative shrinks it

    BackgroundSettings WithQuality(BackgroundQuality v) const { auto c = *this; c.Quality = v; return c; }
    BackgroundSettings WithRefine(double v) const { auto c = *this; c.Refine = v; return c; }
    BackgroundSettings WithContrast(double v) const { auto c = *this; c.Contrast = v; return c; }
    BackgroundSettings WithShiftEdge(double v) const { auto c = *this; c.ShiftEdge = v; return c; }

    static constexpr std::string_view TypeName = "BackgroundSettings";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Quality", &BackgroundSettings::Quality),
                          RecordMember("Refine", &BackgroundSettings::Refine),
                          RecordMember("Contrast", &BackgroundSettings::Contrast),
                          RecordMember("ShiftEdge", &BackgroundSettings::ShiftEdge)};
    }
    friend bool operator==(const BackgroundSettings& a, const BackgroundSettings& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

}  // namespace ormolite
