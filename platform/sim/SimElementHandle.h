// The simulated accessibility element: a handle on a node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Accessibility.h"

namespace orsolin::sim {

class SimNode;

// A simulated element's handle: identity is the node.
class SimElementHandle final : public platform::ElementHandle {
 public:
  explicit SimElementHandle(std::shared_ptr<SimNode> node) : node_(std::move(node)) {}
  bool isEqual(const platform::ElementHandle& other) const override;
  std::size_t hash() const override { return std::hash<const SimNode*>{}(node_.get()); }
  SimNode& node() const { return *node_; }
  // The node an element of the simulated interface holds; null for another
  // element.
  static SimNode* nodeOf(const platform::Element& element);

 private:
  std::shared_ptr<SimNode> node_;
};

}  // namespace orsolin::sim
