#include "platform/sim/SimProgramTaps.h"

#include "platform/sim/SimContext.h"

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
  auto port = target().tapCreate(location, placement, options, eventsOfInterest, std::move(guarded));
  if (port) ports_.push_back(port);
  return port;
}

bool SimProgramTaps::post(const platform::Event& event) { return *context_.programRun() && target().post(event); }

void SimProgramTaps::endRun() {
  for (auto& port : ports_) target().tapEnable(*port, false);
  ports_.clear();
}

}  // namespace orsolin::sim
