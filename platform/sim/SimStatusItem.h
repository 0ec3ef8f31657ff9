// The simulated status item.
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

#include "platform/Shell.h"

namespace orsolin::sim {

class Recorder;

class SimStatusItem final : public platform::StatusItem {
 public:
  SimStatusItem(Recorder& recorder, double length, bool hasButton)
      : recorder_(recorder), length_(length), hasButton_(hasButton) {}

  bool hasButton() override { return hasButton_; }
  // Recorded; ignored when there is no button.
  void setButtonImage(const std::string& systemSymbolName, const std::string& accessibilityDescription) override;
  void setMenu(std::shared_ptr<platform::Menu> menu) override;

  double length() const { return length_; }
  const std::optional<std::string>& symbol() const { return symbol_; }
  const std::optional<std::string>& imageDescription() const { return description_; }
  std::shared_ptr<platform::Menu> menu() const { return menu_; }

 private:
  Recorder& recorder_;
  double length_;
  bool hasButton_;
  std::optional<std::string> symbol_;
  std::optional<std::string> description_;
  std::shared_ptr<platform::Menu> menu_;
};

}  // namespace orsolin::sim
