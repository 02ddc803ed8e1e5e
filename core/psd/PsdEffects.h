#pragma once
// Layer effects of a PSD layer ("lfx2", else "lmfx": two versions and a descriptor) and LayerEffects,
// both ways. The model has a drop shadow, an outer glow and a stroke; every other enabled effect of the
// block is counted as dropped, a stroke that is not a plain solid colour as simplified. A block that cannot
// be read costs the layer its effects (one EffectDropped), never the file.
//
// Numbers from the file that are not finite read as absent (their defaults), so no NaN reaches a setting.
#include <functional>
#include <optional>

#include "core/model/LayerEffects.h"
#include "core/psd/PsdDescriptor.h"
#include "core/psd/PsdFile.h"
#include "core/psd/PsdNote.h"

namespace ormolite::PsdEffects {

std::optional<LayerEffects> Read(const PsdFile& file, const PsdLayerRecord& record, const PsdNoteSink& note);
// The effects of a descriptor already read (what Read does after opening the block).
std::optional<LayerEffects> FromDescriptor(const PsdDescriptor& effects, int32_t globalAngle, const PsdNoteSink& note);

// The body writer of the "lfx2" block, or none when there are no effects.
std::function<void(PsdWriter&)> Writer(const std::optional<LayerEffects>& effects);
// The top effects descriptor the writer writes.
PsdDescriptor ToDescriptor(const LayerEffects& effects);

// The effect descriptor under a key when it counts as present (a descriptor whose "enab" is not false,
// or the first such element of a list), else null.
const PsdDescriptor* Enabled(const PsdDescriptor& descriptor, std::string_view key);
double Percent(const PsdDescriptor& descriptor, std::string_view key, double fallback);
// Red, green and blue in 0..1 from the "Clr " descriptor (black when absent).
std::array<double, 3> Colour(const PsdDescriptor& descriptor);
PsdDescriptor Rgb(double red, double green, double blue);
PsdDescriptor Linear();

}  // namespace ormolite::PsdEffects
