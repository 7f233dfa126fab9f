/*
 * Fills a string of n bytes from the system's preferred random generator, which needs no algorithm
 * handle opened first, and turns a failure status into an Error.
 */
#include "os/random_bytes.h"

#include <windows.h>
// after windows.h
#include <bcrypt.h>

namespace klumo::os {

Result<std::string> randomBytes(std::size_t n) {
  std::string out(n, '\0');
  NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()),
                                    static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status)) {
    return newError("random source: BCryptGenRandom failed (status " + std::to_string(status) +
                    ")");
  }
  return out;
}

}  // namespace klumo::os
