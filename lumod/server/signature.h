// The signature check of every /v1 request: the Authorization header must be
// "Kelto AK:MAC" for a known access key, where MAC is the URL-safe base64 of
// HMAC-SHA1 under that user's secret key over the request's string to sign,
// recomputed here from the request exactly as it arrived.
#pragma once

#include <map>
#include <string>

#include "lumod/server/exchange.h"
#include "lumod/server/url.h"

namespace lumod::server {

struct Verdict {
  bool ok = false;
  std::string accessKey;  // the signer, when ok
  std::string reason;     // why not, for the log; never holds a secret
  // Whether the MAC vouches for the body: true when there is none, false
  // when the content type left the body out of the string to sign.
  bool bodyCovered = true;
};

// `users` maps access keys to secret keys. The MACs are compared in
// constant time.
Verdict verifySignature(const Incoming& in, const Target& target,
                        const std::map<std::string, std::string>& users);

}  // namespace lumod::server
