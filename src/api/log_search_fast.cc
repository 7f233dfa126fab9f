#include "api/log_search_fast.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "api/log_record_scan.h"

namespace klumo::api {

namespace {

namespace od = simdjson::ondemand;

// How often a slice is read again up to a later cut before the answer is
// left to the general reader.
constexpr int kTries = 8;
// What the window makes room for before a read, at the least: a piece of
// the transfer. A read takes all the room there is: the transfer fills it
// before it pauses, so the window is filled, and the transfer resumed, less
// often.
constexpr std::size_t kRead = http::kReceivePiece;
// The window's largest room, in slices. What is left of the slices read is
// moved back to its start when the room runs short; in a large window that
// is seldom.
constexpr std::size_t kWindowSlices = 8;
// The parser reads up to this many bytes past a slice's end.
constexpr std::size_t kPadding = simdjson::SIMDJSON_PADDING;

// The answer is {"records":[ R, R, ... ]}. Its records are cut into slices
// at a "}" followed by "," and "{" and then a member name or "}" (with white
// space between), each slice read as a JSON array of its own: cut right, a
// slice is complete records. A cut that falls inside a text leaves the
// slice before it with that text unclosed, and one inside a record an
// incomplete record, so the slice is refused: it is read again up to a
// later cut, and after a few tries the rest of the answer goes to the
// general reader. Every slice starts where the last one really ended, so
// each is read from a true record boundary.
//
// The window holds the answer from the start of the slice being read to
// the last byte received, at w_[begin_, end_); offsets below count from
// begin_. Once a slice's lines are handed on its bytes are let go, and the
// window's room is used again for what follows. The byte before begin_ is
// always there and already read: a slice is parsed in place, with "[" put
// there and "]" over the comma after its last record.
class Reader {
 public:
  Reader(http::Body& body, LineSink& sink, std::size_t slice)
      : body_(body), sink_(sink), slice_(slice) {}

  LogSearchRest document() {
    std::size_t i = 0;
    space(i);
    if (!word(i, "{")) return rest();
    space(i);
    if (!word(i, "\"records\"")) return rest();
    space(i);
    if (!word(i, ":")) return rest();
    space(i);
    if (!word(i, "[")) return rest();
    consume(i);
    started_ = true;
    for (;;) {
      std::size_t end = 0;
      Cut cut = nextCut(slice_, end);
      // A text may hold what looks like a cut ("[{},{}]"): the slice is
      // then read again up to the next one, a few times at most.
      for (int tries = 1; cut == Cut::Comma && !slice(end); ++tries) {
        if (tries == kTries) return rest();
        cut = nextCut(end + 1, end);
      }
      if (cut == Cut::None || (cut == Cut::Last && !slice(end))) return rest();
      if (cut == Cut::Last) {
        LogSearchRest r;
        r.done = true;
        r.err = err_;
        return r;
      }
      consume(end + 1);
      afterComma_ = true;
    }
  }

 private:
  enum class Cut { Comma, Last, None };

  const char* at() const { return w_.get() + begin_; }
  std::size_t avail() const { return end_ - begin_; }
  std::size_t room() const { return cap_ > end_ ? cap_ - end_ : 0; }

  // Whether `n` bytes from the window's start have arrived, waiting as long
  // as more may come.
  bool has(std::size_t n) {
    while (avail() < n && !finished_) fill(n - avail());
    return avail() >= n;
  }

  // Reads at least once more into the window, making room first.
  void fill(std::size_t missing) {
    const std::size_t want = std::max(missing, kRead);
    if (room() < want) makeRoom(want);
    auto r = body_.Read(w_.get() + end_, room());
    if (r.err) err_ = r.err;
    if (r.err || r.value == 0) {
      finished_ = true;
      return;
    }
    end_ += r.value;
    // The readers look up to the padding's end past a slice: those bytes
    // are given a value.
    std::memset(w_.get() + end_, 0, kPadding);
  }

  // Room for `want` more bytes after those kept, moved back to the window's
  // start. A large answer's room is made once: what is never written is
  // never touched, so a small answer costs no more.
  void makeRoom(std::size_t want) {
    const std::size_t cap = std::max(kWindowSlices * slice_, 1 + avail() + want);
    if (cap <= cap_) {
      std::memmove(w_.get() + 1, at(), avail());
    } else {
      std::unique_ptr<char[]> w(new char[cap + kPadding]);
      if (w_) std::memcpy(w.get() + 1, at(), avail());
      w_ = std::move(w);
      cap_ = cap;
    }
    end_ = 1 + avail();
    begin_ = 1;
  }

  // Lets the first `n` bytes of the window go, counting the line breaks
  // among them for the general reader's messages.
  void consume(std::size_t n) {
    const char* p = at();
    const char* const e = p + n;
    std::size_t column = column_ + n;
    while (const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(e - p))) {
      p = static_cast<const char*>(nl) + 1;
      ++breaks_;
      column = static_cast<std::size_t>(e - p);
    }
    column_ = column;
    taken_ += n;
    begin_ += n;
  }

  void space(std::size_t& i) {
    while (has(i + 1) && isJsonSpace(at()[i])) ++i;
  }

  bool word(std::size_t& i, std::string_view w) {
    if (!has(i + w.size()) || std::memcmp(at() + i, w.data(), w.size()) != 0) return false;
    i += w.size();
    return true;
  }

  // Where the slice ends: at the comma of the first cut from `from` on, or,
  // when there is none, at the "]" of the records once the answer is
  // complete: then only "}" and white space may follow.
  Cut nextCut(std::size_t from, std::size_t& end) {
    for (;;) {
      if (!has(from + 1)) break;
      const void* hit = std::memchr(at() + from, '}', avail() - from);
      if (hit == nullptr) {
        from = avail();
        continue;
      }
      std::size_t i = static_cast<std::size_t>(static_cast<const char*>(hit) - at()) + 1;
      from = i;
      space(i);
      if (!has(i + 1) || at()[i] != ',') continue;
      const std::size_t comma = i++;
      space(i);
      if (!word(i, "{")) continue;
      space(i);
      if (has(i + 1) && (at()[i] == '"' || at()[i] == '}')) {
        end = comma;
        return Cut::Comma;
      }
    }
    // The whole answer is in.
    std::size_t i = avail();
    const char* d = at();
    while (i > 0 && isJsonSpace(d[i - 1])) --i;
    if (i == 0 || d[--i] != '}') return Cut::None;
    while (i > 0 && isJsonSpace(d[i - 1])) --i;
    if (i == 0 || d[--i] != ']') return Cut::None;
    end = i;
    return Cut::Last;
  }

  // The records in [0, end), read as an array of their own, in place.
  bool slice(std::size_t end) {
    char* s = w_.get() + begin_;
    s[-1] = '[';
    const char saved = s[end];
    s[end] = ']';
    const bool ok = records(s - 1, end + 2);
    s[end] = saved;
    return ok;
  }

  // The lines are handed on once the whole slice has been read.
  bool records(const char* p, std::size_t length) {
    // Most slices hold no escape at all: one pass over their bytes reads
    // them. Any other is for the full parser.
    lines_.clear();
    plain_ = plainReader_.read(std::string_view(p, length), lines_);
    if (!plain_ && !parsed(p, length)) return false;
    // A control character in a text is written as an escape: with none in
    // the slice, no text holds a tab or a form feed.
    for (LogLine& l : lines_) l.Plain = plain_;
    sink_.addAll(lines_);
    given_ += lines_.size();
    return true;
  }

  // The slice read by simdjson's On Demand parser. With no backslash in it,
  // its texts are taken as they stand without looking at each.
  bool parsed(const char* p, std::size_t length) {
    plain_ = std::memchr(p, '\\', length) == nullptr;
    const auto room = static_cast<std::size_t>(w_.get() + cap_ + kPadding - p);
    od::document doc;
    if (parser_.iterate(p, length, room).get(doc) != simdjson::SUCCESS) return false;
    od::array list;
    if (doc.get_array().get(list) != simdjson::SUCCESS) return false;
    lines_.clear();
    for (auto element : list) {
      od::object o;
      if (element.get_object().get(o) != simdjson::SUCCESS) return false;
      if (!record(o, lines_.emplace_back())) return false;
    }
    return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
  }

  bool record(od::object& o, LogLine& r) {
    unsigned seen = 0;
    for (auto member : o) {
      od::field f;
      if (std::move(member).get(f) != simdjson::SUCCESS) return false;
      const LogMember* m = logMemberNamed(f.key().raw());
      if (m == nullptr || (seen & m->bit) != 0 || !text(f.value(), r.*m->field)) return false;
      seen |= m->bit;
    }
    return true;
  }

  // A text without escapes (the usual case) is where it stands in the
  // window; one with escapes is made in the parser's room. Either lasts
  // until the next slice.
  bool text(od::value v, std::string_view& out) {
    // The token runs from the opening quote to the next token: the closing
    // quote and the white space after it.
    std::string_view token = v.raw_json_token();
    while (!token.empty() && isJsonSpace(token.back())) token.remove_suffix(1);
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"' &&
        (plain_ || std::memchr(token.data(), '\\', token.size()) == nullptr)) {
      od::raw_json_string raw;
      if (v.get_raw_json_string().get(raw) != simdjson::SUCCESS) return false;
      out = token.substr(1, token.size() - 2);
      return true;
    }
    return v.get_string().get(out) == simdjson::SUCCESS;
  }

  // What is left for the general reader: the window and the rest of the
  // answer.
  LogSearchRest rest() {
    LogSearchRest r;
    r.started = started_;
    r.given = given_;
    r.afterComma = afterComma_;
    r.at = taken_;
    r.lines = breaks_;
    r.column = column_;
    r.text.assign(at(), avail());
    w_.reset();
    while (!finished_) {
      const std::size_t have = r.text.size();
      r.text.resize(have + std::max(kRead, have / 2));
      auto got = body_.Read(r.text.data() + have, r.text.size() - have);
      r.text.resize(have + (got.err ? 0 : got.value));
      if (got.err) err_ = got.err;
      finished_ = got.err || got.value == 0;
    }
    r.err = err_;
    return r;
  }

  http::Body& body_;
  LineSink& sink_;
  std::size_t slice_;
  std::unique_ptr<char[]> w_;
  std::size_t cap_ = 0;  // the window's room, without the parser's padding
  std::size_t begin_ = 1;
  std::size_t end_ = 1;
  bool finished_ = false;
  Error err_;
  // What has been let go: bytes, line breaks among them, bytes after the
  // last; whether the records were reached, how many were given, and
  // whether a comma followed the last.
  std::size_t taken_ = 0;
  std::size_t breaks_ = 0;
  std::size_t column_ = 0;
  bool started_ = false;
  std::size_t given_ = 0;
  bool afterComma_ = false;
  PlainRecordReader plainReader_;
  od::parser parser_;
  std::vector<LogLine> lines_;
  bool plain_ = false;
};

}  // namespace

LogSearchRest readLogSearchFast(http::Body& body, LineSink& sink, std::size_t slice) {
  return Reader(body, sink, slice).document();
}

}  // namespace klumo::api
