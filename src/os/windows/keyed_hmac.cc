#include "os/keyed_hmac.h"

#include <windows.h>
// after windows.h
#include <bcrypt.h>

#include <cstdlib>

namespace klumo::os {

namespace {

// The provider is opened once per process and kept to its end.
BCRYPT_ALG_HANDLE hmacSha1() {
  static BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA1_ALGORITHM, nullptr,
                                    BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0) {
      std::abort();  // the system's crypto is missing: no request can be signed
    }
    return h;
  }();
  return alg;
}

PUCHAR bytes(std::string_view s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }

}  // namespace

struct KeyedHmac::State {
  BCRYPT_HASH_HANDLE hash = nullptr;

  void close() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    hash = nullptr;
  }
  ~State() { close(); }
};

KeyedHmac::KeyedHmac() : state_(std::make_unique<State>()) {}
KeyedHmac::~KeyedHmac() = default;

void KeyedHmac::begin(std::string_view key) {
  state_->close();
  if (BCryptCreateHash(hmacSha1(), &state_->hash, nullptr, 0, bytes(key),
                       static_cast<ULONG>(key.size()), 0) != 0) {
    std::abort();
  }
}

void KeyedHmac::update(std::string_view piece) {
  BCryptHashData(state_->hash, bytes(piece), static_cast<ULONG>(piece.size()), 0);
}

std::string KeyedHmac::final() {
  std::string out(20, '\0');
  BCryptFinishHash(state_->hash, reinterpret_cast<PUCHAR>(out.data()), 20, 0);
  state_->close();
  return out;
}

}  // namespace klumo::os
