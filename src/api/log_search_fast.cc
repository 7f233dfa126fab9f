#include "api/log_search_fast.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "base/huge_pages.h"
#include "text/utf8.h"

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

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  bool document(LogSearchRet& out) {
    space();
    if (!take('{')) return false;
    space();
    if (take('}')) return rest();
    std::string_view key;
    if (!rawKey(key) || key != "records" || !colon()) return false;
    if (takeWord("null")) {
      out.Records.clear();
    } else if (!records(out.Records)) {
      return false;
    }
    space();
    return take('}') && rest();
  }

 private:
  bool records(std::vector<Record>& list) {
    if (!take('[')) return false;
    space();
    if (take(']')) return true;
    for (;;) {
      space();
      list.emplace_back();
      if (!record(list.back())) return false;
      space();
      if (take(']')) return true;
      if (!take(',')) return false;
    }
  }

  bool record(Record& r) {
    if (!take('{')) return false;
    space();
    if (take('}')) return true;
    unsigned seen = 0;
    for (;;) {
      std::string_view key;
      if (!rawKey(key) || !colon()) return false;
      std::string* field;
      unsigned bit;
      if (key == "instance_id") {
        field = &r.InstanceID, bit = 1;
      } else if (key == "message") {
        field = &r.Message, bit = 2;
      } else if (key == "timestamp") {
        field = &r.Timestamp, bit = 4;
      } else if (key == "type") {
        field = &r.Type, bit = 8;
      } else {
        return false;
      }
      if ((seen & bit) != 0 || !text(*field)) return false;
      seen |= bit;
      space();
      if (take('}')) return true;
      if (!take(',')) return false;
      space();
    }
  }

  // A member name without escapes, then the colon.
  bool rawKey(std::string_view& key) {
    if (!take('"')) return false;
    std::size_t end = s_.find('"', i_);
    if (end == std::string_view::npos) return false;
    key = s_.substr(i_, end - i_);
    for (char c : key) {
      if (kSpecial[static_cast<unsigned char>(c)]) return false;
    }
    i_ = end + 1;
    return true;
  }

  bool colon() {
    space();
    if (!take(':')) return false;
    space();
    return true;
  }

  bool text(std::string& out) {
    if (!take('"')) return false;
    for (;;) {
      std::size_t start = i_;
      while (i_ < s_.size() && !kSpecial[static_cast<unsigned char>(s_[i_])]) ++i_;
      out.append(s_.data() + start, i_ - start);
      if (i_ >= s_.size()) return false;
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c == '\\') {
        if (!escape(out)) return false;
        continue;
      }
      if (c < 0x20) return false;
      text::DecodedRune d = text::decodeRune(s_.substr(i_));
      if (text::invalidAt(d)) return false;
      out.append(s_.data() + i_, d.width);
      i_ += d.width;
    }
  }

  bool escape(std::string& out) {
    if (i_ + 1 >= s_.size()) return false;
    const char e = s_[i_ + 1];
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
    if (i_ + 4 > s_.size()) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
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
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }

  bool take(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }

  bool takeWord(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }

  // Only white space may follow the document.
  bool rest() {
    space();
    return i_ == s_.size();
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

bool decodeLogSearchFast(std::string_view body, LogSearchRet& out) {
  out.Records.clear();
  // Every record opens a brace, so their count bounds the records: room is
  // made once instead of the list being moved as it grows.
  out.Records.reserve(static_cast<size_t>(std::count(body.begin(), body.end(), '{')));
  adviseHugePages(out.Records.data(), out.Records.capacity() * sizeof(Record));
  return Reader(body).document(out);
}

}  // namespace klumo::api
