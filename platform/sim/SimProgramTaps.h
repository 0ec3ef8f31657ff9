// The event taps as the program sees them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Events.h"

namespace orsolin::sim {

class SimContext;

// The desktop's event taps (SimEventTaps), seen by one program: a tap
// belongs to the run of the program that created it. When the run ends
// (endRun) the system disables the run's taps, and their callbacks, which
// point into the ended program, are never called again. Every other call
// goes on to the desktop's taps unchanged.
class SimProgramTaps final : public platform::EventTapsWrapper {
 public:
  SimProgramTaps(SimContext& context, platform::EventTaps& taps) : EventTapsWrapper(taps), context_(context) {}

  std::shared_ptr<platform::EventTapPort> tapCreate(platform::EventTapLocation location,
                                                    platform::EventTapPlacement placement,
                                                    platform::EventTapOptions options, std::uint64_t eventsOfInterest,
                                                    platform::EventTapCallback callback) override;
  // Refused once the run has ended.
  bool post(const platform::Event& event) override;

  // The current run ends: its taps are disabled.
  void endRun();

 private:
  SimContext& context_;
  std::vector<std::shared_ptr<platform::EventTapPort>> ports_;
};

}  // namespace orsolin::sim
