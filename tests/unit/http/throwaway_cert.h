// A self-signed certificate for 127.0.0.1, made with the openssl tool in a
// folder of its own for this run only.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace klumo::testing {

// The folder holding cert.pem and key.pem; empty when openssl failed.
inline std::string makeThrowawayCert() {
  char tmpl[] = "/tmp/klumo-cert-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return "";
  std::string dir = tmpl;
  std::string cmd =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
      " -keyout " +
      dir + "/key.pem -out " + dir + "/cert.pem 2>/dev/null";
  return std::system(cmd.c_str()) == 0 ? dir : "";
}

}  // namespace klumo::testing
