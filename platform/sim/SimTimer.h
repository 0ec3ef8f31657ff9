// A timer on the simulated main run loop.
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

#include "platform/MainQueue.h"
#include "platform/sim/SimTime.h"

namespace orsolin::sim {

class SimMainQueue;

// A Foundation-like timer on the main run loop. The run loop keeps a valid
// timer alive; invalidating it (or a non-repeating timer's one firing) lets
// it go.
class SimTimer final : public platform::Timer {
 public:
  void invalidate() override;
  bool isValid() const override { return valid_; }
  // Kept and shown; the simulated run loop fires every timer on time.
  void setTolerance(double seconds) override { tolerance_ = toMicros(seconds < 0 ? 0 : seconds); }
  double tolerance() const { return toSeconds(tolerance_); }

  std::uint64_t id() const { return id_; }
  double interval() const;
  bool repeats() const { return repeats_; }
  std::size_t fireCount() const { return fires_; }

 private:
  friend class SimMainQueue;
  // Tells the run loop that holds the timer that it was invalidated.
  std::function<void(SimTimer&)> invalidated_;
  std::uint64_t id_ = 0;
  Micros interval_ = 0;
  Micros tolerance_ = 0;
  bool repeats_ = false;
  bool valid_ = true;
  std::size_t fires_ = 0;
  std::function<void(platform::Timer&)> block_;
};

}  // namespace orsolin::sim
