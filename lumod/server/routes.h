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
};

const std::vector<Route>& routes();

// The operation for a method and the segments below /v1, filling `params`;
// nullptr when none matches.
Operation findRoute(const std::string& method, const std::vector<std::string>& segments,
                    std::vector<std::string>& params);

}  // namespace lumod::server
