// The page Prometheus scrapes: GET /metrics on the metrics address, unsigned.
#pragma once

#include "lumod/server/exchange.h"
#include "lumod/state/metrics.h"

namespace lumod::server {

// The metrics for GET (or HEAD) /metrics; a JSON 404 for anything else.
Reply metricsPage(const Incoming& in, const state::Metrics& metrics);

}  // namespace lumod::server
