// Members of the release, evon-view and deployment records.
#include "api/record_json.h"

namespace klumo::api {
namespace {

template <class V>
void fields(V& v, Like<HealthCheck, V>& r) {
  v.field("path", r.Path).field("timeout", r.Timeout);
}

template <class V>
void fields(V& v, Like<EnvVariable, V>& r) {
  v.field("key", r.Key).field("value", r.Value);
}

template <class V>
void fields(V& v, Like<ReleaseArgs, V>& r) {
  v.field("verstr", r.Verstr)
      .omitEmpty("desc", r.Desc)
      .field("image", r.Image)
      .field("flavor", r.Flavor)
      .field("mount_path", r.MntPath)
      .field("port", r.Port)
      .field("health_check", r.HealthCk)
      .omitEmpty("env", r.Env)
      .omitEmpty("log_file_paths", r.LogFilePaths);
}

template <class V>
void fields(V& v, Like<Release, V>& r) {
  v.field("verstr", r.Verstr)
      .omitEmpty("desc", r.Desc)
      .field("image", r.Image)
      .field("flavor", r.Flavor)
      .field("network", r.Network)
      .field("health_check", r.HealthCk)
      .omitEmpty("env", r.Env)
      .omitEmpty("log_file_paths", r.LogFilePaths)
      .field("ctime", r.Ctime);
}

template <class V>
void fields(V& v, Like<Runtime, V>& r) {
  v.field("region", r.Region)
      .field("expect", r.Expect)
      .field("actual", r.Actual)
      .field("unhealthy", r.Unhealthy);
}

// The release members stand at the top level of the object, beside
// "instances".
template <class V>
void fields(V& v, Like<ReleaseDetail, V>& r) {
  fields(v, static_cast<Like<Release, V>&>(r));
  v.field("instances", r.Instances);
}

template <class V>
void fields(V& v, Like<EvonBrief, V>& r) {
  v.field("mode", r.Mode).field("releases", r.Release);
}

template <class V>
void fields(V& v, Like<EvonDetail, V>& r) {
  v.field("mode", r.Mode).field("releases", r.ReleaseDetail);
}

template <class V>
void fields(V& v, Like<DeploymentArgs, V>& r) {
  v.field("verstr", r.Verstr).field("region", r.Region).field("expect", r.Expect);
}

template <class V>
void fields(V& v, Like<DeploymentRet, V>& r) {
  v.field("deployment_id", r.DeploymentID);
}

template <class V>
void fields(V& v, Like<Deployment, V>& r) {
  v.field("deployment_id", r.Id)
      .field("verstr", r.Verstr)
      .field("region", r.Region)
      .field("origin", r.Origin)
      .field("expect", r.Expect)
      .field("ctime", r.Ctime)
      .field("status", r.Status)
      .field("message", r.Message);
}

}  // namespace

KLUMO_API_DEFINE_CODEC(HealthCheck)
KLUMO_API_DEFINE_CODEC(EnvVariable)
KLUMO_API_DEFINE_CODEC(ReleaseArgs)
KLUMO_API_DEFINE_CODEC(Release)
KLUMO_API_DEFINE_CODEC(Runtime)
KLUMO_API_DEFINE_CODEC(ReleaseDetail)
KLUMO_API_DEFINE_CODEC(EvonBrief)
KLUMO_API_DEFINE_CODEC(EvonDetail)
KLUMO_API_DEFINE_CODEC(DeploymentArgs)
KLUMO_API_DEFINE_CODEC(DeploymentRet)
KLUMO_API_DEFINE_CODEC(Deployment)

}  // namespace klumo::api
