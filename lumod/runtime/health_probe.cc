#include "lumod/runtime/health_probe.h"

#include "http/multi_get.h"

namespace lumod::runtime {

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
    probes[i].healthy = !a.err && a.status >= 200 && a.status < 400;
    probes[i].answer = a.err               ? a.err.text()
                       : probes[i].healthy ? std::string()
                                           : "status " + std::to_string(a.status);
  }
}

}  // namespace lumod::runtime
