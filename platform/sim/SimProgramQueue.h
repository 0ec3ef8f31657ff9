// The main queue as the program sees it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/MainQueue.h"

namespace orsolin::sim {

class SimContext;

// The desktop's main queue, seen by one program: what the program schedules
// belongs to its current run (SimContext::programRun) and never runs once
// that run has ended, by a relaunch or by the quit. An ended run's blocks
// stay in the queue until their time and then do nothing; its timers are
// invalidated when it ends (endRun). Every call it makes goes on to the
// desktop's queue (SimContext::queue).
class SimProgramQueue final : public platform::MainQueueWrapper {
 public:
  explicit SimProgramQueue(SimContext& context);

  void async(std::function<void()> block) override;
  void asyncAfter(double seconds, std::function<void()> block) override;
  std::shared_ptr<platform::Timer> scheduledTimer(double interval, bool repeats,
                                                  std::function<void(platform::Timer&)> block) override;

  // The current run ends: its timers that are still valid are invalidated.
  void endRun();

 private:
  std::function<void()> ofThisRun(std::function<void()> block) const;

  SimContext& context_;
  std::vector<std::weak_ptr<platform::Timer>> timers_;
};

}  // namespace orsolin::sim
