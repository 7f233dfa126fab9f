#include "text/json_text.h"

#include <fmt/format.h>

#include <array>
#include <cstring>

#include "text/utf8.h"

namespace klumo::text {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// ASCII bytes that are written as they are; a run of them is copied at once.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = true;
  t['"'] = t['\\'] = t['<'] = t['>'] = t['&'] = false;
  return t;
}();

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;

// Whether any byte of `w` is `c`, or below 0x20, or from 0x80 up: exact for
// the word as a whole (the usual bit tricks, wrong only about which byte).
constexpr uint64_t hasByte(uint64_t w, unsigned char c) {
  const uint64_t x = w ^ (kOnes * c);
  return (x - kOnes) & ~x & kHighs;
}
constexpr bool needsLook(uint64_t w) {
  const uint64_t belowSpace = (w - kOnes * 0x20) & ~w & kHighs;
  return ((w & kHighs) | belowSpace | hasByte(w, '"') | hasByte(w, '\\') | hasByte(w, '<') |
          hasByte(w, '>') | hasByte(w, '&')) != 0;
}

}  // namespace

// Eight bytes at a time: log messages are mostly long plain runs.
std::size_t plainPrefix(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (needsLook(w)) break;
  }
  while (i < s.size() && kPlain[static_cast<unsigned char>(s[i])]) ++i;
  return i;
}

void appendJsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t start = 0, i = 0;
  auto flush = [&] { out.append(s.substr(start, i - start)); };
  while (i < s.size()) {
    // Byte by byte, apart from plainPrefix: the JSON forms of log lines are
    // checked against this writer.
    while (i < s.size() && kPlain[static_cast<unsigned char>(s[i])]) ++i;
    if (i == s.size()) break;
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      flush();
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
      }
      start = ++i;
      continue;
    }
    DecodedRune d = decodeRune(s.substr(i));
    if (invalidAt(d)) {
      flush();
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    if (d.rune == 0x2028 || d.rune == 0x2029) {
      flush();
      out += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
      start = i += d.width;
      continue;
    }
    i += d.width;
  }
  flush();
  out.push_back('"');
}

JsonFrame::JsonFrame(std::string_view json) {
  std::string hole;
  appendJsonString(hole, kHole);
  // Each piece keeps the quotes around the holes beside it.
  for (std::size_t at; (at = json.find(hole)) != std::string_view::npos;
       json.remove_prefix(at + hole.size() - 1)) {
    pieces_.emplace_back(json.substr(0, at + 1));
  }
  pieces_.emplace_back(json);
}

bool JsonFrame::appendPlain(std::string& out, std::initializer_list<std::string_view> texts) const {
  if (texts.size() != holes()) return false;
  for (std::string_view t : texts) {
    if (plainPrefix(t) != t.size()) return false;
  }
  auto piece = pieces_.begin();
  for (std::string_view t : texts) {
    out += *piece++;
    out += t;
  }
  out += *piece;
  return true;
}

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasMember_.empty()) {
    if (hasMember_.back()) out_ += ',';
    hasMember_.back() = true;
  }
}

void JsonWriter::clear() {
  out_.clear();
  hasMember_.clear();
  afterKey_ = false;
}

JsonWriter& JsonWriter::beginObject() {
  beforeValue();
  out_ += '{';
  hasMember_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  out_ += '}';
  hasMember_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  beforeValue();
  out_ += '[';
  hasMember_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  out_ += ']';
  hasMember_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view k) {
  beforeValue();
  appendJsonString(out_, k);
  out_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view s) {
  beforeValue();
  appendJsonString(out_, s);
  return *this;
}

JsonWriter& JsonWriter::integer(int64_t v) {
  beforeValue();
  const fmt::format_int digits(v);
  out_.append(digits.data(), digits.size());
  return *this;
}

JsonWriter& JsonWriter::unsignedInteger(uint64_t v) {
  beforeValue();
  const fmt::format_int digits(v);
  out_.append(digits.data(), digits.size());
  return *this;
}

JsonWriter& JsonWriter::boolean(bool v) {
  beforeValue();
  out_ += v ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  beforeValue();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  beforeValue();
  out_ += json;
  return *this;
}

}  // namespace klumo::text
