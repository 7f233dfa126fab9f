#include "lumod/model/logs.h"

#include <charconv>
#include <cstdio>

#include "lumod/model/access.h"
#include "lumod/model/releases.h"

namespace lumod::model {
namespace {

namespace api = klumo::api;

constexpr uint64_t kDefaultSize = 100;
constexpr uint64_t kMaxSize = 10000;

// Log timestamps keep all three digits of their milliseconds
// (2026-12-21T09:47:38.260Z), so every line's stamp has the same width.
std::string logStamp(int64_t ms) {
  std::string whole = timeAt(ms - ((ms % 1000) + 1000) % 1000).formatRFC3339();  // ...:38Z
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%03d", static_cast<int>(((ms % 1000) + 1000) % 1000));
  return whole.insert(whole.size() - 1, frac);
}

bool parseNumber(const std::string& text, uint64_t& out) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

}  // namespace

Answer getLogsSearch(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Read);
  if (e.err) return e.err;
  if (!findRelease(c, e.value.name, c.param(1))) {
    return state::notFound("Release " + c.param(1) + " of evon " + c.param(0) + " is not found.");
  }
  if (!c.world.catalog.hasRegion(c.param(2))) {
    return state::invalidArgs("Unknown region \"" + c.param(2) + "\"; choose one of " +
                              c.world.catalog.regionNames() + ".");
  }
  uint64_t from = 0, to = INT64_MAX, size = kDefaultSize;
  for (auto [key, out] :
       {std::pair{"from", &from}, std::pair{"to", &to}, std::pair{"size", &size}}) {
    std::string v = c.arg(key);
    if (!v.empty() && !parseNumber(v, *out)) {
      return state::invalidArgs(std::string("Invalid ") + key + " \"" + v +
                                "\": give a decimal number" +
                                (key[0] == 's' ? "." : " of milliseconds since 1970."));
    }
  }
  if (size > kMaxSize) size = kMaxSize;
  std::string type = c.arg("type");
  if (type == "0") type.clear();
  if (!type.empty() && type != "stdout" && type != "stderr") {
    return state::invalidArgs("Invalid type \"" + type + "\": use stdout, stderr or 0.");
  }
  // Lines stamped after the request's instant have not been written yet.
  if (to > static_cast<uint64_t>(c.nowMs)) to = static_cast<uint64_t>(c.nowMs);
  auto q = c.tx.sql(
      "SELECT instance_id, message, ts_ms, type FROM (SELECT * FROM logs "
      "WHERE evon = ?1 AND verstr = ?2 AND region = ?3 AND ts_ms >= ?4 AND ts_ms <= ?5 "
      "AND (?6 = '' OR instance_id = ?6) AND (?7 = '' OR instr(message, ?7) > 0) "
      "AND (?8 = '' OR type = ?8) ORDER BY ts_ms DESC, seq DESC LIMIT ?9) "
      "ORDER BY ts_ms, seq");
  q.bind(e.value.name)
      .bind(c.param(1))
      .bind(c.param(2))
      .bind(from)
      .bind(to)
      .bind(c.arg("instance_id"))
      .bind(c.arg("keyword"))
      .bind(type)
      .bind(size);
  api::LogSearchRet ret;
  while (q.step()) {
    ret.Records.push_back({q.text(0), q.text(1), logStamp(q.integer(2)), q.text(3)});
  }
  return encode(ret);
}

}  // namespace lumod::model
