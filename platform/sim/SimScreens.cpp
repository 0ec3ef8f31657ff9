#include "platform/sim/SimScreens.h"

namespace orsolin::sim {

using platform::Rect;

SimScreens::SimScreens() {
  screens_.push_back(platform::Screen{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875)});
  main_ = 0;
}

std::optional<platform::Screen> SimScreens::mainScreen() {
  if (!main_ || *main_ >= screens_.size()) return std::nullopt;
  return screens_[*main_];
}

void SimScreens::setScreens(std::vector<platform::Screen> screens) { screens_ = std::move(screens); }

double SimScreens::primaryHeight() const { return screens_.empty() ? 0 : screens_.front().frame.height(); }

platform::Rect SimScreens::toAccessibility(const Rect& r) const {
  return Rect(r.minX(), primaryHeight() - r.maxY(), r.width(), r.height());
}

platform::Rect SimScreens::fromAccessibility(const Rect& r) const {
  return Rect(r.minX(), primaryHeight() - r.maxY(), r.width(), r.height());
}

}  // namespace orsolin::sim
