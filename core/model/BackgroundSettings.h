#pragma once
// The person's refinement settings of background removal. They travel inside FilterSettings (its
// Background member); only the Advanced quality reads Refine, Contrast and ShiftEdge.
#include <cstdint>
#include <string>

namespace ormolite {

enum class BackgroundQuality : int32_t { Basic = 0, Advanced = 1 };
// The member name; a value outside the enumeration prints as its number.
std::string ToString(BackgroundQuality quality);

struct BackgroundSettings {
    BackgroundQuality Quality = BackgroundQuality::Basic;  // Basic: the model's matte as it comes
    double Refine = 12;    // guided-filter radius in image pixels; 0 or less: no guided filter
    double Contrast = 25;  // 0..100, steepness of the matte's edge; 0 or less: unchanged
    double ShiftEdge = 0;  // image pixels: positive grows the subject, negative shrinks it

    BackgroundSettings WithQuality(BackgroundQuality v) const { auto c = *this; c.Quality = v; return c; }
    BackgroundSettings WithRefine(double v) const { auto c = *this; c.Refine = v; return c; }
    BackgroundSettings WithContrast(double v) const { auto c = *this; c.Contrast = v; return c; }
    BackgroundSettings WithShiftEdge(double v) const { auto c = *this; c.ShiftEdge = v; return c; }

    friend bool operator==(const BackgroundSettings& a, const BackgroundSettings& b);
    uint64_t Hash() const;
    std::string ToString() const;
};

}  // namespace ormolite
