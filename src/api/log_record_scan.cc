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

// The first byte from `s` on, before `e`, that ends a text as this reader
// takes it: its closing quote, or a backslash or a control character, which
// it leaves to a full parser; `e` when there is none. Sets `high` when a
// byte before it is not ASCII, so that only such texts are checked for
// UTF-8. Messages are most of an answer's bytes: they are looked at sixteen
// bytes at a time.
const char* textEnd(const char* s, const char* e, bool& high) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1f);
  // The bytes of `v` that end a text, and those that are not ASCII, as bits.
  // A byte is a control character when the larger of it and 0x1f, compared
  // without sign, is 0x1f.
  auto masks = [&](const char* at, std::uint64_t& ends, std::uint64_t& nonAscii, int shift) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
    ends |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << shift;
    nonAscii |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << shift;
  };
  auto found = [&](std::uint64_t ends, std::uint64_t nonAscii) {
    const int at = std::countr_zero(ends);
    if ((nonAscii & ((std::uint64_t{1} << at) - 1)) != 0) high = true;
    return s + at;
  };
  // Sixty-four bytes at a time: most texts end within the first, so the
  // branch that leaves is nearly always taken the same way.
  for (; e - s >= 64; s += 64) {
    std::uint64_t ends = 0;
    std::uint64_t nonAscii = 0;
    masks(s, ends, nonAscii, 0);
    masks(s + 16, ends, nonAscii, 16);
    masks(s + 32, ends, nonAscii, 32);
    masks(s + 48, ends, nonAscii, 48);
    if (ends != 0) return found(ends, nonAscii);
    if (nonAscii != 0) high = true;
  }
  for (; e - s >= 16; s += 16) {
    std::uint64_t ends = 0;
    std::uint64_t nonAscii = 0;
    masks(s, ends, nonAscii, 0);
    if (ends != 0) return found(ends, nonAscii);
    if (nonAscii != 0) high = true;
  }
#endif
  for (; s < e; ++s) {
    const auto c = static_cast<unsigned char>(*s);
    if (c == '"' || c == '\\' || c < 0x20) return s;
    if (c >= 0x80) high = true;
  }
  return e;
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

bool readPlainLogRecords(std::string_view slice, std::vector<LogLine>& out) {
  const char* s = slice.data();
  const char* const e = s + slice.size();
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
  if (!take('[')) return false;
  if (s < e && *s == ']') return s + 1 == e;
  for (;;) {
    if (!take('{')) return false;
    LogLine& line = out.emplace_back();
    unsigned seen = 0;
    if (!take('}')) {
      for (;;) {
        if (s == e || *s != '"') return false;
        ++s;
        const LogMember* m = logMemberNamed(s);
        if (m == nullptr || (seen & m->bit) != 0) return false;
        seen |= m->bit;
        s += m->name.size() + 1;
        if (s > e) return false;
        space();
        if (!take(':') || s == e || *s != '"') return false;
        bool high = false;
        const char* text = ++s;
        s = textEnd(s, e, high);
        if (s == e || *s != '"') return false;
        if (high && !simdjson::validate_utf8(text, static_cast<std::size_t>(s - text)))
          return false;
        line.*m->field = std::string_view(text, static_cast<std::size_t>(s - text));
        ++s;
        space();
        if (take('}')) break;
        if (!take(',')) return false;
      }
    }
    if (s < e && *s == ']') return s + 1 == e;
    if (!take(',')) return false;
  }
}

}  // namespace klumo::api
