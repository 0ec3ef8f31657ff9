// The persistent domain of the defaults store in memory.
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

#include "platform/sim/DefaultsStorage.h"

namespace orsolin::sim {

// Keeps the domain in memory (the default).
class MemoryDefaultsStorage final : public DefaultsStorage {
 public:
  explicit MemoryDefaultsStorage(nlohmann::json domain = nlohmann::json::object()) : domain_(std::move(domain)) {}
  nlohmann::json load() override { return domain_; }
  void save(const nlohmann::json& domain) override {
    domain_ = domain;
    ++saves_;
  }
  std::size_t saves() const { return saves_; }

 private:
  nlohmann::json domain_;
  std::size_t saves_ = 0;
};

}  // namespace orsolin::sim
