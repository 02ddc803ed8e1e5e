#pragma once
// Adjustment layers of a PSD and LayerAdjustment, both ways, for the five kinds the program has: levels
// ("levl"), curves ("curv"), hue/saturation ("hue2"), exposure ("expA") and gradient map ("grdm"). What
// has no place in the model is left out and counted, never refused; a block that cannot be read drops
// its layer with AdjustmentDropped, and every read value is clamped or normalised, every written value
// clamped to its field. Numbers are rounded half to even before they are clamped.
#include <array>
#include <optional>
#include <string_view>

#include "core/model/LayerAdjustment.h"
#include "core/psd/PsdFile.h"
#include "core/psd/PsdNote.h"
#include "core/psd/PsdWriter.h"

namespace ormolite::PsdAdjustments {

// The five keys in order of precedence, and the twelve recognised kinds the program does not have.
extern const std::array<std::string_view, 5> Keys;
extern const std::array<std::string_view, 12> Unsupported;

std::optional<LayerAdjustment> Read(const PsdFile& file, const PsdLayerRecord& record, const PsdNoteSink& note);

LayerAdjustment Levels(PsdReader& reader);
LayerAdjustment Curves(PsdReader& reader);
LayerAdjustment HueSaturation(PsdReader& reader);
LayerAdjustment Exposure(PsdReader& reader);
LayerAdjustment GradientMap(PsdReader& reader, const PsdNoteSink& note);

// The block of an adjustment, or none (Grain and any other kind: GrainDropped).
std::optional<PsdBlockWriter> Writer(const LayerAdjustment& adjustment, const PsdNoteSink& note);

void WriteLevels(PsdWriter& writer, const LevelsSettings& settings);
void WriteCurves(PsdWriter& writer, const CurvesSettings& settings);
void WriteHueSaturation(PsdWriter& writer, const HueSaturationSettings& settings);
void WriteExposure(PsdWriter& writer, const std::optional<ExposureSettings>& settings);
void WriteGradientMap(PsdWriter& writer, const GradientMapSettings& settings);

// A curve read from a file made usable: sorted by X, one point per X, reaching both ends, at most 32.
CurvePoints Tidy(std::vector<CurvePoint> points);
// The integer handles written for a channel (16 samples for a curve of more than 16 points).
std::vector<CurvePoint> Handles(const CurvesSettings& settings, int channel);

}  // namespace ormolite::PsdAdjustments
