/*
 * Keeps at most one setting per colour range in a fixed array of optional slots indexed by the
 * range's value, so lookups are direct and every listing comes out in range order. The map is
 * never changed in place: FromPairs builds one, With returns an altered copy, and Keys, Values,
 * Pairs, Count, Get and ValueOr only read. Every access by range goes through Index, which rejects
 * values outside the seven ranges.
 */
#pragma once
// ColorRange and ColorRangeMap<T>: the seven colour ranges of hue/saturation and the immutable map from
// them to settings records (one optional slot per range).
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Record.h"
#include "core/base/EnumNames.h"

namespace ormolite {

// ColorRangeCount is written out separately and must stay equal to the member count, because it
// sizes the slots and bounds Index.
ORMOLITE_ENUM(ColorRange, int, Master = 0, Reds = 1, Yellows = 2, Greens = 3, Cyans = 4, Blues = 5, Magentas = 6)
inline constexpr int ColorRangeCount = 7;

template <class T>
class ColorRangeMap {
public:
    ColorRangeMap() = default;
    // Each pair sets its slot; a later pair for the same range wins.
    template <class Pairs>
    static ColorRangeMap FromPairs(const Pairs& pairs) {
        ColorRangeMap map;
        for (const auto& [range, value] : pairs) map.slots_[Index(range)] = value;
        return map;
    }
    static ColorRangeMap FromPairs(std::initializer_list<std::pair<ColorRange, T>> pairs) {
        ColorRangeMap map;
        for (const auto& [range, value] : pairs) map.slots_[Index(range)] = value;
        return map;
    }
    // One shared empty map, made on first use, for callers that need a reference rather than a
    // fresh value.
    static const ColorRangeMap& Empty() {
        static const ColorRangeMap empty;
        return empty;
    }

    std::vector<ColorRange> Keys() const {
        std::vector<ColorRange> keys;
        for (int i = 0; i < ColorRangeCount; ++i)
            if (slots_[i]) keys.push_back(static_cast<ColorRange>(i));
        return keys;
    }
    // Empty slots are skipped, so positions line up with Keys rather than with range values: a map
    // holding only Greens returns its value at index 0.
    std::vector<T> Values() const {
        std::vector<T> values;
        for (const auto& slot : slots_)
            if (slot) values.push_back(*slot);
        return values;
    }
    // The (range, value) pairs in range order.
    std::vector<std::pair<ColorRange, T>> Pairs() const {
        std::vector<std::pair<ColorRange, T>> pairs;
        for (int i = 0; i < ColorRangeCount; ++i)
            if (slots_[i]) pairs.emplace_back(static_cast<ColorRange>(i), *slots_[i]);
        return pairs;
    }
    int32_t Count() const {
        int32_t n = 0;
        for (const auto& slot : slots_) n += slot ? 1 : 0;
        return n;
    }
    // Gives an empty optional for an unset range, so callers can tell unset from a stored default;
    // ValueOr folds that case into the fallback.
    const std::optional<T>& Get(ColorRange range) const { return slots_[Index(range)]; }
    T ValueOr(ColorRange range, const T& fallback) const {
        const auto& slot = slots_[Index(range)];
        return slot ? *slot : fallback;
    }
    // A copy with that slot replaced; none clears it.
    ColorRangeMap With(ColorRange range, std::optional<T> value) const {
        ColorRangeMap copy = *this;
        copy.slots_[Index(range)] = std::move(value);
        return copy;
    }

    friend bool operator==(const ColorRangeMap& a, const ColorRangeMap& b) {
        for (int i = 0; i < ColorRangeCount; ++i)
            if (!ValueEquals(a.slots_[i], b.slots_[i])) return false;
        return true;
    }
    uint64_t Hash() const {
        // Folds all seven slots in range order, empty ones included, so a slot's position takes
        // part in the hash as well as its content.
        uint64_t h = 0x2545F4914F6CDD1Dull;
        for (const auto& slot : slots_) h = HashCombine(h, ValueHash(slot));
        return h;
    }
    std::string ToString() const { return "ColorRangeMap"; }

private:
    static size_t Index(ColorRange range) {
        // A negative value converts to a huge size_t, so this one comparison rejects it as well as
        // values from 7 up.
        auto i = static_cast<size_t>(range);
        if (i >= ColorRangeCount) throw ArgumentOutOfRangeError("range", "Not a colour range.");
        return i;
    }
    std::array<std::optional<T>, ColorRangeCount> slots_{};
};

}  // namespace ormolite
