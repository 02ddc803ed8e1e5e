/*
 * Gives the default filter settings with Gaussian noise off and polar conversion on.
 */
#include "shell/canvas/FilterStart.h"

namespace ormolite::shell {

ormolite::FilterSettings StartingFilterSettings() {
    return ormolite::FilterSettings{}.WithGaussian(false).WithToPolar(true);
}

}  // namespace ormolite::shell
