// Where the time-zone library finds its database.
#pragma once

namespace klumo::os {

// Points the library at this system's database before its first use: on
// Linux the system's own; on Windows, which has none the library reads, the
// text database shipped beside the program (share/tzdata in the folder of
// the executable or one above it). Idempotent.
void prepareTimeZones();

}  // namespace klumo::os
