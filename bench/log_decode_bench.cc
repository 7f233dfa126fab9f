// Reading a log search answer of 100,000 records as the client reads it,
// piece by piece from a body in memory: into a list of lines, and, as `log`
// does it, into the listing as the lines are read. Compact and in a pretty
// layout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "api/found_logs.h"
#include "api/log_record_scan.h"
#include "api/log_search_fast.h"
#include "commands/log/log_view.h"
#include "http/body.h"

namespace {

// With `varied`, each message is of another length than the one before,
// as when a service logs what it is doing rather than one line over again.
std::string answer(int n, bool pretty, bool varied = false) {
  const std::string colon = pretty ? ": " : ":";
  const std::string comma = pretty ? ", " : ",";
  std::string b = "{\"records\"" + colon + "[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) b += comma;
    b += "{\"instance_id\"" + colon + "\"i-" + std::to_string(i % 7) + "\"" + comma +
         "\"message\"" + colon + "\"2016-10-17 08:00:00 INFO request " + std::to_string(i) +
         " served in 12 ms" +
         (varied ? std::string(static_cast<std::size_t>(i * 7919 % 31), '.') : "") + "\"" + comma +
         "\"timestamp\"" + colon + "\"2016-10-17T08:00:00.123Z\"" + comma + "\"type\"" + colon +
         "\"stdout\"}";
  }
  return b + "]}";
}

std::string received(const benchmark::State& state) {
  return answer(static_cast<int>(state.range(0)), state.range(1) != 0);
}

// The body handed out as a transfer hands it, in pieces of 16 KiB.
class Pieces final : public klumo::http::Body {
 public:
  explicit Pieces(const std::string& bytes) : bytes_(bytes) {}
  klumo::Result<size_t> Read(char* buf, size_t n) override {
    const size_t k = std::min({n, size_t{16384}, bytes_.size() - at_});
    std::memcpy(buf, bytes_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

void BM_DecodeLogSearch(benchmark::State& state) {
  const auto body = received(state);
  for (auto _ : state) {
    klumo::api::FoundLogs r;
    Pieces pieces(body);
    benchmark::DoNotOptimize(
        klumo::api::readFoundLogs(pieces, static_cast<int64_t>(body.size()), r));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeLogSearch)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_LogListing(benchmark::State& state) {
  const auto body = received(state);
  for (auto _ : state) {
    klumo::commands::LogTextBuilder listing(klumo::commands::LogForm::Simple);
    klumo::api::FoundLogs r;
    Pieces pieces(body);
    benchmark::DoNotOptimize(
        klumo::api::readFoundLogs(pieces, static_cast<int64_t>(body.size()), r, &listing));
    std::string t = std::move(listing).finish();
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_LogListing)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);

// The plain reader alone, over the answer's records cut into slices of
// about 256 KiB as the client cuts them, each read as an array in place:
// the parse without the transfer, the window or the listing. The last
// argument varies the messages' lengths.
void BM_PlainRecords(benchmark::State& state) {
  const auto body =
      answer(static_cast<int>(state.range(0)), state.range(1) != 0, state.range(2) != 0);
  // The records, each slice written "[R,R,...]" and followed by the
  // reader's 64 readable bytes.
  std::vector<std::string> slices;
  const std::size_t first = body.find('[') + 1;
  const std::size_t last = body.rfind(']');
  for (std::size_t at = first; at < last;) {
    std::size_t cut = body.find(",{\"", std::min(at + klumo::api::kLogSearchSlice, last));
    if (cut == std::string::npos || cut > last) cut = last;
    slices.push_back("[" + body.substr(at, cut - at) + "]" + std::string(64, ' '));
    at = cut + 1;
  }
  klumo::api::PlainRecordReader reader;
  std::vector<klumo::api::LogLine> lines;
  for (auto _ : state) {
    for (const std::string& s : slices) {
      lines.clear();
      if (!reader.read(std::string_view(s.data(), s.size() - 64), lines)) {
        state.SkipWithError("a slice was refused");
        return;
      }
    }
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_PlainRecords)->ArgsProduct({{100000}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// The simple listing alone, made from lines already read, handed over as
// the reader hands them (a slice's lines at once), in warm room.
void BM_SimpleListingOfLines(benchmark::State& state) {
  const auto body = received(state);
  klumo::api::FoundLogs found;
  if (klumo::api::readFoundLogs(body, found)) {
    state.SkipWithError("the answer was refused");
    return;
  }
  for (klumo::api::LogLine& l : found.lines) l.Plain = true;
  const std::span<const klumo::api::LogLine> lines(found.lines);
  klumo::commands::LogTextBuilder listing(klumo::commands::LogForm::Simple);
  listing.expect(body.size());
  for (auto _ : state) {
    listing.reset();
    for (std::size_t at = 0; at < lines.size(); at += 1800)
      listing.addAll(lines.subspan(at, std::min<std::size_t>(1800, lines.size() - at)));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_SimpleListingOfLines)->ArgsProduct({{100000}, {0}})->Unit(benchmark::kMillisecond);

}  // namespace
