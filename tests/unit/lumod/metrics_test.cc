// The metrics page: the counts as counted, in a text Prometheus's own
// checker (promtool, from Debian's prometheus package) accepts.
#include "lumod/state/metrics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "support/temp_dir.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {
namespace {

using std::chrono::milliseconds;

// What `promtool check metrics` says of `page`, and its exit status.
std::pair<int, std::string> promtool(const std::string& page) {
  // The page goes through a file because popen opens a pipe in one direction only, and that one is
  // needed to read what promtool says.
  klumo::testing::TempDir dir;
  std::string path = dir.path() + "/page.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the shell opens it. A named stream would still hold the page in its buffer.
  std::ofstream(path) << page;
  std::string cmd = "promtool check metrics < '" + path + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  // Null means that no pipe or process could be made. A missing promtool shows up later instead,
  // as the shell's exit status 127.
  if (p == nullptr) return {-1, "cannot run promtool"};
  std::string said;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) said.append(buf, n);
  // The loop above has read to the end of the output, so promtool is not cut off while writing. A
  // death by signal has no exit status and becomes -1.
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
}

TEST(Metrics, ThePageHoldsTheCountsAndPromtoolAcceptsIt) {
  Metrics m;
  // The first argument of countRequest is a position in this list: 0 is the GET route, 1 the POST
  // one.
  m.nameRoutes({"GET /v1/evons", "POST /v1/evons"});
  // The three requests of route 0 take 3, 40 and 0.2 ms, so the sum is 0.0432 s. Buckets are
  // cumulative and span statuses: 1 up to 0.0005, 2 up to 0.005, 3 up to 0.05.
  m.countRequest(0, 200, milliseconds(3));
  m.countRequest(0, 200, milliseconds(40));
  m.countRequest(0, 401, std::chrono::microseconds(200));
  m.countRequest(1, 418, milliseconds(1));  // a status lumod does not answer with
  m.countRequest(-1, 421, milliseconds(1));
  m.countRequest(7, 404, milliseconds(1));  // past the table: no route either
  // 4.2 s lies past the 2.5 bucket and within the 5 one.
  m.countRollout("succeeded", milliseconds(4200));
  m.countRollout("failed", milliseconds(61000));
  m.countProbeFailure();
  m.countProbeFailure();
  m.countEngineError();
  // The odd state name needs escaping as a label value: its quote and its backslash each gain a
  // backslash on the page.
  m.countInstancesWith([] {
    return std::map<std::string, uint64_t>{{"running", 3}, {"a\"b\\c", 1}};
  });
  std::string page = m.text();
  // Each expected line ends in its newline, so a count of 1 cannot match the start of 10.
  for (const char* line : {
           "lumod_requests_total{route=\"GET /v1/evons\",status=\"200\"} 2\n",
           "lumod_requests_total{route=\"GET /v1/evons\",status=\"401\"} 1\n",
           "lumod_requests_total{route=\"POST /v1/evons\",status=\"other\"} 1\n",
           "lumod_requests_total{route=\"none\",status=\"421\"} 1\n",
           "lumod_requests_total{route=\"none\",status=\"404\"} 1\n",
           "lumod_request_duration_seconds_bucket{route=\"GET /v1/evons\",le=\"0.0005\"} 1\n",
           "lumod_request_duration_seconds_bucket{route=\"GET /v1/evons\",le=\"0.005\"} 2\n",
           "lumod_request_duration_seconds_bucket{route=\"GET /v1/evons\",le=\"0.025\"} 2\n",
           "lumod_request_duration_seconds_bucket{route=\"GET /v1/evons\",le=\"0.05\"} 3\n",
           "lumod_request_duration_seconds_bucket{route=\"GET /v1/evons\",le=\"+Inf\"} 3\n",
           "lumod_request_duration_seconds_sum{route=\"GET /v1/evons\"} 0.0432\n",
           "lumod_request_duration_seconds_count{route=\"GET /v1/evons\"} 3\n",
           "lumod_instances{state=\"a\\\"b\\\\c\"} 1\n",
           "lumod_instances{state=\"running\"} 3\n",
           "lumod_rollout_duration_seconds_bucket{outcome=\"succeeded\",le=\"2.5\"} 0\n",
           "lumod_rollout_duration_seconds_bucket{outcome=\"succeeded\",le=\"5\"} 1\n",
           "lumod_rollout_duration_seconds_count{outcome=\"failed\"} 1\n",
           "lumod_rollout_duration_seconds_sum{outcome=\"failed\"} 61\n",
           "lumod_rollout_duration_seconds_count{outcome=\"superseded\"} 0\n",
           "lumod_probe_failures_total 2\n",
           "lumod_engine_errors_total 1\n",
       }) {
    EXPECT_NE(page.find(line), std::string::npos) << line << page;
  }
  // A count that is still 0 is left out, as no such request came.
  EXPECT_EQ(page.find("status=\"500\""), std::string::npos);
  auto [status, said] = promtool(page);
  EXPECT_EQ(status, 0) << said << page;
  EXPECT_EQ(said, "");  // not even a lint
}

}  // namespace
}  // namespace lumod::testing
