// A loopback TCP port that no one listens on at the moment of asking, for
// a program the test starts that must be told its port (rather than pick
// one and say it).
#pragma once

namespace klumo::testing {

int freeLoopbackPort();

}  // namespace klumo::testing
