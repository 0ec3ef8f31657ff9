#include "platform/sim/SimProgramTaps.h"

#include "platform/sim/SimContext.h"
#include "platform/sim/SimEventTaps.h"

namespace orsolin::sim {

std::shared_ptr<platform::EventTapPort> SimProgramTaps::tapCreate(platform::EventTapLocation location,
                                                                  platform::EventTapPlacement placement,
                                                                  platform::EventTapOptions options,
                                                                  std::uint64_t eventsOfInterest,
                                                                  platform::EventTapCallback callback) {
  platform::EventTapCallback guarded;
  if (callback) {
    guarded = [run = context_.programRun(), callback = std::move(callback)](
                  platform::EventType type, platform::Event* event) { return *run ? callback(type, event) : event; };
  }
  auto port = taps_.tapCreate(location, placement, options, eventsOfInterest, std::move(guarded));
  if (port) ports_.push_back(port);
  return port;
}

void SimProgramTaps::addToMainRunLoop(const std::shared_ptr<platform::EventTapPort>& port) {
  taps_.addToMainRunLoop(port);
}

void SimProgramTaps::tapEnable(platform::EventTapPort& port, bool enable) { taps_.tapEnable(port, enable); }

bool SimProgramTaps::tapIsEnabled(platform::EventTapPort& port) { return taps_.tapIsEnabled(port); }

void SimProgramTaps::tapInvalidate(platform::EventTapPort& port) { taps_.tapInvalidate(port); }

bool SimProgramTaps::tapIsValid(platform::EventTapPort& port) { return taps_.tapIsValid(port); }

platform::EventTimestamp SimProgramTaps::now() { return taps_.now(); }

bool SimProgramTaps::post(const platform::Event& event) { return *context_.programRun() && taps_.post(event); }

void SimProgramTaps::endRun() {
  for (auto& port : ports_) taps_.tapEnable(*port, false);
  ports_.clear();
}

}  // namespace orsolin::sim
