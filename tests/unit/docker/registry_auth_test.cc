/*
 * Builds the push and pull registry credentials, decodes them with an outside tool and compares
 * the JSON inside byte for byte, which pins key order, the empty fields, the fixed user names and
 * the escaping.
 */
#include "docker/registry_auth.h"

#include <gtest/gtest.h>

#include "base/base64.h"

namespace klumo::docker {
namespace {

std::string decode(const std::string& b64) {
  // Decoded with openssl's own tool, so the test does not trust our encoder.
  std::string cmd = "printf '%s' '" + b64 + "' | openssl base64 -d -A";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(RegistryAuth, CompactSortedRecordInStandardBase64) {
  std::string push = genDockerAuth("t0k+n/=", "127.0.0.1:5000");
  EXPECT_EQ(decode(push),
            "{\"auth\":\"\",\"email\":\"\",\"password\":\"t0k+n/=\","
            "\"serveraddress\":\"127.0.0.1:5000\",\"username\":\"__KEVONCTL__\"}");
  // Padded base64 comes in groups of four, so another length would mean lost padding; the
  // character check below also rules out the URL-safe '-' and '_'.
  EXPECT_EQ(push.size() % 4, 0u);
  EXPECT_EQ(
      push.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
      std::string::npos);

  std::string pull = genDockerAuthForPull("a\"<b>&", "reg");
  EXPECT_EQ(decode(pull),
            "{\"auth\":\"\",\"email\":\"\",\"password\":\"a\\\"\\u003cb\\u003e\\u0026\","
            "\"serveraddress\":\"reg\",\"username\":\"__KEVONCTL_PULL__\"}");
}

}  // namespace
}  // namespace klumo::docker
