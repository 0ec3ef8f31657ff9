#include "platform/sim/SimElementHandle.h"

#include "platform/sim/SimNode.h"

namespace orsolin::sim {

bool SimElementHandle::isEqual(const platform::ElementHandle& other) const {
  const auto* sim = dynamic_cast<const SimElementHandle*>(&other);
  return sim && sim->node_ == node_;
}

// A node's elements are made here, with the handle's identity.
Element SimNode::element() { return Element(std::make_shared<SimElementHandle>(shared_from_this())); }

}  // namespace orsolin::sim
