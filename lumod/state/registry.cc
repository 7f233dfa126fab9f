#include "lumod/state/registry.h"

#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "rpc/http_error.h"
#include "text/time_parse.h"

namespace lumod::state {
namespace {

using nlohmann::json;

constexpr const char* kPullUser = "__KEVONCTL_PULL__";
constexpr const char* kManifestTypes =
    "application/vnd.docker.distribution.manifest.v2+json, "
    "application/vnd.oci.image.manifest.v1+json";

// A 404 reads as JSON null when `missingIsNull`: a repository shows in the
// catalog as soon as a push starts uploading, before it has any tag.
klumo::Result<json> getJson(httplib::Client& cli, const std::string& path,
                            const httplib::Headers& headers = {}, bool missingIsNull = false) {
  auto res = cli.Get(path.c_str(), headers);
  if (!res)
    return klumo::newError("registry: GET " + path + ": " + httplib::to_string(res.error()));
  if (res->status == 404 && missingIsNull) return json();
  if (res->status != 200) {
    return klumo::newError("registry: GET " + path + ": status " + std::to_string(res->status));
  }
  auto j = json::parse(res->body, nullptr, false);
  if (j.is_discarded()) return klumo::newError("registry: GET " + path + ": not JSON");
  return j;
}

// The creation time of an image: the "created" member of its config blob.
klumo::text::Time createdOf(httplib::Client& cli, const std::string& repo, const std::string& tag) {
  klumo::text::Time t;
  auto manifest = getJson(cli, "/v2/" + repo + "/manifests/" + tag, {{"Accept", kManifestTypes}});
  if (manifest.err || !manifest.value.contains("config")) return t;
  auto digest = manifest.value["config"].value("digest", "");
  auto config = getJson(cli, "/v2/" + repo + "/blobs/" + digest);
  if (config.err || !config.value["created"].is_string()) return t;
  auto parsed = klumo::text::parseRFC3339(config.value["created"].get<std::string>());
  return parsed.err ? t : parsed.value;
}

}  // namespace

// A registry that cannot be read is the controller's failure; the user learns
// which registry and why (the texts hold no credentials).
klumo::Error Registry::unreadable(const klumo::Error& err) const {
  return klumo::rpc::NewHTTPError(
      klumo::rpc::ErrInternalError.Code(), klumo::rpc::ErrInternalError.Err(),
      "The image registry " + address_ + " cannot be read: " + err.text());
}

klumo::Result<std::vector<klumo::api::Image>> Registry::images(int64_t uid) const {
  httplib::Client cli("http://" + address_);
  cli.set_basic_auth(kPullUser, token_.c_str());
  cli.set_connection_timeout(5);
  cli.set_read_timeout(10);
  // One page of the catalog: the registry serves at most 1000 names a page,
  // far more than the users of a local controller push.
  auto catalog = getJson(cli, "/v2/_catalog?n=1000");
  if (catalog.err) return unreadable(catalog.err);
  std::string prefix = namespaceOf(uid) + "/";
  std::vector<klumo::api::Image> list;
  for (const auto& repo : catalog.value.value("repositories", json::array())) {
    if (!repo.is_string()) continue;
    std::string name = repo.get<std::string>();
    if (name.rfind(prefix, 0) != 0) continue;
    auto tags = getJson(cli, "/v2/" + name + "/tags/list", {}, true);
    if (tags.err) return unreadable(tags.err);
    if (!tags.value.is_object()) continue;
    auto tagList = tags.value.value("tags", json::array());
    if (!tagList.is_array()) continue;
    for (const auto& tag : tagList) {
      if (!tag.is_string()) continue;
      std::string t = tag.get<std::string>();
      list.push_back({name.substr(prefix.size()), t, createdOf(cli, name, t)});
    }
  }
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return a.Name != b.Name ? a.Name < b.Name : a.Tag < b.Tag;
  });
  return list;
}

}  // namespace lumod::state
