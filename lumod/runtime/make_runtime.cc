#include "lumod/runtime/docker.h"
#include "lumod/runtime/sim.h"
#include "lumod/runtime/swarm.h"

namespace lumod::runtime {

klumo::Result<std::unique_ptr<Runtime>> makeRuntime(const state::Settings& settings,
                                                    state::Store& store,
                                                    const state::Catalog& catalog,
                                                    const state::Registry* registry,
                                                    Router* router) {
  if (settings.runtime == "docker") {
    auto rt = DockerRuntime::start(settings, store, catalog, registry, router);
    if (rt.err) return rt.err;
    return std::unique_ptr<Runtime>(std::move(rt.value));
  }
  if (settings.runtime == "swarm") {
    auto rt = SwarmRuntime::start(settings, store, catalog, registry, router);
    if (rt.err) return rt.err;
    return std::unique_ptr<Runtime>(std::move(rt.value));
  }
  return std::unique_ptr<Runtime>(std::make_unique<SimRuntime>(settings.settleMs));
}

}  // namespace lumod::runtime
