// The regions a release can be deployed to and the flavors (machine sizes)
// a release can name: built-in defaults, or the lists of a catalog file.
#pragma once

#include <string>
#include <vector>

#include "api/records.h"
#include "base/error.h"

namespace lumod::state {

struct Catalog {
  std::vector<klumo::api::Region> regions;
  std::vector<klumo::api::Flavor> flavors;

  bool hasRegion(const std::string& name) const;
  bool hasFlavor(const std::string& name) const;
  // "z0, z1": the names, for descriptions that list the choices.
  std::string regionNames() const;
  std::string flavorNames() const;
};

// Two regions and three flavors, one without a disk value and one with a GPU.
Catalog defaultCatalog();

// A JSON object {"regions": [...], "flavors": [...]} in the controller's own
// record form; a list that is absent keeps its default, an empty one stays
// empty.
klumo::Result<Catalog> loadCatalog(const std::string& path);

}  // namespace lumod::state
