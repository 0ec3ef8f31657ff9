// The simulated screens.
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

#include "platform/Desktop.h"

namespace orsolin::sim {

// Screens in bottom-left coordinates, the primary first. Default: one
// 1440 x 900 screen with a visible frame of (0, 0, 1440, 875) (menu bar at
// the top), which is also the main screen.
class SimScreens final : public platform::Screens {
 public:
  SimScreens();
  std::vector<platform::Screen> screens() override { return screens_; }
  const std::vector<platform::Screen>& list() const { return screens_; }
  std::optional<platform::Screen> mainScreen() override;

  void setScreens(std::vector<platform::Screen> screens);
  // Index into the list; absent: no main screen. An index past the end
  // counts as absent.
  void setMainScreen(std::optional<std::size_t> index) { main_ = index; }
  std::optional<std::size_t> mainScreenIndex() const { return main_; }

  // A bottom-left rectangle in accessibility coordinates (top-left origin of
  // the primary screen, y down), and back.
  platform::Rect toAccessibility(const platform::Rect& bottomLeft) const;
  platform::Rect fromAccessibility(const platform::Rect& topLeft) const;
  double primaryHeight() const;

 private:
  std::vector<platform::Screen> screens_;
  std::optional<std::size_t> main_;
};

}  // namespace orsolin::sim
