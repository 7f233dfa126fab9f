// Which controller a command talks to: production by default, the loopback
// controller with --local, or the endpoints of a hosts-config file with
// --hosts_config.
#pragma once

#include <string>

#include "base/error.h"
#include "shell/session.h"

namespace klumo::shell {

// An endpoint record; only LumoController is used, the others are carried.
struct Endpoint {
  std::string LumoController;  // "lumo-controller": scheme, host, port; no trailing slash
  std::string LumoHost;        // "lumo-host": host and port
  std::string Indexd;          // "indexd"
};

// The production controller of this build (an https URL with no path).
Endpoint envProd();
// The local controller.
Endpoint envLocal();

// A hosts-config file that cannot be read or decoded. It stops the program:
// the entry writes its text like any error, but ends with exit status 2.
class hostsConfigError : public ErrorBase {
 public:
  explicit hostsConfigError(std::string text) : text_(std::move(text)) {}
  std::string text() const override { return text_; }
  static constexpr int kExitStatus = 2;

 private:
  std::string text_;
};

// The endpoint chosen by the root flags --local and --hosts_config. The file
// is read again on every call. A file that cannot be read or decoded stops
// the program with exit status 2 (hostsConfigError).
Result<Endpoint> getEvonEnv(const rootArgs& root);

// Decodes the content of a hosts-config file: a JSON object whose members
// are matched without regard to case; other members are ignored. Its errors
// name the record as the file's readers know it, "env".
Result<Endpoint> decodeHostsConfig(const std::string& content);

}  // namespace klumo::shell
