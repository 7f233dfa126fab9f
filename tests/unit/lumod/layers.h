// lumod's tests reach into every layer, so they name the layers' types
// unqualified, as the layers themselves name their own.
#pragma once

namespace lumod {
namespace state {}
namespace runtime {}
namespace model {}
namespace server {}

using namespace state;    // NOLINT(google-build-using-namespace)
using namespace runtime;  // NOLINT(google-build-using-namespace)
using namespace model;    // NOLINT(google-build-using-namespace)
using namespace server;   // NOLINT(google-build-using-namespace)
}  // namespace lumod
