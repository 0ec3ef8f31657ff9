// Log lines reach the unified log under the program's subsystem and the
// category given, with the message readable (a dynamic string would be
// redacted as private unless marked public).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/macos/MacPorts.h"

namespace orsolin::macos {
namespace {

// Entries reach the log store asynchronously: the test reads it back until
// the line is there or this long has passed.
constexpr CFTimeInterval kLogArrivalLimit = 5;
constexpr CFTimeInterval kLogPollInterval = 0.1;

TEST(MacLog, AnErrorLineIsStoredWholeAndPublic) {
  MacLogSink sink;
  const std::string category = "tests-" + std::to_string(getpid());
  const std::string message = "note not found, cannot resume editing (" + std::to_string(getpid()) + ")";
  sink.write("org.orsolin.Orsolin", category, platform::LogLevel::Error, message);

  NSError* error = nil;
  OSLogStore* store = [OSLogStore storeWithScope:OSLogStoreCurrentProcessIdentifier error:&error];
  ASSERT_NE(store, nil) << text(error.localizedDescription).value_or("");
  NSPredicate* mine = [NSPredicate
      predicateWithFormat:@"subsystem == %@ AND category == %@", @"org.orsolin.Orsolin", nsString(category)];
  std::vector<std::string> found;
  std::vector<OSLogEntryLogLevel> levels;
  const CFAbsoluteTime limit = CFAbsoluteTimeGetCurrent() + kLogArrivalLimit;
  while (true) {
    OSLogEnumerator* entries = [store entriesEnumeratorWithOptions:0 position:nil predicate:mine error:&error];
    ASSERT_NE(entries, nil) << text(error.localizedDescription).value_or("");
    found.clear();
    levels.clear();
    for (OSLogEntryLog* entry in entries) {
      found.push_back(text(entry.composedMessage).value_or(""));
      levels.push_back(entry.level);
    }
    if (!found.empty() || CFAbsoluteTimeGetCurrent() >= limit) break;
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, kLogPollInterval, false);
  }
  EXPECT_EQ(found, std::vector<std::string>{message});
  EXPECT_EQ(levels, std::vector<OSLogEntryLogLevel>{OSLogEntryLogLevelError});
}

}  // namespace
}  // namespace orsolin::macos
