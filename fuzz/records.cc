// Every controller record's JSON decoding over any bytes. The first byte
// picks the record. A body that decodes is written again, and writing what
// that reads back must give the same bytes: the two directions agree.
#include "api/records.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "api/codec.h"
#include "api/records_admin.h"

namespace {

using namespace klumo::api;

template <class T>
void check(std::string_view body) {
  T first{};
  if (decodeJson(body, first)) return;
  std::string written = encodeJson(first);
  T second{};
  if (decodeJson(written, second)) std::abort();
  if (encodeJson(second) != written) std::abort();
}

using Checker = void (*)(std::string_view);

const Checker checkers[] = {
    check<EvonArgs>,
    check<EvonInfo>,
    check<std::vector<EvonInfo>>,
    check<Region>,
    check<std::vector<Region>>,
    check<Flavor>,
    check<std::vector<Flavor>>,
    check<Image>,
    check<std::vector<Image>>,
    check<ImageTokenArgs>,
    check<ImageToken>,
    check<ReleaseArgs>,
    check<Release>,
    check<ReleaseDetail>,
    check<EvonBrief>,
    check<EvonDetail>,
    check<DeploymentArgs>,
    check<DeploymentRet>,
    check<Deployment>,
    check<std::vector<Deployment>>,
    check<EvonsInstancesListArgs>,
    check<std::vector<EvonsInstancesListRet>>,
    check<LogSearchArgs>,
    check<LogSearchRet>,
    check<Autoscaling>,
    check<EvonsAutoscalingsLogsRet>,
    check<EvonOfficialRet>,
    check<FreezeEvonsResult>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  constexpr size_t n = sizeof(checkers) / sizeof(checkers[0]);
  checkers[data[0] % n](std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
