// A credentials file as found on disk: decrypting any bytes and decoding
// whatever comes out must end in a pair or an error. A pair that decodes is
// written again and must read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/cipher.h"
#include "store/digest_auth.h"

namespace {

void decodeAndRoundTrip(const std::string& text) {
  auto conf = klumo::store::decodeDigestAuth(text);
  if (!conf.ok()) return;
  auto again = klumo::store::decodeDigestAuth(klumo::store::encodeDigestAuth(conf.value));
  if (!again.ok() || again.value.AccessKey != conf.value.AccessKey ||
      again.value.SecretKey != conf.value.SecretKey) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::string_view key = "0123456789abcdef";
  std::string_view file(reinterpret_cast<const char*>(data), size);
  auto plain = klumo::store::decrypt(key, file);
  if (plain.ok()) decodeAndRoundTrip(plain.value);
  // The same bytes taken as the JSON inside a file reach the decoder directly.
  decodeAndRoundTrip(std::string(file));
  return 0;
}
