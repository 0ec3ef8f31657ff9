#include "platform/sim/SimTimer.h"

#include "platform/sim/SimMainQueue.h"

namespace orsolin::sim {

double SimTimer::interval() const { return toSeconds(interval_); }

void SimTimer::invalidate() {
  if (!valid_) return;
  valid_ = false;
  if (queue_) queue_->timerInvalidated(*this);
}

}  // namespace orsolin::sim
