// The typed client of the controller's HTTP API ("/v1"): one operation per
// endpoint, each building its URL, sending the request signed with the
// user's keys and returning the decoded record or an error.
//
// Rules every operation follows:
//   - every operation takes the request context first;
//   - the URL is Host + "/v1" + the path; each path parameter is exactly one
//     percent-encoded segment (url.h);
//   - a query lists its keys in ascending order, every key sent, also empty;
//   - GET and DELETE without a record send no body, a POST without a record
//     sends an empty form, a request record goes as compact JSON;
//   - only status 200 is success; the body is decoded with the checked rules
//     of codec.h (null or an absent list gives an empty list);
//   - a refusal comes back as rpc::HTTPError (code, error word,
//     description); every other failure unchanged; the result holds what was
//     decoded before a failure.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/found_logs.h"
#include "api/records.h"
#include "api/records_admin.h"
#include "rpc/client.h"

namespace klumo::api {

struct Config {
  std::string AccessKey;
  // Its bytes are the signing key; it is never logged.
  std::string SecretKey;
  // Scheme, host and optional port, no trailing slash.
  std::string Host;
  // The transport under the signer; null means the platform default.
  std::shared_ptr<http::Transport> Transport;
  // The TZ value that picks the zone of the client's own log lines; unset
  // means the system's local zone.
  std::optional<std::string> TZ;
};

class Client {
 public:
  static constexpr const char* ApiPrefix = "/v1";

  explicit Client(Config config);
  ~Client();

  const Config& config() const { return config_; }

  // The transport operations, unchanged, for requests the typed operations
  // do not cover; they are signed like every other request.
  Result<std::unique_ptr<http::Response>> Do(const Ctx& ctx, std::unique_ptr<http::Request> req) {
    return rpc_->Do(ctx, std::move(req));
  }
  Result<std::unique_ptr<http::Response>> DoRequest(const Ctx& ctx, std::string_view method,
                                                    std::string_view url) {
    return rpc_->DoRequest(ctx, method, url);
  }
  Result<std::unique_ptr<http::Response>> DoRequestWith(const Ctx& ctx, std::string_view method,
                                                        std::string_view url,
                                                        std::string_view contentType,
                                                        std::shared_ptr<http::Body> body,
                                                        int64_t bodyLength) {
    return rpc_->DoRequestWith(ctx, method, url, contentType, std::move(body), bodyLength);
  }
  Result<std::unique_ptr<http::Response>> DoRequestWithJson(const Ctx& ctx, std::string_view method,
                                                            std::string_view url,
                                                            std::string json) {
    return rpc_->DoRequestWithJson(ctx, method, url, std::move(json));
  }
  Error Call(const Ctx& ctx, const rpc::Decoder* result, std::string_view method,
             std::string_view url) {
    return rpc_->Call(ctx, result, method, url);
  }
  Error CallWith(const Ctx& ctx, const rpc::Decoder* result, std::string_view method,
                 std::string_view url, std::string_view contentType,
                 std::shared_ptr<http::Body> body, int64_t bodyLength) {
    return rpc_->CallWith(ctx, result, method, url, contentType, std::move(body), bodyLength);
  }
  Error CallWithJson(const Ctx& ctx, const rpc::Decoder* result, std::string_view method,
                     std::string_view url, std::string json) {
    return rpc_->CallWithJson(ctx, result, method, url, std::move(json));
  }

  // evons, access, catalog and images
  Error CreateEvon(const Ctx& ctx, const EvonArgs& args);
  Error DeleteEvon(const Ctx& ctx, const std::string& name);
  Result<std::vector<EvonInfo>> GetEvons(const Ctx& ctx);
  Error ApplyEvon(const Ctx& ctx, const std::string& name);
  Error UnApplyEvon(const Ctx& ctx, const std::string& name);
  Result<std::vector<std::string>> GetAppliedevons(const Ctx& ctx);
  Error ChangeEvonDesc(const Ctx& ctx, const std::string& name, const EvonChangeDescArgs& args);
  Result<std::vector<Flavor>> ListFlavors(const Ctx& ctx);
  Result<std::vector<Region>> ListRegions(const Ctx& ctx);
  Result<std::vector<Image>> ListImages(const Ctx& ctx);
  Result<ImageToken> GetImageToken(const Ctx& ctx, const ImageTokenArgs& args);

  // evon views, releases and deployments
  Result<EvonBrief> GetEvonInfoBrief(const Ctx& ctx, const std::string& evon);
  Result<EvonDetail> GetEvonInfoDetail(const Ctx& ctx, const std::string& evon,
                                       const std::string& region);
  Error CreateRelease(const Ctx& ctx, const std::string& evon, const ReleaseArgs& args);
  Result<Release> GetReleaseInfoBrief(const Ctx& ctx, const std::string& evon,
                                      const std::string& verstr);
  Result<ReleaseDetail> GetReleaseInfoDetail(const Ctx& ctx, const std::string& evon,
                                             const std::string& verstr);
  Result<DeploymentRet> CreateDeployment(const Ctx& ctx, const std::string& evon,
                                         const DeploymentArgs& args);
  Result<std::vector<Deployment>> ListDeployments(const Ctx& ctx, const std::string& evon);
  Result<Deployment> GetDeployment(const Ctx& ctx, const std::string& evon, const std::string& id);

  // instances, logs, exec and monitors
  Result<std::vector<EvonsInstancesListRet>> GetEvonInstances(const Ctx& ctx,
                                                              const std::string& evon,
                                                              const EvonsInstancesListArgs& args);
  // `sink` (may be null) takes the found lines as they are read (see
  // LineSink); without one they are in the result's list.
  Result<FoundLogs> GetLogsSearch(const Ctx& ctx, const std::string& evon,
                                  const std::string& verstr, const std::string& region,
                                  const LogSearchArgs& args, LineSink* sink);
  // The exec id of a new command execution inside the instance.
  Result<std::string> CreateExec(const Ctx& ctx, const std::string& evon, const std::string& region,
                                 const std::string& instance);
  Error ResizeExecTTY(const Ctx& ctx, const std::string& evon, const std::string& region,
                      const std::string& instance, const std::string& exec, int height, int width);
  Result<std::vector<PrometheusQueryData>> GetEvonMonitors(const Ctx& ctx, const std::string& evon,
                                                           const GetMonitorsArg& args);

  // load balancing, autoscaling, official flag, user clean-up
  Error UpdateEvonLbalgorithm(const Ctx& ctx, const std::string& evon, const LbAlgorithmArgs& args);
  // The region is sent only when it is not empty.
  Result<std::vector<BalancerAlgorithmInfo>> GetEvonLbalgorithm(const Ctx& ctx,
                                                                const std::string& evon,
                                                                const std::string& region);
  Error SetEvonAutoscalingCpu(const Ctx& ctx, const std::string& evon, const AutoscalCpuArgs& args);
  Error SetEvonAutoscalingMem(const Ctx& ctx, const std::string& evon, const AutoscalMemArgs& args);
  Error SetEvonAutoscalingRequests(const Ctx& ctx, const std::string& evon,
                                   const AutoscalReqsArgs& args);
  Error SetEvonAutoscalingTimer(const Ctx& ctx, const std::string& evon,
                                const AutoscalTimerArgs& args);
  Error SwitchEvonAutoscalings(const Ctx& ctx, const std::string& evon, const std::string& type,
                               const AutoscalActionArgs& args);
  Result<std::vector<Autoscaling>> GetEvonAutoscalings(const Ctx& ctx, const std::string& evon);
  Error DeleteEvonAutoscalings(const Ctx& ctx, const std::string& evon, const std::string& type,
                               const std::string& region);
  Result<EvonsAutoscalingsLogsRet> GetEvonAutoscalingsLogs(const Ctx& ctx, const std::string& evon,
                                                           const EvonsAutoscalingsLogsArgs& args);
  Result<EvonOfficialRet> GetOfficialStatus(const Ctx& ctx, const std::string& evon);
  Error SwitchOfficalStatus(const Ctx& ctx, const std::string& evon,
                            const SwitchOfficialArgs& args);
  Result<FreezeEvonsResult> DeleteUserEvons(const Ctx& ctx, uint32_t uid,
                                            const std::string& uidSign);

 private:
  friend class Calls;

  Config config_;
  std::unique_ptr<rpc::Client> rpc_;
};

// A ready client; building one cannot fail.
std::shared_ptr<Client> New(Config config);

}  // namespace klumo::api
