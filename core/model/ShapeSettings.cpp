#include "core/model/ShapeSettings.h"

#include "core/base/Record.h"
#include "core/base/RecordKind.h"

namespace ormolite {

}  // namespace ormolite
