#include "api/log_search_fast.h"

#include <simdjson.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace klumo::api {

static_assert(kLogSearchPadding >= simdjson::SIMDJSON_PADDING);

namespace {

namespace od = simdjson::ondemand;

// How often a slice is read again up to a later cut before the answer is
// left to the general reader.
constexpr int kTries = 8;

// A record member, with its bit in the set of members seen.
struct Member {
  std::string_view name;
  std::string_view LogLine::*field;
  unsigned bit;
};
constexpr Member kMembers[] = {
    {"instance_id", &LogLine::InstanceID, 1},
    {"message", &LogLine::Message, 2},
    {"timestamp", &LogLine::Timestamp, 4},
    {"type", &LogLine::Type, 8},
};

// The member a key stands for, compared as it is written (a key with
// escapes matches none and is left to the general reader); null for none.
const Member* memberNamed(od::raw_json_string key) {
  for (const Member& m : kMembers) {
    if (key.unsafe_is_equal(m.name)) return &m;
  }
  return nullptr;
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The answer is {"records":[ R, R, ... ]}. Its records are cut into slices
// at a "}" followed by "," and "{" and then a member name or "}" (with white
// space between), each slice read as a JSON array of its own: cut right, a
// slice is complete records. A cut that falls inside a text leaves the
// slice before it with that text unclosed, and one inside a record an
// incomplete record, so the slice is refused: it is read again up to a
// later cut, and after a few tries the whole answer goes to the general
// reader. Every slice starts where the last one really ended, so each is
// read from a true record boundary.
class Reader {
 public:
  Reader(const rpc::AnswerBody& body, FoundLogs& out, LineSink* sink, std::size_t slice)
      : body_(body), out_(out), sink_(sink), slice_(slice) {}

  bool document() {
    std::size_t i = 0;
    space(i);
    if (!word(i, "{")) return false;
    space(i);
    if (!word(i, "\"records\"")) return false;
    space(i);
    if (!word(i, ":")) return false;
    space(i);
    if (!word(i, "[")) return false;
    for (std::size_t start = i;;) {
      std::size_t end = 0;
      Cut cut = nextCut(start, start + slice_, end);
      // A text may hold what looks like a cut ("[{},{}]"): the slice is
      // then read again up to the next one, a few times at most.
      for (int tries = 1; cut == Cut::Comma && !slice(start, end); ++tries) {
        if (tries == kTries) return false;
        cut = nextCut(start, end + 1, end);
      }
      if (cut == Cut::None || (cut == Cut::Last && !slice(start, end))) return false;
      if (cut == Cut::Last) return true;
      start = end + 1;
    }
  }

 private:
  enum class Cut { Comma, Last, None };

  // Whether bytes [0, n) have arrived, waiting as long as more may come.
  bool has(std::size_t n) {
    while (avail_ < n && !finished_) {
      const std::size_t now = body_.waitBeyond(avail_);
      if (now == avail_) finished_ = true;
      avail_ = now;
    }
    return avail_ >= n;
  }

  void space(std::size_t& i) {
    while (has(i + 1) && isSpace(body_.data()[i])) ++i;
  }

  bool word(std::size_t& i, std::string_view w) {
    if (!has(i + w.size()) || std::memcmp(body_.data() + i, w.data(), w.size()) != 0) return false;
    i += w.size();
    return true;
  }

  // Where the slice from `start` ends: at the comma of the first cut from
  // `from` on, or, when there is none, at the "]" of the records once the
  // answer is complete: then only "}" and white space may follow.
  Cut nextCut(std::size_t start, std::size_t from, std::size_t& end) {
    for (;;) {
      if (!has(from + 1)) break;
      const char* d = body_.data();
      const void* hit = std::memchr(d + from, '}', avail_ - from);
      if (hit == nullptr) {
        from = avail_;
        continue;
      }
      std::size_t i = static_cast<std::size_t>(static_cast<const char*>(hit) - d) + 1;
      from = i;
      space(i);
      if (!has(i + 1) || d[i] != ',') continue;
      const std::size_t comma = i++;
      space(i);
      if (!word(i, "{")) continue;
      space(i);
      if (has(i + 1) && (d[i] == '"' || d[i] == '}')) {
        end = comma;
        return Cut::Comma;
      }
    }
    // The whole answer is in.
    std::size_t i = avail_;
    const char* d = body_.data();
    while (i > start && isSpace(d[i - 1])) --i;
    if (i == start || d[--i] != '}') return Cut::None;
    while (i > start && isSpace(d[i - 1])) --i;
    if (i == start || d[--i] != ']') return Cut::None;
    end = i;
    return Cut::Last;
  }

  // The records in [start, end), read as an array of their own.
  bool slice(std::size_t start, std::size_t end) {
    scratch_.assign(1, '[');
    scratch_.append(body_.data() + start, end - start);
    scratch_ += ']';
    const std::size_t length = scratch_.size();
    scratch_.append(simdjson::SIMDJSON_PADDING, '\0');
    // A text in the slice stands at the same offset from the slice's start
    // in the body.
    sliceInBody_ = body_.data() + start;
    od::document doc;
    if (parser_.iterate(scratch_.data(), length, scratch_.size()).get(doc) != simdjson::SUCCESS)
      return false;
    od::array list;
    if (doc.get_array().get(list) != simdjson::SUCCESS) return false;
    // The lines are handed on once the whole slice has been read.
    lines_.clear();
    for (auto element : list) {
      od::object o;
      if (element.get_object().get(o) != simdjson::SUCCESS) return false;
      if (!record(o, lines_.emplace_back())) return false;
    }
    if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) return false;
    if (sink_ != nullptr) {
      for (const LogLine& l : lines_) sink_->add(l);
    } else {
      out_.lines.insert(out_.lines.end(), lines_.begin(), lines_.end());
    }
    return true;
  }

  bool record(od::object& o, LogLine& r) {
    unsigned seen = 0;
    for (auto member : o) {
      od::field f;
      if (std::move(member).get(f) != simdjson::SUCCESS) return false;
      const Member* m = memberNamed(f.key());
      if (m == nullptr || (seen & m->bit) != 0 || !text(f.value(), r.*m->field)) return false;
      seen |= m->bit;
    }
    return true;
  }

  // A text without escapes (the usual case) is where it stands in the body;
  // one with escapes is made once and kept by the lines.
  bool text(od::value v, std::string_view& out) {
    // The token runs from the opening quote to the next token: the closing
    // quote and the white space after it.
    std::string_view token = v.raw_json_token();
    while (!token.empty() && isSpace(token.back())) token.remove_suffix(1);
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"' &&
        std::memchr(token.data(), '\\', token.size()) == nullptr) {
      od::raw_json_string raw;
      if (v.get_raw_json_string().get(raw) != simdjson::SUCCESS) return false;
      out = std::string_view(sliceInBody_ + (token.data() + 1 - (scratch_.data() + 1)),
                             token.size() - 2);
      return true;
    }
    std::string_view unescaped;
    if (v.get_string().get(unescaped) != simdjson::SUCCESS) return false;
    out = out_.own(std::string(unescaped));
    return true;
  }

  const rpc::AnswerBody& body_;
  FoundLogs& out_;
  LineSink* sink_;
  std::size_t slice_;
  std::size_t avail_ = 0;
  bool finished_ = false;
  od::parser parser_;
  std::string scratch_;
  std::vector<LogLine> lines_;
  const char* sliceInBody_ = nullptr;
};

}  // namespace

bool decodeLogSearchFast(const rpc::AnswerBody& body, FoundLogs& out, LineSink* sink,
                         std::size_t slice) {
  out.lines.clear();
  return Reader(body, out, sink, slice).document();
}

}  // namespace klumo::api
