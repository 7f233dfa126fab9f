// Instance, log, exec and monitoring operations.
#include "api/calls.h"
#include "api/record_json.h"

namespace klumo::api {

// The region and release_ver filters go into the query, and both keys are sent even when their
// values are empty.
Result<std::vector<EvonsInstancesListRet>> Client::GetEvonInstances(
    const Ctx& ctx, const std::string& evon, const EvonsInstancesListArgs& args) {
  Calls c(*this);
  return c.get<std::vector<EvonsInstancesListRet>>(
      ctx, c.url("/evons" + seg(evon) + "/instances", toQuery(args)));
}

// The version comes before the region in the path; the region is not
// repeated in the query.
Result<FoundLogs> Client::GetLogsSearch(const Ctx& ctx, const std::string& evon,
                                        const std::string& verstr, const std::string& region,
                                        const LogSearchArgs& args, LineSink* sink) {
  Calls c(*this);
  // Evon shop, version v1 and region eu give /evons/shop/releases/v1/regions/eu/logs/search. With
  // a sink the lines go to it and the lines of the result stay empty; the result must still be
  // kept while the texts of those lines are in use, since it holds their storage.
  return c.getLogs(ctx,
                   c.url("/evons" + seg(evon) + "/releases" + seg(verstr) + "/regions" +
                             seg(region) + "/logs/search",
                         toQuery(args)),
                   sink);
}

// The common start of the exec paths, so that creating and resizing address an instance the same
// way: shop, eu and i1 give /evons/shop/regions/eu/instances/i1.
static std::string instancePath(const std::string& evon, const std::string& region,
                                const std::string& instance) {
  return "/evons" + seg(evon) + "/regions" + seg(region) + "/instances" + seg(instance);
}

// The answer is the exec id as one JSON string.
Result<std::string> Client::CreateExec(const Ctx& ctx, const std::string& evon,
                                       const std::string& region, const std::string& instance) {
  Calls c(*this);
  std::string id;
  // The decoder writes into id by reference and is itself passed by address, so both have to live
  // until the call returns.
  Calls::Decode decode = [&id](std::string_view body) { return decodeJson(body, id); };
  Error err = c.call(ctx, &decode, "POST", c.url(instancePath(evon, region, instance) + "/exec"));
  // The id is moved out only after the call has filled it. It is returned on failure too, so the
  // error has to be checked before the id is used.
  return {std::move(id), std::move(err)};
}

// Height comes before width, and both are plain ints, so a swapped pair would still compile. The
// exec id is the one that CreateExec returned for the same evon, region and instance.
Error Client::ResizeExecTTY(const Ctx& ctx, const std::string& evon, const std::string& region,
                            const std::string& instance, const std::string& exec, int height,
                            int width) {
  Calls c(*this);
  return c.send(ctx, "POST",
                c.url(instancePath(evon, region, instance) + "/exec" + seg(exec) + "/resize"),
                ExecResizeArgs{height, width});
}

// Unlike in the log search, the region and the release are query keys here and not path segments.
Result<std::vector<PrometheusQueryData>> Client::GetEvonMonitors(const Ctx& ctx,
                                                                 const std::string& evon,
                                                                 const GetMonitorsArg& args) {
  Calls c(*this);
  return c.get<std::vector<PrometheusQueryData>>(
      ctx, c.url("/evons" + seg(evon) + "/monitors", toQuery(args)));
}

}  // namespace klumo::api
