// The operations of the controller API, by method and path below /v1.
#pragma once

#include <string>
#include <vector>

#include "lumod/model/call.h"

namespace lumod::server {

using Operation = model::Answer (*)(model::Call&);

struct Route {
  const char* method;
  // Path segments below /v1; "*" takes one segment as a parameter.
  std::vector<const char*> pattern;
  Operation operation;
  // It reads the caller's images in the registry (model::Call::images).
  bool readsImages = false;
};

const std::vector<Route>& routes();

// The route for a method and the segments below /v1, filling `params`;
// nullptr when none matches.
const Route* findRoute(const std::string& method, const std::vector<std::string>& segments,
                       std::vector<std::string>& params);

}  // namespace lumod::server
