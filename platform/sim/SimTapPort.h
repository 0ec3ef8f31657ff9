// A simulated event tap.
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

#include "platform/Events.h"

namespace orsolin::sim {

class SimEventTaps;

// A tap: its mask, callback and state.
class SimTapPort final : public platform::EventTapPort {
 public:
  std::uint64_t mask() const { return mask_; }
  bool enabled() const { return enabled_; }
  bool inRunLoop() const { return inRunLoop_; }
  bool invalidated() const { return invalidated_; }
  std::size_t number() const { return number_; }
  platform::EventTapOptions options() const { return options_; }
  // A probe: its mask holds no input event (nothing but the null event), so
  // it sees and holds nothing.
  bool probe() const { return (mask_ & ~platform::eventMaskBit(platform::EventType::Null)) == 0; }

 private:
  friend class SimEventTaps;
  std::size_t number_ = 0;
  std::uint64_t mask_ = 0;
  platform::EventTapLocation location_{};
  platform::EventTapPlacement placement_{};
  platform::EventTapOptions options_{};
  platform::EventTapCallback callback_;
  bool enabled_ = false;
  bool inRunLoop_ = false;
  bool invalidated_ = false;
};

}  // namespace orsolin::sim
