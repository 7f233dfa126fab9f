// The request signer: a transport that sets the Authorization header from
// the user's keys and hands the request on to the transport it wraps.
#pragma once

#include <memory>
#include <string>

#include "auth/string_to_sign.h"
#include "base/error.h"
#include "http/transport.h"

namespace klumo::auth {

struct Mac {
  std::string AccessKey;
  std::string SecretKey;  // the HMAC key; never sent, never logged
};

// The 20-byte MAC of `req` under `secretKey`. May replace the body with a
// buffered one (to read it for the MAC and still send it); fails when the
// body cannot be buffered.
Result<std::string> SignRequest(std::string_view secretKey, http::Request& req);

class Transport : public http::Transport {
 public:
  // A null `inner` means the default transport.
  Transport(Mac mac, std::shared_ptr<http::Transport> inner);

  // Signs `req`, sets "Authorization" (replacing any value) and forwards it.
  // A signing failure returns before anything is sent.
  Result<std::unique_ptr<http::Response>> RoundTrip(const Ctx& ctx, http::Request& req) override;
  std::shared_ptr<http::Transport> NestedObject() const override { return inner_; }

 private:
  const Mac mac_;
  const std::shared_ptr<http::Transport> inner_;
};

}  // namespace klumo::auth
