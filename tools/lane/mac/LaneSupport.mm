#include "tools/lane/mac/LaneSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/Events.h"

extern "C" char** environ;

namespace orsolin::lane::mac {

void becomeBackgroundClient() {
  [NSApplication.sharedApplication setActivationPolicy:NSApplicationActivationPolicyProhibited];
}

bool turnRunLoopUntil(double until, const std::function<bool()>& done) {
  for (;;) {
    if (done && done()) return true;
    const double left = until - uptimeSeconds();
    if (left <= 0) return false;
    // Short turns: `done` often reads a file another process writes.
    @autoreleasepool {
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, left < 0.02 ? left : 0.02, false);
    }
  }
}

namespace {

// The arguments as posix_spawn takes them; the strings stay `arguments`'.
std::vector<char*> argumentVector(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Starts `arguments` with standard output to `output` (opened with
// `outputFlags`) and standard error to the same file when `bothToOutput`.
std::optional<pid_t> spawn(const std::vector<std::string>& arguments, const fs::path& output, int outputFlags,
                           bool bothToOutput, std::string& error) {
  if (arguments.empty()) {
    error = "nothing to start";
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), outputFlags, 0644);
    if (bothToOutput) posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  std::vector<char*> argv = argumentVector(arguments);
  pid_t pid = -1;
  const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    error = arguments[0] + " could not be started: " + std::strerror(result);
    return std::nullopt;
  }
  return pid;
}

std::optional<int> exitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

}  // namespace

std::optional<Child> Child::start(const std::vector<std::string>& arguments, const fs::path& log, std::string& error) {
  auto pid = spawn(arguments, log, O_WRONLY | O_CREAT | O_APPEND, true, error);
  if (!pid) return std::nullopt;
  return Child(*pid);
}

std::optional<int> Child::ended() {
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  const pid_t reaped = waitpid(pid_, &status, WNOHANG);
  if (reaped == pid_) {
    status_ = exitStatus(status);
    if (!status_) status_ = 128;
  } else if (reaped < 0 && errno == ECHILD) {
    status_ = 128;
  }
  return status_;
}

std::optional<int> Child::waitFor(double seconds) {
  turnRunLoopUntil(uptimeSeconds() + seconds, [this] { return ended().has_value(); });
  return ended();
}

void Child::signal(int number) {
  if (!ended()) kill(pid_, number);
}

void Child::end(double bound) {
  if (ended()) return;
  kill(pid_, SIGTERM);
  if (waitFor(bound)) return;
  kill(pid_, SIGKILL);
  waitFor(bound);
}

RecordWriter::RecordWriter(const fs::path& path) : file_(std::fopen(path.c_str(), "w"), &std::fclose) {}

double RecordWriter::write(const std::string& kind, nlohmann::json fields) {
  const double t = uptimeSeconds();
  if (!file_) return t;
  // "t" and "kind" first, as every record of the lane begins.
  nlohmann::ordered_json record;
  record["t"] = t;
  record["kind"] = kind;
  for (auto& [key, value] : fields.items()) record[key] = std::move(value);
  const std::string line = record.dump() + "\n";
  std::fputs(line.c_str(), file_.get());
  std::fflush(file_.get());
  return t;
}

std::vector<nlohmann::json> readRecords(const fs::path& path) {
  std::vector<nlohmann::json> records;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // The last line without its newline is still being written.
    if (in.eof()) break;
    auto record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_object()) records.push_back(std::move(record));
  }
  return records;
}

std::optional<nlohmann::json> waitForRecord(const fs::path& path, const std::string& kind, double seconds,
                                            const std::function<bool()>& alive) {
  std::optional<nlohmann::json> found;
  turnRunLoopUntil(uptimeSeconds() + seconds, [&] {
    for (auto& record : readRecords(path)) {
      if (record.value("kind", "") == kind) {
        found = std::move(record);
        return true;
      }
    }
    return !alive();
  });
  return found;
}

fs::path executableOf(const fs::path& bundleOrFile, const std::string& name) {
  std::error_code ignored;
  if (fs::is_directory(bundleOrFile, ignored)) return bundleOrFile / "Contents" / "MacOS" / name;
  return bundleOrFile;
}

std::vector<MeasuredScreenFrames> screens() {
  std::vector<MeasuredScreenFrames> out;
  NSArray<NSScreen*>* all = NSScreen.screens;
  if (all.count == 0) return out;
  // AppKit's frames have their origin at the bottom left of the primary
  // screen (the first), y up.
  const double primaryHeight = all[0].frame.size.height;
  const auto topDown = [primaryHeight](NSRect f) -> std::array<double, 4> {
    return {f.origin.x, primaryHeight - f.origin.y - f.size.height, f.size.width, f.size.height};
  };
  for (NSScreen* screen in all) out.push_back({topDown(screen.frame), topDown(screen.visibleFrame)});
  return out;
}

FrontApplication frontApplication() {
  NSRunningApplication* front = NSWorkspace.sharedWorkspace.frontmostApplication;
  if (!front) return {};
  return {front.processIdentifier, utf8(front.localizedName)};
}

std::optional<CGEventFlags> flagsOf(const std::vector<std::string>& modifiers, std::string& error) {
  // The port's flag values, which the back end passes to the system as they
  // are.
  static constexpr std::pair<const char*, platform::EventFlags> kFlags[] = {
      {"shift", platform::kCGEventFlagMaskShift},
      {"control", platform::kCGEventFlagMaskControl},
      {"option", platform::kCGEventFlagMaskAlternate},
      {"command", platform::kCGEventFlagMaskCommand},
  };
  CGEventFlags flags = 0;
  for (const std::string& modifier : modifiers) {
    bool known = false;
    for (const auto& [name, flag] : kFlags) {
      if (modifier == name) {
        flags |= flag;
        known = true;
      }
    }
    if (!known) {
      error = "the runner posts no modifier \"" + modifier + "\" (shift, control, option and command)";
      return std::nullopt;
    }
  }
  return flags;
}

namespace {

bool post(CGEventRef event, CGEventFlags flags, int64_t userData) {
  if (!event) return false;
  CGEventSetFlags(event, flags);
  CGEventSetIntegerValueField(event, kCGEventSourceUserData, userData);
  CGEventPost(kCGHIDEventTap, event);
  CFRelease(event);
  return true;
}

}  // namespace

bool postMouse(CGEventType type, CGPoint point, CGEventFlags flags, int64_t userData) {
  return post(CGEventCreateMouseEvent(nullptr, type, point, kCGMouseButtonLeft), flags, userData);
}

bool postKey(CGKeyCode keyCode, bool down, CGEventFlags flags, int64_t userData) {
  return post(CGEventCreateKeyboardEvent(nullptr, keyCode, down), flags, userData);
}

std::optional<int> runToFile(const std::vector<std::string>& arguments, const fs::path& output, double seconds,
                             std::string& error) {
  auto pid = spawn(arguments, output, O_WRONLY | O_CREAT | O_TRUNC, false, error);
  if (!pid) return std::nullopt;
  Child child(*pid);
  if (auto status = child.waitFor(seconds)) return status;
  error = arguments[0] + " did not end within " + std::to_string(static_cast<int>(seconds)) + " s";
  child.end(2.0);
  return std::nullopt;
}

}  // namespace orsolin::lane::mac
