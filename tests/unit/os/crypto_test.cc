// The system's crypto against published known answers: RFC 2202 for
// HMAC-SHA1, FIPS-197 appendix C for AES. Both systems' back-ends must match.
#include <gtest/gtest.h>

#include <string>

#include "os/aes_blocks.h"
#include "os/keyed_hmac.h"

namespace klumo::os {
namespace {

std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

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

TEST(AesBlocks, KnownAnswersBothWaysBlockByBlock) {
  struct Case {
    std::string key, plain, cipher;
  };
  const std::string plain = "00112233445566778899aabbccddeeff";
  const Case cases[] = {
      {"000102030405060708090a0b0c0d0e0f", plain, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", plain,
       "8ea2b7ca516745bfeafc49904b496089"},
      // Two equal blocks encrypt to two equal blocks: no chaining.
      {"000102030405060708090a0b0c0d0e0f", plain + plain,
       "69c4e0d86a7b0430d8cdb78070b4c55a69c4e0d86a7b0430d8cdb78070b4c55a"},
  };
  for (const Case& c : cases) {
    auto enc = aesBlocks(unhex(c.key), unhex(c.plain), true);
    ASSERT_TRUE(enc.ok()) << enc.err.text();
    EXPECT_EQ(hex(enc.value), c.cipher);
    auto dec = aesBlocks(unhex(c.key), enc.value, false);
    ASSERT_TRUE(dec.ok()) << dec.err.text();
    EXPECT_EQ(hex(dec.value), c.plain);
  }
}

}  // namespace
}  // namespace klumo::os
