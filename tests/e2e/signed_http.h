// Raw, signed HTTP requests to a lumod process, for what the commands do not
// show (deployment origins, exact timestamps) and for requests no client
// would send (a signature over another body).
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace klumo::e2e {

class SignedHttp {
 public:
  SignedHttp(int port, std::string ak, std::string sk);

  // Sends `body` (as JSON when not empty) under a signature computed over
  // `signedBody`, which is `body` itself unless a test tampers.
  httplib::Result send(const std::string& method, const std::string& target,
                       const std::string& body = {}, const std::string* signedBody = nullptr);
  // A GET whose 200 answer is parsed; a failed test assertion otherwise.
  nlohmann::json getJson(const std::string& target);

 private:
  int port_;
  std::string ak_, sk_;
  httplib::Client cli_;
};

}  // namespace klumo::e2e
