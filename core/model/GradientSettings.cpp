#include "core/model/GradientSettings.h"

#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

std::pair<Rgba, Rgba> GradientSettings::Colours() const {
    const Rgba start = From;
    const Rgba end = Style == GradientStyle::ForegroundToBackground ? To : Rgba{From.R, From.G, From.B, 0};
    return Reversed ? std::pair{end, start} : std::pair{start, end};
}

}  // namespace ormolite
