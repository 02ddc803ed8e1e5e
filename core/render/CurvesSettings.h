#pragma once
// Curves: one point list per channel (master, red, green, blue), input and output levels 0..255.
#include <cstdint>
#include <string>

#include "core/model/EquatableList.h"
#include "core/render/LevelsSettings.h"

namespace ormolite {

struct CurvePoint {
    double X = 0;
    double Y = 0;

    CurvePoint WithX(double v) const { return {v, Y}; }
    CurvePoint WithY(double v) const { return {X, v}; }

    friend bool operator==(const CurvePoint& a, const CurvePoint& b) {
        return DoubleEquals(a.X, b.X) && DoubleEquals(a.Y, b.Y);
    }
    uint64_t Hash() const;
    std::string ToString() const;
};

using CurvePoints = EquatableList<CurvePoint>;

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

    CurvesSettings WithChannel(LevelsChannel v) const { auto c = *this; c.Channel = v; return c; }
    CurvesSettings WithChannels(EquatableList<CurvePoints> v) const { auto c = *this; c.Channels = std::move(v); return c; }

    friend bool operator==(const CurvesSettings& a, const CurvesSettings& b) {
        return a.Channel == b.Channel && a.Channels == b.Channels;
    }
    uint64_t Hash() const;
    std::string ToString() const;
};

}  // namespace ormolite
