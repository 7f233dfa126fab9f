// The texts of the release views, before alignment: cells separated by
// tabs, one line per row. renderIdent lines them up.
#pragma once

#include <string>
#include <vector>

#include "api/records.h"

namespace klumo::commands {

// "Mode:" and the release table of an evon, one row per release.
std::string releaseTableText(const std::string& mode,
                             const std::vector<const api::Release*>& releases);

// "Deploys:" and one row per (release, region) of an evon.
std::string evonDeploysText(const std::vector<api::ReleaseDetail>& releases);

// The nine labelled lines of one release.
std::string releaseLabelsText(const api::Release& r);

// "Deploys:" and one row per region of one release.
std::string releaseDeploysText(const std::vector<api::Runtime>& instances);

// Paths as "[a b]", "[]" for none.
std::string logPathsText(const std::vector<std::string>& paths);

}  // namespace klumo::commands
