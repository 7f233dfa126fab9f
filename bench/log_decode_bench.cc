// Reading a log search answer of 100,000 records as the client reads it,
// from the received body in place: into a list of lines, and, as `log` does
// it, into the listing as the lines are read. Compact and in a pretty layout.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "api/found_logs.h"
#include "api/log_search_fast.h"
#include "commands/log/log_view.h"
#include "rpc/answer_body.h"

namespace {

std::string answer(int n, bool pretty) {
  const std::string colon = pretty ? ": " : ":";
  const std::string comma = pretty ? ", " : ",";
  std::string b = "{\"records\"" + colon + "[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) b += comma;
    b += "{\"instance_id\"" + colon + "\"i-" + std::to_string(i % 7) + "\"" + comma +
         "\"message\"" + colon + "\"2016-10-17 08:00:00 INFO request " + std::to_string(i) +
         " served in 12 ms\"" + comma + "\"timestamp\"" + colon + "\"2016-10-17T08:00:00.123Z\"" +
         comma + "\"type\"" + colon + "\"stdout\"}";
  }
  return b + "]}";
}

std::shared_ptr<const klumo::rpc::AnswerBody> received(const benchmark::State& state) {
  return klumo::rpc::AnswerBody::copyOf(
      answer(static_cast<int>(state.range(0)), state.range(1) != 0), klumo::api::kLogSearchPadding);
}

void BM_DecodeLogSearch(benchmark::State& state) {
  const auto body = received(state);
  for (auto _ : state) {
    klumo::api::FoundLogs r;
    benchmark::DoNotOptimize(klumo::api::readFoundLogs(body, r));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body->capacity()));
}
BENCHMARK(BM_DecodeLogSearch)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_LogListing(benchmark::State& state) {
  const auto body = received(state);
  for (auto _ : state) {
    klumo::commands::LogTextBuilder listing(klumo::commands::LogForm::Simple);
    klumo::api::FoundLogs r;
    benchmark::DoNotOptimize(klumo::api::readFoundLogs(body, r, &listing));
    std::string t = std::move(listing).finish();
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body->capacity()));
}
BENCHMARK(BM_LogListing)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
