#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/Record.h"

namespace ormolite {

struct GrainSettings {
    double Amount = 25;     // percent strength, 0..100
    double Size = 1.5;      // grain cell size in document pixels, 0.5..20
    double Roughness = 50;  // percent of per-pixel noise, 0..100
    uint32_t Seed = 0;

    // The three doubles within their ranges (NaN is not).
    bool IsValid() const;
    // Non-finite doubles become the defaults, the rest are clamped; Seed is kept.
    GrainSettings Normalized() const;

    GrainSettings WithAmount(double v) const { return {v, Size, Roughness, Seed}; }
    GrainSettings WithSize(double v) const { return {Amount, v, Roughness, Seed}; }
    GrainSettings WithRoughness(double v) const { return {Amount, Size, v, Seed}; }
    GrainSettings WithSeed(uint32_t v) const { return {Amount, Size, Roughness, v}; }

    static constexpr std::string_view TypeName = "GrainSettings";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Amount", &GrainSettings::Amount, "amount"),
                          RecordMember("Size", &GrainSettings::Size, "size"),
                          RecordMember("Roughness", &GrainSettings::Roughness, "roughness"),
                          RecordMember("Seed", &GrainSettings::Seed, "seed")};
    }
    friend bool operator==(const GrainSettings& a, const GrainSettings& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

}  // namespace ormolite
