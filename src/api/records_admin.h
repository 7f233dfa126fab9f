// Records of the controller operations that no command calls: load
// balancing, autoscaling, the official flag and the clean-up of a user's
// evons. Fields are declared in their JSON order; every member is written,
// zero numbers and empty texts included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/time.h"

namespace klumo::api {

// ---- load balancing -----------------------------------------------------

struct AlgorithmPolicy {
  uint64_t MaxFaults = 0;                // "max_faults"
  uint64_t MaxDisabledNum = 0;           // "max_disabled_num"
  double MaxDisabledRatio = 0;           // "max_disabled_ratio"
  uint64_t DisabledRecheckInterval = 0;  // "disabled_recheck_interval"
};

// Body of UpdateEvonLbalgorithm.
struct LbAlgorithmArgs {
  std::string Type;        // "type": the algorithm's name
  AlgorithmPolicy Policy;  // "policy"
  std::string Region;      // "region"
};

struct BalancerAlgorithmInfo {
  std::string Evon;        // "evon"
  std::string Type;        // "type"
  AlgorithmPolicy Policy;  // "policy"
  std::string Region;      // "region"
};

// ---- autoscaling rules as the caller sets them ---------------------------

struct AutoscalCpuArgs {
  std::string Region;         // "region"
  std::string Release;        // "release": the release version
  uint64_t MinNum = 0;        // "min_num"
  uint64_t MaxNum = 0;        // "max_num"
  uint64_t Step = 0;          // "step"
  uint64_t ScaleUpCpu = 0;    // "scale_up_cpu"
  uint64_t ScaleDownCpu = 0;  // "scale_down_cpu"
};

struct AutoscalMemArgs {
  std::string Region;         // "region"
  std::string Release;        // "release"
  uint64_t MinNum = 0;        // "min_num"
  uint64_t MaxNum = 0;        // "max_num"
  uint64_t Step = 0;          // "step"
  uint64_t ScaleUpMem = 0;    // "scale_up_mem"
  uint64_t ScaleDownMem = 0;  // "scale_down_mem"
};

struct AutoscalReqsArgs {
  std::string Region;          // "region"
  std::string Release;         // "release"
  uint64_t MinNum = 0;         // "min_num"
  uint64_t MaxNum = 0;         // "max_num"
  uint64_t Step = 0;           // "step"
  uint64_t ScaleUpReqs = 0;    // "scale_up_reqs"
  uint64_t ScaleDownReqs = 0;  // "scale_down_reqs"
};

struct AutoscalTimeTriggerArgs {
  std::string From;     // "from"
  std::string To;       // "to"
  uint64_t Expect = 0;  // "expect": instances for that window
};

struct AutoscalTimerArgs {
  std::string Region;                                // "region"
  std::string Release;                               // "release"
  uint64_t Default = 0;                              // "default": instance count
  std::vector<AutoscalTimeTriggerArgs> TimeTrigger;  // "time_trigger"
};

// Arguments of SwitchEvonAutoscalings, sent as the query action, region.
struct AutoscalActionArgs {
  std::string Action;  // "action"
  std::string Region;  // "region"
};

// ---- autoscaling state as the controller reports it ----------------------

struct AutoscalCpu {
  bool Enabled = false;       // "enabled"
  uint64_t MinNum = 0;        // "min_num"
  uint64_t MaxNum = 0;        // "max_num"
  uint64_t Step = 0;          // "step"
  uint64_t ScaleUpCpu = 0;    // "scale_up_cpu"
  uint64_t ScaleDownCpu = 0;  // "scale_down_cpu"
  text::Time Ctime;           // "ctime"
  text::Time Mtime;           // "mtime"
};

struct AutoscalMem {
  bool Enabled = false;       // "enabled"
  uint64_t MinNum = 0;        // "min_num"
  uint64_t MaxNum = 0;        // "max_num"
  uint64_t Step = 0;          // "step"
  uint64_t ScaleUpMem = 0;    // "scale_up_mem"
  uint64_t ScaleDownMem = 0;  // "scale_down_mem"
  text::Time Ctime;           // "ctime"
  text::Time Mtime;           // "mtime"
};

struct AutoscalReqs {
  bool Enabled = false;        // "enabled"
  uint64_t MinNum = 0;         // "min_num"
  uint64_t MaxNum = 0;         // "max_num"
  uint64_t Step = 0;           // "step"
  uint64_t ScaleUpReqs = 0;    // "scale_up_reqs"
  uint64_t ScaleDownReqs = 0;  // "scale_down_reqs"
  text::Time Ctime;            // "ctime"
  text::Time Mtime;            // "mtime"
};

struct AsTimeTrigger {
  std::string From;     // "from"
  std::string To;       // "to"
  uint64_t Expect = 0;  // "expect"
};

struct AutoscalTimer {
  bool Enabled = false;                    // "enabled"
  uint64_t Default = 0;                    // "default"
  std::vector<AsTimeTrigger> TimeTrigger;  // "time_trigger"
  text::Time Ctime;                        // "ctime"
  text::Time Mtime;                        // "mtime"
};

// The rules of one evon in one region; a kind the controller did not send
// stays absent, not empty.
struct Autoscaling {
  std::string Evon;                      // "evon"
  std::string Region;                    // "region"
  std::string Release;                   // "release"
  std::string Type;                      // "type"
  std::optional<AutoscalCpu> ByCpu;      // "by_cpu"
  std::optional<AutoscalMem> ByMem;      // "by_mem"
  std::optional<AutoscalReqs> ByReqs;    // "by_reqs"
  std::optional<AutoscalTimer> ByTimer;  // "by_timer"
};

// ---- autoscaling log ------------------------------------------------------

// Arguments of GetEvonAutoscalingsLogs, sent as the query (ascending keys).
struct EvonsAutoscalingsLogsArgs {
  std::string Region;    // "region"
  std::string PageNum;   // "page_num"
  std::string PageSize;  // "page_size"
  std::string From;      // "from"
  std::string To;        // "to"
};

struct ScalingLog {
  std::string Region;       // "region"
  std::string Verstr;       // "verstr"
  std::string TriggerType;  // "trigger_type"
  uint64_t Actual = 0;      // "actual"
  uint64_t Expect = 0;      // "expect"
  std::string Metric;       // "metric"
  std::string Status;       // "status"
  text::Time Ctime;         // "ctime"
};

struct EvonsAutoscalingsLogsRet {
  int64_t Total = 0;             // "total"
  std::vector<ScalingLog> Logs;  // "logs"
};

// ---- official flag ----------------------------------------------------------

// Body of SwitchOfficalStatus: the switch sends a JSON boolean...
struct SwitchOfficialArgs {
  bool Official = false;  // "official"
};

// ...while the controller reports the flag as a text.
struct EvonOfficialRet {
  std::string Official;  // "official"
};

// ---- clean-up of one user's evons -----------------------------------------

// Body of the DeleteUserEvons operation.
struct DeleteUserEvons {
  uint32_t Uid = 0;     // "uid"
  std::string UidSign;  // "uidSign": the controller's signature of Uid
};

// One evon that the clean-up froze.
struct freezeEvonInfo {
  std::string Evon;       // "evon"
  bool Official = false;  // "official"
  std::string Mode;       // "mode"
  std::string Release;    // "release"
  uint64_t Num = 0;       // "num"
};

struct FreezeEvonsResult {
  std::vector<freezeEvonInfo> List;  // "list"
};

}  // namespace klumo::api
