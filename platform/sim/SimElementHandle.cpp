#include "platform/sim/SimElementHandle.h"

namespace orsolin::sim {

bool SimElementHandle::isEqual(const platform::ElementHandle& other) const {
  const auto* sim = dynamic_cast<const SimElementHandle*>(&other);
  return sim && sim->node_ == node_;
}

SimNode* SimElementHandle::nodeOf(const platform::Element& element) {
  const auto* handle = element.as<SimElementHandle>();
  return handle ? &handle->node() : nullptr;
}

}  // namespace orsolin::sim
