#pragma once
// Curves: one point list per channel (master, red, green, blue), input and output levels 0..255.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/EquatableList.h"
#include "core/base/Record.h"
#include "core/model/LevelsSettings.h"

namespace ormolite {

struct CurvePoint {
    double X = 0;
    double Y = 0;

    CurvePoint WithX(double v) const { return {v, Y}; }
    CurvePoint WithY(double v) const { return {X, v}; }

    static constexpr std::string_view TypeName = "CurvePoint";
    static constexpr auto Members() {
        return std::tuple{RecordMember("X", &CurvePoint::X, "x"),
                          RecordMember("Y", &CurvePoint::Y, "y")};
    }
    friend bool operator==(const CurvePoint& a, const CurvePoint& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

using CurvePoints = EquatableList<CurvePoint>;

// Curve tables: three runs of 256 single-precision levels (red, green, blue); entry i of a run is that
// channel's output, 0..1 of full scale, for the unpremultiplied input level i. Levels, curves and
// exposure all reach the pixels in this form.
using CurveTables = std::array<float, 768>;

struct CurvesSettings {
    // The channel shown for editing; rendering ignores it.
    LevelsChannel Channel = LevelsChannel::Rgb;
    // The master, red, green and blue curves, in that order.
    EquatableList<CurvePoints> Channels = DefaultChannels();

    // (0, 0), (255, 255).
    static const CurvePoints& Diagonal();
    static const EquatableList<CurvePoints>& DefaultChannels();

    // Exactly 4 lists, each of 2 to 32 points, starting at X = 0 and ending at X = 255, every coordinate
    // finite and within 0..255, X strictly increasing.
    bool IsValid() const;

    // The output level 0..255 of curve `channel` (0 master, 1 red, 2 green, 3 blue) at input level x: a
    // monotone cubic Hermite through the points (harmonic-mean tangents, flat where the curve turns, end
    // secants at the ends), clamped to 0..255. Meant for valid curves; a channel index outside the list
    // or a curve of fewer than two points is an out-of-range error naming "channel".
    double Value(double x, int channel) const;
    // The colour channel's curve, then the master curve on its result, as curve tables.
    CurveTables Table() const;

    CurvesSettings WithChannel(LevelsChannel v) const { auto c = *this; c.Channel = v; return c; }
    CurvesSettings WithChannels(EquatableList<CurvePoints> v) const { auto c = *this; c.Channels = std::move(v); return c; }

    static constexpr std::string_view TypeName = "CurvesSettings";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Channel", &CurvesSettings::Channel, "channel"),
                          RecordMember("Channels", &CurvesSettings::Channels, "channels")};
    }
    friend bool operator==(const CurvesSettings& a, const CurvesSettings& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const;
};

}  // namespace ormolite
