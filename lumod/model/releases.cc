#include "lumod/model/releases.h"

#include "lumod/model/access.h"
#include "lumod/model/fleet.h"
#include "lumod/runtime/container_env.h"
#include "lumod/state/registry.h"

namespace lumod::model {
namespace {

namespace api = klumo::api;

// Every release runs in the platform's one network mode.
constexpr const char* kNetwork = "bridge";

bool isVersionText(const std::string& v) {
  if (v.empty() || v.size() > 64) return false;
  for (size_t i = 0; i < v.size(); ++i) {
    char ch = v[i];
    bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!alnum && (i == 0 || (ch != '.' && ch != '_' && ch != '-'))) return false;
  }
  return true;
}

klumo::Error checkImage(const Call& c, const EvonRow& evon, const std::string& image) {
  auto colon = image.rfind(':');
  auto slash = image.rfind('/');
  if (image.empty() || colon == std::string::npos || colon == 0 || colon + 1 == image.size() ||
      (slash != std::string::npos && slash > colon)) {
    return state::invalidArgs("Invalid image \"" + image +
                              "\": give NAME:TAG as the `image` command lists it.");
  }
  if (c.world.registry == nullptr) return {};
  // Only the owner changes an evon, so the caller's images are the evon's;
  // the check is never skipped.
  if (c.images == nullptr || evon.owner != c.uid)
    return klumo::newError("the owner's images were not read for this release");
  if (c.images->err) return c.images->err;
  for (const auto& i : c.images->value) {
    if (i.Name + ":" + i.Tag == image) return {};
  }
  return state::invalidArgs("Image " + image + " is not in the registry; push it first.");
}

// A container of the release starts in every region only with an
// environment the system takes; refused here, it is not a deployment that
// never starts.
klumo::Error checkEnvSize(const api::EnvMap& env) {
  for (const auto& [scope, vars] : env) {
    auto merged = runtime::envFor(env, scope);
    if (merged.err)
      return state::invalidArgs("The env of scope " + scope + ": " + merged.err.text() + ".");
    for (const auto& v : merged.value) {
      if (v.size() > runtime::kMaxEnvEntry) {
        return state::invalidArgs("A variable of env scope " + scope + " is " +
                                  std::to_string(v.size()) +
                                  " bytes as KEY=VALUE; a container starts with at most " +
                                  std::to_string(runtime::kMaxEnvEntry) + " bytes a variable.");
      }
    }
    size_t total = runtime::envSize(merged.value);
    if (total > runtime::kMaxEnvTotal) {
      return state::invalidArgs("The env of scope " + scope + " takes " + std::to_string(total) +
                                " bytes; a container starts with at most " +
                                std::to_string(runtime::kMaxEnvTotal) +
                                " bytes of environment (each KEY=VALUE, its ending NUL and " +
                                std::to_string(sizeof(char*)) + " bytes more).");
    }
  }
  return {};
}

klumo::Error checkReleaseArgs(const Call& c, const EvonRow& evon, const api::ReleaseArgs& a) {
  if (!isVersionText(a.Verstr)) {
    return state::invalidArgs(
        "Invalid version \"" + a.Verstr +
        "\": use 1 to 64 letters, digits, '.', '_' and '-', starting with a letter "
        "or digit.");
  }
  if (!c.world.catalog.hasFlavor(a.Flavor)) {
    return state::invalidArgs("Unknown flavor \"" + a.Flavor + "\"; choose one of " +
                              c.world.catalog.flavorNames() + ".");
  }
  if (a.Port > 65535)
    return state::invalidArgs("Port " + std::to_string(a.Port) + " is out of range.");
  for (const auto& [scope, vars] : a.Env) {
    if (scope != "global" && !c.world.catalog.hasRegion(scope)) {
      return state::invalidArgs("Unknown env scope \"" + scope + "\"; use global or a region (" +
                                c.world.catalog.regionNames() + ").");
    }
    for (const auto& v : vars) {
      if (v.Key.empty())
        return state::invalidArgs("An env variable of scope " + scope + " has no key.");
    }
  }
  if (auto err = checkEnvSize(a.Env)) return err;
  return checkImage(c, evon, a.Image);
}

api::Release releaseFromRow(const std::string& args, int64_t ctimeMs) {
  api::ReleaseArgs a;
  // The row holds what createRelease wrote, so it always decodes.
  api::decodeJson(args, a);
  api::Release r;
  r.Verstr = a.Verstr;
  r.Desc = a.Desc;
  r.Image = a.Image;
  r.Flavor = a.Flavor;
  r.Network = kNetwork;
  r.HealthCk = a.HealthCk;
  if (!a.Env.empty()) r.Env = a.Env;
  r.LogFilePaths = a.LogFilePaths;
  r.Ctime = timeAt(ctimeMs);
  return r;
}

std::vector<api::Release> releasesOf(const Call& c, const std::string& evon) {
  auto q = c.tx.sql("SELECT args, ctime_ms FROM releases WHERE evon = ? ORDER BY seq");
  q.bind(evon);
  std::vector<api::Release> list;
  while (q.step()) list.push_back(releaseFromRow(q.text(0), q.integer(1)));
  return list;
}

api::ReleaseDetail detailOf(const Call& c, const std::string& evon, const api::Release& r,
                            const std::string& region) {
  api::ReleaseDetail d;
  static_cast<api::Release&>(d) = r;
  d.Instances = runtimesOf(c, evon, r.Verstr, region);
  return d;
}

klumo::Result<api::Release> readableRelease(const Call& c) {
  auto e = evonFor(c, c.param(0), Need::Read);
  if (e.err) return e.err;
  auto r = findRelease(c, c.param(0), c.param(1));
  if (!r)
    return state::notFound("Release " + c.param(1) + " of evon " + c.param(0) + " is not found.");
  return *r;
}

}  // namespace

std::optional<api::Release> findRelease(const Call& c, const std::string& evon,
                                        const std::string& verstr) {
  auto q = c.tx.sql("SELECT args, ctime_ms FROM releases WHERE evon = ? AND verstr = ?");
  q.bind(evon).bind(verstr);
  if (!q.step()) return std::nullopt;
  return releaseFromRow(q.text(0), q.integer(1));
}

Answer createRelease(Call& c) {
  if (c.param(0).empty()) {
    return state::invalidArgs("The evon name is missing: the release names no evon (evonname).");
  }
  auto e = evonFor(c, c.param(0), Need::Change);
  if (e.err) return e.err;
  api::ReleaseArgs args;
  if (auto err = decodeBody(c, args)) return err;
  if (auto err = checkReleaseArgs(c, e.value, args)) return err;
  if (findRelease(c, e.value.name, args.Verstr)) {
    return state::conflict("Release " + args.Verstr + " of evon " + e.value.name +
                           " already exists; give the new release another version.");
  }
  c.tx.sql(
          "INSERT INTO releases (evon, verstr, seq, args, ctime_ms) VALUES "
          "(?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM releases), ?, ?)")
      .bind(e.value.name)
      .bind(args.Verstr)
      .bind(encode(args))
      .bind(c.nowMs)
      .run();
  return done();
}

Answer getEvonInfoBrief(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Read);
  if (e.err) return e.err;
  api::EvonBrief brief{e.value.mode, releasesOf(c, e.value.name)};
  return encode(brief);
}

Answer getEvonInfoDetail(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Read);
  if (e.err) return e.err;
  api::EvonDetail detail;
  detail.Mode = e.value.mode;
  for (const auto& r : releasesOf(c, e.value.name)) {
    detail.ReleaseDetail.push_back(detailOf(c, e.value.name, r, c.arg("region")));
  }
  return encode(detail);
}

Answer getReleaseInfoBrief(Call& c) {
  auto r = readableRelease(c);
  if (r.err) return r.err;
  return encode(r.value);
}

Answer getReleaseInfoDetail(Call& c) {
  auto r = readableRelease(c);
  if (r.err) return r.err;
  return encode(detailOf(c, c.param(0), r.value, ""));
}

}  // namespace lumod::model
