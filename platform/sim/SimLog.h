// The simulated unified log.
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

#include "platform/Log.h"

namespace orsolin::sim {

class Recorder;

// Every line written becomes a "log" record.
class SimLog final : public platform::LogSink {
 public:
  explicit SimLog(Recorder& recorder) : recorder_(recorder) {}
  void write(const std::string& subsystem, const std::string& category, platform::LogLevel level,
             const std::string& message) override;

 private:
  Recorder& recorder_;
};

}  // namespace orsolin::sim
