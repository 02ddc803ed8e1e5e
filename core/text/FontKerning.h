#pragma once
// Pair kerning read straight from a font's binary tables: the pair-adjustment lookups of the "kern"
// feature in "GPOS" and, for fonts without any, the legacy "kern" table (format 0). Everything else in
// those tables (scripts, languages, lookup flags, placement and device adjustments) is ignored.
//
// Font tables come from outside the program, so every read is bounds-checked and a reader never
// raises an error: a malformed "GPOS" leaves the reader without lookups, a malformed subtable met
// while answering a pair makes that pair 0, and a malformed "kern" table gives no legacy pairs.
//
// A reader is used from one thread at a time; its pair cache is not locked.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace ormolite {

class FontKerning {
public:
    // A reader over the two tables' bytes (either may be empty), or null when the font has no usable
    // kerning. unitsPerEm below 1 (or NaN) counts as 1.
    static std::shared_ptr<FontKerning> Read(std::span<const uint8_t> gpos, std::span<const uint8_t> kern,
                                             double unitsPerEm);

    // The kerning of two glyph indices in em; negative pulls them together. When "GPOS" has any usable
    // lookup it replaces the legacy table completely.
    double Pair(uint16_t left, uint16_t right) const;

    // How many "GPOS" lookups the reader uses (0 when it kerns from the legacy table).
    size_t LookupCount() const noexcept { return lookups_.size(); }

private:
    // (left << 16) | right
    using PairKey = uint32_t;
    using LegacyPairs = std::unordered_map<PairKey, int16_t>;

    FontKerning(std::span<const uint8_t> gpos, std::optional<LegacyPairs> legacy, double unitsPerEm);

    void FindLookups();
    int32_t GposPair(uint16_t left, uint16_t right) const;
    // The value of one pair-adjustment subtable, or none when it does not apply.
    std::optional<int32_t> SubtablePair(size_t sub, uint16_t left, uint16_t right) const;
    std::optional<uint32_t> CoverageIndex(size_t cov, uint16_t glyph) const;
    uint32_t ClassOf(size_t cd, uint16_t glyph) const;
    // The offset of the range record (first glyph, last glyph, value) that holds `glyph` in a table of
    // sorted range records with their count at `table` + 2 (coverage and class definition format 2).
    std::optional<size_t> FindRangeRecord(size_t table, uint16_t glyph) const;
    int32_t XAdvance(size_t rec, uint32_t valueFormat) const;
    uint32_t U16(size_t offset) const;
    int32_t I16(size_t offset) const;
    uint32_t U32(size_t offset) const;

    static std::optional<LegacyPairs> ReadLegacy(std::span<const uint8_t> kern);

    std::vector<uint8_t> gpos_;
    // Each lookup is the absolute offsets of its usable subtables, in order.
    std::vector<std::vector<size_t>> lookups_;
    std::optional<LegacyPairs> legacy_;
    double unitsPerEm_;
    mutable std::unordered_map<PairKey, int32_t> cache_;
};

}  // namespace ormolite
