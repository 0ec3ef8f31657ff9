// The simulated login item service.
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

// SMAppService.mainApp. A successful register makes the status
// registerOutcome (default Enabled), a successful unregister NotRegistered;
// a failure changes nothing and answers its text.
class SimLoginItems final : public platform::LoginItemService {
 public:
  explicit SimLoginItems(Recorder& recorder) : recorder_(recorder) {}

  platform::LoginItemStatus status() override { return status_; }
  std::optional<std::string> registerApp() override;
  std::optional<std::string> unregisterApp() override;
  void openSystemSettingsLoginItems() override;

  void setStatus(platform::LoginItemStatus status) { status_ = status; }
  // Absent: the call succeeds.
  void failRegister(std::optional<std::string> error) { registerError_ = std::move(error); }
  void failUnregister(std::optional<std::string> error) { unregisterError_ = std::move(error); }
  void setRegisterOutcome(platform::LoginItemStatus status) { registerOutcome_ = status; }

  std::size_t registerCalls() const { return registerCalls_; }
  std::size_t unregisterCalls() const { return unregisterCalls_; }

 private:
  Recorder& recorder_;
  platform::LoginItemStatus status_ = platform::LoginItemStatus::NotRegistered;
  platform::LoginItemStatus registerOutcome_ = platform::LoginItemStatus::Enabled;
  std::optional<std::string> registerError_;
  std::optional<std::string> unregisterError_;
  std::size_t registerCalls_ = 0;
  std::size_t unregisterCalls_ = 0;
};

std::string loginItemStatusName(platform::LoginItemStatus status);

}  // namespace orsolin::sim
