// Log lines reach the unified log under the program's subsystem and the
// category given, with the message readable (a dynamic string would be
// redacted as private unless marked public).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/macos/MacPorts.h"

namespace orsolin::macos {
namespace {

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
  OSLogEnumerator* entries = [store entriesEnumeratorWithOptions:0 position:nil predicate:mine error:&error];
  ASSERT_NE(entries, nil) << text(error.localizedDescription).value_or("");
  std::vector<std::string> found;
  for (OSLogEntryLog* entry in entries) {
    found.push_back(text(entry.composedMessage).value_or(""));
    EXPECT_EQ(entry.level, OSLogEntryLogLevelError);
  }
  EXPECT_EQ(found, std::vector<std::string>{message});
}

}  // namespace
}  // namespace orsolin::macos
