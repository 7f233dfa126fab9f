// The stored credential pair: the property "digestauth", a compact JSON
// object {"access_key":...,"secret_key":...}.
#pragma once

#include <string>

#include "base/error.h"
#include "store/store_key.h"

namespace klumo::store {

inline constexpr const char* kDigestAuthProperty = "digestauth";

struct digestAuthConf {
  std::string AccessKey;
  std::string SecretKey;
};

// The property's text for a pair: members in this order, no white space,
// < > & written as \u003c \u003e \u0026.
std::string encodeDigestAuth(const digestAuthConf& conf);

// Reads the property's text; absent members stay empty, others are ignored.
Result<digestAuthConf> decodeDigestAuth(const std::string& text);

Error SaveDigestAuth(const StoreConfig& cfg, const std::string& accessKey,
                     const std::string& secretKey, const std::string& tool);

Result<digestAuthConf> LoadDigestAuth(const StoreConfig& cfg, const std::string& tool);

}  // namespace klumo::store
