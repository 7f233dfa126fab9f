#include "lumod/runtime/sim.h"

namespace lumod {

klumo::Result<std::unique_ptr<Runtime>> makeRuntime(const Settings& settings, Store& store,
                                                    const Catalog& catalog,
                                                    const Registry* registry) {
  (void)store;
  (void)catalog;
  (void)registry;
  return std::unique_ptr<Runtime>(std::make_unique<SimRuntime>(settings.settleMs));
}

}  // namespace lumod
