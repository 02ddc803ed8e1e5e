#pragma once
// Rows of per-pixel coverage for the software backend's draws, filled in vector passes that give the
// scalar expressions' doubles.
#include <cstdint>
#include <vector>

namespace ormolite::SoftwareCoverage {

// The coverage of n pixels under a mask read between its pixels, times the opacity: for pixel i the
// mask's red bytes at columns c0 = col0[i] and c1 = col1[i] of rows line0 and line1 (4 bytes a pixel),
//   top = l0[c0] (1 - fx) + l0[c1] fx,  bottom = l1[c0] (1 - fx) + l1[c1] fx,
//   k[i] = ((bottom fy + (1 - fy) top) / 255) * opacity,
// the same doubles on every path (the widest the processor has is chosen once at run time).
void InterpolatedMaskRow(const uint8_t* line0, const uint8_t* line1, const int32_t* col0, const int32_t* col1,
                         const double* fx, double fy, double opacity, double* k, int32_t n) noexcept;

// The same level multiplying a coverage already there: k[i] = level_i * k[i], with level_i the expression
// above before the opacity (a clip's coverage read between its pixels, laid over the coverage so far).
void InterpolatedLevelsTimes(const uint8_t* line0, const uint8_t* line1, const int32_t* col0, const int32_t* col1,
                             const double* fx, double fy, double* k, int32_t n) noexcept;

// InterpolatedLevelsTimes in two steps, for rows that read the same two mask rows (a mask drawn larger):
// the rows' values between their pixels, top[i] = l0[c0] (1 - fx) + l0[c1] fx and bottom[i] likewise,
// then for each row k[i] = ((bottom[i] fy + (1 - fy) top[i]) / 255) * k[i], the same doubles.
// `width` is the pixels each line holds (every column is below it).
void InterpolatedRows(const uint8_t* line0, const uint8_t* line1, int32_t width, const int32_t* col0,
                      const int32_t* col1, const double* fx, double* top, double* bottom, int32_t n) noexcept;
void RowLevelsTimes(const double* top, const double* bottom, double fy, double* k, int32_t n) noexcept;
// The same over a coverage that is `factor` everywhere: k[i] = ((bottom[i] fy + (1 - fy) top[i]) / 255) * factor.
void RowLevels(const double* top, const double* bottom, double fy, double factor, double* k, int32_t n) noexcept;

// The InterpolatedRows, RowLevelsTimes and RowLevels paths this processor runs, widest (the one they take) first,
// ending with "scalar". For the tests, which hold every path to the same doubles.
struct RowsPath {
    const char* Name;
    void (*InterpolatedRows)(const uint8_t* line0, const uint8_t* line1, int32_t width, const int32_t* col0,
                             const int32_t* col1, const double* fx, double* top, double* bottom, int32_t n) noexcept;
    void (*RowLevelsTimes)(const double* top, const double* bottom, double fy, double* k, int32_t n) noexcept;
    void (*RowLevels)(const double* top, const double* bottom, double fy, double factor, double* k, int32_t n) noexcept;
};
std::vector<RowsPath> RowsPaths();

// The coverage of n pixels under a mask read on its pixels, times the opacity: k[i] = (levels[4 i] / 255.0)
// * opacity, the mask's red bytes four apart (a mask row read where it lies).
void MaskLevelsRow(const uint8_t* levels, double opacity, double* k, int32_t n) noexcept;

}  // namespace ormolite::SoftwareCoverage
