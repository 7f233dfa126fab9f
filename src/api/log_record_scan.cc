#include "api/log_record_scan.h"

#include <simdjson.h>

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace klumo::api {

namespace {

constexpr LogMember kMembers[] = {
    {"instance_id", &LogLine::InstanceID, 1},
    {"message", &LogLine::Message, 2},
    {"timestamp", &LogLine::Timestamp, 4},
    {"type", &LogLine::Type, 8},
};

// Whether a key's bytes, from after its opening quote, are `name` and the
// closing quote. A length known here lets the compiler compare a word or
// two at once.
template <std::size_t N>
bool spells(const char* key, const char (&name)[N]) {
  return std::memcmp(key, name, N - 1) == 0;
}

}  // namespace

const LogMember* logMemberNamed(const char* k) {
  switch (k[0]) {
    case 'i': return spells(k, "instance_id\"") ? &kMembers[0] : nullptr;
    case 'm': return spells(k, "message\"") ? &kMembers[1] : nullptr;
    case 't':
      if (spells(k, "timestamp\"")) return &kMembers[2];
      return spells(k, "type\"") ? &kMembers[3] : nullptr;
    default: return nullptr;
  }
}

namespace {

// A text as the reader takes it ends at its closing quote, or at a
// backslash or a control character, which it leaves to a full parser. A
// text with a byte that is not ASCII is checked for UTF-8, so the finders
// below also tell whether there is one before the end.

#if defined(__SSE2__)
// The bytes among the 16 at `p` that end a text, and those that are not
// ASCII, as bits.
struct Bits {
  std::uint32_t stops;
  std::uint32_t high;
};
[[gnu::always_inline]] inline Bits bitsAt(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // A byte is a control character when the larger of it and 0x1f, compared
  // without sign, is 0x1f.
  const __m128i control = _mm_set1_epi8(0x1f);
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
      _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
  return {static_cast<std::uint32_t>(_mm_movemask_epi8(hit)),
          static_cast<std::uint32_t>(_mm_movemask_epi8(v))};
}
#endif

// The first byte from `t` on that ends a text, or `e` when there is none
// before it. Sets `high` when a byte before it is not ASCII. Reads up to 32
// bytes past `e`, which must be readable.
//
// Each text is looked at from its own start, 32 bytes at a time: a
// record's texts are found one after the other, each from the end of the
// one before, so what counts is how soon the first end is known.
const char* textEnd(const char* t, const char* e, bool& high) {
#if defined(__SSE2__)
  for (; t < e; t += 32) {
    const Bits a = bitsAt(t);
    const Bits b = bitsAt(t + 16);
    const std::uint32_t stops = a.stops | b.stops << 16;
    const std::uint32_t hi = a.high | b.high << 16;
    if (stops != 0) {
      // Bytes past `e` may count as high: the text then has no end, which
      // fails the record whatever its check says.
      const int bit = std::countr_zero(stops);
      if ((hi & ((std::uint32_t{1} << bit) - 1)) != 0) high = true;
      return t + bit < e ? t + bit : e;
    }
    if (hi != 0) high = true;
  }
  return e;
#else
  for (; t < e; ++t) {
    const auto c = static_cast<unsigned char>(*t);
    if (c == '"' || c == '\\' || c < 0x20) return t;
    if (c >= 0x80) high = true;
  }
  return e;
#endif
}

// Whether the text at `t` ends `n` bytes on, before `e`: whether textEnd
// would give `t + n`. Sets `high` as textEnd does when it holds.
//
// A record's texts are often as long as the same record's before: those of
// a fixed form (an identifier, a time stamp) always. Checking a guess
// rather than looking for the end lets the next text's place be known
// before this one's end is found, so that the texts of a record are looked
// at side by side rather than one after another.
[[gnu::always_inline]] inline bool endsAt(const char* t, const char* e, std::size_t n, bool& high) {
#if defined(__SSE2__)
  if (n >= 64 || static_cast<std::size_t>(e - t) <= n) return false;
  std::uint64_t stops = 0;
  std::uint64_t hi = 0;
  for (std::size_t k = 0; k <= n; k += 16) {
    const Bits b = bitsAt(t + k);
    stops |= std::uint64_t{b.stops} << k;
    hi |= std::uint64_t{b.high} << k;
  }
  // The bit of the end, and none before it.
  const std::uint64_t at = std::uint64_t{1} << n;
  if ((stops & (at | (at - 1))) != at) return false;
  if ((hi & (at - 1)) != 0) high = true;
  return true;
#else
  (void)t, (void)e, (void)n, (void)high;
  return false;
#endif
}

}  // namespace

// Inlined: called five times a record, and a call costs more than the
// compare.
[[gnu::always_inline]] inline bool PlainRecordReader::matches(const char* t, const char* e,
                                                              const Literal& l) {
  if (e - t < l.size) return false;
#if defined(__SSE2__)
  // The slice's padding makes 32 bytes readable wherever a record is.
  if (l.size <= 32) {
    auto same = [&](int k) {
      const __m128i got = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k));
      const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.bytes + k));
      return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(got, want))) << k;
    };
    // Most literals fit one load.
    if (l.size <= 16) return (same(0) & l.lanes) == l.lanes;
    return ((same(0) | same(16)) & l.lanes) == l.lanes;
  }
#endif
  return std::memcmp(t, l.bytes, l.size) == 0;
}

bool PlainRecordReader::read(std::string_view slice, std::vector<LogLine>& out) {
  const char* s = slice.data();
  const char* const e = s + slice.size();
  auto space = [&] {
    while (s < e && isJsonSpace(*s)) ++s;
  };
  if (s == e || *s != '[') return false;
  ++s;
  space();
  if (s < e && *s == ']') return s + 1 == e;
  for (;;) {
    LogLine& line = out.emplace_back();
    if (!asLast(s, e, line) && !record(s, e, line)) return false;
    space();
    if (s < e && *s == ']') return s + 1 == e;
    if (s == e || *s != ',') return false;
    ++s;
    space();
  }
}

bool PlainRecordReader::asLast(const char*& s, const char* e, LogLine& line) {
  Layout& l = layout_;
  if (l.texts < 0 || !matches(s, e, l.around[0])) return false;
  const char* t = s + l.around[0].size;
  for (int k = 0; k < l.texts; ++k) {
    bool high = false;
    const char* end = nullptr;
    if (endsAt(t, e, l.guess[k], high)) {
      end = t + l.guess[k];
    } else {
      end = textEnd(t, e, high);
      l.guess[k] = static_cast<std::size_t>(end - t);
    }
    // What follows starts with the closing quote: it also tells whether the
    // text ended there.
    const Literal& after = l.around[k + 1];
    if (!matches(end, e, after)) return false;
    if (high && !simdjson::validate_utf8(t, static_cast<std::size_t>(end - t))) return false;
    line.*l.field[k] = std::string_view(t, static_cast<std::size_t>(end - t));
    t = end + after.size;
  }
  s = t;
  return true;
}

bool PlainRecordReader::record(const char*& at, const char* e, LogLine& line) {
  line = LogLine();
  const char* const start = at;
  const char* s = at;
  auto space = [&] {
    while (s < e && isJsonSpace(*s)) ++s;
  };
  // Whether the next byte is `c`, taken with the white space after it.
  auto take = [&](char c) {
    if (s == e || *s != c) return false;
    ++s;
    space();
    return true;
  };
  // Where each text opens and closes (its quotes), for the layout.
  const char* opens[4];
  const char* closes[4];
  std::string_view LogLine::*fields[4];
  int texts = 0;
  if (!take('{')) return false;
  unsigned seen = 0;
  while (s == e || *s != '}') {
    if (texts > 0 && !take(',')) return false;
    if (s == e || *s != '"') return false;
    ++s;
    const LogMember* m = logMemberNamed(s);
    if (m == nullptr || (seen & m->bit) != 0) return false;
    seen |= m->bit;
    s += m->name.size() + 1;
    if (s > e) return false;
    space();
    if (!take(':') || s == e || *s != '"') return false;
    opens[texts] = s;
    bool high = false;
    const char* text = ++s;
    s = textEnd(s, e, high);
    if (s == e || *s != '"') return false;
    if (high && !simdjson::validate_utf8(text, static_cast<std::size_t>(s - text))) return false;
    line.*m->field = std::string_view(text, static_cast<std::size_t>(s - text));
    closes[texts] = s;
    fields[texts++] = m->field;
    ++s;
    space();
  }
  // The record as its layout: the bytes from its "{" to the first text's
  // opening quote, those from each text's closing quote to the next one's
  // opening quote, and those from the last closing quote to the "}". One
  // too long to keep leaves no layout.
  const char* brace = s;
  at = s + 1;
  Layout& l = layout_;
  l.texts = -1;
  for (int k = 0; k <= texts; ++k) {
    const char* from = k == 0 ? start : closes[k - 1];
    const char* to = (k == texts ? brace : opens[k]) + 1;
    const auto size = static_cast<std::size_t>(to - from);
    if (size > Literal::kMax) return true;
    std::memcpy(l.around[k].bytes, from, size);
    l.around[k].size = static_cast<std::uint8_t>(size);
    l.around[k].lanes = size >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << size) - 1;
    if (k < texts) {
      l.field[k] = fields[k];
      l.guess[k] = static_cast<std::size_t>(closes[k] - opens[k] - 1);
    }
  }
  l.texts = texts;
  return true;
}

}  // namespace klumo::api
