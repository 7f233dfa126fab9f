// Load-balancing, autoscaling, official-flag and user clean-up operations.
#include "api/calls.h"
#include "api/record_json.h"

namespace klumo::api {

// Shares its path with GetEvonLbalgorithm; the HTTP method tells the change from the read. The
// literal parts have no slash next to seg(), so seg() has to supply it: evon shop gives
// /evons/shop/lbalgorithm.
Error Client::UpdateEvonLbalgorithm(const Ctx& ctx, const std::string& evon,
                                    const LbAlgorithmArgs& args) {
  Calls c(*this);
  return c.send(ctx, "POST", c.url("/evons" + seg(evon) + "/lbalgorithm"), args);
}

// The only query whose key is left out when empty: no region, no query.
Result<std::vector<BalancerAlgorithmInfo>> Client::GetEvonLbalgorithm(const Ctx& ctx,
                                                                      const std::string& evon,
                                                                      const std::string& region) {
  Calls c(*this);
  Query q;
  if (!region.empty()) q.add("region", region);
  return c.get<std::vector<BalancerAlgorithmInfo>>(ctx,
                                                   c.url("/evons" + seg(evon) + "/lbalgorithm", q));
}

// The setters for cpu, memory, requests and timer follow one pattern: the kind is a fixed last
// segment and the settings go in args, so each kind keeps its own argument record.
Error Client::SetEvonAutoscalingCpu(const Ctx& ctx, const std::string& evon,
                                    const AutoscalCpuArgs& args) {
  Calls c(*this);
  return c.send(ctx, "POST", c.url("/evons" + seg(evon) + "/autoscalings/cpu"), args);
}

// The segment is memory in full, while the method and its record say Mem.
Error Client::SetEvonAutoscalingMem(const Ctx& ctx, const std::string& evon,
                                    const AutoscalMemArgs& args) {
  Calls c(*this);
  return c.send(ctx, "POST", c.url("/evons" + seg(evon) + "/autoscalings/memory"), args);
}

Error Client::SetEvonAutoscalingRequests(const Ctx& ctx, const std::string& evon,
                                         const AutoscalReqsArgs& args) {
  Calls c(*this);
  return c.send(ctx, "POST", c.url("/evons" + seg(evon) + "/autoscalings/requests"), args);
}

Error Client::SetEvonAutoscalingTimer(const Ctx& ctx, const std::string& evon,
                                      const AutoscalTimerArgs& args) {
  Calls c(*this);
  return c.send(ctx, "POST", c.url("/evons" + seg(evon) + "/autoscalings/timer"), args);
}

// The caller gives the kind here, and args goes into the query through toQuery: type cpu on evon
// shop gives /evons/shop/autoscalings/cpu/switch plus the query. The null argument means no
// decoder, so only success or failure comes back.
Error Client::SwitchEvonAutoscalings(const Ctx& ctx, const std::string& evon,
                                     const std::string& type, const AutoscalActionArgs& args) {
  Calls c(*this);
  return c.call(
      ctx, nullptr, "POST",
      c.url("/evons" + seg(evon) + "/autoscalings" + seg(type) + "/switch", toQuery(args)));
}

Result<std::vector<Autoscaling>> Client::GetEvonAutoscalings(const Ctx& ctx,
                                                             const std::string& evon) {
  Calls c(*this);
  return c.get<std::vector<Autoscaling>>(ctx, c.url("/evons" + seg(evon) + "/autoscalings"));
}

// The type goes into the path and the region into the query. The region is added without a test
// for empty, unlike in GetEvonLbalgorithm, so an empty one still sends its key.
Error Client::DeleteEvonAutoscalings(const Ctx& ctx, const std::string& evon,
                                     const std::string& type, const std::string& region) {
  Calls c(*this);
  return c.call(
      ctx, nullptr, "DELETE",
      c.url("/evons" + seg(evon) + "/autoscalings" + seg(type), Query().add("region", region)));
}

// The fixed segment logs stands where the switch and delete calls put the type.
Result<EvonsAutoscalingsLogsRet> Client::GetEvonAutoscalingsLogs(
    const Ctx& ctx, const std::string& evon, const EvonsAutoscalingsLogsArgs& args) {
  Calls c(*this);
  return c.get<EvonsAutoscalingsLogsRet>(
      ctx, c.url("/evons" + seg(evon) + "/autoscalings/logs", toQuery(args)));
}

Result<EvonOfficialRet> Client::GetOfficialStatus(const Ctx& ctx, const std::string& evon) {
  Calls c(*this);
  return c.get<EvonOfficialRet>(ctx, c.url("/evons" + seg(evon) + "/official"));
}

// Posts to the path that GetOfficialStatus reads. Only an error comes back, so a caller who wants
// the resulting state has to ask for it.
Error Client::SwitchOfficalStatus(const Ctx& ctx, const std::string& evon,
                                  const SwitchOfficialArgs& args) {
  Calls c(*this);
  return c.send(ctx, "POST", c.url("/evons" + seg(evon) + "/official"), args);
}

// A DELETE that carries a JSON body and reads the frozen evons back.
Result<FreezeEvonsResult> Client::DeleteUserEvons(const Ctx& ctx, uint32_t uid,
                                                  const std::string& uidSign) {
  Calls c(*this);
  // The path names no user: uid and uidSign travel in the body. The api:: prefix is needed because
  // inside this method the plain name DeleteUserEvons finds the method itself, which hides the
  // record.
  return c.exchange<FreezeEvonsResult>(ctx, "DELETE", c.url("/user/evons"),
                                       api::DeleteUserEvons{uid, uidSign});
}

}  // namespace klumo::api
