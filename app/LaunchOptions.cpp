#include "app/LaunchOptions.h"

#include <string_view>
#include <utility>

#include "app/AppDelegate.h"
#include "app/Settings.h"

namespace orsolin {

namespace {

// The lane's options, for the usage.
constexpr const char* kLaneUsage =
    "for the end-to-end lane only, with a launch: [--settings-suite NAME] [--log-file PATH] [--no-login-item] "
    "[--no-trust-prompt]\n";

// The lane's options: one with a value names the field it fills, one
// without names the part of a launch it leaves out.
struct LaneOption {
  std::string_view name;
  std::string LaunchOptions::*value;
  bool LaunchOptions::*leftOut;
  std::string_view valueName;
};
constexpr LaneOption kLaneOptions[] = {
    {"--settings-suite", &LaunchOptions::settingsSuite, nullptr, "a suite name"},
    {"--log-file", &LaunchOptions::logFile, nullptr, "a file's path"},
    {"--no-login-item", nullptr, &LaunchOptions::registerLoginItem, ""},
    {"--no-trust-prompt", nullptr, &LaunchOptions::promptForTrust, ""},
};

const LaneOption* laneOption(std::string_view argument) {
  for (const LaneOption& option : kLaneOptions) {
    if (option.name == argument) return &option;
  }
  return nullptr;
}

}  // namespace

LaunchOptions parseLaunchOptions(const std::vector<std::string>& arguments) {
  LaunchOptions options;
  auto fail = [&](std::string error) {
    if (options.error.empty()) options.error = std::move(error);
  };
  std::string firstLaneOption;
  std::string modeOption;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!argument.starts_with("--")) continue;
    if (argument == "--check-reader") {
      options.mode = LaunchOptions::Mode::CheckReader;
      modeOption = argument;
    } else if (argument == kUnregisterLoginItemOption) {
      options.mode = LaunchOptions::Mode::UnregisterLoginItem;
      modeOption = argument;
    } else if (const LaneOption* lane = laneOption(argument)) {
      if (firstLaneOption.empty()) firstLaneOption = argument;
      if (!lane->value) {
        options.*lane->leftOut = false;
        continue;
      }
      // A value that begins with "--" is the next option: the value is
      // missing.
      if (i + 1 == arguments.size() || arguments[i + 1].starts_with("--")) {
        fail(argument + " needs " + std::string(lane->valueName));
        continue;
      }
      const std::string& value = arguments[++i];
      if (value.empty()) {
        fail(argument + " needs " + std::string(lane->valueName) + ", not an empty one");
      } else if (!(options.*lane->value).empty()) {
        fail(argument + " is given twice");
      } else {
        options.*lane->value = value;
      }
    } else if (options.unknown.empty()) {
      options.unknown = argument;
    }
  }
  if (options.mode != LaunchOptions::Mode::Launch && !firstLaneOption.empty()) {
    fail(firstLaneOption + " is an option of a launch, not of " + modeOption);
  }
  return options;
}

std::string launchUsage(const std::string& unknown) {
  return "Orsolin: unknown option " + unknown +
         "\nusage: Orsolin [--check-reader | --unregister-login-item]\n  --check-reader  check JW Library and the "
         "permission, print the report and exit (0: all needed holds, 1: something needed does not, 2: the check "
         "cannot run)\n  --unregister-login-item  remove Orsolin's login item and exit (0: none is left, 1: the "
         "system refused)\n" +
         kLaneUsage;
}

std::string launchProblem(const LaunchOptions& options) {
  if (!options.unknown.empty()) return launchUsage(options.unknown);
  return "Orsolin: " + options.error + "\n" + kLaneUsage;
}

std::shared_ptr<ReaderCheck> checkReaderFromTerminal(platform::Platform& platform,
                                                     std::function<void(const std::string& report, int code)> done) {
  // Without it a hung reader would hold each question for the system's
  // default of some six seconds, past the check's bound.
  platform.accessibility.setMessagingTimeout(platform.accessibility.systemWide(), AppDelegate::kMessagingTimeout);
  // The registration layer only, which is not saved: the enabled settings
  // decide what the check needs.
  Settings::registerDefaults(platform.defaults);
  // A handler whose tap is never started: the check asks it for the probe
  // only.
  auto clicks = ClickHandler::create(platform);
  auto check = ReaderCheck::create(platform, *clicks, ReaderCheck::Origin::Terminal);
  check->start([clicks, done = std::move(done)](const ReaderCheck& finished) {
    if (done) done(finished.report(), finished.exitCode());
  });
  return check;
}

}  // namespace orsolin
