// The controller operations the commands call. Commands depend on this
// interface only, so tests can hand them a double; the real implementation is
// api::Client (client.h).
//
// Every operation takes the request context first. A refusal by the
// controller is an rpc::HTTPError; any other failure (network, signing,
// decoding, cancellation) comes back unchanged. A result is returned together
// with its error and holds whatever was decoded before a failure.
#pragma once

#include <string>
#include <vector>

#include "api/found_logs.h"
#include "api/records.h"
#include "base/context.h"
#include "base/error.h"

namespace klumo::api {

class apiClient {
 public:
  virtual ~apiClient() = default;

  // evons, access, catalog and images
  virtual Error CreateEvon(const Ctx& ctx, const EvonArgs& args) = 0;
  virtual Error DeleteEvon(const Ctx& ctx, const std::string& name) = 0;
  virtual Result<std::vector<EvonInfo>> GetEvons(const Ctx& ctx) = 0;
  virtual Error ApplyEvon(const Ctx& ctx, const std::string& name) = 0;
  virtual Error UnApplyEvon(const Ctx& ctx, const std::string& name) = 0;
  virtual Result<std::vector<Region>> ListRegions(const Ctx& ctx) = 0;
  virtual Result<std::vector<Flavor>> ListFlavors(const Ctx& ctx) = 0;
  virtual Result<std::vector<Image>> ListImages(const Ctx& ctx) = 0;
  virtual Result<ImageToken> GetImageToken(const Ctx& ctx, const ImageTokenArgs& args) = 0;

  // evon views, releases and deployments
  virtual Result<EvonBrief> GetEvonInfoBrief(const Ctx& ctx, const std::string& evon) = 0;
  virtual Result<EvonDetail> GetEvonInfoDetail(const Ctx& ctx, const std::string& evon,
                                               const std::string& region) = 0;
  virtual Error CreateRelease(const Ctx& ctx, const std::string& evon,
                              const ReleaseArgs& args) = 0;
  virtual Result<Release> GetReleaseInfoBrief(const Ctx& ctx, const std::string& evon,
                                              const std::string& verstr) = 0;
  virtual Result<ReleaseDetail> GetReleaseInfoDetail(const Ctx& ctx, const std::string& evon,
                                                     const std::string& verstr) = 0;
  virtual Result<DeploymentRet> CreateDeployment(const Ctx& ctx, const std::string& evon,
                                                 const DeploymentArgs& args) = 0;
  virtual Result<std::vector<Deployment>> ListDeployments(const Ctx& ctx,
                                                          const std::string& evon) = 0;
  virtual Result<Deployment> GetDeployment(const Ctx& ctx, const std::string& evon,
                                           const std::string& id) = 0;

  // instances, logs and exec
  virtual Result<std::vector<EvonsInstancesListRet>> GetEvonInstances(
      const Ctx& ctx, const std::string& evon, const EvonsInstancesListArgs& args) = 0;
  // `sink` (may be null) takes the found lines as they are read (see
  // LineSink); without one they are in the result's list.
  virtual Result<FoundLogs> GetLogsSearch(const Ctx& ctx, const std::string& evon,
                                             const std::string& verstr,
                                             const std::string& region,
                                             const LogSearchArgs& args, LineSink* sink) = 0;
  // The exec id of a new command execution inside the instance.
  virtual Result<std::string> CreateExec(const Ctx& ctx, const std::string& evon,
                                         const std::string& region,
                                         const std::string& instance) = 0;
  virtual Error ResizeExecTTY(const Ctx& ctx, const std::string& evon, const std::string& region,
                              const std::string& instance, const std::string& exec,
                              int height, int width) = 0;
};

}  // namespace klumo::api
