#include "platform/sim/SimDefaults.h"

#include <cctype>

#include "platform/sim/MemoryDefaultsStorage.h"
#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimRecorder.h"

namespace orsolin::sim {

namespace {
nlohmann::json toJson(const platform::DefaultsValue& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b;
  return std::get<std::string>(value);
}
std::string shown(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

SimDefaults::SimDefaults(Recorder& recorder, std::shared_ptr<DefaultsStorage> storage)
    : recorder_(recorder), storage_(storage ? std::move(storage) : std::make_shared<MemoryDefaultsStorage>()) {
  load();
}

void SimDefaults::load() {
  nlohmann::json domain = storage_->load();
  if (auto error = storage_->lastError()) {
    recorder_.add(kinds::kDefaultsError, {{"message", *error}}, "defaults not loaded: " + *error);
  }
  if (!domain.is_object()) {
    if (!domain.is_null()) {
      recorder_.add(kinds::kDefaultsError, {{"message", "stored domain is not an object"}},
                    "defaults not loaded: stored domain is not an object");
    }
    domain = nlohmann::json::object();
  }
  domain_ = std::move(domain);
}

void SimDefaults::save(const std::string& key) {
  storage_->saveKey(domain_, key);
  if (auto error = storage_->lastError()) {
    recorder_.add(kinds::kDefaultsError, {{"message", *error}}, "defaults not saved: " + *error);
  }
}

void SimDefaults::registerDefaults(const std::vector<std::pair<std::string, platform::DefaultsValue>>& defaults) {
  nlohmann::json keys = nlohmann::json::object();
  std::string text;
  for (const auto& [key, value] : defaults) {
    registered_[key] = toJson(value);
    keys[key] = toJson(value);
    text += (text.empty() ? "" : ", ") + key + "=" + shown(keys[key]);
  }
  recorder_.add(kinds::kDefaultsRegister, {{"keys", keys}}, "registered " + text);
}

nlohmann::json SimDefaults::value(const std::string& key) const {
  if (auto it = domain_.find(key); it != domain_.end()) return *it;
  if (auto it = registered_.find(key); it != registered_.end()) return *it;
  return nullptr;
}

bool SimDefaults::foundationBool(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() != 0;
  if (value.is_number_float()) return value.get<double>() != 0.0;
  if (!value.is_string()) return false;
  const auto& s = value.get_ref<const std::string&>();
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i >= s.size()) return false;
  char c = s[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::optional<std::string> SimDefaults::foundationString(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_number()) return value.dump();
  return std::nullopt;
}

bool SimDefaults::boolForKey(const std::string& key) { return foundationBool(value(key)); }

std::optional<std::string> SimDefaults::stringForKey(const std::string& key) { return foundationString(value(key)); }

bool SimDefaults::accepted(const std::string& key, const nlohmann::json& value) {
  if (storage_->accepts(key, value)) return true;
  const std::string error = storage_->lastError().value_or("the value of " + key + " cannot be stored");
  recorder_.add(kinds::kDefaultsError, {{"message", error}, {"key", key}}, "defaults not set: " + error);
  return false;
}

void SimDefaults::set(const platform::DefaultsValue& value, const std::string& key) {
  nlohmann::json json = toJson(value);
  if (!accepted(key, json)) return;
  domain_[key] = std::move(json);
  ++writes_;
  recorder_.add(kinds::kDefaultsSet, {{"key", key}, {"value", domain_[key]}, {"by", "program"}},
                key + " = " + shown(domain_[key]));
  save(key);
}

void SimDefaults::setExternal(const std::string& key, const nlohmann::json& value) {
  if (!value.is_null() && !accepted(key, value)) return;
  if (value.is_null()) {
    domain_.erase(key);
  } else {
    domain_[key] = value;
  }
  recorder_.add(kinds::kDefaultsSet, {{"key", key}, {"value", value}, {"by", "scenario"}},
                key + (value.is_null() ? " removed" : " = " + shown(value)) + " (from outside)");
  save(key);
}

void SimDefaults::setStorage(std::shared_ptr<DefaultsStorage> storage) {
  storage_ = storage ? std::move(storage) : std::make_shared<MemoryDefaultsStorage>();
  load();
}

void SimDefaults::relaunch() {
  registered_ = nlohmann::json::object();
  load();
}

}  // namespace orsolin::sim
