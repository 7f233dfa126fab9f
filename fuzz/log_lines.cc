// The quick reader of log search answers over any bytes: whatever the body,
// the client's entry point must give what the general reader gives (the
// same lines, or the same error), whole or arriving in pieces, with or
// without a sink that takes the lines one by one. The JSON forms of the
// lines, and of the bytes themselves cut into a line's four texts, must read
// as the general writer writes them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "api/codec.h"
#include "api/found_logs.h"
#include "api/json_write.h"
#include "api/log_search_fast.h"
#include "api/records.h"
#include "commands/log/log_view.h"
#include "rpc/answer_body.h"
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

class Recorder final : public LineSink {
 public:
  void expect(std::size_t) override {}
  void add(const LogLine& l) override { lines.push_back(l); }
  void reset() override { lines.clear(); }
  std::vector<LogLine> lines;
};

void agree(const klumo::Error& err, const std::vector<LogLine>& lines, const klumo::Error& want,
           const std::vector<std::string>& wantLines) {
  if (err.text() != want.text()) std::abort();
  if (!want && flat(lines) != wantLines) std::abort();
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
  agree(readFoundLogs(body, viaSink, &sink), sink.lines, want, wantLines);

  // Arriving in two pieces, split at a byte the input chooses, the second
  // from another thread.
  auto text = std::make_shared<klumo::rpc::AnswerBody>(size, kLogSearchPadding);
  const std::size_t first = size == 0 ? 0 : data[0] % (size + 1);
  std::memcpy(text->tail(), data, first);
  text->commit(first);
  std::thread receiver([&] {
    std::memcpy(text->tail(), data + first, size - first);
    text->commit(size - first);
    text->finish();
  });
  Recorder arrivingSink;
  FoundLogs arriving;
  agree(readFoundLogs(text, arriving, &arrivingSink), arrivingSink.lines, want, wantLines);
  receiver.join();

  // Slices as small as a byte make every record boundary a cut, and put
  // look-alikes of one anywhere: whatever the quick reader takes must be
  // what the general reader reads.
  auto complete = klumo::rpc::AnswerBody::copyOf(body, kLogSearchPadding);
  FoundLogs sliced;
  const std::size_t slice = size == 0 ? 1 : data[size - 1] % 64 + 1;
  if (decodeLogSearchFast(*complete, sliced, nullptr, slice) &&
      (want || flat(sliced.lines) != wantLines)) {
    std::abort();
  }
  return 0;
}
