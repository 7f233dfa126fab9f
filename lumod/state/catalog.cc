/*
 * Supplies the lists of regions and flavors and answers whether a name is in them. loadCatalog
 * starts from the built-in defaults and decodes into a list only when the file has its key,
 * passing decoding errors up with the path and the list's name.
 */
#include "lumod/state/catalog.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "api/codec.h"

namespace lumod::state {
namespace {

// Works for any record with a Name; the match is exact and case-sensitive.
template <class T>
bool hasName(const std::vector<T>& list, const std::string& name) {
  for (const auto& e : list) {
    if (e.Name == name) return true;
  }
  return false;
}

template <class T>
std::string names(const std::vector<T>& list) {
  std::string out;
  // The separator is added only once out holds text, so none leads or trails; an empty list gives
  // an empty string.
  for (const auto& e : list) out += (out.empty() ? "" : ", ") + e.Name;
  return out;
}

}  // namespace

bool Catalog::hasRegion(const std::string& name) const { return hasName(regions, name); }
bool Catalog::hasFlavor(const std::string& name) const { return hasName(flavors, name); }
std::string Catalog::regionNames() const { return names(regions); }
std::string Catalog::flavorNames() const { return names(flavors); }

Catalog defaultCatalog() {
  Catalog c;
  c.regions = {{"z0", "East China (local)"}, {"z1", "North China (local)"}};
  c.flavors = {
      {"C1M1", 1, 1024, "", ""},
      {"C2M4", 2, 4096, "40GB", ""},
      {"G4M16", 4, 16384, "100GB", "1x T4"},
  };
  return c;
}

klumo::Result<Catalog> loadCatalog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return klumo::newError("cannot read the catalog " + path);
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions off, malformed text yields a discarded value, which is no object, so it ends
  // in the same error as a valid array.
  auto j = nlohmann::json::parse(text.str(), nullptr, false);
  if (!j.is_object()) return klumo::newError("catalog " + path + ": not a JSON object");
  Catalog c = defaultCatalog();
  // Each list is read with the controller's own record readers.
  if (j.contains("regions")) {
    if (auto err = klumo::api::decodeJson(j["regions"].dump(), c.regions)) {
      return klumo::wrapf("catalog " + path + ": regions: ", err);
    }
  }
  if (j.contains("flavors")) {
    if (auto err = klumo::api::decodeJson(j["flavors"].dump(), c.flavors)) {
      return klumo::wrapf("catalog " + path + ": flavors: ", err);
    }
  }
  return c;
}

}  // namespace lumod::state
