// What the calls on one simulated node fail with instead of answering.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Accessibility.h"

namespace orsolin::sim {

// The calls a fault applies to.
enum class FaultOn : std::uint8_t {
  Read,    // reads of the attribute (plain or parameterized, "AXChildren" and so on)
  Write,   // writes of the attribute, which then change nothing
  Action,  // the action, which then does nothing
};

// A node's faults: one error per call and name, and whether the node is dead.
// Most nodes have none, so they are kept in a short list.
class SimFaults {
 public:
  // Calls of `on` naming `name` answer `error`; a read fault of
  // kAXErrorSuccess means: succeed without a value.
  SimFaults& set(FaultOn on, std::string_view name, platform::AXError error = platform::kAXErrorCannotComplete);
  SimFaults& clear(FaultOn on, std::string_view name);
  std::optional<platform::AXError> find(FaultOn on, std::string_view name) const;
  // Removes every fault, the node's death included.
  SimFaults& clearAll();

  // Every call on the node fails with kAXErrorInvalidUIElement, as if its
  // process were gone, without taking it out of the tree.
  bool dead() const { return dead_; }
  SimFaults& setDead(bool dead);

 private:
  struct Fault {
    FaultOn on;
    platform::AXError error;
    std::string name;
  };
  std::vector<Fault> faults_;
  bool dead_ = false;
};

}  // namespace orsolin::sim
