/*
 * Gives curve points and curve settings their hashes, their printed form, their default identity
 * curves and their validity check. Each hash mixes a seed made from the record kind's name with
 * the fields, so a point and a settings record with similar fields still hash differently.
 */
#include "core/render/CurvesSettings.h"

#include <cmath>

#include "core/model/RecordKind.h"

namespace ormolite {

uint64_t CurvePoint::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("CurvePoint");
    return HashOf(kind, X, Y);
}

std::string CurvePoint::ToString() const { return RecordPrinter("CurvePoint").Field("X", X).Field("Y", Y).Finish(); }

const CurvePoints& CurvesSettings::Diagonal() {
    // Built once on first use and returned by reference, so callers share one list.
    static const CurvePoints diagonal{CurvePoint{0, 0}, CurvePoint{255, 255}};
    return diagonal;
}

const EquatableList<CurvePoints>& CurvesSettings::DefaultChannels() {
    // One diagonal for each of master, red, green and blue, so the default curves leave every
    // level as it is.
    static const EquatableList<CurvePoints> channels{Diagonal(), Diagonal(), Diagonal(), Diagonal()};
    return channels;
}

namespace {
// Rejects NaN and infinities as well as values outside 0..255.
bool InLevels(double v) { return std::isfinite(v) && v >= 0 && v <= 255; }

bool IsValidCurve(const CurvePoints& points) {
    if (points.Count() < 2 || points.Count() > 32) return false;
    // The first and last X must be exactly 0 and 255, so a curve always spans the whole input
    // range.
    if (points[0].X != 0 || points[points.Count() - 1].X != 255) return false;
    for (int32_t i = 0; i < points.Count(); ++i) {
        const CurvePoint& p = points[i];
        if (!InLevels(p.X) || !InLevels(p.Y)) return false;
        // X must strictly increase: X values 0, 128, 128, 255 fail.
        if (i > 0 && !(p.X > points[i - 1].X)) return false;
    }
    return true;
}
}  // namespace

bool CurvesSettings::IsValid() const {
    if (Channels.Count() != 4) return false;
    for (const CurvePoints& curve : Channels)
        if (!IsValidCurve(curve)) return false;
    return true;
}

uint64_t CurvesSettings::Hash() const {
    static constexpr uint64_t kind = RecordKindSeed("CurvesSettings");
    // Channel is hashed because operator== compares it, even though rendering ignores it.
    return HashOf(kind, Channel, Channels);
}

std::string CurvesSettings::ToString() const {
    return RecordPrinter("CurvesSettings").Field("Channel", Channel).Field("Channels", Channels).Finish();
}

}  // namespace ormolite
