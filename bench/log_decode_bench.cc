// Reading a log search answer of 100,000 records, the largest answer the
// tool reads, as the client reads it: whole, and while it arrives in the
// transport's 16 KiB pieces from another thread; and, as `log` does it, the
// listing made from the lines while they arrive.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "api/found_logs.h"
#include "base/arriving_text.h"
#include "commands/log/log_view.h"

namespace {

std::string answer(int n) {
  std::string b = R"({"records":[)";
  for (int i = 0; i < n; ++i) {
    if (i > 0) b += ',';
    b += R"({"instance_id":"i-)" + std::to_string(i % 7) + R"(","message":"2016-10-17 08:00:00 INFO request )" +
         std::to_string(i) + R"( served in 12 ms","timestamp":"2016-10-17T08:00:00.123Z","type":"stdout"})";
  }
  return b + "]}";
}

void BM_DecodeLogSearch(benchmark::State& state) {
  const std::string body = answer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    klumo::api::FoundLogs r;
    benchmark::DoNotOptimize(klumo::api::readFoundLogs(std::string_view(body), r));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeLogSearch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// `body` arriving from another thread in 16 KiB pieces, read by `read`.
template <class Read>
void arriving(const std::string& body, Read read) {
  auto shared = std::make_shared<klumo::ArrivingText>(body.size());
  klumo::ArrivingText& text = *shared;
  std::thread receiver([&] {
    for (std::size_t at = 0; at < body.size(); at += 16384) {
      const std::size_t n = std::min<std::size_t>(16384, body.size() - at);
      std::memcpy(text.tail(), body.data() + at, n);
      text.commit(n);
    }
    text.finish();
  });
  read(shared);
  receiver.join();
}

void BM_DecodeLogSearchArriving(benchmark::State& state) {
  const std::string body = answer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    arriving(body, [](const std::shared_ptr<klumo::ArrivingText>& text) {
      klumo::api::FoundLogs r;
      benchmark::DoNotOptimize(klumo::api::readFoundLogs(text, r));
    });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeLogSearchArriving)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LogListingArriving(benchmark::State& state) {
  const std::string body = answer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    arriving(body, [](const std::shared_ptr<klumo::ArrivingText>& text) {
      klumo::commands::LogTextBuilder listing(klumo::commands::LogForm::Simple);
      klumo::api::FoundLogs r;
      benchmark::DoNotOptimize(klumo::api::readFoundLogs(text, r, &listing));
      std::string t = std::move(listing).finish();
      benchmark::DoNotOptimize(t);
    });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_LogListingArriving)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
