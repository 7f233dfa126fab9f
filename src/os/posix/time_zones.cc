#include "os/time_zones.h"

namespace klumo::os {

void prepareTimeZones() {}

}  // namespace klumo::os
