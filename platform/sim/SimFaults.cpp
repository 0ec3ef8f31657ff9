#include "platform/sim/SimFaults.h"

#include <algorithm>

namespace orsolin::sim {

SimFaults& SimFaults::set(FaultOn on, std::string_view name, platform::AXError error) {
  auto it = std::find_if(faults_.begin(), faults_.end(), [&](const Fault& f) { return f.on == on && f.name == name; });
  if (it != faults_.end()) {
    it->error = error;
  } else {
    faults_.push_back({on, error, std::string(name)});
  }
  return *this;
}

SimFaults& SimFaults::clear(FaultOn on, std::string_view name) {
  std::erase_if(faults_, [&](const Fault& f) { return f.on == on && f.name == name; });
  return *this;
}

std::optional<platform::AXError> SimFaults::find(FaultOn on, std::string_view name) const {
  auto it = std::find_if(faults_.begin(), faults_.end(), [&](const Fault& f) { return f.on == on && f.name == name; });
  if (it == faults_.end()) return std::nullopt;
  return it->error;
}

SimFaults& SimFaults::clearAll() {
  faults_.clear();
  dead_ = false;
  return *this;
}

SimFaults& SimFaults::setDead(bool dead) {
  dead_ = dead;
  return *this;
}

}  // namespace orsolin::sim
