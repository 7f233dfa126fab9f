/*
 * Keeps the process's counters and histograms and prints them in the Prometheus text format.
 * Counting is done with atomic additions on slots set up beforehand, so countRequest and
 * countRollout take no lock; text reads the same slots while they may be changing. nameRoutes must
 * run before counting starts, because it rebuilds the vector that countRequest indexes.
 */
#include "lumod/state/metrics.h"

#include <fmt/format.h>

#include <cmath>

namespace lumod::state {
namespace {

// Each counter is atomic by itself, but no order between different counters is promised to a
// reader.
constexpr auto kRelaxed = std::memory_order_relaxed;

// The statuses lumod answers with; any other is counted as "other".
constexpr std::array<int, 15> kStatuses = {200, 400, 401, 403, 404, 405, 409, 413,
                                           414, 421, 431, 500, 502, 503, 504};
constexpr size_t kOtherStatus = kStatuses.size();

// In seconds and ascending, as observe stops at the first bound that is not below the value.
const std::vector<double>& latencyBounds() {
  static const std::vector<double> b = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                        0.1,    0.25,  0.5,    1,     2.5,  5,     10};
  return b;
}

const std::vector<double>& rolloutBounds() {
  static const std::vector<double> b = {1, 2.5, 5, 10, 30, 60, 120, 300, 600, 1800};
  return b;
}

const std::array<const char*, 3> kOutcomes = {"succeeded", "failed", "superseded"};

// A label value: backslash, double quote and line break escaped.
std::string labelValue(const std::string& v) {
  std::string out;
  for (char c : v) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// Shortest text that reads back as the same double: "0.005", "1", "+Inf".
std::string number(double v) { return fmt::format("{}", v); }

void header(std::string& out, const char* name, const char* type, const char* help) {
  out += fmt::format("# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
}

}  // namespace

// One counter for each finite bound; larger values have no slot and show only in the total and the
// sum.
Histogram::Histogram(const std::vector<double>& bounds)
    : bounds_(bounds), counts_(new std::atomic<uint64_t>[bounds.size()]) {
  for (size_t i = 0; i < bounds.size(); ++i) counts_[i].store(0, kRelaxed);
}

void Histogram::observe(double value) {
  size_t i = 0;
  while (i < bounds_.size() && value > bounds_[i]) ++i;
  if (i < bounds_.size()) counts_[i].fetch_add(1, kRelaxed);
  count_.fetch_add(1, kRelaxed);
  // The sum is held in whole microseconds so that an integer addition will do: 0.0025 s adds 2500.
  sumMicros_.fetch_add(static_cast<uint64_t>(std::llround(value * 1e6)), kRelaxed);
}

void Histogram::write(std::string& out, const std::string& name, const std::string& labels) const {
  std::string sep = labels.empty() ? "" : ",";
  // The count is read first: a scrape during an observation may then see a
  // bucket one ahead of it, never the +Inf bucket behind a finite one.
  uint64_t total = count_.load(kRelaxed);
  uint64_t below = 0;
  for (size_t i = 0; i < bounds_.size(); ++i) {
    // Slots hold their own counts but the format wants running totals: slots 2, 3, 1 print as 2,
    // 5, 6. The min caps a bucket at the total read earlier, so 8 against 7 prints 7.
    below += counts_[i].load(kRelaxed);
    out += fmt::format("{}_bucket{{{}{}le=\"{}\"}} {}\n", name, labels, sep, number(bounds_[i]),
                       std::min(below, total));
  }
  std::string braces = labels.empty() ? "" : "{" + labels + "}";
  out += fmt::format("{}_bucket{{{}{}le=\"+Inf\"}} {}\n", name, labels, sep, total);
  out += fmt::format("{}_sum{} {}\n", name, braces,
                     number(static_cast<double>(sumMicros_.load(kRelaxed)) / 1e6));
  out += fmt::format("{}_count{} {}\n", name, braces, total);
}

struct Metrics::PerRoute {
  std::string name;
  // One slot for each known status and a last one, at kOtherStatus, for the rest.
  std::array<std::atomic<uint64_t>, kStatuses.size() + 1> byStatus{};
  Histogram latency{latencyBounds()};
};

struct Metrics::PerOutcome {
  std::string name;
  Histogram took{rolloutBounds()};
};

Metrics::Metrics() {
  nameRoutes({});
  for (const char* o : kOutcomes) {
    outcomes_.push_back(std::make_unique<PerOutcome>());
    outcomes_.back()->name = o;
  }
}

Metrics::~Metrics() = default;

// Positions in names are the indexes countRequest takes. Earlier counts are dropped, and the entry
// added last catches requests without a route.
void Metrics::nameRoutes(const std::vector<std::string>& names) {
  routes_.clear();
  for (const auto& n : names) {
    routes_.push_back(std::make_unique<PerRoute>());
    routes_.back()->name = n;
  }
  routes_.push_back(std::make_unique<PerRoute>());
  routes_.back()->name = "none";
}

void Metrics::countRequest(int route, int status, std::chrono::nanoseconds took) {
  // With three names routes_ holds four entries: 2 stays 2, while -1, 3 or more go to entry 3,
  // "none".
  size_t r = route >= 0 && static_cast<size_t>(route) + 1 < routes_.size()
                 ? static_cast<size_t>(route)
                 : routes_.size() - 1;
  size_t s = kOtherStatus;
  for (size_t i = 0; i < kStatuses.size(); ++i) {
    if (kStatuses[i] == status) s = i;
  }
  PerRoute& p = *routes_[r];
  p.byStatus[s].fetch_add(1, kRelaxed);
  p.latency.observe(std::chrono::duration<double>(took).count());
}

// An outcome not listed in kOutcomes matches nothing and is not counted.
void Metrics::countRollout(const std::string& outcome, std::chrono::milliseconds took) {
  for (auto& o : outcomes_) {
    if (o->name == outcome) o->took.observe(std::chrono::duration<double>(took).count());
  }
}

std::string Metrics::text() const {
  std::string out;
  header(out, "lumod_requests_total", "counter", "Requests answered, by route and status.");
  for (const auto& r : routes_) {
    for (size_t i = 0; i <= kStatuses.size(); ++i) {
      uint64_t n = r->byStatus[i].load(kRelaxed);
      // A route and status pair with no requests yet gets no line.
      if (n == 0) continue;
      std::string status = i < kStatuses.size() ? std::to_string(kStatuses[i]) : "other";
      out += fmt::format("lumod_requests_total{{route=\"{}\",status=\"{}\"}} {}\n",
                         labelValue(r->name), status, n);
    }
  }
  header(out, "lumod_request_duration_seconds", "histogram",
         "Time from a request's first byte to its answer sent, by route.");
  for (const auto& r : routes_) {
    r->latency.write(out, "lumod_request_duration_seconds",
                     "route=\"" + labelValue(r->name) + "\"");
  }
  header(out, "lumod_instances", "gauge", "Instances by state.");
  // Asked afresh at each call of text; without a source the header stands alone.
  if (instances_) {
    for (const auto& [state, n] : instances_()) {
      out += fmt::format("lumod_instances{{state=\"{}\"}} {}\n", labelValue(state), n);
    }
  }
  header(out, "lumod_rollout_duration_seconds", "histogram",
         "Time from a deployment to the end of its rollout, by outcome.");
  for (const auto& o : outcomes_) {
    o->took.write(out, "lumod_rollout_duration_seconds", "outcome=\"" + o->name + "\"");
  }
  header(out, "lumod_probe_failures_total", "counter",
         "Health probes of instances that failed or timed out.");
  out += fmt::format("lumod_probe_failures_total {}\n", probeFailures_.load(kRelaxed));
  header(out, "lumod_engine_errors_total", "counter",
         "Docker Engine calls that failed or were refused.");
  out += fmt::format("lumod_engine_errors_total {}\n", engineErrors_.load(kRelaxed));
  return out;
}

Metrics& metrics() {
  // Built on the first call; C++ has other threads wait until it is done.
  static Metrics m;
  return m;
}

}  // namespace lumod::state
