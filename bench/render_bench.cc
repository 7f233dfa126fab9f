// Cost of aligning the output of the biggest listings: log lines (one cell
// each) and tables (five cells per row), at 10,000 and 100,000 lines, so the
// growth shows whether the work stays linear; and what `log` does with its
// records, which passes lines without tabs on as they are made.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/found_logs.h"
#include "api/records.h"
#include "commands/log/log_view.h"
#include "text/render.h"

namespace {

std::string logText(int lines) {
  std::string t;
  for (int i = 0; i < lines; ++i) {
    t += "2016-10-17T08:00:00.000Z request " + std::to_string(i) + " served in 12ms by worker\n";
  }
  return t;
}

std::string tableText(int lines) {
  std::string t = "ID\tCtime\tStatus\tRegion\tVerstr\n";
  for (int i = 0; i < lines; ++i) {
    t += "i-" + std::to_string(i) + "\t2016-10-17 08:00:00 +0800 CST\tRunning\tz0\tv1\n";
  }
  return t;
}

void BM_RenderLogLines(benchmark::State& state) {
  const std::string text = logText(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(klumo::text::renderIdent(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RenderLogLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RenderTable(benchmark::State& state) {
  const std::string text = tableText(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(klumo::text::renderIdent(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RenderTable)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LogText(benchmark::State& state) {
  std::vector<klumo::api::Record> records;
  for (int i = 0; i < state.range(0); ++i) {
    records.push_back({"i-" + std::to_string(i % 7),
                       "2016-10-17 08:00:00 INFO request " + std::to_string(i) + " served in 12 ms",
                       "2016-10-17T08:00:00.123Z", "stdout"});
  }
  const klumo::api::FoundLogs found = klumo::api::linesOf({std::move(records)});
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = klumo::commands::logText(found.lines, klumo::commands::LogForm::Simple);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LogText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
