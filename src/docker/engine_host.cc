#include "docker/engine_host.h"

namespace klumo::docker {

namespace {

// host[:port][/path] of a tcp address, with the texts a URL parser gives for
// the two usual mistakes.
Error splitTcp(const std::string& rest, EngineHost& h) {
  size_t slash = rest.find('/');
  std::string hostPort = rest.substr(0, slash);
  if (slash != std::string::npos) h.basePath = rest.substr(slash);
  std::string url = "tcp://" + rest;
  for (char c : rest) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
      return newError("parse \"" + url + "\": invalid character in host name or path");
    }
  }
  size_t colon = hostPort.rfind(':');
  if (colon != std::string::npos && hostPort.find(']', colon) == std::string::npos) {
    std::string port = hostPort.substr(colon + 1);
    for (char c : port) {
      if (c < '0' || c > '9') {
        std::string text = "parse \"";
        text.append(url).append("\": invalid port \":").append(port).append("\" after host");
        return newError(std::move(text));
      }
    }
  }
  if (hostPort.empty()) return newError("parse \"" + url + "\": missing host");
  h.addr = hostPort;
  // The prefix is joined with "/v1.20/...": a trailing "/" would double it.
  while (!h.basePath.empty() && h.basePath.back() == '/') h.basePath.pop_back();
  return Error();
}

}  // namespace

Result<EngineHost> parseEngineHost(std::string_view text) {
  EngineHost h;
  h.text = std::string(text);
  size_t sep = text.find("://");
  if (sep == std::string_view::npos) {
    return newError("unable to parse docker host `" + h.text + "`");
  }
  h.proto = std::string(text.substr(0, sep));
  std::string rest(text.substr(sep + 3));
  if (h.proto == "tcp") {
    if (Error err = splitTcp(rest, h)) return err;
    return h;
  }
  if (h.proto == "unix" || h.proto == "npipe") {
    h.addr = rest;
    return h;
  }
  return newError("unsupported protocol scheme \"" + h.proto + "\"");
}

}  // namespace klumo::docker
