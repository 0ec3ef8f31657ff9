#include "platform/sim/SimTimer.h"

namespace orsolin::sim {

double SimTimer::interval() const { return toSeconds(interval_); }

void SimTimer::invalidate() {
  if (!valid_) return;
  valid_ = false;
  // The run loop may hold the last reference: the notice runs from here.
  if (auto notice = std::move(invalidated_)) notice(*this);
}

}  // namespace orsolin::sim
