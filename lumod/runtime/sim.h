// The simulated runtime: instances are rows of the store that are
// `starting` for the settle time after they were added, then `running`.
//
// A deployment changes the instances of its release at once: new ones are
// added, surplus ones (the newest first) removed. Its state word follows
// from the time since it was made:
//   deploying   instances are still starting (for the settle time);
//   succeeded   the region runs `expect` instances of the release;
//   superseded  a newer deployment of the same release and region came
//               before this one finished.
// Instances write made-up lines: a few when they start (on stdout, and a
// warning on stderr when the release has no health check), one when they
// run and one when they stop.
#pragma once

#include "lumod/runtime/runtime.h"

namespace lumod::runtime {

class SimRuntime : public Runtime {
 public:
  explicit SimRuntime(int64_t settleMs) : settleMs_(settleMs) {}

  uint64_t deploy(const RuntimeCall& c, const DeployOrder& o) override;
  void describe(const RuntimeCall& c, const std::string& evon, DeploymentRow& row) override;
  std::vector<InstanceRow> instances(const RuntimeCall& c, const std::string& evon,
                                     const std::string& region, const std::string& verstr) override;
  InstanceCounts counts(const RuntimeCall& c, const std::string& evon, const std::string& verstr,
                        const std::string& region) override;
  void dropEvon(const RuntimeCall& c, const std::string& evon) override;

 private:
  bool settled(const RuntimeCall& c, int64_t sinceMs) const {
    return c.nowMs >= sinceMs + settleMs_;
  }
  uint64_t countInstances(const RuntimeCall& c, const std::string& evon, const std::string& verstr,
                          const std::string& region, bool runningOnly) const;
  void addInstances(const RuntimeCall& c, const DeployOrder& o, uint64_t n) const;
  void removeInstances(const RuntimeCall& c, const DeployOrder& o, uint64_t n) const;

  int64_t settleMs_;
};

}  // namespace lumod::runtime
