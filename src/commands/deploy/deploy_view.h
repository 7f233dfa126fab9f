// What `deploy` prints: the deployment table and its order.
#pragma once

#include <string>
#include <vector>

#include "api/records.h"

namespace klumo::commands {

// Orders deployments by creation instant, earliest first. Instants are
// compared, so times written in different offsets order correctly; equal
// instants may come out in any order.
void deploySortByTime(std::vector<api::Deployment>& list);

// The aligned table "Version Expect Region Created Id Status Message", one
// row per deployment in the given order; Created is the wall clock in the
// offset the controller sent, without fraction.
std::string deploymentTable(const std::vector<api::Deployment>& list);

}  // namespace klumo::commands
