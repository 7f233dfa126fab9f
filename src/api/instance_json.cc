// Members of the instance, log, exec and monitoring records.
#include "api/record_json.h"

namespace klumo::api {
namespace {

// Serves as a query as well as a JSON record, so these names are also the keys that
// GetEvonInstances sends.
template <class V>
void fields(V& v, Like<EvonsInstancesListArgs, V>& r) {
  v.field("region", r.Region).field("release_ver", r.ReleaseVer);
}

template <class V>
void fields(V& v, Like<EvonsInstance, V>& r) {
  v.field("ctime", r.Ctime).field("id", r.ID).field("status", r.Status);
}

// Each element groups the instances of one region and version; the nested list is read and written
// through the EvonsInstance members above.
template <class V>
void fields(V& v, Like<EvonsInstancesListRet, V>& r) {
  v.field("region", r.Region).field("verstr", r.Verstr).field("instances", r.Instances);
}

// No member is left out when empty, so a search without a keyword still sends the keyword key.
template <class V>
void fields(V& v, Like<LogSearchArgs, V>& r) {
  v.field("from", r.From)
      .field("to", r.To)
      .field("instance_id", r.InstanceID)
      .field("keyword", r.Keyword)
      .field("size", r.Size)
      .field("type", r.Type);
}

// The general reader decodes log lines by these names when the quick reader declines an answer,
// and linesOf then points a LogLine at the four texts.
template <class V>
void fields(V& v, Like<Record, V>& r) {
  v.field("instance_id", r.InstanceID)
      .field("message", r.Message)
      .field("timestamp", r.Timestamp)
      .field("type", r.Type);
}

// A null or absent records member gives an empty list and no error, which linesOf turns into no
// lines.
template <class V>
void fields(V& v, Like<LogSearchRet, V>& r) {
  v.field("records", r.Records);
}

template <class V>
void fields(V& v, Like<ExecResizeArgs, V>& r) {
  v.field("h", r.H).field("w", r.W);
}

// Release goes out under the key release_ver, the same key that EvonsInstancesListArgs uses for
// its ReleaseVer.
template <class V>
void fields(V& v, Like<GetMonitorsArg, V>& r) {
  v.field("metric", r.Metric)
      .field("from", r.From)
      .field("to", r.To)
      .field("step", r.Step)
      .field("instance_id", r.InstanceID)
      .field("region", r.Region)
      .field("release_ver", r.Release);
}

template <class V>
void fields(V& v, Like<PrometheusQueryData, V>& r) {
  v.field("metric", r.Metric).field("values", r.Values);
}

}  // namespace

// Every record here gets a JSON codec. The three argument records that travel in a URL are named
// again below for their query form, which takes its keys from the same fields lists.
KLUMO_API_DEFINE_CODEC(EvonsInstancesListArgs)
KLUMO_API_DEFINE_CODEC(EvonsInstance)
KLUMO_API_DEFINE_CODEC(EvonsInstancesListRet)
KLUMO_API_DEFINE_CODEC(LogSearchArgs)
KLUMO_API_DEFINE_CODEC(Record)
KLUMO_API_DEFINE_CODEC(LogSearchRet)
KLUMO_API_DEFINE_CODEC(ExecResizeArgs)
KLUMO_API_DEFINE_CODEC(GetMonitorsArg)
KLUMO_API_DEFINE_CODEC(PrometheusQueryData)

KLUMO_API_DEFINE_QUERY(EvonsInstancesListArgs)
KLUMO_API_DEFINE_QUERY(LogSearchArgs)
KLUMO_API_DEFINE_QUERY(GetMonitorsArg)

}  // namespace klumo::api
