// Deployments and the instances they start and stop.
//
// A deployment asks for `expect` instances of one release in one region and
// records `origin`, the count of that release it started from. The runtime
// makes it so and tells its state (deploying, succeeded, superseded, failed)
// and the instances. The runtime counts of a release are the latest
// deployment's expect and what the runtime reports running.
#pragma once

#include <vector>

#include "api/records.h"
#include "lumod/model/call.h"

namespace lumod::model {

Answer createDeployment(Call& c);  // POST /evons/<evon>/deployments
Answer listDeployments(Call& c);   // GET /evons/<evon>/deployments
Answer getDeployment(Call& c);     // GET /evons/<evon>/deployments/<id>
Answer getEvonInstances(Call& c);  // GET /evons/<evon>/instances?region=&release_ver=

// One entry per region where the release was deployed (only `region` when
// it is not empty), in region order.
std::vector<klumo::api::Runtime> runtimesOf(const Call& c, const std::string& evon,
                                            const std::string& verstr, const std::string& region);

}  // namespace lumod::model
