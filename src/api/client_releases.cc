// Evon views, release and deployment operations.
#include "api/calls.h"

namespace klumo::api {

// Takes no region, while the detail view of the same evon does.
Result<EvonBrief> Client::GetEvonInfoBrief(const Ctx& ctx, const std::string& evon) {
  Calls c(*this);
  return c.get<EvonBrief>(ctx, c.url("/evons" + seg(evon) + "/info/brief"));
}

// The region key is sent also when empty.
Result<EvonDetail> Client::GetEvonInfoDetail(const Ctx& ctx, const std::string& evon,
                                             const std::string& region) {
  Calls c(*this);
  return c.get<EvonDetail>(
      ctx, c.url("/evons" + seg(evon) + "/info/detail", Query().add("region", region)));
}

// Answers with an Error alone, so nothing about the new release is read back here.
// GetReleaseInfoBrief and GetReleaseInfoDetail read a release by its verstr.
Error Client::CreateRelease(const Ctx& ctx, const std::string& evon, const ReleaseArgs& args) {
  Calls c(*this);
  return c.send(ctx, "POST", c.url("/evons" + seg(evon) + "/releases"), args);
}

// The version is a path segment under the evon, so the same verstr on two evons addresses two
// releases. The last segment picks the view, and with it the record to decode: brief gives
// Release, detail gives ReleaseDetail.
Result<Release> Client::GetReleaseInfoBrief(const Ctx& ctx, const std::string& evon,
                                            const std::string& verstr) {
  Calls c(*this);
  return c.get<Release>(ctx, c.url("/evons" + seg(evon) + "/releases" + seg(verstr) + "/brief"));
}

Result<ReleaseDetail> Client::GetReleaseInfoDetail(const Ctx& ctx, const std::string& evon,
                                                   const std::string& verstr) {
  Calls c(*this);
  return c.get<ReleaseDetail>(ctx,
                              c.url("/evons" + seg(evon) + "/releases" + seg(verstr) + "/detail"));
}

// Uses exchange and not send, because the answer carries a DeploymentRet that the caller gets back
// along with any error.
Result<DeploymentRet> Client::CreateDeployment(const Ctx& ctx, const std::string& evon,
                                               const DeploymentArgs& args) {
  Calls c(*this);
  return c.exchange<DeploymentRet>(ctx, "POST", c.url("/evons" + seg(evon) + "/deployments"), args);
}

// Reads the path that CreateDeployment posts to. Its elements are the same Deployment record that
// GetDeployment gives for one id.
Result<std::vector<Deployment>> Client::ListDeployments(const Ctx& ctx, const std::string& evon) {
  Calls c(*this);
  return c.get<std::vector<Deployment>>(ctx, c.url("/evons" + seg(evon) + "/deployments"));
}

// The id is looked up under its evon, so both are needed to address a deployment.
Result<Deployment> Client::GetDeployment(const Ctx& ctx, const std::string& evon,
                                         const std::string& id) {
  Calls c(*this);
  return c.get<Deployment>(ctx, c.url("/evons" + seg(evon) + "/deployments" + seg(id)));
}

}  // namespace klumo::api
