// Members of the load-balancing, autoscaling, official-flag and clean-up
// records.
#include "api/record_json.h"

namespace klumo::api {
namespace {

template <class V>
void fields(V& v, Like<AlgorithmPolicy, V>& r) {
  v.field("max_faults", r.MaxFaults)
      .field("max_disabled_num", r.MaxDisabledNum)
      .field("max_disabled_ratio", r.MaxDisabledRatio)
      .field("disabled_recheck_interval", r.DisabledRecheckInterval);
}

template <class V>
void fields(V& v, Like<LbAlgorithmArgs, V>& r) {
  v.field("type", r.Type).field("policy", r.Policy).field("region", r.Region);
}

template <class V>
void fields(V& v, Like<BalancerAlgorithmInfo, V>& r) {
  v.field("evon", r.Evon).field("type", r.Type).field("policy", r.Policy).field("region", r.Region);
}

// The three threshold rules share their shape; only the threshold members
// differ.
template <class V, class R>
void ruleArgs(V& v, R& r, std::string_view up, std::string_view down, auto& upField,
              auto& downField) {
  v.field("region", r.Region)
      .field("release", r.Release)
      .field("min_num", r.MinNum)
      .field("max_num", r.MaxNum)
      .field("step", r.Step)
      .field(up, upField)
      .field(down, downField);
}

template <class V>
void fields(V& v, Like<AutoscalCpuArgs, V>& r) {
  ruleArgs(v, r, "scale_up_cpu", "scale_down_cpu", r.ScaleUpCpu, r.ScaleDownCpu);
}

template <class V>
void fields(V& v, Like<AutoscalMemArgs, V>& r) {
  ruleArgs(v, r, "scale_up_mem", "scale_down_mem", r.ScaleUpMem, r.ScaleDownMem);
}

template <class V>
void fields(V& v, Like<AutoscalReqsArgs, V>& r) {
  ruleArgs(v, r, "scale_up_reqs", "scale_down_reqs", r.ScaleUpReqs, r.ScaleDownReqs);
}

template <class V>
void fields(V& v, Like<AutoscalTimeTriggerArgs, V>& r) {
  v.field("from", r.From).field("to", r.To).field("expect", r.Expect);
}

template <class V>
void fields(V& v, Like<AutoscalTimerArgs, V>& r) {
  v.field("region", r.Region)
      .field("release", r.Release)
      .field("default", r.Default)
      .field("time_trigger", r.TimeTrigger);
}

template <class V>
void fields(V& v, Like<AutoscalActionArgs, V>& r) {
  v.field("action", r.Action).field("region", r.Region);
}

template <class V, class R>
void ruleState(V& v, R& r, std::string_view up, std::string_view down, auto& upField,
               auto& downField) {
  v.field("enabled", r.Enabled)
      .field("min_num", r.MinNum)
      .field("max_num", r.MaxNum)
      .field("step", r.Step)
      .field(up, upField)
      .field(down, downField)
      .field("ctime", r.Ctime)
      .field("mtime", r.Mtime);
}

template <class V>
void fields(V& v, Like<AutoscalCpu, V>& r) {
  ruleState(v, r, "scale_up_cpu", "scale_down_cpu", r.ScaleUpCpu, r.ScaleDownCpu);
}

template <class V>
void fields(V& v, Like<AutoscalMem, V>& r) {
  ruleState(v, r, "scale_up_mem", "scale_down_mem", r.ScaleUpMem, r.ScaleDownMem);
}

template <class V>
void fields(V& v, Like<AutoscalReqs, V>& r) {
  ruleState(v, r, "scale_up_reqs", "scale_down_reqs", r.ScaleUpReqs, r.ScaleDownReqs);
}

template <class V>
void fields(V& v, Like<AsTimeTrigger, V>& r) {
  v.field("from", r.From).field("to", r.To).field("expect", r.Expect);
}

template <class V>
void fields(V& v, Like<AutoscalTimer, V>& r) {
  v.field("enabled", r.Enabled)
      .field("default", r.Default)
      .field("time_trigger", r.TimeTrigger)
      .field("ctime", r.Ctime)
      .field("mtime", r.Mtime);
}

// A rule kind the controller did not send stays absent and is not written.
template <class V>
void fields(V& v, Like<Autoscaling, V>& r) {
  v.field("evon", r.Evon)
      .field("region", r.Region)
      .field("release", r.Release)
      .field("type", r.Type)
      .omitEmpty("by_cpu", r.ByCpu)
      .omitEmpty("by_mem", r.ByMem)
      .omitEmpty("by_reqs", r.ByReqs)
      .omitEmpty("by_timer", r.ByTimer);
}

template <class V>
void fields(V& v, Like<EvonsAutoscalingsLogsArgs, V>& r) {
  v.field("region", r.Region)
      .field("page_num", r.PageNum)
      .field("page_size", r.PageSize)
      .field("from", r.From)
      .field("to", r.To);
}

template <class V>
void fields(V& v, Like<ScalingLog, V>& r) {
  v.field("region", r.Region)
      .field("verstr", r.Verstr)
      .field("trigger_type", r.TriggerType)
      .field("actual", r.Actual)
      .field("expect", r.Expect)
      .field("metric", r.Metric)
      .field("status", r.Status)
      .field("ctime", r.Ctime);
}

template <class V>
void fields(V& v, Like<EvonsAutoscalingsLogsRet, V>& r) {
  v.field("total", r.Total).field("logs", r.Logs);
}

template <class V>
void fields(V& v, Like<SwitchOfficialArgs, V>& r) {
  v.field("official", r.Official);
}

template <class V>
void fields(V& v, Like<EvonOfficialRet, V>& r) {
  v.field("official", r.Official);
}

template <class V>
void fields(V& v, Like<DeleteUserEvons, V>& r) {
  v.field("uid", r.Uid).field("uidSign", r.UidSign);
}

template <class V>
void fields(V& v, Like<freezeEvonInfo, V>& r) {
  v.field("evon", r.Evon)
      .field("official", r.Official)
      .field("mode", r.Mode)
      .field("release", r.Release)
      .field("num", r.Num);
}

template <class V>
void fields(V& v, Like<FreezeEvonsResult, V>& r) {
  v.field("list", r.List);
}

}  // namespace

KLUMO_API_DEFINE_CODEC(AlgorithmPolicy)
KLUMO_API_DEFINE_CODEC(LbAlgorithmArgs)
KLUMO_API_DEFINE_CODEC(BalancerAlgorithmInfo)
KLUMO_API_DEFINE_CODEC(AutoscalCpuArgs)
KLUMO_API_DEFINE_CODEC(AutoscalMemArgs)
KLUMO_API_DEFINE_CODEC(AutoscalReqsArgs)
KLUMO_API_DEFINE_CODEC(AutoscalTimeTriggerArgs)
KLUMO_API_DEFINE_CODEC(AutoscalTimerArgs)
KLUMO_API_DEFINE_CODEC(AutoscalActionArgs)
KLUMO_API_DEFINE_CODEC(AutoscalCpu)
KLUMO_API_DEFINE_CODEC(AutoscalMem)
KLUMO_API_DEFINE_CODEC(AutoscalReqs)
KLUMO_API_DEFINE_CODEC(AsTimeTrigger)
KLUMO_API_DEFINE_CODEC(AutoscalTimer)
KLUMO_API_DEFINE_CODEC(Autoscaling)
KLUMO_API_DEFINE_CODEC(EvonsAutoscalingsLogsArgs)
KLUMO_API_DEFINE_CODEC(ScalingLog)
KLUMO_API_DEFINE_CODEC(EvonsAutoscalingsLogsRet)
KLUMO_API_DEFINE_CODEC(SwitchOfficialArgs)
KLUMO_API_DEFINE_CODEC(EvonOfficialRet)
KLUMO_API_DEFINE_CODEC(DeleteUserEvons)
KLUMO_API_DEFINE_CODEC(freezeEvonInfo)
KLUMO_API_DEFINE_CODEC(FreezeEvonsResult)

KLUMO_API_DEFINE_QUERY(AutoscalActionArgs)
KLUMO_API_DEFINE_QUERY(EvonsAutoscalingsLogsArgs)

}  // namespace klumo::api
