/*
 * Follows the output of containers and services and stores it. Each source has its own thread in
 * read(), which opens the Engine's stream and hands the bytes to take(); that sorts lines by
 * instance into pending_ and advances the source's cursor. A single flusher thread swaps out what
 * has gathered and writes it with the cursors. mu_ guards the maps shared between these threads
 * and is released before the store is used or a thread is joined. begin() must come before
 * follow(), since it loads the cursors without the lock.
 */
#include "lumod/runtime/log_follow.h"

#include <set>

#include "docker/engine_query.h"
#include "http/body.h"
#include "http/request.h"
#include "lumod/runtime/log_frames.h"
#include "lumod/runtime/services.h"

namespace lumod::runtime {
namespace {

using Clock = std::chrono::steady_clock;

// The seconds of reading that may wait for the store.
constexpr uint64_t kPendingSeconds = 4;
using klumo::docker::encodeQuery;
using klumo::docker::escapePath;

std::string followPath(const LogSource& s, int64_t afterNs) {
  std::vector<std::pair<std::string, std::string>> q{
      {"follow", "1"},
      {"since", std::to_string(afterNs / 1000000000)},
      {"stderr", "1"},
      {"stdout", "1"},
      {"timestamps", "1"}};
  // With details on, each service line carries a prefix that take() splits off to learn which task
  // wrote it. The since value above is in whole seconds, so a cursor at 1700000000500000000 asks
  // from 1700000000 and the Engine repeats up to a second of lines; splitFrames drops the repeats
  // by their nanoseconds.
  if (s.service) q.insert(q.begin(), {"details", "1"});
  return (s.service ? "/services/" : "/containers/") + escapePath(s.id) + "/logs?" + encodeQuery(q);
}

}  // namespace

struct LogFollower::Stream {
  LogSource src;
  std::shared_ptr<klumo::Context> ctx = klumo::Context::WithCancel(klumo::Context::Background());
  bool stopping = false;  // under mu_
  std::thread thread;
};

LogFollower::LogFollower(EngineApi& api, state::Store& store, LogBounds bounds)
    : api_(api), store_(store), bounds_(bounds) {}

// The order matters: the readers are joined first, so nothing more reaches pending_, then the
// flusher, and the last flush() writes what is left. The joins happen outside mu_ because a reader
// may need it to finish.
LogFollower::~LogFollower() {
  // Every stream stops, but the cursors stay: the sources live on without
  // lumod, and a lumod started again reads on where this one stopped.
  std::vector<std::unique_ptr<Stream>> all;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& [id, s] : streams_) {
      s->stopping = true;
      s->ctx->cancel();
      all.push_back(std::move(s));
    }
    streams_.clear();
  }
  cv_.notify_all();
  for (auto& s : all) s->thread.join();
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  // The flusher is not joinable when begin() was not called or failed to load the cursors.
  if (flusher_.joinable()) flusher_.join();
  flush();
}

klumo::Error LogFollower::begin() {
  auto err = store_.transact([&](state::Tx& tx) {
    auto c = tx.sql("SELECT container, last_ns FROM log_cursors");
    while (c.step()) cursors_[c.text(0)] = c.integer(1);
    return true;
  });
  if (err) return err;
  flusher_ = std::thread([this] { runFlusher(); });
  return {};
}

void LogFollower::follow(const std::vector<LogSource>& sources) {
  std::map<std::string, const LogSource*> wanted;
  // Of two sources with the same id the later one is kept.
  for (const auto& s : sources) wanted[s.id] = &s;
  std::vector<std::unique_ptr<Stream>> gone;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = streams_.begin(); it != streams_.end();) {
      if (wanted.count(it->first)) {
        ++it;
        continue;
      }
      it->second->stopping = true;
      it->second->ctx->cancel();
      gone.push_back(std::move(it->second));
      it = streams_.erase(it);
    }
    for (const auto& [id, src] : wanted) {
      // A source already followed keeps its stream and the LogSource copied when it started, even
      // if other fields differ now.
      if (streams_.count(id)) continue;
      auto s = std::make_unique<Stream>();
      s->src = *src;
      // The Stream lives on the heap, so this pointer stays good when its unique_ptr is moved out
      // of the map; it is freed only after its thread is joined.
      Stream* raw = s.get();
      streams_[id] = std::move(s);
      raw->thread = std::thread([this, raw] { read(*raw); });
    }
  }
  cv_.notify_all();
  // Joined without mu_, which take() needs, and before the cursors are dropped, since a reader
  // still running could put its cursor back.
  for (auto& s : gone) s->thread.join();
  // The cursors of sources that are gone: their output will not come again.
  std::vector<std::string> dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = cursors_.begin(); it != cursors_.end();) {
      if (wanted.count(it->first)) {
        ++it;
        continue;
      }
      dropped.push_back(it->first);
      moved_.erase(it->first);
      it = cursors_.erase(it);
    }
  }
  if (dropped.empty()) return;
  store_.transact([&](state::Tx& tx) {
    for (const auto& id : dropped)
      tx.sql("DELETE FROM log_cursors WHERE container = ?").bind(id).run();
    return true;
  });
}

void LogFollower::read(Stream& s) {
  std::vector<char> chunk(16384);
  auto stopping = [&] { return s.stopping; };
  while (!s.ctx->done()) {
    // With no cursor yet the source is read from its beginning.
    int64_t after = 0;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto it = cursors_.find(s.src.id);
      if (it != cursors_.end()) after = it->second;
    }
    auto res = api_.follow(s.ctx, followPath(s.src, after));
    if (!res.err) {
      klumo::http::Body& body = *res.value->body;
      std::string buf;
      auto windowStart = Clock::now();
      uint64_t inWindow = 0;
      for (;;) {
        auto n = body.Read(chunk.data(), chunk.size());
        if (n.err || n.value == 0) break;
        buf.append(chunk.data(), n.value);
        size_t lines = take(s, buf);
        // Short lines are charged by count: a 16384-byte chunk with 500 lines costs 32000, not
        // 16384.
        inWindow += std::max<uint64_t>(n.value, lines * kLineCost);
        auto now = Clock::now();
        if (now - windowStart >= std::chrono::seconds(1)) {
          windowStart = now;
          inWindow = 0;
        } else if (inWindow >= bounds_.rateBytes) {
          // Read no more this second: the Engine holds the rest, and its
          // own rotation bounds what it holds.
          std::unique_lock<std::mutex> lock(mu_);
          // True only when the stream is being stopped; the break leads to Close() and the wait
          // below then ends the thread at once.
          if (cv_.wait_until(lock, windowStart + std::chrono::seconds(1), stopping)) break;
          windowStart = Clock::now();
          inWindow = 0;
        }
      }
      body.Close();
    }
    std::unique_lock<std::mutex> lock(mu_);
    // Reached after a failed open as well as an ended stream, so both pause before trying again,
    // and a stop cuts the pause short.
    if (cv_.wait_for(lock, bounds_.reopenAfter, stopping)) break;
  }
}

size_t LogFollower::take(Stream& s, std::string& buf) {
  const LogSource& src = s.src;
  std::lock_guard<std::mutex> lock(mu_);
  int64_t& cursor = cursors_[src.id];
  size_t used = 0;
  auto lines = splitFrames(buf, cursor, &used);
  // A frame cut off at the end of the chunk stays in buf until the next read completes it.
  buf.erase(0, used);
  for (auto& l : lines) {
    LogLine line{src.evon,         src.verstr, src.region,       src.instance,
                 l.atNs / 1000000, l.type,     std::move(l.text)};
    if (src.service) {
      std::string task, text;
      // A service line whose details cannot be split is dropped and does not move the cursor.
      if (!splitDetails(line.message, task, text)) continue;
      line.instance = taskInstance(src.evon, task);
      line.message = std::move(text);
    }
    // What waits for the store is bounded too, in lines and in bytes (a
    // few seconds of reading): a store that falls behind loses the oldest.
    Pending& p = pending_[line.instance];
    p.bytes += line.message.size();
    p.lines.push_back(std::move(line));
    // At the default rate the byte bound is 4 * 65536 = 262144 for each instance. A single message
    // above it is dropped as well, which empties the queue and ends the loop.
    while (p.lines.size() > bounds_.keepLines || p.bytes > kPendingSeconds * bounds_.rateBytes) {
      p.bytes -= p.lines.front().message.size();
      p.lines.pop_front();
    }
    // Timestamps may arrive out of order; the maximum keeps the cursor from moving back.
    cursor = std::max(cursor, l.atNs);
    moved_[src.id] = cursor;
  }
  return lines.size();
}

void LogFollower::runFlusher() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stop_) {
    cv_.wait_for(lock, bounds_.flushEvery, [&] { return stop_; });
    if (stop_) break;
    lock.unlock();
    flush();
    lock.lock();
  }
}

void LogFollower::flush() {
  // Held through the transaction, so an older batch cannot be written after a newer one and set a
  // cursor back.
  std::lock_guard<std::mutex> one(flushMu_);
  std::map<std::string, Pending> lines;
  std::map<std::string, int64_t> moved;
  {
    std::lock_guard<std::mutex> lock(mu_);
    lines.swap(pending_);
    moved.swap(moved_);
  }
  if (lines.empty() && moved.empty()) return;
  auto err = store_.transact([&](state::Tx& tx) {
    // With a bound of 3 and rows 1 to 5, the offset lands on row 2, so rows 1 and 2 go. With 3
    // rows or fewer the subquery gives NULL and nothing is deleted.
    for (const auto& [instance, p] : lines) {
      for (const auto& l : p.lines) appendLog(tx, l);
      // The oldest lines beyond the bound go.
      tx.sql(
            "DELETE FROM logs WHERE instance_id = ?1 AND seq <= (SELECT seq FROM logs WHERE "
            "instance_id = ?1 ORDER BY seq DESC LIMIT 1 OFFSET ?2)")
          .bind(instance)
          .bind(bounds_.keepLines)
          .run();
    }
    for (const auto& [id, ns] : moved) {
      tx.sql("INSERT OR REPLACE INTO log_cursors (container, last_ns) VALUES (?, ?)")
          .bind(id)
          .bind(ns)
          .run();
    }
    return true;
  });
  (void)err;  // a store that fails loses these lines; the cursors in memory go on
}

}  // namespace lumod::runtime
