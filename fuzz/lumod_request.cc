// lumod's request handling without a socket: signature check, routing and
// the model over a store in a temporary folder. The input is one request:
//   byte 0         how to sign it: bit 0 unsigned (else signed with a known
//                  key pair), bit 1 the second user, bit 2 a wrong secret
//   then lines     method, target, "Name: value" headers, an empty line
//   the rest       the body
// A signed request gets its MAC over what the input holds, so most inputs
// get past the signature check into routing and the operations.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "auth/string_to_sign.h"
#include "lumod/server/service.h"
#include "lumod/server/url.h"

namespace {

struct World {
  lumod::state::Settings settings;
  lumod::state::Store store;
  std::unique_ptr<lumod::server::Service> service;
  int64_t now = 1700000000000;
};

World& world() {
  static World* w = [] {
    auto* created = new World;
    char tmpl[] = "/tmp/klumo-fuzz-lumod-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    created->settings.state = tmpl;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(world().settings.state, ec);
    });
    created->settings.users = {{"AK-ONE", "sk-one"}, {"AK-TWO", "sk-two"}};
    created->settings.settleMs = 0;
    if (created->store.open(created->settings.state)) std::abort();
    // Each request sees the clock one second later, so runs repeat.
    auto service = lumod::server::Service::create(created->settings, created->store,
                                                  [created] { return created->now += 1000; });
    if (service.err) std::abort();
    created->service = std::move(service.value);
    return created;
  }();
  return *w;
}

std::string nextLine(const std::string& in, size_t& at) {
  size_t end = in.find('\n', at);
  if (end == std::string::npos) end = in.size();
  std::string line = in.substr(at, end - at);
  at = end < in.size() ? end + 1 : end;
  return line;
}

void sign(lumod::server::Incoming& in, const std::string& ak, const std::string& sk) {
  auto t = lumod::server::parseTarget(in.target);
  std::string path = t ? t->path : in.target, rawQuery = t ? t->rawQuery : "";
  klumo::auth::SignedParts p;
  p.method = in.method;
  p.path = path;
  p.rawQuery = rawQuery;
  p.host = in.header("Host");
  p.contentType = in.header("Content-Type");
  for (const auto& [k, v] : in.headers) p.headers.emplace_back(k, v);
  p.hasBody = !in.body.empty();
  p.contentLength = static_cast<int64_t>(in.body.size());
  p.body = in.body;
  std::string mac = klumo::auth::macOf(sk, p);
  in.headers.emplace_back("Authorization", klumo::auth::authorizationValue(ak, mac));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  lumod::server::Incoming in;
  size_t at = 0;
  in.method = nextLine(input, at);
  in.target = nextLine(input, at);
  while (at < input.size()) {
    std::string line = nextLine(input, at);
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t v = line.find_first_not_of(' ', colon + 1);
    in.headers.emplace_back(line.substr(0, colon), v == std::string::npos ? "" : line.substr(v));
  }
  in.body = input.substr(at);
  if (in.header("Host").empty()) in.headers.emplace_back("Host", "127.0.0.1:3214");

  if ((mode & 1) == 0) {
    bool two = (mode & 2) != 0;
    std::string sk = two ? "sk-two" : "sk-one";
    if ((mode & 4) != 0) sk += "-wrong";
    sign(in, two ? "AK-TWO" : "AK-ONE", sk);
  }
  lumod::server::Reply r = world().service->handle(in);
  // Every answer is an HTTP status with a JSON body, and a refusal's note
  // never repeats a secret.
  if (r.status < 200 || r.status > 599 || r.body.empty()) std::abort();
  if (r.note.find("sk-one") != std::string::npos || r.note.find("sk-two") != std::string::npos) {
    std::abort();
  }
  return 0;
}
