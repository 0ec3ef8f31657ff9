// The executable's own options. Without any, Orsolin launches as the status
// menu's program; `--check-reader` runs the reader check once from a
// terminal, prints its report and exits, and is no launch: no status item,
// no login item, no trust prompt, no setting written.
// `--unregister-login-item` (the uninstaller's) removes the program's own
// login item and exits, also without a launch (app/LoginItemRemoval.h).
//
// Four options change a launch for the end-to-end lane (docs/macos.md, "The
// end-to-end lane"), which runs the program beside a stand-in reader on a
// Mac that may be a person's: `--settings-suite NAME` keeps the settings in
// that suite instead of the program's own, `--log-file PATH` appends every
// log line to that file as well, `--no-login-item` registers no login item
// and `--no-trust-prompt` checks the Accessibility permission without the
// system's prompt. They are refused with the modes that are no launch.
//
// Only arguments that begin with "--" are options here: the system passes
// others of its own (a "-psn_" process serial number, "-Key value" pairs for
// the argument domain of the defaults), and they are left to it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ClickHandler.h"
#include "app/LoginItemRemoval.h"
#include "app/ReaderCheck.h"
#include "platform/Platform.h"

namespace orsolin {

// The exit codes of a mode that exits.
inline constexpr int kExitHolds = 0;      // everything the enabled settings need holds
inline constexpr int kExitFails = 1;      // something they need does not hold
inline constexpr int kExitCannotRun = 2;  // the check cannot run (an unknown option, no window server)

struct LaunchOptions {
  enum class Mode { Launch, CheckReader, UnregisterLoginItem };
  Mode mode = Mode::Launch;
  // The lane's options; empty: the standard defaults, the unified log only.
  std::string settingsSuite;
  std::string logFile;
  bool registerLoginItem = true;
  bool promptForTrust = true;
  // The first argument that is no option of the program, when there is one:
  // nothing is done but say so, and exit with kExitCannotRun.
  std::string unknown;
  // An option of the program given wrongly (a missing or empty value, a
  // lane option with a mode that is no launch): what is wrong, in a
  // sentence. Nothing is done either.
  std::string error;
  bool valid() const { return unknown.empty() && error.empty(); }
};

// `arguments` without the program's path (argv[1] on).
LaunchOptions parseLaunchOptions(const std::vector<std::string>& arguments);

// The usage line printed with an unknown option.
std::string launchUsage(const std::string& unknown);

// What is printed for options that are not valid(): the error, or the
// usage with the unknown option.
std::string launchProblem(const LaunchOptions& options);

// Runs the reader check as from a terminal: the messaging timeout is set,
// nothing else of a launch happens. `done` runs on the main queue with the
// report and the exit code; the host prints one and exits with the other.
// The returned check lives until then.
std::shared_ptr<ReaderCheck> checkReaderFromTerminal(platform::Platform& platform,
                                                     std::function<void(const std::string& report, int code)> done);

}  // namespace orsolin
