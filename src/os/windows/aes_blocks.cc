#include "os/aes_blocks.h"

#include <windows.h>
// after windows.h
#include <bcrypt.h>

namespace klumo::os {

namespace {

// AES with no chaining: each block on its own. Opened once per process.
BCRYPT_ALG_HANDLE aesEcb() {
  static BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (BCryptOpenAlgorithmProvider(&h, BCRYPT_AES_ALGORITHM, nullptr, 0) != 0) return h;
    auto mode = reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB));
    if (BCryptSetProperty(h, BCRYPT_CHAINING_MODE, mode, sizeof(BCRYPT_CHAIN_MODE_ECB), 0) != 0) {
      BCryptCloseAlgorithmProvider(h, 0);
      h = nullptr;
    }
    return h;
  }();
  return alg;
}

}  // namespace

Result<std::string> aesBlocks(std::string_view key, std::string_view data, bool encrypt) {
  BCRYPT_ALG_HANDLE alg = aesEcb();
  BCRYPT_KEY_HANDLE k = nullptr;
  if (alg == nullptr ||
      BCryptGenerateSymmetricKey(alg, &k, nullptr, 0,
                                 reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                                 static_cast<ULONG>(key.size()), 0) != 0) {
    return newError("cannot prepare the AES cipher");
  }
  std::string out(data.size(), '\0');
  auto in = reinterpret_cast<PUCHAR>(const_cast<char*>(data.data()));
  auto to = reinterpret_cast<PUCHAR>(out.data());
  auto size = static_cast<ULONG>(data.size());
  ULONG done = 0;
  NTSTATUS st = encrypt ? BCryptEncrypt(k, in, size, nullptr, nullptr, 0, to, size, &done, 0)
                        : BCryptDecrypt(k, in, size, nullptr, nullptr, 0, to, size, &done, 0);
  // The key object holds the schedule; destroying it wipes it.
  BCryptDestroyKey(k);
  if (st != 0 || done != size) return newError("AES failed");
  return out;
}

}  // namespace klumo::os
