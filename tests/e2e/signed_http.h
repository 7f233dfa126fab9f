// Raw, signed HTTP requests to a lumod process, for what the commands do not
// show (deployment origins, exact timestamps) and for requests no client
// would send (a signature over another body).
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace httplib {
class Client;
}

namespace klumo::e2e {

// What lumod answered (no answer: an empty optional).
struct Reply {
  int status = 0;
  std::string body;
};

class SignedHttp {
 public:
  SignedHttp(int port, std::string ak, std::string sk);
  ~SignedHttp();

  // Sends `body` (as JSON when not empty) under a signature computed over
  // `signedBody`, which is `body` itself unless a test tampers.
  std::optional<Reply> send(const std::string& method, const std::string& target,
                            const std::string& body = {}, const std::string* signedBody = nullptr);
  // A GET whose 200 answer is parsed; a failed test assertion otherwise.
  nlohmann::json getJson(const std::string& target);

 private:
  int port_;
  std::string ak_, sk_;
  // Behind a pointer, so that the tests that use this class do not parse
  // the HTTP library.
  std::unique_ptr<httplib::Client> cli_;
};

}  // namespace klumo::e2e
