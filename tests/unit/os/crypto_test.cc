// The system's HMAC-SHA1 against the published known answers of RFC 2202, on
// both systems' back-ends (AES has its known answers in the store's tests).
#include <gtest/gtest.h>

#include <string>

#include "os/keyed_hmac.h"
#include "support/hex.h"

namespace klumo::os {
namespace {

using testing::hex;

TEST(KeyedHmac, KnownAnswersWithTheKeyChangingAndComingBack) {
  struct Case {
    std::string key, data, mac;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      // A key longer than the block is hashed first.
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  KeyedHmac hmac;
  // Twice through, so that each key follows another one and is reused.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      hmac.begin(c.key);
      // Fed in two pieces: the MAC is of the whole text.
      hmac.update(std::string_view(c.data).substr(0, 3));
      hmac.update(std::string_view(c.data).substr(3));
      EXPECT_EQ(hex(hmac.final()), c.mac) << c.data;
    }
  }
}

}  // namespace
}  // namespace klumo::os
