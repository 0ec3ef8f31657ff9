// The simulated defaults store.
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

#include <nlohmann/json.hpp>

#include "platform/Shell.h"
#include "platform/sim/DefaultsStorage.h"

namespace orsolin::sim {

class Recorder;

// UserDefaults: the persistent domain (loaded from the storage at creation,
// saved after every write) over the registration layer (never saved). A
// value the storage could never keep (DefaultsStorage::accepts) is refused
// when it is set, so that it never stands in the way of later saves.
// Reads take the domain's value, else the registered one, and follow
// Foundation:
//   boolForKey: a Boolean as is; a number: not zero; a text: NSString
//     boolValue (after spaces, an optional sign and zeros, the first
//     character is one of "YtTy" or a digit 1-9: "YES", "true", "1"); else false.
//   stringForKey: a text as is; a number as its decimal text; a Boolean as
//     "1" or "0"; else absent.
class SimDefaults final : public platform::UserDefaults {
 public:
  SimDefaults(Recorder& recorder, std::shared_ptr<DefaultsStorage> storage);

  void registerDefaults(const std::vector<std::pair<std::string, platform::DefaultsValue>>& defaults) override;
  bool boolForKey(const std::string& key) override;
  std::optional<std::string> stringForKey(const std::string& key) override;
  void set(const platform::DefaultsValue& value, const std::string& key) override;

  // A change from outside the program ("defaults write"): any JSON value;
  // null removes the key. Saved and recorded (by "scenario").
  void setExternal(const std::string& key, const nlohmann::json& value);
  // The domain's value, else the registered one; null when neither.
  nlohmann::json value(const std::string& key) const;
  const nlohmann::json& persistentDomain() const { return domain_; }
  const nlohmann::json& registered() const { return registered_; }
  // Replaces the storage and reloads the domain from it (a relaunch).
  void setStorage(std::shared_ptr<DefaultsStorage> storage);
  // Forgets the registration layer (a relaunch) and reloads the domain.
  void relaunch();
  std::size_t writes() const { return writes_; }

  static bool foundationBool(const nlohmann::json& value);
  static std::optional<std::string> foundationString(const nlohmann::json& value);

 private:
  void load();
  // Whether the storage can keep `value` under `key`; a refusal is
  // recorded, and the value is then not set.
  bool accepted(const std::string& key, const nlohmann::json& value);
  // Saves the domain after `key` was written.
  void save(const std::string& key);

  Recorder& recorder_;
  std::shared_ptr<DefaultsStorage> storage_;
  nlohmann::json domain_ = nlohmann::json::object();
  nlohmann::json registered_ = nlohmann::json::object();
  std::size_t writes_ = 0;
};

}  // namespace orsolin::sim
