// The unified log: subsystem, category, level and message text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace orsolin::platform {

enum class LogLevel { Info, Error };

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const std::string& subsystem, const std::string& category, LogLevel level,
                     const std::string& message) = 0;
};

// Fills the "%{public}s" placeholders of a message, in order, with `args`.
std::string formatLogMessage(std::string_view format, std::initializer_list<std::string_view> args);

// Logger(subsystem:category:) over a sink.
class Logger {
 public:
  Logger(LogSink& sink, std::string subsystem, std::string category)
      : sink_(&sink), subsystem_(std::move(subsystem)), category_(std::move(category)) {}

  void info(std::string_view format, std::initializer_list<std::string_view> args = {}) const {
    sink_->write(subsystem_, category_, LogLevel::Info, formatLogMessage(format, args));
  }
  void error(std::string_view format, std::initializer_list<std::string_view> args = {}) const {
    sink_->write(subsystem_, category_, LogLevel::Error, formatLogMessage(format, args));
  }
  const std::string& category() const { return category_; }

 private:
  LogSink* sink_;
  std::string subsystem_;
  std::string category_;
};

}  // namespace orsolin::platform
