/*
 * Reads pair kerning for glyph pairs from a font's GPOS table, or else from its legacy kern table.
 * Read gathers the pair-adjustment lookups (type 2, or type 9 extensions wrapping type 2) named by
 * any "kern" feature. It gives no reader when neither table yields anything. Pair sums, over those
 * lookups, the value of the first subtable that covers the pair, caches the raw font-unit result
 * per pair and returns it in ems. Every bounds-checked read throws TableOverrun, which is caught
 * in Read, Pair and ReadLegacy and becomes "no kerning".
 */
#include "core/text/FontKerning.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

namespace ormolite {
namespace {

// A read past the end of a table. It never leaves this file: Read and Pair turn it into "no kerning".
struct TableOverrun {};

// Hostile tables can point many records at overlapping arrays, so that a small table names billions of
// entries. A well-formed table cannot name more than these (its offsets are 16-bit, so the arrays they
// reach span a few hundred kilobytes); a table that does is treated as malformed.
constexpr size_t MaxFeatureLookupIndices = size_t(1) << 20;
// A limit on subtables summed over every kept lookup, checked in FindLookups.
constexpr size_t MaxUsableSubtables = size_t(1) << 18;

// Big-endian 16-bit read. The first test keeps `size - offset` from wrapping: with size 10, offset
// 9 leaves 1 byte and throws.
uint32_t ReadU16(std::span<const uint8_t> table, size_t offset) {
    if (offset > table.size() || table.size() - offset < 2) throw TableOverrun{};
    return (uint32_t(table[offset]) << 8) | table[offset + 1];
}

// Each flag set in the low eight bits adds one 2-byte field: format 0x0005 gives 4 bytes, format 0
// gives 0.
uint32_t ValueRecordSize(uint32_t valueFormat) { return 2 * uint32_t(std::popcount(valueFormat & 0xFFu)); }

}  // namespace

FontKerning::FontKerning(std::span<const uint8_t> gpos, std::optional<LegacyPairs> legacy, double unitsPerEm)
    : gpos_(gpos.begin(), gpos.end()), legacy_(std::move(legacy)), unitsPerEm_(unitsPerEm) {}

std::shared_ptr<FontKerning> FontKerning::Read(std::span<const uint8_t> gpos, std::span<const uint8_t> kern,
                                               double unitsPerEm) {
    // The legacy table is read whether or not GPOS turns out usable.
    std::optional<LegacyPairs> legacy = ReadLegacy(kern);
    // max(1, NaN) is 1 as well: a NaN would otherwise turn every pair into NaN.
    double perEm = unitsPerEm >= 1 ? unitsPerEm : 1.0;
    std::shared_ptr<FontKerning> reader(new FontKerning(gpos, std::move(legacy), perEm));
    try {
        reader->FindLookups();
    } catch (const TableOverrun&) {
        // A malformed GPOS drops even the lookups found before the overrun, leaving the legacy
        // pairs as the only source.
        reader->lookups_.clear();
    }
    if (!reader->lookups_.empty() || (reader->legacy_ && !reader->legacy_->empty())) return reader;
    return nullptr;
}

double FontKerning::Pair(uint16_t left, uint16_t right) const {
    // Left glyph in the high half: left 3, right 7 gives key 0x00030007, the same layout
    // ReadLegacy uses.
    PairKey key = (PairKey(left) << 16) | right;
    auto cached = cache_.find(key);
    int32_t value = 0;
    // The cache holds font units; pairs not found and pairs whose read overran are cached as 0.
    if (cached != cache_.end()) {
        value = cached->second;
    } else {
        // Any usable GPOS lookup hides the legacy table completely.
        if (!lookups_.empty()) {
            try {
                value = GposPair(left, right);
            } catch (const TableOverrun&) {
                value = 0;
            }
        } else if (legacy_) {
            auto found = legacy_->find(key);
            if (found != legacy_->end()) value = found->second;
        }
        cache_.emplace(key, value);
    }
    // Example: -100 units at 1000 units per em gives -0.1.
    return value / unitsPerEm_;
}

uint32_t FontKerning::U16(size_t offset) const { return ReadU16(gpos_, offset); }

// Reinterprets the 16 bits as signed: 0xFF9C reads as -100.
int32_t FontKerning::I16(size_t offset) const { return int32_t(int16_t(uint16_t(U16(offset)))); }

uint32_t FontKerning::U32(size_t offset) const { return (U16(offset) << 16) | U16(offset + 2); }

void FontKerning::FindLookups() {
    // Needs major version 1; the feature and lookup list offsets at 6 and 8 are relative to the
    // start of the table.
    if (gpos_.size() < 10 || U16(0) != 1) return;
    size_t featureList = U16(6);
    size_t lookupList = U16(8);

    // Every "kern" feature of every script and language system counts; a lookup named twice counts once.
    std::set<uint32_t> indices;
    size_t indicesRead = 0;
    uint32_t featureCount = U16(featureList);
    for (uint32_t k = 0; k < featureCount; ++k) {
        // Feature records are 6 bytes each: a 4-byte tag, then a feature offset relative to the
        // feature list.
        size_t record = featureList + 2 + size_t(6) * k;
        if (record > gpos_.size() || gpos_.size() - record < 4) throw TableOverrun{};
        if (std::memcmp(gpos_.data() + record, "kern", 4) != 0) continue;
        size_t feature = featureList + U16(record + 4);
        uint32_t count = U16(feature + 2);
        // Index counts are totalled before any are read, so overlapping features cannot run up
        // unbounded work.
        indicesRead += count;
        if (indicesRead > MaxFeatureLookupIndices) throw TableOverrun{};
        for (uint32_t i = 0; i < count; ++i) indices.insert(U16(feature + 4 + size_t(2) * i));
    }

    uint32_t lookupCount = U16(lookupList);
    size_t usable = 0;
    // The set yields each lookup index once, in ascending order; indices past the lookup count are
    // ignored.
    for (uint32_t index : indices) {
        if (index >= lookupCount) continue;
        size_t lookup = lookupList + U16(lookupList + 2 + size_t(2) * index);
        uint32_t type = U16(lookup);
        if (type != 2 && type != 9) continue;
        uint32_t subtableCount = U16(lookup + 4);
        std::vector<size_t> subtables;
        for (uint32_t s = 0; s < subtableCount; ++s) {
            size_t sub = lookup + U16(lookup + 6 + size_t(2) * s);
            if (type == 9) {
                // An extension subtable wraps a subtable of another type behind a 32-bit offset.
                if (U16(sub + 2) != 2) continue;
                sub += U32(sub + 4);
            }
            subtables.push_back(sub);
        }
        // A lookup with no usable subtable is not kept, so an empty `lookups_` means no GPOS
        // kerning.
        if (subtables.empty()) continue;
        usable += subtables.size();
        if (usable > MaxUsableSubtables) throw TableOverrun{};
        lookups_.push_back(std::move(subtables));
    }
}

// Within a lookup only the first subtable that answers counts (break); answers of different
// lookups add up.
int32_t FontKerning::GposPair(uint16_t left, uint16_t right) const {
    // At most 65,536 lookups of at most ±32,768 each: the sum fits in int32.
    int32_t sum = 0;
    for (const std::vector<size_t>& lookup : lookups_) {
        for (size_t sub : lookup) {
            if (std::optional<int32_t> value = SubtablePair(sub, left, right)) {
                sum += *value;
                break;
            }
        }
    }
    return sum;
}

// No value means "not covered here, try the next subtable"; 0 means the subtable answered with
// nothing to add.
std::optional<int32_t> FontKerning::SubtablePair(size_t sub, uint16_t left, uint16_t right) const {
    uint32_t format = U16(sub);
    std::optional<uint32_t> coverage = CoverageIndex(sub + U16(sub + 2), left);
    if (!coverage) return std::nullopt;
    uint32_t valueFormat1 = U16(sub + 4), valueFormat2 = U16(sub + 6);
    size_t size1 = ValueRecordSize(valueFormat1), size2 = ValueRecordSize(valueFormat2);

    if (format == 1) {
        // Format 1: pair-set offsets start at +10, indexed by coverage index; each set is a count
        // followed by records sorted by second glyph, binary-searched.
        size_t pairSet = sub + U16(sub + 10 + size_t(2) * *coverage);
        // Example: value formats 0x0004 and 0 give 2 + 2 + 0 = 4 bytes per record.
        size_t recordSize = 2 + size1 + size2;
        int64_t low = 0, high = int64_t(U16(pairSet)) - 1;
        while (low <= high) {
            int64_t middle = (low + high) / 2;
            size_t record = pairSet + 2 + size_t(middle) * recordSize;
            uint32_t second = U16(record);
            // Only the first glyph's x advance is taken; the second value record is skipped over.
            if (second == right) return XAdvance(record + 2, valueFormat1);
            if (second < right)
                low = middle + 1;
            else
                high = middle - 1;
        }
        return std::nullopt;
    }
    if (format == 2) {
        // Format 2: class definitions at +8 and +10, counts at +12 and +14, records row by row
        // from +16. For class1 2, class2 3, class2Count 5 and 2-byte records, the record is at +16
        // + 13 × 2 = +42.
        uint32_t class1 = ClassOf(sub + U16(sub + 8), left);
        uint32_t class2 = ClassOf(sub + U16(sub + 10), right);
        uint32_t class1Count = U16(sub + 12), class2Count = U16(sub + 14);
        // A class past the counts still ends this lookup's search, with nothing to add.
        if (class1 >= class1Count || class2 >= class2Count) return 0;
        size_t record = sub + 16 + (size_t(class1) * class2Count + class2) * (size1 + size2);
        return XAdvance(record, valueFormat1);
    }
    return std::nullopt;
}

std::optional<uint32_t> FontKerning::CoverageIndex(size_t cov, uint16_t glyph) const {
    uint32_t format = U16(cov);
    if (format == 1) {
        // Format 1: a sorted glyph array, and a glyph's coverage index is its position in it.
        int64_t low = 0, high = int64_t(U16(cov + 2)) - 1;
        while (low <= high) {
            int64_t middle = (low + high) / 2;
            uint32_t g = U16(cov + 4 + size_t(2) * size_t(middle));
            if (g == glyph) return uint32_t(middle);
            if (g < glyph)
                low = middle + 1;
            else
                high = middle - 1;
        }
        return std::nullopt;
    }
    if (format == 2) {
        std::optional<size_t> range = FindRangeRecord(cov, glyph);
        if (!range) return std::nullopt;
        // A range record holds start, end and start coverage index: with start 10 and index 5,
        // glyph 13 maps to 8.
        return U16(*range + 4) + (glyph - U16(*range));
    }
    return std::nullopt;
}

// Range records are 6 bytes from +4, with their count at +2; coverage format 2 and class format 2
// share this layout.
std::optional<size_t> FontKerning::FindRangeRecord(size_t table, uint16_t glyph) const {
    int64_t low = 0, high = int64_t(U16(table + 2)) - 1;
    while (low <= high) {
        int64_t middle = (low + high) / 2;
        size_t range = table + 4 + size_t(6) * size_t(middle);
        uint32_t start = U16(range);
        if (glyph < start) {
            high = middle - 1;
        } else if (U16(range + 2) >= glyph) {
            return range;
        } else {
            low = middle + 1;
        }
    }
    return std::nullopt;
}

uint32_t FontKerning::ClassOf(size_t cd, uint16_t glyph) const {
    uint32_t format = U16(cd);
    if (format == 1) {
        // Format 1 lists classes for consecutive glyphs from startGlyph; any glyph outside them is
        // class 0.
        uint32_t startGlyph = U16(cd + 2), glyphCount = U16(cd + 4);
        if (glyph >= startGlyph && glyph - startGlyph < glyphCount)
            return U16(cd + 6 + size_t(2) * (glyph - startGlyph));
        return 0;
    }
    if (format == 2) {
        std::optional<size_t> range = FindRangeRecord(cd, glyph);
        return range ? U16(*range + 4) : 0;
    }
    return 0;
}

int32_t FontKerning::XAdvance(size_t rec, uint32_t valueFormat) const {
    // Flag 0x0004 marks an x advance; without it the pair adds nothing.
    if ((valueFormat & 0x0004u) == 0) return 0;
    // The x and y placements, when present, come first.
    size_t before = (valueFormat & 0x0001u ? 1 : 0) + (valueFormat & 0x0002u ? 1 : 0);
    return I16(rec + 2 * before);
}

// Takes only the first horizontal format-0 subtable. The header is version 0 and a table count;
// each subtable holds version, length and coverage, then the number of pairs at +6.
std::optional<FontKerning::LegacyPairs> FontKerning::ReadLegacy(std::span<const uint8_t> kern) {
    try {
        if (kern.size() < 4 || ReadU16(kern, 0) != 0) return std::nullopt;
        uint32_t tableCount = ReadU16(kern, 2);
        size_t pos = 4;
        for (uint32_t t = 0; t < tableCount; ++t) {
            if (pos + 6 > kern.size()) return std::nullopt;
            uint32_t length = ReadU16(kern, pos + 2);
            uint32_t coverage = ReadU16(kern, pos + 4);
            // The format is the high byte of coverage, and bit 0 marks horizontal kerning.
            uint32_t format = coverage >> 8;
            bool horizontal = (coverage & 0x01u) != 0;
            if (format == 0 && horizontal) {
                uint32_t pairCount = ReadU16(kern, pos + 6);
                LegacyPairs pairs;
                // Past the 8-byte binary-search header; a table cut short keeps the pairs it holds.
                size_t at = pos + 14;
                for (uint32_t i = 0; i < pairCount && at + 6 <= kern.size(); ++i, at += 6) {
                    PairKey key = (ReadU16(kern, at) << 16) | ReadU16(kern, at + 2);
                    // A pair listed twice keeps its later value.
                    pairs[key] = int16_t(uint16_t(ReadU16(kern, at + 4)));
                }
                return pairs;
            }
            // A length below 6 still advances 6 bytes, so a zero length cannot loop in place.
            pos += std::max<size_t>(length, 6);
        }
        return std::nullopt;
    } catch (const TableOverrun&) {
        return std::nullopt;
    }
}

}  // namespace ormolite
