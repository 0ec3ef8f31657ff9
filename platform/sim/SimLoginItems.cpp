#include "platform/sim/SimLoginItems.h"

#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimRecorder.h"

namespace orsolin::sim {

std::string loginItemStatusName(platform::LoginItemStatus status) {
  switch (status) {
    case platform::LoginItemStatus::NotRegistered: return "notRegistered";
    case platform::LoginItemStatus::Enabled: return "enabled";
    case platform::LoginItemStatus::RequiresApproval: return "requiresApproval";
    case platform::LoginItemStatus::NotFound: return "notFound";
  }
  return "unknown";
}

std::optional<std::string> SimLoginItems::registerApp() {
  ++registerCalls_;
  if (!registerError_) status_ = registerOutcome_;
  recorder_.add(kinds::kLoginItem,
                {{"call", "register"},
                 {"error", registerError_ ? nlohmann::json(*registerError_) : nlohmann::json(nullptr)},
                 {"status", loginItemStatusName(status_)}},
                registerError_ ? "login item register failed: " + *registerError_
                               : "login item registered (" + loginItemStatusName(status_) + ")");
  return registerError_;
}

std::optional<std::string> SimLoginItems::unregisterApp() {
  ++unregisterCalls_;
  if (!unregisterError_) status_ = platform::LoginItemStatus::NotRegistered;
  recorder_.add(kinds::kLoginItem,
                {{"call", "unregister"},
                 {"error", unregisterError_ ? nlohmann::json(*unregisterError_) : nlohmann::json(nullptr)},
                 {"status", loginItemStatusName(status_)}},
                unregisterError_ ? "login item unregister failed: " + *unregisterError_ : "login item unregistered");
  return unregisterError_;
}

void SimLoginItems::openSystemSettingsLoginItems() {
  recorder_.add(kinds::kLoginItem,
                {{"call", "openSettings"}, {"error", nullptr}, {"status", loginItemStatusName(status_)}},
                "login items shown in System Settings");
}

}  // namespace orsolin::sim
