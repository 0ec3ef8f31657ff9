// The end-to-end lane's launch options in the back end: the settings of the
// suite named instead of the standard ones, every log line also appended to
// the file named, and either refused with its reason when it cannot be had.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/macos/MacPlatform.h"
#include "platform/macos/MacPorts.h"

namespace orsolin::macos {
namespace {

std::vector<std::string> linesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(MacLaunch, EveryLogLineIsAlsoAppendedToTheFile) {
  const std::string path =
      text(NSTemporaryDirectory()).value_or("/tmp/") + "orsolin-launch-" + std::to_string(getpid()) + ".log";
  std::ofstream(path) << "an earlier run\n";
  std::string error;
  auto mac = MacPlatform::forLaunch("", path, error);
  ASSERT_NE(mac, nullptr) << error;
  const double before = static_cast<double>(uptimeNanoseconds()) / 1e9;
  mac->platform().log.write("org.orsolin.Orsolin", "app", platform::LogLevel::Info, "event tap made");
  mac->platform().log.write("org.orsolin.Orsolin", "click", platform::LogLevel::Error, "note not found");

  // Written as they come (nothing waits for the platform to go), after
  // what the file held: the uptime in seconds, the category, the level
  // when it is an error, the message.
  const auto lines = linesOf(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "an earlier run");
  const std::string expected[] = {" app: event tap made", " click error: note not found"};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string& line = lines[i + 1];
    const auto space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    EXPECT_EQ(line.substr(space), expected[i]);
    const double t = std::stod(line.substr(0, space));
    EXPECT_GE(t, before - 0.001) << "on the uptime clock of the lane's records";
    EXPECT_LT(t, before + 60);
  }
  mac.reset();
  std::remove(path.c_str());
}

TEST(MacLaunch, TheSettingsAreTheSuitesAndTheStandardOnesStayUntouched) {
  NSString* suiteName = [NSString stringWithFormat:@"org.orsolin.Orsolin.tests.launch.%d", getpid()];
  const std::string suite = text(suiteName).value_or("");
  NSUserDefaults* store = [[NSUserDefaults alloc] initWithSuiteName:suiteName];
  [store setObject:@"F" forKey:@"language"];
  NSString* standardBefore = [NSUserDefaults.standardUserDefaults stringForKey:@"language"];

  std::string error;
  auto mac = MacPlatform::forLaunch(suite, "", error);
  ASSERT_NE(mac, nullptr) << error;
  EXPECT_EQ(mac->platform().defaults.stringForKey("language"), "F");
  mac->platform().defaults.set(std::string("O"), "language");
  EXPECT_EQ(text([store stringForKey:@"language"]), "O");
  EXPECT_EQ(text([NSUserDefaults.standardUserDefaults stringForKey:@"language"]), text(standardBefore));
  [store removePersistentDomainForName:suiteName];
}

TEST(MacLaunch, WhatCannotBeHadIsRefusedWithItsReason) {
  const std::string missingFolder = "/nonexistent-orsolin-" + std::to_string(getpid()) + "/run.log";
  struct Case {
    std::string name;
    std::string suite;
    std::string logFile;
    std::string reason;
  };
  const Case cases[] = {
      {"a log file in a folder that is not there", "", missingFolder, "cannot be opened for appending"},
      {"the global domain", "NSGlobalDomain", "", "cannot be used"},
      {"the program's own settings", text(NSBundle.mainBundle.bundleIdentifier).value_or("NSGlobalDomain"), "",
       "cannot be used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(MacPlatform::forLaunch(c.suite, c.logFile, error), nullptr);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace orsolin::macos
