// The event taps as the program sees them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Events.h"

namespace orsolin::sim {

class SimContext;
class SimEventTaps;

// The desktop's event taps, seen by one program: a tap belongs to the run
// of the program that created it. When the run ends (endRun) the system
// disables the run's taps, and their callbacks, which point into the ended
// program, are never called again.
class SimProgramTaps final : public platform::EventTaps {
 public:
  SimProgramTaps(SimContext& context, SimEventTaps& taps) : context_(context), taps_(taps) {}

  std::shared_ptr<platform::EventTapPort> tapCreate(platform::EventTapLocation location,
                                                    platform::EventTapPlacement placement,
                                                    platform::EventTapOptions options, std::uint64_t eventsOfInterest,
                                                    platform::EventTapCallback callback) override;
  void addToMainRunLoop(const std::shared_ptr<platform::EventTapPort>& port) override;
  void tapEnable(platform::EventTapPort& port, bool enable) override;
  bool tapIsEnabled(platform::EventTapPort& port) override;
  void tapInvalidate(platform::EventTapPort& port) override;
  bool tapIsValid(platform::EventTapPort& port) override;
  platform::EventTimestamp now() override;
  // Refused once the run has ended.
  bool post(const platform::Event& event) override;

  // The current run ends: its taps are disabled.
  void endRun();

 private:
  SimContext& context_;
  SimEventTaps& taps_;
  std::vector<std::shared_ptr<platform::EventTapPort>> ports_;
};

}  // namespace orsolin::sim
