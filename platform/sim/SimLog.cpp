#include "platform/sim/SimLog.h"

#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimRecorder.h"

namespace orsolin::sim {

void SimLog::write(const std::string& subsystem, const std::string& category, platform::LogLevel level,
                   const std::string& message) {
  const char* levelName = level == platform::LogLevel::Error ? "error" : "info";
  recorder_.add(kinds::kLog,
                {{"subsystem", subsystem}, {"category", category}, {"level", levelName}, {"message", message}},
                category + " " + levelName + ": " + message);
}

}  // namespace orsolin::sim
