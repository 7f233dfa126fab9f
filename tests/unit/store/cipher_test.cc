#include "store/cipher.h"

#include <gtest/gtest.h>

#include "support/hex.h"

namespace klumo::store {
namespace {

using testing::unhex;

const std::string kKey = unhex("000102030405060708090a0b0c0d0e0f");

TEST(Cipher, PadsToWholeBlocksWithTheCountAsValue) {
  struct Case {
    size_t len;
    size_t padded;
    char pad;
  };
  for (Case c : {Case{0, 16, 16}, Case{1, 16, 15}, Case{15, 16, 1}, Case{16, 32, 16},
                 Case{44, 48, 4}, Case{48, 64, 16}}) {
    std::string padded = pkcs7Pad(std::string(c.len, 'x'));
    EXPECT_EQ(padded, std::string(c.len, 'x') + std::string(c.padded - c.len, c.pad)) << c.len;
  }
}

TEST(Cipher, EncryptsEachBlockOnItsOwn) {
  // The AES-128 known answer, then the same block again: no chaining, so
  // equal plain blocks give equal cipher blocks.
  std::string block = unhex("00112233445566778899aabbccddeeff");
  auto enc = encrypt(kKey, block + block);
  ASSERT_TRUE(enc.ok()) << enc.err.text();
  ASSERT_EQ(enc.value.size(), 48u);
  EXPECT_EQ(enc.value.substr(0, 16), unhex("69c4e0d86a7b0430d8cdb78070b4c55a"));
  EXPECT_EQ(enc.value.substr(16, 16), enc.value.substr(0, 16));
  auto dec = decrypt(kKey, enc.value);
  ASSERT_TRUE(dec.ok()) << dec.err.text();
  EXPECT_EQ(dec.value, block + block);
}

TEST(Cipher, KeySizesOfTheThreeAesVariants) {
  for (size_t n : {16u, 24u, 32u}) {
    std::string key(n, 'k');
    auto enc = encrypt(key, "hello");
    ASSERT_TRUE(enc.ok()) << n;
    EXPECT_EQ(decrypt(key, enc.value).value, "hello");
  }
  EXPECT_EQ(encrypt("short", "x").err.text(),
            "invalid store key size 5: the key must be 16, 24 or 32 bytes");
  EXPECT_EQ(decrypt("", std::string(16, 'x')).err.text(),
            "invalid store key size 0: the key must be 16, 24 or 32 bytes");
}

TEST(Cipher, RefusesDataWithoutUsablePadding) {
  // A block whose last plain byte announces more padding than there is data.
  auto overlong = encrypt(kKey, std::string(15, 'A') + "\xff");
  ASSERT_TRUE(overlong.ok());
  struct Case {
    std::string data;
    std::string err;
  };
  const Case cases[] = {
      {"", "invalid padding: no data"},
      {std::string(15, 'x'), "Need a multiple of the blocksize 16"},
      {std::string(33, 'x'), "Need a multiple of the blocksize 16"},
      {overlong.value.substr(0, 16), "invalid padding"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decrypt(kKey, c.data).err.text(), c.err) << c.data.size();
  }
}

}  // namespace
}  // namespace klumo::store
