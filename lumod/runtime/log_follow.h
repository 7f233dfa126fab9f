// The instances' output, followed as the Engine writes it: one follow stream
// per source (a container, or a swarm service with its tasks' lines), each
// read at no more than a set number of bytes a second, so a flooding
// instance costs lumod and the Engine a bounded share. What one source
// costs in memory is bounded by the settings: the transport's buffer of a
// mebibyte at most, and lines waiting for the store of at most four
// seconds' rate. A flusher writes the
// lines gathered to the log table in short transactions, keeps at most a set
// number of lines per instance there (older ones dropped first), and moves
// each source's cursor with them, so a restarted lumod reads on where the
// table ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumod/runtime/engine_api.h"
#include "lumod/runtime/log_table.h"
#include "lumod/state/store.h"

namespace lumod::runtime {

inline constexpr uint64_t kLineCost = 64;

struct LogBounds {
  uint64_t keepLines = 10000;  // per instance, in the table and waiting for it
  // Read a second, per source; each line counts as kLineCost bytes at
  // least, since it is the lines that cost the store.
  uint64_t rateBytes = 65536;
  std::chrono::milliseconds flushEvery{200};
  std::chrono::milliseconds reopenAfter{1000};  // after a stream ended or failed
};

struct LogSource {
  std::string id;  // the container's or the service's
  bool service = false;
  // Whose output it is; for a service the instance comes from each line.
  std::string evon, verstr, region, instance;
};

class LogFollower {
 public:
  LogFollower(EngineApi& api, state::Store& store, LogBounds bounds);
  ~LogFollower();
  LogFollower(const LogFollower&) = delete;
  LogFollower& operator=(const LogFollower&) = delete;

  // Reads the cursors of earlier runs and starts the flusher.
  klumo::Error begin();
  // The sources to follow from now on: new ones start, the others stop, and
  // the cursors of those gone are dropped.
  void follow(const std::vector<LogSource>& sources);
  // Writes what has been read so far (tests, shutdown).
  void flush();

 private:
  struct Stream;
  void read(Stream& s);
  // Takes the lines of whole frames from `buf`; how many it took.
  size_t take(Stream& s, std::string& buf);
  void runFlusher();

  EngineApi& api_;
  state::Store& store_;
  const LogBounds bounds_;

  std::mutex mu_;  // guards what follows; never held while the store is wanted
  std::map<std::string, int64_t> cursors_;  // source -> last line's time (ns)
  std::map<std::string, std::unique_ptr<Stream>> streams_;
  struct Pending {
    std::deque<LogLine> lines;
    size_t bytes = 0;  // of the messages
  };
  std::map<std::string, Pending> pending_;  // instance -> lines not yet written
  std::map<std::string, int64_t> moved_;    // source -> cursor to write
  bool stop_ = false;
  std::condition_variable cv_;
  std::mutex flushMu_;  // one flush at a time
  std::thread flusher_;
};

}  // namespace lumod::runtime
