// The records of the controller API for evons, catalog, images, releases,
// deployments, instances, logs, exec and monitoring. Field names are the
// platform's own; the JSON member of each field is noted beside it, and the
// fields are declared in the order in which they are written as JSON.
// Load balancing, autoscaling, the official flag and the user clean-up have
// their records in records_admin.h.
//
// Counters and sizes are unsigned 64-bit on the wire. Timestamps keep the UTC
// offset they were written with. "omitted when empty" members are left out of
// a JSON body when their text, list or map is empty.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "text/time.h"

namespace klumo::api {

// ---- evons, catalog and images ----------------------------------------

// Body of CreateEvon.
struct EvonArgs {
  std::string Name;  // "name"
  std::string Mode;  // "mode": private, public or protected
  std::string Desc;  // "desc", omitted when empty
};

// One evon of GetEvons.
struct EvonInfo {
  std::string Desc;  // "desc"
  std::string Mode;  // "mode"
  std::string Name;  // "name"
};

// Body of ChangeEvonDesc.
struct EvonChangeDescArgs {
  std::string Desc;  // "desc", omitted when empty
};

struct Region {
  std::string Name;  // "name"
  std::string Desc;  // "desc", omitted when empty
};

// A machine size that a release names.
struct Flavor {
  std::string Name;  // "name"
  uint64_t Cpu = 0;  // "cpu": processor count
  uint64_t Mem = 0;  // "memory": megabytes
  std::string Disk;  // "disk"
  std::string Gpu;   // "gpu", omitted when empty
};

// An image in the platform registry.
struct Image {
  std::string Name;  // "name": repository name
  std::string Tag;   // "tag"
  text::Time Ctime;  // "ctime"
};

// Arguments of GetImageToken, sent as the query image_name, then scope.
struct ImageTokenArgs {
  std::string ImageName;  // "image_name"
  std::string Scope;      // "scope": push or pull
};

// Registry credentials for one image and scope. Token is a password: it is
// handed to the Docker Engine and never logged or printed.
struct ImageToken {
  std::string ImageName;        // "image_name"
  std::string RegistryAddress;  // "registry_address"
  std::string Token;            // "token"
};

// ---- releases and deployments -----------------------------------------

struct HealthCheck {
  std::string Path;      // "path"
  uint64_t Timeout = 0;  // "timeout": seconds
};

struct EnvVariable {
  std::string Key;    // "key"
  std::string Value;  // "value"
};

// Environment per scope: "global" for every region, or a region name.
// Written with its keys in ascending byte order.
using EnvMap = std::map<std::string, std::vector<EnvVariable>>;

// Body of CreateRelease.
struct ReleaseArgs {
  std::string Verstr;                     // "verstr"
  std::string Desc;                       // "desc", omitted when empty
  std::string Image;                      // "image"
  std::string Flavor;                     // "flavor"
  std::string MntPath;                    // "mount_path", always written
  uint64_t Port = 0;                      // "port", always written
  HealthCheck HealthCk;                   // "health_check", always written
  EnvMap Env;                             // "env", omitted when empty
  std::vector<std::string> LogFilePaths;  // "log_file_paths", omitted when empty
};

struct Release {
  std::string Verstr;    // "verstr"
  std::string Desc;      // "desc", omitted when empty
  std::string Image;     // "image"
  std::string Flavor;    // "flavor"
  std::string Network;   // "network"
  HealthCheck HealthCk;  // "health_check"
  // "env": absent (or null) stays distinct from an empty object, because the
  // release views print nothing for an absent map and {} for an empty one.
  // Omitted when absent or empty.
  std::optional<EnvMap> Env;
  std::vector<std::string> LogFilePaths;  // "log_file_paths", omitted when empty
  text::Time Ctime;                       // "ctime"
};

// The instance counts of a release in one region.
struct Runtime {
  std::string Region;      // "region"
  uint64_t Expect = 0;     // "expect": instances asked for
  uint64_t Actual = 0;     // "actual": instances running
  uint64_t Unhealthy = 0;  // "unhealthy"
};

// A release and where it runs: the members of Release at the same level of
// the JSON object, then "instances".
struct ReleaseDetail : Release {
  std::vector<Runtime> Instances;  // "instances"
};

struct EvonBrief {
  std::string Mode;                   // "mode"
  std::vector<api::Release> Release;  // "releases"
};

struct EvonDetail {
  std::string Mode;                               // "mode"
  std::vector<api::ReleaseDetail> ReleaseDetail;  // "releases"
};

// Body of CreateDeployment; all three members are always written.
struct DeploymentArgs {
  std::string Verstr;   // "verstr"
  std::string Region;   // "region"
  uint64_t Expect = 0;  // "expect"
};

struct DeploymentRet {
  std::string DeploymentID;  // "deployment_id"
};

struct Deployment {
  std::string Id;       // "deployment_id"
  std::string Verstr;   // "verstr"
  std::string Region;   // "region"
  uint64_t Origin = 0;  // "origin": instance count it started from
  uint64_t Expect = 0;  // "expect"
  text::Time Ctime;     // "ctime"
  std::string Status;   // "status"
  std::string Message;  // "message"
};

// ---- instances, logs, exec and monitors -------------------------------

// Arguments of GetEvonInstances, sent as the query region, release_ver.
struct EvonsInstancesListArgs {
  std::string Region;      // "region"
  std::string ReleaseVer;  // "release_ver"
};

struct EvonsInstance {
  text::Time Ctime;    // "ctime"
  std::string ID;      // "id"
  std::string Status;  // "status"
};

// One group of instances: a region and a release version.
struct EvonsInstancesListRet {
  std::string Region;                    // "region"
  std::string Verstr;                    // "verstr"
  std::vector<EvonsInstance> Instances;  // "instances"
};

// Arguments of GetLogsSearch, sent as the query; all texts. From and To are
// milliseconds since the Unix epoch in decimal.
struct LogSearchArgs {
  std::string From;        // "from"
  std::string To;          // "to"
  std::string InstanceID;  // "instance_id"
  std::string Keyword;     // "keyword"
  std::string Size;        // "size"
  std::string Type;        // "type": stdout, stderr or 0
};

// One log line. Timestamp is the controller's text, not parsed.
struct Record {
  std::string InstanceID;  // "instance_id"
  std::string Message;     // "message"
  std::string Timestamp;   // "timestamp"
  std::string Type;        // "type"
};

struct LogSearchRet {
  std::vector<Record> Records;  // "records"
};

// Body of ResizeExecTTY.
struct ExecResizeArgs {
  int64_t H = 0;  // "h": rows
  int64_t W = 0;  // "w": columns
};

// Arguments of GetEvonMonitors, sent as the query (ascending keys).
struct GetMonitorsArg {
  std::string Metric;      // "metric"
  std::string From;        // "from"
  std::string To;          // "to"
  std::string Step;        // "step"
  std::string InstanceID;  // "instance_id"
  std::string Region;      // "region"
  std::string Release;     // "release_ver"
};

// Any JSON value, kept as its compact JSON text; empty for JSON null or a
// missing element. Monitoring samples hold a number and a text here.
struct AnyJson {
  std::string raw;
  bool operator==(const AnyJson&) const = default;
};

// One sample of a series: [time in seconds, value]. Further elements of the
// JSON array are ignored; missing ones stay empty.
using SamplePair = std::array<AnyJson, 2>;

// One series in the form of a Prometheus range-query result.
struct PrometheusQueryData {
  std::map<std::string, std::string> Metric;  // "metric": label -> value
  std::vector<SamplePair> Values;             // "values"
};

}  // namespace klumo::api
