// What the runner grants, measured rather than assumed: the trust flag and
// the event-access flags as the system reports them, and then what they
// are worth: an active tap with Orsolin's mask made, a click and a key-down
// posted and seen by it, the click seen by the stand-in too. The reader
// check runs against the stand-in; SIP's state and the screens are
// reported for the plan.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lane/mac/LaneSupport.h"
#include "tools/lane/mac/MacLane.h"
#include "tools/lane/mac/Tap.h"

namespace orsolin::lane {

namespace {

using nlohmann::json;
using namespace mac;

// How long each thing may take on a slow runner.
constexpr double kStandInStart = 20.0;
constexpr double kEventArrives = 2.0;
constexpr double kReaderCheck = 60.0;
constexpr double kProcessEnd = 5.0;
// A key nothing in the stand-in reacts to ("a", with no text focused).
constexpr CGKeyCode kHarmlessKey = 0;

// `csrutil status` says "... status: enabled." or "... status: disabled."
// (an enabled state may name a custom configuration after it).
std::string sipState(const fs::path& out) {
  std::string error;
  const fs::path text = out / "csrutil.txt";
  if (!runToFile({"/usr/bin/csrutil", "status"}, text, 10.0, error)) return "unknown";
  std::ifstream in(text);
  std::stringstream all;
  all << in.rdbuf();
  const std::string status = all.str();
  if (status.find("status: disabled") != std::string::npos) return "disabled";
  if (status.find("status: enabled") != std::string::npos) return "enabled";
  return "unknown";
}

// A one-window reader on the first screen, with nothing in the window: a
// click there presses nothing.
fs::path writeProbeScenario(const fs::path& out, const std::array<double, 4>& screen) {
  const double width = std::min(480.0, screen[2] - 160), height = std::min(360.0, screen[3] - 160);
  const json scenario = {
      {"description", "the preflight's stand-in: one empty window"},
      {"reader",
       {{"windows",
         json::array(
             {{{"id", "w1"}, {"title", "Preflight"}, {"frame", {screen[0] + 80, screen[1] + 80, width, height}}}})}}}};
  const fs::path path = out / "preflight.scenario.json";
  std::ofstream(path) << scenario.dump(2) << "\n";
  return path;
}

bool standInSaw(const fs::path& records, const std::string& event, double since) {
  for (const json& record : readRecords(records)) {
    if (record.value("kind", "") == "event" && record.value("event", "") == event && record.value("t", 0.0) >= since)
      return true;
  }
  return false;
}

}  // namespace

int preflight(const MacRunOptions& options) {
  becomeBackgroundClient();
  std::error_code failed;
  fs::create_directories(options.out, failed);
  const fs::path standIn = executableOf(options.standIn, "orsolin-stand-in");
  const fs::path orsolin = executableOf(options.orsolin, "Orsolin");
  for (const fs::path& program : {standIn, orsolin}) {
    if (!fs::is_regular_file(program, failed)) {
      std::fprintf(stderr, "orsolin-lane: %s is missing: build the lane first (scripts/mac-lane.sh)\n",
                   program.c_str());
      return kCannotUse;
    }
  }

  json report;
  std::vector<std::string> missing;
  bool laneBroken = false;
  report["trusted"] = AXIsProcessTrusted() != 0;
  report["postEvents"] = CGPreflightPostEventAccess();
  report["listenEvents"] = CGPreflightListenEventAccess();
  report["sip"] = sipState(options.out);
  const auto screenList = screens();
  report["screens"] = screenList;

  ProbeTap tap;
  report["activeTap"] = tap.made();
  bool clickToTap = false, clickToStandIn = false, keyToTap = false;
  if (!screenList.empty()) {
    const fs::path records = options.out / "preflight.stand-in.jsonl";
    std::string error;
    auto child = Child::start(
        {standIn.string(), "--scenario", writeProbeScenario(options.out, screenList[0].visibleFrame).string(),
         "--records", records.string()},
        options.out / "preflight.stand-in.log", error);
    const auto ready =
        child ? waitForRecord(records, "ready", kStandInStart, [&] { return !child->ended(); }) : std::nullopt;
    if (child && child->ended() == 3) {
      missing.push_back("JW Library is running: quit it (the stand-in takes its place and refuses to start beside it)");
    } else if (!ready || !ready->contains("windows") || (*ready)["windows"].empty()) {
      missing.push_back("the stand-in did not start" + (error.empty() ? "" : ": " + error) +
                        " (see preflight.stand-in.log)");
      laneBroken = true;
    } else {
      const json frame = (*ready)["windows"][0]["frame"];
      const CGPoint point = CGPointMake(frame[0].get<double>() + frame[2].get<double>() / 2,
                                        frame[1].get<double>() + frame[3].get<double>() / 2);
      const double posted = uptimeSeconds();
      postMouse(kCGEventLeftMouseDown, point, 0, kProbeMark);
      postMouse(kCGEventLeftMouseUp, point, 0, kProbeMark);
      turnRunLoopUntil(posted + kEventArrives, [&] {
        return (!tap.made() || tap.sawMouseDown()) && standInSaw(records, "leftMouseDown", posted);
      });
      clickToTap = tap.sawMouseDown();
      clickToStandIn = standInSaw(records, "leftMouseDown", posted);

      const double keyPosted = uptimeSeconds();
      postKey(kHarmlessKey, true, 0, kProbeMark);
      postKey(kHarmlessKey, false, 0, kProbeMark);
      turnRunLoopUntil(keyPosted + kEventArrives, [&] { return tap.sawKeyDown(); });
      keyToTap = tap.sawKeyDown();

      // The reader check, against the stand-in while it runs.
      const fs::path checkReport = options.out / "reader-check.txt";
      const auto code = runToFile({orsolin.string(), "--check-reader"}, checkReport, kReaderCheck, error);
      std::printf("reader check: %s (%s)\n", code ? ("exit " + std::to_string(*code)).c_str() : error.c_str(),
                  checkReport.c_str());
    }
    if (child) child->end(kProcessEnd);
  }
  tap.remove();
  report["clickReachesTap"] = clickToTap;
  report["clickReachesStandIn"] = clickToStandIn;
  report["keyReachesTap"] = keyToTap;
  report["readerCheck"] = (options.out / "reader-check.txt").string();

  // What the lane needs, each with the remedy in the missing line.
  const struct {
    const char* fact;
    const char* missing;
  } needs[] = {
      {"trusted",
       "Accessibility: AXIsProcessTrusted is false for the runner: grant the Accessibility permission to the program "
       "that starts the lane (Terminal, or the CI agent)"},
      {"postEvents", "event posting: CGPreflightPostEventAccess is false"},
      {"activeTap", "an active event tap for mouse down, mouse up and key down cannot be made"},
      {"clickReachesTap", "a posted click does not reach an active event tap"},
      {"clickReachesStandIn", "a posted click does not reach the stand-in's window"},
      {"keyReachesTap",
       "a posted key-down does not reach an active event tap (Input Monitoring, which the lane does not ask for, "
       "may be what the system wants)"},
  };
  for (const auto& need : needs) {
    if (!report[need.fact].get<bool>()) missing.push_back(need.missing);
  }
  if (screenList.empty()) missing.push_back("no screen: the session has no display");
  report["status"] = missing.empty() ? "granted" : "not run";
  report["missing"] = missing;

  // The contract's order of fields.
  nlohmann::ordered_json ordered;
  for (const char* key : {"status", "missing", "trusted", "postEvents", "listenEvents", "activeTap", "clickReachesTap",
                          "clickReachesStandIn", "keyReachesTap", "sip", "screens", "readerCheck"}) {
    ordered[key] = report[key];
  }
  std::ofstream(options.out / "preflight.json") << ordered.dump(2) << "\n";

  std::printf("preflight: %s\n", missing.empty() ? "granted" : "not run");
  for (const std::string& line : missing) {
    if (options.ci) {
      std::printf("::warning title=Mac lane not run::%s\n", line.c_str());
    } else {
      std::printf("  missing: %s\n", line.c_str());
    }
  }
  if (laneBroken) return kCannotUse;
  return missing.empty() ? kDone : kNotRun;
}

}  // namespace orsolin::lane
