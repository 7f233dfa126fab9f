/*
 * The query is cut off before the path is compared, so "/metrics?x=1" is answered like "/metrics",
 * while "/metrics/" gets the 404.
 */
#include "lumod/server/metrics_page.h"

#include "lumod/server/reply.h"

namespace lumod::server {

Reply metricsPage(const Incoming& in, const state::Metrics& metrics) {
  std::string path = in.target.substr(0, in.target.find('?'));
  if ((in.method != "GET" && in.method != "HEAD") || path != "/metrics") {
    return refusalForStatus(404);
  }
  Reply r{200, metrics.text()};
  r.contentType = state::Metrics::kContentType;
  return r;
}

}  // namespace lumod::server
