/*
 * Writes OpenType layout tables as big-endian bytes through TableBytes, whose chained writers
 * append in call order and whose SetU16 patches an offset already written once its target position
 * is known. Each builder lays out a table's header first, then its child tables, computing every
 * offset from the sizes of what comes before. Coverage, ClassDef and ValueRecord feed the
 * pair-adjustment builders, whose outputs become lookup subtables inside Gpos or wrapped by
 * Extension. LegacyKern stands alone.
 */
#pragma once
// Builds small "GPOS" and "kern" tables by hand, so that the kerning reader can be checked against
// tables whose every byte the test knows (and then cut or corrupted on purpose).
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ormolite::testing {

class TableBytes {
public:
    // Only the low 16 bits of v are written, high byte first, so callers may pass sizes and
    // offsets as uint32_t.
    TableBytes& U16(uint32_t v) {
        bytes_.push_back(uint8_t(v >> 8));
        bytes_.push_back(uint8_t(v));
        return *this;
    }
    // The int16_t cast gives the two's-complement form: -80 becomes 0xFFB0.
    TableBytes& I16(int32_t v) { return U16(uint16_t(int16_t(v))); }
    TableBytes& U32(uint32_t v) { return U16(v >> 16).U16(v & 0xFFFFu); }
    // Exactly four bytes are copied whatever the string's length, so tag must hold at least four
    // characters.
    TableBytes& Tag(const char* tag) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(tag[i]));
        return *this;
    }
    TableBytes& Append(const std::vector<uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    // Overwrites two bytes already written; at + 1 must lie inside the buffer.
    void SetU16(size_t at, uint32_t v) {
        bytes_[at] = uint8_t(v >> 8);
        bytes_[at + 1] = uint8_t(v);
    }
    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Coverage of sorted glyphs: format 1 (a glyph list) or format 2 (ranges of consecutive glyphs).
inline std::vector<uint8_t> Coverage(const std::vector<uint16_t>& glyphs, int format) {
    TableBytes t;
    if (format == 1) {
        t.U16(1).U16(uint32_t(glyphs.size()));
        for (uint16_t g : glyphs) t.U16(g);
        return t.Bytes();
    }
    // Consecutive runs are merged only when the glyphs arrive sorted; for 36, 37, 55 this gives
    // ranges 36..37 and 55..55.
    std::vector<std::pair<uint16_t, uint16_t>> ranges;
    for (uint16_t g : glyphs) {
        if (!ranges.empty() && ranges.back().second + 1 == g)
            ranges.back().second = g;
        else
            ranges.push_back({g, g});
    }
    t.U16(2).U16(uint32_t(ranges.size()));
    uint32_t index = 0;
    // Each range records the coverage index of its first glyph: with the ranges above, 0 and then
    // 2.
    for (auto [start, end] : ranges) {
        t.U16(start).U16(end).U16(index);
        index += end - start + 1u;
    }
    return t.Bytes();
}

// A value record for `format` whose x-advance is `advance`; other fields hold 111 so that a reader
// taking the wrong field shows it.
inline void ValueRecord(TableBytes& t, uint32_t format, int32_t advance) {
    // Fields are written in bit order from 0x0001 to 0x0080, one int16 per set bit, with bit
    // 0x0004 as the x-advance; bits above 0x0080 write nothing.
    for (uint32_t bit = 1; bit <= 0x80; bit <<= 1)
        if (format & bit) t.I16(bit == 0x0004 ? advance : 111);
}

struct KernPair {
    uint16_t Left, Right;
    int32_t Advance;
};

// Pair adjustment format 1 (glyph pairs).
inline std::vector<uint8_t> PairPosFormat1(std::vector<KernPair> pairs, uint32_t valueFormat1 = 0x0004,
                                           uint32_t valueFormat2 = 0, int coverageFormat = 1) {
    // The map sorts left glyphs ascending, so pair set offsets follow the same order as the
    // coverage built from them.
    std::map<uint16_t, std::vector<KernPair>> byLeft;
    for (const KernPair& p : pairs) byLeft[p.Left].push_back(p);
    std::vector<uint16_t> lefts;
    for (auto& [left, list] : byLeft) {
        lefts.push_back(left);
        std::sort(list.begin(), list.end(), [](const KernPair& a, const KernPair& b) { return a.Right < b.Right; });
    }
    std::vector<uint8_t> coverage = Coverage(lefts, coverageFormat);
    // Ten bytes of fixed fields plus one offset per pair set; for two left glyphs the header is 14
    // bytes, and a format 1 coverage of them (8 bytes) puts the first pair set at 22.
    size_t header = 10 + 2 * lefts.size();
    TableBytes t;
    t.U16(1).U16(uint32_t(header)).U16(valueFormat1).U16(valueFormat2).U16(uint32_t(lefts.size()));
    size_t at = header + coverage.size();
    TableBytes sets;
    for (auto& [left, list] : byLeft) {
        t.U16(uint32_t(at + sets.Size()));
        sets.U16(uint32_t(list.size()));
        for (const KernPair& p : list) {
            sets.U16(p.Right);
            ValueRecord(sets, valueFormat1, p.Advance);
            // The second glyph's record is filled with 999 so that a reader misplacing it shows
            // it.
            ValueRecord(sets, valueFormat2, 999);
        }
    }
    t.Append(coverage).Append(sets.Bytes());
    return t.Bytes();
}

// Class definition: format 1 (a class array from the first glyph) or format 2 (class ranges).
inline std::vector<uint8_t> ClassDef(const std::map<uint16_t, uint16_t>& classes, int format) {
    TableBytes t;
    // An empty map gives a format 2 definition with no ranges, whichever format was asked for.
    if (classes.empty()) return TableBytes().U16(2).U16(0).Bytes();
    if (format == 1) {
        uint16_t first = classes.begin()->first, last = classes.rbegin()->first;
        t.U16(1).U16(first).U16(uint32_t(last - first + 1));
        // Glyphs between first and last that the map lacks get class 0; g is 32-bit so the loop
        // ends even when last is 65535.
        for (uint32_t g = first; g <= last; ++g) {
            auto found = classes.find(uint16_t(g));
            t.U16(found == classes.end() ? 0 : found->second);
        }
        return t.Bytes();
    }
    t.U16(2).U16(uint32_t(classes.size()));
    // Each glyph gets its own one-glyph range.
    for (auto [glyph, cls] : classes) t.U16(glyph).U16(glyph).U16(cls);
    return t.Bytes();
}

// Pair adjustment format 2 (class pairs); values[c1][c2] is the x-advance of the class pair.
inline std::vector<uint8_t> PairPosFormat2(const std::vector<uint16_t>& covered, const std::map<uint16_t, uint16_t>& classes1,
                                           const std::map<uint16_t, uint16_t>& classes2,
                                           const std::vector<std::vector<int32_t>>& values, int classDefFormat = 2,
                                           uint32_t valueFormat1 = 0x0004, uint32_t valueFormat2 = 0) {
    uint32_t class1Count = uint32_t(values.size());
    // The class 2 count comes from the first row, so every row must have the same length.
    uint32_t class2Count = values.empty() ? 0 : uint32_t(values[0].size());
    TableBytes records;
    for (const auto& row : values)
        for (int32_t v : row) {
            ValueRecord(records, valueFormat1, v);
            ValueRecord(records, valueFormat2, 999);
        }
    std::vector<uint8_t> coverage = Coverage(covered, 2);
    std::vector<uint8_t> cd1 = ClassDef(classes1, classDefFormat), cd2 = ClassDef(classes2, classDefFormat);
    // The 16-byte header is followed by the value records in row order (class 1 major), then the
    // coverage, which is always format 2, then both class definitions.
    size_t coverageAt = 16 + records.Size();
    size_t cd1At = coverageAt + coverage.size(), cd2At = cd1At + cd1.size();
    TableBytes t;
    t.U16(2).U16(uint32_t(coverageAt)).U16(valueFormat1).U16(valueFormat2).U16(uint32_t(cd1At)).U16(uint32_t(cd2At));
    t.U16(class1Count).U16(class2Count).Append(records.Bytes()).Append(coverage).Append(cd1).Append(cd2);
    return t.Bytes();
}

// An extension subtable (lookup type 9) wrapping `inner` of lookup type `type`.
inline std::vector<uint8_t> Extension(uint32_t type, const std::vector<uint8_t>& inner) {
    // The 32-bit offset of 8 is the extension header's own size, so the wrapped subtable begins
    // right after it.
    return TableBytes().U16(1).U16(type).U32(8).Append(inner).Bytes();
}

struct GposLookup {
    uint32_t Type;
    std::vector<std::vector<uint8_t>> Subtables;
};
struct GposFeature {
    std::string Tag;
    std::vector<uint16_t> Lookups;
};

// A whole "GPOS" table (version 1.0) with an empty script list.
inline std::vector<uint8_t> Gpos(const std::vector<GposFeature>& features, const std::vector<GposLookup>& lookups) {
    TableBytes featureList;
    featureList.U16(uint32_t(features.size()));
    // Each feature record takes six bytes (tag and offset) after the two-byte count; feature table
    // offsets are relative to the start of the feature list.
    size_t featureAt = 2 + 6 * features.size();
    TableBytes featureTables;
    for (const GposFeature& f : features) {
        featureList.Tag(f.Tag.c_str()).U16(uint32_t(featureAt + featureTables.Size()));
        // A zero feature-parameters offset, then the lookup count and indices, written as given,
        // duplicates included.
        featureTables.U16(0).U16(uint32_t(f.Lookups.size()));
        for (uint16_t index : f.Lookups) featureTables.U16(index);
    }
    featureList.Append(featureTables.Bytes());

    TableBytes lookupList;
    lookupList.U16(uint32_t(lookups.size()));
    size_t lookupAt = 2 + 2 * lookups.size();
    TableBytes lookupTables;
    for (const GposLookup& l : lookups) {
        lookupList.U16(uint32_t(lookupAt + lookupTables.Size()));
        TableBytes one;
        // Lookup flag 0; subtable offsets count from the start of this lookup table, past its six
        // fixed bytes and one offset per subtable.
        one.U16(l.Type).U16(0).U16(uint32_t(l.Subtables.size()));
        size_t subAt = 6 + 2 * l.Subtables.size();
        TableBytes subs;
        for (const auto& s : l.Subtables) {
            one.U16(uint32_t(subAt + subs.Size()));
            subs.Append(s);
        }
        one.Append(subs.Bytes());
        lookupTables.Append(one.Bytes());
    }
    lookupList.Append(lookupTables.Bytes());

    TableBytes t;
    // The 10-byte header is followed by a two-byte empty script list, so the feature list always
    // starts at 12.
    size_t scriptList = 10, featureListAt = scriptList + 2, lookupListAt = featureListAt + featureList.Size();
    t.U16(1).U16(0).U16(uint32_t(scriptList)).U16(uint32_t(featureListAt)).U16(uint32_t(lookupListAt));
    t.U16(0);  // the script list: no scripts
    t.Append(featureList.Bytes()).Append(lookupList.Bytes());
    return t.Bytes();
}

// A legacy "kern" table (version 0) with one horizontal format 0 subtable.
inline std::vector<uint8_t> LegacyKern(const std::vector<KernPair>& pairs, uint32_t coverage = 0x0001) {
    TableBytes t;
    t.U16(0).U16(1);
    // The subtable length is 14 header bytes plus six per pair; the coverage word's high byte is
    // the format, 0 by default, and bit 0x0001 marks it horizontal.
    t.U16(0).U16(uint32_t(14 + 6 * pairs.size())).U16(coverage);
    // The binary search fields are left at 0.
    t.U16(uint32_t(pairs.size())).U16(0).U16(0).U16(0);
    for (const KernPair& p : pairs) t.U16(p.Left).U16(p.Right).I16(p.Advance);
    return t.Bytes();
}

}  // namespace ormolite::testing
