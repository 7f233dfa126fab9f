// lumod's metrics, counted where things happen and written in the
// Prometheus text format when /metrics is read. Counting is a few relaxed
// atomic additions, with no lock, so the request path does not queue on it.
// One set per process (metrics()), so that every layer can count into it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lumod::state {

// Counts of observations at or under each bound, their number and sum.
class Histogram {
 public:
  explicit Histogram(const std::vector<double>& bounds);
  void observe(double value);
  // The _bucket, _sum and _count lines of `name` with `labels` ("" or
  // `route="GET /v1/evons"`).
  void write(std::string& out, const std::string& name, const std::string& labels) const;

 private:
  const std::vector<double>& bounds_;
  std::unique_ptr<std::atomic<uint64_t>[]> counts_;  // per bound, not cumulative
  std::atomic<uint64_t> count_{0};
  std::atomic<uint64_t> sumMicros_{0};  // the sum in millionths, to stay an integer
};

class Metrics {
 public:
  Metrics();
  ~Metrics();

  // The routes requests are counted by, in the route table's order; called
  // once before serving. A request that reached no route counts as "none".
  void nameRoutes(const std::vector<std::string>& names);
  void countRequest(int route, int status, std::chrono::nanoseconds took);

  // A deployment's rollout ended ("succeeded", "failed", "superseded") `took` after it began.
  void countRollout(const std::string& outcome, std::chrono::milliseconds took);
  void countProbeFailure() { probeFailures_.fetch_add(1, std::memory_order_relaxed); }
  void countEngineError() { engineErrors_.fetch_add(1, std::memory_order_relaxed); }

  // Asked at every scrape: the instances by state ("running", "starting", ...).
  using InstanceCounter = std::function<std::map<std::string, uint64_t>()>;
  void countInstancesWith(InstanceCounter counter) { instances_ = std::move(counter); }

  // The whole page in the Prometheus text format (version 0.0.4).
  std::string text() const;

  static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

 private:
  struct PerRoute;
  struct PerOutcome;

  std::vector<std::unique_ptr<PerRoute>> routes_;  // the last one is "none"
  std::vector<std::unique_ptr<PerOutcome>> outcomes_;
  std::atomic<uint64_t> probeFailures_{0};
  std::atomic<uint64_t> engineErrors_{0};
  InstanceCounter instances_;
};

// The process's metrics.
Metrics& metrics();

}  // namespace lumod::state
