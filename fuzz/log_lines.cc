// The quick reader of log search answers over any bytes: whatever the body,
// the client's entry point must give what the general reader gives (the
// same lines, or the same error), whole or arriving in pieces, read in
// slices of any size (so that the general reader takes over anywhere), with
// or without a sink that takes the lines one by one. The JSON forms of the
// lines, and of the bytes themselves cut into a line's four texts, must read
// as the general writer writes them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/codec.h"
#include "api/found_logs.h"
#include "api/json_write.h"
#include "api/log_search_fast.h"
#include "api/records.h"
#include "commands/log/log_view.h"
#include "http/body.h"
#include "text/bunyan.h"

namespace {

using namespace klumo::api;

std::vector<std::string> flat(const std::vector<LogLine>& lines) {
  std::vector<std::string> out;
  for (const LogLine& l : lines) {
    out.push_back(std::string(l.InstanceID) + '\0' + std::string(l.Message) + '\0' +
                  std::string(l.Timestamp) + '\0' + std::string(l.Type));
  }
  return out;
}

// Keeps copies of the lines given: their texts last only while given.
class Recorder final : public LineSink {
 public:
  void expect(std::size_t) override {}
  void add(const LogLine& l) override { lines.add(l); }
  void reset() override { lines.lines.clear(); }
  FoundLogs lines;
};

// The body in pieces of `piece` bytes.
class Pieces final : public klumo::http::Body {
 public:
  Pieces(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  klumo::Result<size_t> Read(char* buf, size_t n) override {
    const std::size_t k = std::min({n, piece_, bytes_.size() - at_});
    std::memcpy(buf, bytes_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

void agree(const klumo::Error& err, const std::vector<LogLine>& lines, const klumo::Error& want,
           const std::vector<std::string>& wantLines) {
  if (err.text() != want.text()) std::abort();
  if (flat(lines) != wantLines) std::abort();
}

void writesAsTheWriter(const std::vector<LogLine>& lines) {
  std::string json, bunyan;
  for (const LogLine& l : lines) {
    json += klumo::text::json(Record{std::string(l.InstanceID), std::string(l.Message),
                                     std::string(l.Timestamp), std::string(l.Type)}) +
            '\n';
    bunyan += klumo::text::json(
                  klumo::text::recode_bunyan(l.InstanceID, l.Message, l.Timestamp, l.Type)) +
              '\n';
  }
  if (lines.empty()) json = bunyan = "\n";
  if (klumo::commands::logText(lines, klumo::commands::LogForm::Json) != json) std::abort();
  if (klumo::commands::logText(lines, klumo::commands::LogForm::Bunyan) != bunyan) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  LogSearchRet general;
  const klumo::Error want = decodeJson(body, general);
  const FoundLogs generalLines = linesOf(general);
  const std::vector<std::string> wantLines = flat(generalLines.lines);
  writesAsTheWriter(generalLines.lines);
  // The raw bytes, cut in four at bytes the input chooses.
  std::vector<std::string_view> cuts;
  std::string_view rest = body;
  for (int i = 0; i < 3; ++i) {
    const std::size_t at =
        rest.empty() ? 0 : static_cast<unsigned char>(rest[0]) % (rest.size() + 1);
    cuts.push_back(rest.substr(0, at));
    rest.remove_prefix(at);
  }
  writesAsTheWriter({LogLine{cuts[0], cuts[1], cuts[2], rest}});

  FoundLogs whole;
  agree(readFoundLogs(body, whole), whole.lines, want, wantLines);

  Recorder sink;
  FoundLogs viaSink;
  agree(readFoundLogs(body, viaSink, &sink), sink.lines.lines, want, wantLines);

  // Arriving in pieces, and read in slices as small as a byte, which make
  // every record boundary a cut and put look-alikes of one anywhere: the
  // sizes are bytes the input chooses.
  const std::size_t piece = size == 0 ? 1 : data[0] % 17 + 1;
  const std::size_t slice = size == 0 ? 1 : data[size - 1] % 64 + 1;
  Pieces arriving(body, piece);
  Recorder slicedSink;
  FoundLogs sliced;
  agree(readFoundLogs(arriving, static_cast<int64_t>(size), sliced, &slicedSink, slice),
        slicedSink.lines.lines, want, wantLines);
  return 0;
}
