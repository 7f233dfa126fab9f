// One request as lumod's service sees it, and its answer. The HTTP layer
// fills an Incoming from the wire and writes the Reply back; everything in
// between (signature, routing, model) works on these plain records, so it can
// be driven without a socket.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumod::server {

struct Incoming {
  std::string method;
  std::string target;  // the request target as received: raw path and raw query
  // Header names in canonical form (Content-Type), in arrival order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first value of a header, or empty. `name` is canonical.
  const std::string& header(const std::string& name) const {
    static const std::string kNone;
    for (const auto& [k, v] : headers) {
      if (k == name) return v;
    }
    return kNone;
  }
};

struct Reply {
  int status = 200;
  std::string body;  // a JSON document unless contentType says otherwise
  // What the access log adds after the status (never a secret): the reason a
  // request was refused when the answer itself stays terse.
  std::string note;
  // The operation's place in the route table, for the metrics; -1 when the
  // request reached none.
  int route = -1;
  std::string contentType;  // empty: application/json
};

}  // namespace lumod::server
