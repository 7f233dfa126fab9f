// Who may do what with an evon.
//
//   PRIVATE    only its owner sees or touches it; to everybody else it does
//              not exist (404), an application for access included.
//   PUBLIC     listed to every user; anybody may read it and apply for it.
//   PROTECTED  hidden from the lists of others until they apply; reading it
//              needs an application (403 without one), which is granted at once.
//
// Changing an evon (releases, deployments, its rules) is for its owner only
// (403 for a user who can see it). A frozen evon (after the operator's user
// clean-up) can still be read and deleted but takes no new releases or
// deployments.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "lumod/model/call.h"

namespace lumod::model {

struct EvonRow {
  std::string name;
  int64_t owner = 0;
  std::string mode;
  std::string desc;
  bool official = false;
  bool frozen = false;
};

enum class Need { Read, Change };

// The evon named `name` unless it is missing or another user's private one
// (both 404).
klumo::Result<EvonRow> visibleEvon(const Call& c, const std::string& name);

// The evon named `name` if the caller may use it for `need`, else the refusal.
klumo::Result<EvonRow> evonFor(const Call& c, const std::string& name, Need need);

// Whether the caller holds a granted application for the evon.
bool hasGrant(const Call& c, const std::string& evon);

// The evon row by name, whoever owns it.
bool findEvon(const Call& c, const std::string& name, EvonRow& out);

}  // namespace lumod::model
