// Where the simulated defaults store keeps its persistent domain.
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

namespace orsolin::sim {

// Where the persistent domain of the defaults store lives. Implementations
// never throw: a domain that cannot be read loads as an empty object, and a
// failed save keeps its reason in lastError().
class DefaultsStorage {
 public:
  virtual ~DefaultsStorage() = default;
  // The domain as last saved: a JSON object (empty when nothing was saved).
  virtual nlohmann::json load() = 0;
  virtual void save(const nlohmann::json& domain) = 0;
  // A save after `key` was written (set, or removed when the domain lacks
  // it): that key is saved even when its value is the one last seen.
  virtual void saveKey(const nlohmann::json& domain, const std::string& key) {
    (void)key;
    save(domain);
  }
  // Whether `value` can be stored under `key` at all, asked before it is
  // set; when not, the reason is reported and kept in lastError().
  virtual bool accepts(const std::string& key, const nlohmann::json& value) {
    (void)key;
    (void)value;
    return true;
  }
  // The reason of the last failed load or save, cleared by a successful one.
  virtual std::optional<std::string> lastError() const { return std::nullopt; }
};

}  // namespace orsolin::sim
