// Every controller record, for declarations and instantiations that must
// cover them all.
#pragma once

// clang-format off
#define KLUMO_API_RECORDS(X)   \
  X(EvonArgs)                  \
  X(EvonInfo)                  \
  X(EvonChangeDescArgs)        \
  X(Region)                    \
  X(Flavor)                    \
  X(Image)                     \
  X(ImageTokenArgs)            \
  X(ImageToken)                \
  X(HealthCheck)               \
  X(EnvVariable)               \
  X(ReleaseArgs)               \
  X(Release)                   \
  X(Runtime)                   \
  X(ReleaseDetail)             \
  X(EvonBrief)                 \
  X(EvonDetail)                \
  X(DeploymentArgs)            \
  X(DeploymentRet)             \
  X(Deployment)                \
  X(EvonsInstancesListArgs)    \
  X(EvonsInstance)             \
  X(EvonsInstancesListRet)     \
  X(LogSearchArgs)             \
  X(Record)                    \
  X(LogSearchRet)              \
  X(ExecResizeArgs)            \
  X(GetMonitorsArg)            \
  X(PrometheusQueryData)       \
  X(AlgorithmPolicy)           \
  X(LbAlgorithmArgs)           \
  X(BalancerAlgorithmInfo)     \
  X(AutoscalCpuArgs)           \
  X(AutoscalMemArgs)           \
  X(AutoscalReqsArgs)          \
  X(AutoscalTimeTriggerArgs)   \
  X(AutoscalTimerArgs)         \
  X(AutoscalActionArgs)        \
  X(AutoscalCpu)               \
  X(AutoscalMem)               \
  X(AutoscalReqs)              \
  X(AsTimeTrigger)             \
  X(AutoscalTimer)             \
  X(Autoscaling)               \
  X(EvonsAutoscalingsLogsArgs) \
  X(ScalingLog)                \
  X(EvonsAutoscalingsLogsRet)  \
  X(SwitchOfficialArgs)        \
  X(EvonOfficialRet)           \
  X(DeleteUserEvons)           \
  X(freezeEvonInfo)            \
  X(FreezeEvonsResult)
// clang-format on
