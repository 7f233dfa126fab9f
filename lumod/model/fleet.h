// Deployments and the instances they start and stop.
//
// A deployment asks for `expect` instances of one release in one region. It
// records `origin`, the count it started from, and changes the instances at
// once: new ones are added, surplus ones (the newest first) removed. Its state
// word then follows from the time since it was made:
//   deploying   instances are still starting (for the settle time);
//   succeeded   the region runs `expect` instances of the release;
//   superseded  a newer deployment of the same release and region came
//               before this one finished.
// An instance is `starting` for the settle time after it was added, then
// `running`. The runtime counts of a release are the latest deployment's
// expect and the instances running.
#pragma once

#include <vector>

#include "api/records.h"
#include "lumod/model/call.h"

namespace lumod {

Answer createDeployment(Call& c);  // POST /evons/<evon>/deployments
Answer listDeployments(Call& c);   // GET /evons/<evon>/deployments
Answer getDeployment(Call& c);     // GET /evons/<evon>/deployments/<id>
Answer getEvonInstances(Call& c);  // GET /evons/<evon>/instances?region=&release_ver=

// One entry per region where the release was deployed (only `region` when
// it is not empty), in region order.
std::vector<klumo::api::Runtime> runtimesOf(const Call& c, const std::string& evon,
                                            const std::string& verstr, const std::string& region);

}  // namespace lumod
