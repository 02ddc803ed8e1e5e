#pragma once
// The settings a filter session starts from before any were accepted for its command, and what the
// sheet's Reset returns to: the record's defaults except uniform noise and rectangular to polar, the
// choices the filter sheet and the automation offer first. The record's own defaults stay as stored
// files know them.
#include "core/model/FilterSettings.h"

namespace ormolite::shell {

ormolite::FilterSettings StartingFilterSettings();

}  // namespace ormolite::shell
