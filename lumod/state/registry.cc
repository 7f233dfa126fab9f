#include "lumod/state/registry.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/context.h"
#include "http/body.h"
#include "http/client.h"
#include "http/transport.h"
#include "rpc/http_error.h"
#include "text/time_parse.h"

namespace lumod::state {
namespace {

using nlohmann::json;

constexpr const char* kPullUser = "__KEVONCTL_PULL__";
constexpr const char* kManifestTypes =
    "application/vnd.docker.distribution.manifest.v2+json, "
    "application/vnd.oci.image.manifest.v1+json";
// The most one answer of the registry may hold: a catalog page of 1000
// names, a tag list, a manifest or an image's config.
constexpr size_t kMaxAnswer = 8 << 20;

// One reading of the registry: the pull user's credentials on every
// request, and one deadline for the whole reading.
struct Reader {
  klumo::http::Client& client;
  klumo::Ctx ctx;
  std::string base, authorization;

  // A 404 reads as JSON null when `missingIsNull`: a repository shows in
  // the catalog as soon as a push starts uploading, before it has any tag.
  klumo::Result<json> get(const std::string& path, const std::string& accept = "",
                          bool missingIsNull = false) const {
    auto req = klumo::http::NewRequest("GET", base + path);
    if (req.err) return req.err;
    req.value->header.Set("Authorization", authorization);
    if (!accept.empty()) req.value->header.Set("Accept", accept);
    auto res = client.Do(ctx, std::move(req.value));
    if (res.err) return klumo::newError("registry: " + res.err.text());
    auto& r = *res.value;
    auto body = klumo::http::readAll(*r.body, r.contentLength, kMaxAnswer);
    r.body->Close();
    std::string where = "registry: GET " + path + ": ";
    if (r.statusCode == 404 && missingIsNull) return json();
    if (r.statusCode != 200)
      return klumo::newError(where + "status " + std::to_string(r.statusCode));
    if (body.err) return klumo::newError(where + body.err.text());
    auto j = json::parse(body.value, nullptr, false);
    if (j.is_discarded()) return klumo::newError(where + "not JSON");
    return j;
  }
};

// The creation time of an image: the "created" member of its config blob.
klumo::text::Time createdOf(const Reader& reg, const std::string& repo, const std::string& tag) {
  klumo::text::Time t;
  auto manifest = reg.get("/v2/" + repo + "/manifests/" + tag, kManifestTypes);
  if (manifest.err || !manifest.value.contains("config")) return t;
  auto digest = manifest.value["config"].value("digest", "");
  auto config = reg.get("/v2/" + repo + "/blobs/" + digest);
  if (config.err || !config.value["created"].is_string()) return t;
  auto parsed = klumo::text::parseRFC3339(config.value["created"].get<std::string>());
  return parsed.err ? t : parsed.value;
}

std::shared_ptr<klumo::http::Transport> registryTransport(std::chrono::milliseconds connect) {
  klumo::http::CurlOptions o;
  o.direct = true;  // the registry beside lumod, as push and pull tokens name it
  o.connectTimeout = connect;
  return klumo::http::NewCurlTransport(o);
}

}  // namespace

Registry::Registry(std::string address, std::string token, RegistryLimits limits)
    : address_(std::move(address)), token_(std::move(token)), limits_(limits) {}

// A registry that cannot be read is the controller's failure; the user learns
// which registry and why (the texts hold no credentials).
klumo::Error Registry::unreadable(const klumo::Error& err) const {
  return klumo::rpc::NewHTTPError(
      klumo::rpc::ErrInternalError.Code(), klumo::rpc::ErrInternalError.Err(),
      "The image registry " + address_ + " cannot be read: " + err.text());
}

klumo::Result<std::vector<klumo::api::Image>> Registry::images(int64_t uid) const {
  // Connections live for one listing: a listing is rare, and a registry
  // restarted between two keeps no stale connection here.
  klumo::http::Client client(registryTransport(limits_.connect));
  Reader reg{client, klumo::Context::WithTimeout(klumo::Context::Background(), limits_.read),
             "http://" + address_,
             "Basic " + klumo::base64Encode(std::string(kPullUser) + ":" + token_)};
  // One page of the catalog: the registry serves at most 1000 names a page,
  // far more than the users of a local controller push.
  auto catalog = reg.get("/v2/_catalog?n=1000");
  if (catalog.err) return unreadable(catalog.err);
  std::string prefix = namespaceOf(uid) + "/";
  std::vector<klumo::api::Image> list;
  for (const auto& repo : catalog.value.value("repositories", json::array())) {
    if (!repo.is_string()) continue;
    std::string name = repo.get<std::string>();
    if (name.rfind(prefix, 0) != 0) continue;
    auto tags = reg.get("/v2/" + name + "/tags/list", "", true);
    if (tags.err) return unreadable(tags.err);
    if (!tags.value.is_object()) continue;
    auto tagList = tags.value.value("tags", json::array());
    if (!tagList.is_array()) continue;
    for (const auto& tag : tagList) {
      if (!tag.is_string()) continue;
      std::string t = tag.get<std::string>();
      list.push_back({name.substr(prefix.size()), t, createdOf(reg, name, t)});
    }
  }
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return a.Name != b.Name ? a.Name < b.Name : a.Tag < b.Tag;
  });
  return list;
}

}  // namespace lumod::state
