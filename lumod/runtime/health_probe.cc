#include "lumod/runtime/health_probe.h"

#include "http/multi_get.h"
#include "lumod/state/metrics.h"

namespace lumod::runtime {

std::string probeTarget(std::string_view path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : path) {
    if (ch <= 0x20 || ch >= 0x7f || ch == '#') {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

void runProbes(std::vector<Probe>& probes) {
  std::vector<klumo::http::StatusCheck> checks;
  checks.reserve(probes.size());
  for (const auto& p : probes) checks.push_back({p.url, std::chrono::milliseconds(p.timeoutMs)});
  // Instances live on this machine's networks: a proxy of the environment
  // could not reach them.
  klumo::http::CurlOptions direct;
  direct.direct = true;
  auto answers = klumo::http::getStatuses(klumo::Context::Background(), checks, direct);
  for (size_t i = 0; i < probes.size(); ++i) {
    const auto& a = answers[i];
    Probe& p = probes[i];
    p.healthy = !a.err && a.status >= 200 && a.status < 400;
    if (!p.healthy) state::metrics().countProbeFailure();
    if (!a.err) {
      p.answer = "answered " + std::to_string(a.status);
    } else if (a.timedOut) {
      p.answer = "timed out after " + std::to_string(p.timeoutMs) + " ms";
    } else if (a.unconnected) {
      p.answer = "was refused a connection";
    } else {
      p.answer = "failed: " + a.err.text();
    }
  }
}

}  // namespace lumod::runtime
