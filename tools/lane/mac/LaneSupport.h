// What the preflight and the run share: the clock of every record, child
// processes started with a fixed argument vector, the main run loop turned
// while waiting, records written and read as JSON lines, real input posted,
// and the front application. Objective-C++ only.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/macos/Frameworks.h"
#include "platform/macos/MacPorts.h"

namespace orsolin::lane::mac {

namespace fs = std::filesystem;

// The exit codes (orsolin-lane's, all commands).
inline constexpr int kDone = 0;
inline constexpr int kCannotUse = 2;
inline constexpr int kNotRun = 3;

// Connects to the window server as a background client: AppKit's screens
// and workspace answer, and the runner never becomes the front application
// (no Dock icon), which would stop a run.
void becomeBackgroundClient();

// Seconds of the back end's uptime clock (CLOCK_UPTIME_RAW), the clock of
// every record of a run, in every process of it.
using macos::uptimeSeconds;

// Turns the main run loop (event taps and accessibility answers need it)
// until `done` holds or the uptime clock reaches `until`; whether `done`
// held.
bool turnRunLoopUntil(double until, const std::function<bool()>& done = {});

// A process started with posix_spawn: a fixed argument vector, no shell, the
// runner's environment; standard output and error appended to `log` (or
// the runner's own when empty).
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  static std::optional<Child> start(const std::vector<std::string>& arguments, const fs::path& log, std::string& error);
  pid_t pid() const { return pid_; }
  // Sends it a signal (nothing once it has ended).
  void signal(int number);
  // Reaps it when it has ended; its exit status then (a signal: 128 + it).
  std::optional<int> ended();
  // Waits up to `seconds` of real time for it to end, turning the run loop.
  std::optional<int> waitFor(double seconds);
  // SIGTERM, then SIGKILL when it has not ended after `bound` seconds.
  void end(double bound);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A file of records, one JSON object a line, each with "t" first.
class RecordWriter {
 public:
  explicit RecordWriter(const fs::path& path);
  bool good() const { return static_cast<bool>(file_); }
  // Its "t".
  double write(const std::string& kind, nlohmann::json fields = nlohmann::json::object());

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

// The records of a file another process writes, as far as it has written
// them (a last line not yet complete is left for later).
std::vector<nlohmann::json> readRecords(const fs::path& path);
// Waits for the first record of `kind`, up to `seconds`, while `alive`.
std::optional<nlohmann::json> waitForRecord(const fs::path& path, const std::string& kind, double seconds,
                                            const std::function<bool()>& alive);

// The executable of a bundle (<bundle>/Contents/MacOS/<name>), or the path
// itself when it is a file.
fs::path executableOf(const fs::path& bundleOrFile, const std::string& name);

// A screen's whole frame and the part that the menu bar and the Dock leave
// (the part windows are tiled in), in accessibility coordinates (origin
// top-left of the primary screen, y down), [x, y, width, height] each; as
// JSON, the {"frame", "visibleFrame"} object the plan reads.
struct MeasuredScreenFrames {
  std::array<double, 4> frame;
  std::array<double, 4> visibleFrame;
};
inline void to_json(nlohmann::json& json, const MeasuredScreenFrames& screen) {
  json = {{"frame", screen.frame}, {"visibleFrame", screen.visibleFrame}};
}

// The screens, the primary first.
std::vector<MeasuredScreenFrames> screens();

// The front application: its process and its name.
struct FrontApplication {
  pid_t pid = -1;
  std::string name;
};
FrontApplication frontApplication();

// Real input, posted at the HID event tap: each event marked with
// `userData` (kCGEventSourceUserData) so that the runner's own tap knows
// its events. `modifiers` are the plan's names ("shift", "control",
// "option", "command").
std::optional<CGEventFlags> flagsOf(const std::vector<std::string>& modifiers, std::string& error);
bool postMouse(CGEventType type, CGPoint point, CGEventFlags flags, int64_t userData);
bool postKey(CGKeyCode keyCode, bool down, CGEventFlags flags, int64_t userData);

// Text between UTF-8 and NSString, as the back end converts it; no string
// is an empty text.
using macos::nsString;
inline std::string utf8(NSString* text) { return macos::text(text).value_or(""); }

// Runs a program to its end (bounded), its standard output into `output`;
// its exit status, absent when it could not start or did not end.
std::optional<int> runToFile(const std::vector<std::string>& arguments, const fs::path& output, double seconds,
                             std::string& error);

}  // namespace orsolin::lane::mac
