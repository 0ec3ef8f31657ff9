// The log port on the unified logging system (os_log), and for the
// end-to-end lane a file as well.
#include <cstdio>

#include "platform/macos/MacPorts.h"

namespace orsolin::macos {

void MacLogSink::write(const std::string& subsystem, const std::string& category, platform::LogLevel level,
                       const std::string& message) {
  auto key = std::make_pair(subsystem, category);
  auto found = logs_.find(key);
  if (found == logs_.end()) {
    found = logs_.emplace(key, os_log_create(subsystem.c_str(), category.c_str())).first;
  }
  const os_log_type_t type = level == platform::LogLevel::Error ? OS_LOG_TYPE_ERROR : OS_LOG_TYPE_INFO;
  // The format must be a constant; the program's message, already filled
  // in, goes out whole and public (dynamic strings are private by default).
  os_log_with_type(found->second, type, "%{public}s", message.c_str());
  if (file_) {
    std::fprintf(file_.get(), "%.6f %s%s: %s\n", static_cast<double>(uptimeNanoseconds()) / 1e9, category.c_str(),
                 level == platform::LogLevel::Error ? " error" : "", message.c_str());
    std::fflush(file_.get());
  }
}

namespace {

// The back end's own log: the bundle's subsystem, category "platform".
os_log_t platformLog() {
  static const std::string subsystem = text(NSBundle.mainBundle.bundleIdentifier).value_or("org.orsolin.Orsolin");
  static os_log_t log = os_log_create(subsystem.c_str(), "platform");
  return log;
}

}  // namespace

void reportException(const char* where, const char* what) {
  os_log_with_type(platformLog(), OS_LOG_TYPE_FAULT, "exception stopped in %{public}s: %{public}s", where, what);
}

void reportFailure(const char* what, const char* why) {
  os_log_with_type(platformLog(), OS_LOG_TYPE_ERROR, "%{public}s failed: %{public}s", what, why);
}

}  // namespace orsolin::macos
