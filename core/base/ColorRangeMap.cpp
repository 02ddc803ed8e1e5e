#include "core/base/ColorRangeMap.h"

namespace ormolite {

}  // namespace ormolite
