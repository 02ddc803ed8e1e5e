#pragma once
// Levels: one input/output ramp per channel (master, red, green, blue).
//
// Like every adjustment settings record, these values are not validated on construction: out-of-range
// and non-finite values are representable, `IsValid` (on LayerAdjustment) reports them where data enters
// the program, and `Normalized` makes a usable copy for rendering.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/EquatableList.h"
#include "core/base/Record.h"
#include "core/base/EnumNames.h"

namespace ormolite {

// The index of a channel's curve or range inside CurvesSettings::Channels and LevelsSettings::Ranges.
// Rgb is the master channel, applied after the colour channel.
ORMOLITE_ENUM(LevelsChannel, int, Rgb = 0, Red = 1, Green = 2, Blue = 3)

// One channel of levels; all values are levels 0..255 except the gamma exponent. OutputBlack may exceed
// OutputWhite: an inverted output ramp is valid.
struct LevelRange {
    double Black = 0;
    double Gamma = 1;
    double White = 255;
    double OutputBlack = 0;
    double OutputWhite = 255;

    // Non-finite values become the defaults; Black is kept to 0..254, Gamma to 0.1..9.99, White to at
    // least the normalised Black + 1 and at most 255, the outputs to 0..255.
    LevelRange Normalized() const;
    // Maps a level given as a fraction 0..1 of full scale through the normalised range: stretch between
    // Black and White (clamped to 0..1), bend by 1 / Gamma, then spread over the output levels. No
    // rounding: the lookup table rounds once, at the end.
    double Apply(double x) const;

    LevelRange WithBlack(double v) const { auto c = *this; c.Black = v; return c; }
    LevelRange WithGamma(double v) const { auto c = *this; c.Gamma = v; return c; }
    LevelRange WithWhite(double v) const { auto c = *this; c.White = v; return c; }
    LevelRange WithOutputBlack(double v) const { auto c = *this; c.OutputBlack = v; return c; }
    LevelRange WithOutputWhite(double v) const { auto c = *this; c.OutputWhite = v; return c; }

    static constexpr std::string_view TypeName = "LevelRange";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Black", &LevelRange::Black, "black"),
                          RecordMember("Gamma", &LevelRange::Gamma, "gamma"),
                          RecordMember("White", &LevelRange::White, "white"),
                          RecordMember("OutputBlack", &LevelRange::OutputBlack, "outputBlack"),
                          RecordMember("OutputWhite", &LevelRange::OutputWhite, "outputWhite")};
    }
    friend bool operator==(const LevelRange& a, const LevelRange& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    // Stored fields, then Normalized (printed by its stored fields only, so printing terminates).
    std::string ToString() const;
    std::string FieldsToString() const;
};

struct LevelsSettings {
    // The channel shown for editing; rendering ignores it.
    LevelsChannel Channel = LevelsChannel::Rgb;
    // Master, red, green and blue, in that order.
    EquatableList<LevelRange> Ranges = DefaultRanges();

    static const EquatableList<LevelRange>& DefaultRanges();

    // Every range's Normalized equals the default range.
    bool IsIdentity() const;
    // The colour channel's range, then the master range on its result. Ranges must hold all four; a
    // missing range is an out-of-range error.
    double Apply(double x, LevelsChannel channel) const;

    LevelsSettings WithChannel(LevelsChannel v) const { auto c = *this; c.Channel = v; return c; }
    LevelsSettings WithRanges(EquatableList<LevelRange> v) const { auto c = *this; c.Ranges = std::move(v); return c; }

    static constexpr std::string_view TypeName = "LevelsSettings";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Channel", &LevelsSettings::Channel, "channel"),
                          RecordMember("Ranges", &LevelsSettings::Ranges, "ranges")};
    }
    friend bool operator==(const LevelsSettings& a, const LevelsSettings& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

}  // namespace ormolite
