#include "api/log_search_fast.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "base/arriving_text.h"
#include "base/huge_pages.h"
#include "text/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace klumo::api {

namespace {

// Bytes that end the plain run of a JSON text: the closing quote, an escape,
// control characters (not allowed raw) and the start of a multi-byte
// sequence (checked on its own).
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  t['"'] = t['\\'] = true;
  return t;
}();

// The offset of the first byte at or after `i` that ends a plain run, or
// s.size(). Messages are mostly plain ASCII tens of bytes long, so they are
// looked at sixteen bytes at a time where the machine can.
std::size_t plainRunEnd(std::string_view s, std::size_t i) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    // A signed comparison: bytes from 0x80 on are negative, so one test
    // finds both the control characters and the multi-byte starts.
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                     _mm_cmplt_epi8(v, space));
    if (const int bits = _mm_movemask_epi8(hit); bits != 0) return i + static_cast<std::size_t>(__builtin_ctz(bits));
  }
#endif
  while (i < s.size() && !kSpecial[static_cast<unsigned char>(s[i])]) ++i;
  return i;
}

// A record member, with its bit in the set of members seen.
struct Member {
  std::string_view LogLine::*field;
  unsigned bit;
};

// The members as the controller writes them, in this order and without
// white space: each is matched as it stands, with what comes before its
// text ("{" or "," before the quoted name, ":" after it), and a record that
// reads otherwise is read member by member.
struct UsualMember {
  std::string_view lead;
  Member member;
  std::string_view name() const { return lead.substr(2, lead.size() - 4); }
};
constexpr UsualMember kUsual[] = {
    {R"({"instance_id":)", {&LogLine::InstanceID, 1}},
    {R"(,"message":)", {&LogLine::Message, 2}},
    {R"(,"timestamp":)", {&LogLine::Timestamp, 4}},
    {R"(,"type":)", {&LogLine::Type, 8}},
};

// The member a name stands for; none for any other name.
Member memberNamed(std::string_view key) {
  for (const UsualMember& u : kUsual) {
    if (key == u.name()) return u.member;
  }
  return {nullptr, 0};
}

// Reads a complete text, or one still arriving: then, whenever it has used
// every byte there is, it waits for more (more()), and only the end of the
// text ends it.
class Reader {
 public:
  Reader(std::string_view s, FoundLogs& out, LineSink* sink)
      : p_(s.data()), avail_(s.size()), out_(out), sink_(sink) {}
  Reader(const ArrivingText& t, FoundLogs& out, LineSink* sink)
      : p_(t.data()), src_(&t), out_(out), sink_(sink) {}

  bool document() {
    space();
    if (!take('{')) return false;
    space();
    if (take('}')) return rest();
    std::string_view key;
    if (!rawKey(key) || key != "records" || !colon()) return false;
    if (!takeWord("null") && !records()) return false;
    space();
    return take('}') && rest();
  }

 private:
  // Each line goes to the sink when there is one, else into the list.
  bool records() {
    if (!take('[')) return false;
    space();
    if (take(']')) return true;
    for (;;) {
      space();
      if (sink_ != nullptr) {
        LogLine line;
        if (!record(line)) return false;
        sink_->add(line);
      } else {
        out_.lines.emplace_back();
        if (!record(out_.lines.back())) return false;
      }
      space();
      if (take(']')) return true;
      if (!take(',')) return false;
    }
  }

  bool record(LogLine& r) {
    unsigned seen = 0;
    std::size_t k = 0;
    for (; k < std::size(kUsual) && takeWord(kUsual[k].lead); ++k) {
      if (!text(r.*kUsual[k].member.field)) return false;
      seen |= kUsual[k].member.bit;
    }
    if (k == 0) {
      if (!take('{')) return false;
      space();
      if (take('}')) return true;
    } else {
      space();
      if (take('}')) return true;
      if (!take(',')) return false;
      space();
    }
    for (;;) {
      std::string_view key;
      if (!rawKey(key) || !colon()) return false;
      const Member m = memberNamed(key);
      if (m.field == nullptr || (seen & m.bit) != 0 || !text(r.*m.field)) return false;
      seen |= m.bit;
      space();
      if (take('}')) return true;
      if (!take(',')) return false;
      space();
    }
  }

  // A member name without escapes, then the colon.
  bool rawKey(std::string_view& key) {
    if (!take('"')) return false;
    const std::size_t end = runEnd();
    if (end >= avail_ || p_[end] != '"') return false;
    key = std::string_view(p_ + i_, end - i_);
    i_ = end + 1;
    return true;
  }

  bool colon() {
    space();
    if (!take(':')) return false;
    space();
    return true;
  }

  // A plain text (the usual case) is where it stands in the body.
  bool text(std::string_view& out) {
    if (!take('"')) return false;
    const std::size_t start = i_;
    for (;;) {
      i_ = runEnd();
      if (i_ >= avail_) return false;
      const auto c = static_cast<unsigned char>(p_[i_]);
      if (c == '"') {
        out = std::string_view(p_ + start, i_ - start);
        ++i_;
        return true;
      }
      if (c == '\\') return escapedText(out, start);
      if (!multiByte()) return false;
    }
  }

  // The rest of a text from its first escape on: made in the pieces between
  // escapes, and kept by the lines.
  bool escapedText(std::string_view& out, std::size_t start) {
    std::string made;
    for (;;) {
      const auto c = static_cast<unsigned char>(p_[i_]);
      if (c == '"') {
        made.append(p_ + start, i_ - start);
        out = out_.own(std::move(made));
        ++i_;
        return true;
      }
      if (c == '\\') {
        made.append(p_ + start, i_ - start);
        if (!escape(made)) return false;
        start = i_;
      } else if (!multiByte()) {
        return false;
      }
      i_ = runEnd();
      if (i_ >= avail_) return false;
    }
  }

  // At a byte that is not plain ASCII inside a text: a control character is
  // refused, a valid UTF-8 sequence passed over.
  bool multiByte() {
    if (static_cast<unsigned char>(p_[i_]) < 0x20) return false;
    has(4);  // a sequence may be split between arrivals
    const text::DecodedRune d = text::decodeRune(std::string_view(p_ + i_, avail_ - i_));
    if (text::invalidAt(d)) return false;
    i_ += d.width;
    return true;
  }

  bool escape(std::string& out) {
    if (!has(2)) return false;
    const char e = p_[i_ + 1];
    i_ += 2;
    switch (e) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    uint32_t r;
    if (!hex4(r)) return false;
    if (r >= 0xD800 && r <= 0xDBFF) {
      // Only a complete surrogate pair is read here.
      uint32_t lo;
      if (!(take('\\') && take('u') && hex4(lo)) || lo < 0xDC00 || lo > 0xDFFF) return false;
      r = 0x10000 + ((r - 0xD800) << 10) + (lo - 0xDC00);
    } else if (r >= 0xDC00 && r <= 0xDFFF) {
      return false;
    }
    text::appendRune(out, r);
    return true;
  }

  bool hex4(uint32_t& v) {
    if (!has(4)) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = p_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  void space() {
    while (has(1) && (p_[i_] == ' ' || p_[i_] == '\n' || p_[i_] == '\r' || p_[i_] == '\t')) ++i_;
  }

  bool take(char c) {
    if (has(1) && p_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }

  bool takeWord(std::string_view w) {
    if (!has(w.size()) || std::string_view(p_ + i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }

  // Only white space may follow the document.
  bool rest() {
    space();
    return !has(1);
  }

  // Whether `n` bytes from the current one on have arrived, waiting for
  // them as long as more may come.
  bool has(std::size_t n) {
    while (avail_ - i_ < n) {
      if (!more()) return false;
    }
    return true;
  }

  bool more() {
    if (src_ == nullptr) return false;
    const std::size_t now = src_->waitBeyond(avail_);
    if (now == avail_) return false;
    avail_ = now;
    return true;
  }

  // The end of the plain run from the current byte on (see plainRunEnd),
  // or avail_ when the text ends first.
  std::size_t runEnd() {
    std::size_t j = i_;
    for (;;) {
      j = plainRunEnd(std::string_view(p_, avail_), j);
      if (j < avail_ || !more()) return j;
    }
  }

  const char* p_;
  std::size_t avail_ = 0;                // bytes that have arrived
  const ArrivingText* src_ = nullptr;  // null for a complete text
  std::size_t i_ = 0;
  FoundLogs& out_;
  LineSink* sink_;
};

// How often `c` occurs in `s`. memchr skips the bytes in between many at a
// time, where a byte-by-byte count would take as long as the whole read.
std::size_t countOf(char c, std::string_view s) {
  std::size_t n = 0;
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
    ++n;
    ++p;
  }
  return n;
}

}  // namespace

bool decodeLogSearchFast(std::string_view body, FoundLogs& out, LineSink* sink) {
  out.lines.clear();
  if (sink == nullptr) {
    // Every record opens a brace, so their count bounds the records: room
    // is made once instead of the list being moved as it grows.
    out.lines.reserve(countOf('{', body));
    adviseHugePages(out.lines.data(), out.lines.capacity() * sizeof(LogLine));
  }
  return Reader(body, out, sink).document();
}

bool decodeLogSearchFast(const ArrivingText& body, FoundLogs& out, LineSink* sink) {
  out.lines.clear();
  if (sink == nullptr) {
    // The braces cannot be counted before the text is there. Records are
    // hardly ever shorter than this, and room that is never used is never
    // touched; a list of shorter ones grows as usual.
    constexpr std::size_t kShortRecord = 64;
    out.lines.reserve(body.capacity() / kShortRecord + 1);
    adviseHugePages(out.lines.data(), out.lines.capacity() * sizeof(LogLine));
  }
  return Reader(body, out, sink).document();
}

}  // namespace klumo::api
