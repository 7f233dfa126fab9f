// A loopback TCP port that no one listens on at the moment of asking, for
// a program the test starts that must be told its port (rather than pick
// one and say it).
#pragma once

namespace klumo::testing {

int freeLoopbackPort();

// A socket listening on a loopback port of the system's choosing, with
// room for `backlog` connections not yet accepted; its port in `port`.
// -1 when no socket could be made.
int listenOnLoopback(int backlog, int& port);

}  // namespace klumo::testing
