// The operations of the controller API, by method and path below /v1.
#pragma once

#include <string>
#include <vector>

#include "lumod/model/call.h"

namespace lumod::server {

using Operation = model::Answer (*)(model::Call&);

// Whether an operation only reads the state: such a request runs beside the
// writer instead of waiting for its turn.
enum class Access { Reads, Writes };

struct Route {
  const char* method;
  // Path segments below /v1; "*" takes one segment as a parameter.
  std::vector<const char*> pattern;
  Operation operation;
  Access access;
  // The route as metrics name it: "GET /v1/evons/*/deployments".
  std::string name() const;
  // It reads the caller's images in the registry (model::Call::images).
  bool readsImages = false;
};

const std::vector<Route>& routes();

// The route for a method and the segments below /v1, filling `params`;
// nullptr when none matches.
const Route* findRoute(const std::string& method, const std::vector<std::string>& segments,
                       std::vector<std::string>& params);

}  // namespace lumod::server
