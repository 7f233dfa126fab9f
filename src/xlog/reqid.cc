#include "xlog/reqid.h"

#include <chrono>
#include <cstdint>

#include "base/base64.h"
#include "os/process.h"

namespace klumo::xlog {

namespace {

const uint32_t kPid = os::processId();

}  // namespace

std::string defaultGenReqId() {
  int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  unsigned char b[12];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(kPid >> (8 * i));
  auto un = static_cast<uint64_t>(nanos);
  for (int i = 0; i < 8; ++i) b[4 + i] = static_cast<unsigned char>(un >> (8 * i));
  // 12 bytes are four whole groups of three: no fill characters.
  return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(b), sizeof b));
}

std::function<std::string()> genReqId = defaultGenReqId;

}  // namespace klumo::xlog
