// The simulator at scale: loading and running a scenario of n windows,
// elements, applications or script steps, the timeline written to a null
// stream. Each should grow linearly with n. Two more hold the cost of a
// long run to its work: n relaunches, each followed by a sleep or a change
// of the permission, cost linearly in n (the "ratio" counter: 6,000 of
// them within five times 1,500; quadratic would be sixteen), and an
// event costs the same late in a run as early in it (the "ratio" counter:
// 3,000 key presses at 990,000 s within 1.5 times the same at 1 s).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <variant>

#include "app/AppDelegate.h"
#include "app/Main.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimReader.h"
#include "tools/orsolin-sim/Runner.h"
#include "tools/scenario/Scenario.h"

namespace {

using orsolin::scenario::LoadError;
using orsolin::scenario::Scenario;

enum class Kind { Windows, Elements, Applications, Steps };

std::string scenario(Kind kind, int n) {
  std::ostringstream s;
  const auto list = [&](auto&& item) {
    for (int i = 0; i < n; ++i) {
      if (i) s << ',';
      item(i);
    }
  };
  s << R"({"description":"scale","reader":{"windows":[{"id":"win1","frame":[0,25,1440,875],"content":[)";
  if (kind == Kind::Elements) {
    s << R"({"id":"page","frame":[0,30,1440,860],"group":[)";
    list([&](int i) {
      s << R"({"staticText":"Und es wurde Licht.","id":"t)" << i << R"(","frame":[10,)" << 40 + i % 800 << ",300,16]}";
    });
    s << "]}";
  }
  if (kind == Kind::Steps) s << R"({"link":"jwpub://p/E:2024248/12","id":"link1","frame":[140,420,300,20]})";
  s << "]}";
  if (kind == Kind::Windows) {
    s << ',';
    list([&](int i) { s << R"({"id":"w)" << i << R"(","frame":[)" << 10 + i % 100 << ",30,400,300]}"; });
  }
  s << "]}";
  if (kind == Kind::Applications) {
    s << R"(,"applications":[)";
    list([&](int i) {
      s << R"({"name":"App)" << i << R"(","bundleIdentifier":"com.example.app)" << i << R"(","windows":[{"id":"a)" << i
        << R"(w","frame":[100,100,300,300]}]})";
    });
    s << ']';
  }
  if (kind == Kind::Steps) {
    s << R"(,"script":[)";
    list([&](int i) { s << R"({"at":)" << 1.0 + i * 0.001 << R"(,"do":"click","on":"link1"})"; });
    s << ']';
  }
  s << '}';
  return s.str();
}

// A reader that stops answering again and again: `periods` unresponsive
// periods of 1 ms, touching in runs of 4,000 (a hang of four seconds, then
// four seconds of answers), listed latest first or earliest first, and 100
// option-clicks spread over them, half of them into a hang.
std::string stallScenario(int periods, bool latestFirst) {
  constexpr int kRun = 4000;
  std::ostringstream s;
  s << R"({"description":"stalls","reader":{"unresponsive":[)";
  for (int k = 0; k < periods; ++k) {
    const int i = latestFirst ? periods - 1 - k : k;
    const double from = 1.0 + (i / kRun) * 8.0 + (i % kRun) * 0.001;
    if (k) s << ',';
    s << R"({"from":)" << from << R"(,"until":)" << from + 0.001 << '}';
  }
  s << R"(],"windows":[{"id":"win1","frame":[0,25,1440,875],"content":[)"
    << R"({"link":"jwpub://p/E:2024248/12","id":"link1","frame":[140,420,300,20]}]}]},"script":[)";
  const double span = (periods / kRun) * 8.0;
  for (int i = 0; i < 100; ++i) {
    if (i) s << ',';
    s << R"({"at":)" << 1.0 + span * i / 100 + 0.013 * (i % 7)
      << R"(,"do":"click","on":"link1","modifiers":["option"]})";
  }
  s << "]}";
  return s.str();
}

struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
};

void BM_SimScale(benchmark::State& state, Kind kind) {
  const std::string text = scenario(kind, static_cast<int>(state.range(0)));
  NullBuffer buffer;
  std::ostream null(&buffer);
  for (auto _ : state) {
    auto loaded = orsolin::scenario::parseScenario(text, "scale.json");
    if (auto* error = std::get_if<LoadError>(&loaded)) {
      state.SkipWithError(error->message.c_str());
      return;
    }
    const int code = orsolin::simtool::runScenario(std::get<Scenario>(loaded), {}, null, null);
    if (code != 0) state.SkipWithError("the run failed");
  }
  state.SetComplexityN(state.range(0));
}

// Every accessibility call asks when the reader answers again: a lookup,
// whatever the order the periods are listed in.
void BM_Stalls(benchmark::State& state, bool latestFirst) {
  const std::string text = stallScenario(static_cast<int>(state.range(0)), latestFirst);
  NullBuffer buffer;
  std::ostream null(&buffer);
  auto loaded = orsolin::scenario::parseScenario(text, "stalls.json");
  if (auto* error = std::get_if<LoadError>(&loaded)) {
    state.SkipWithError(error->message.c_str());
    return;
  }
  for (auto _ : state) {
    const int code = orsolin::simtool::runScenario(std::get<Scenario>(loaded), {}, null, null);
    if (code != 0) state.SkipWithError("the run failed");
  }
}

// n relaunches one second apart, each followed half a second later by a
// sleep, a revocation or a grant of the permission (in turn: sleep, revoke,
// sleep, grant).
std::string relaunchScenario(int n) {
  std::ostringstream s;
  s << R"({"description":"relaunches","reader":{"windows":[{"id":"win1","frame":[0,25,1440,875]}]},"script":[)";
  for (int i = 0; i < n; ++i) {
    const char* then = i % 2 == 0 ? R"("sleep")" : i % 4 == 1 ? R"("revoke")" : R"("grant")";
    s << (i ? "," : "") << R"({"at":)" << 1 + i << R"(,"do":"relaunch"},{"at":)" << 1.5 + i << R"(,"do":)" << then
      << '}';
  }
  s << "]}";
  return s.str();
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Loads and runs the scenario; its wall-clock time, or none when it failed.
std::optional<double> timedRun(const std::string& text) {
  NullBuffer buffer;
  std::ostream null(&buffer);
  const auto start = Clock::now();
  auto loaded = orsolin::scenario::parseScenario(text, "scale.json");
  if (!std::holds_alternative<Scenario>(loaded)) return std::nullopt;
  if (orsolin::simtool::runScenario(std::get<Scenario>(loaded), {}, null, null) != 0) return std::nullopt;
  return secondsSince(start);
}

// The two times (`base` and `scaled`, in ms), their ratio and the bound it
// is held to.
void reportRatio(benchmark::State& state, const std::string& base, double baseSeconds, const std::string& scaled,
                 double scaledSeconds, double bound) {
  state.counters[base + "_ms"] = baseSeconds * 1000;
  state.counters[scaled + "_ms"] = scaledSeconds * 1000;
  state.counters["ratio"] = scaledSeconds / baseSeconds;
  state.counters["bound"] = bound;
}

// The time is that of the larger run.
void BM_Relaunches(benchmark::State& state) {
  constexpr int kSmall = 1500;
  constexpr int kLarge = 6000;
  const std::string small = relaunchScenario(kSmall);
  const std::string large = relaunchScenario(kLarge);
  double smallSeconds = 0;
  double largeSeconds = 0;
  for (auto _ : state) {
    const auto a = timedRun(small);
    const auto b = timedRun(large);
    if (!a || !b) {
      state.SkipWithError("the run failed");
      return;
    }
    smallSeconds = *a;
    largeSeconds = *b;
    state.SetIterationTime(largeSeconds);
  }
  reportRatio(state, "small", smallSeconds, "large", largeSeconds, 5);
}
BENCHMARK(BM_Relaunches)->UseManualTime()->Unit(benchmark::kMillisecond);

// The program running on a desktop with the reader, the records not kept
// (as in orsolin-sim), advanced to `time`.
struct LongRun {
  explicit LongRun(double time) {
    desk.recorder().keepRecords(false);
    desk.addReader().addWindow("win1", orsolin::platform::Rect(0, 25, 1440, 875));
    program = orsolin::launchApplication(desk.platform());
    desk.advanceTo(time);
  }
  // 3,000 key presses ten milliseconds apart; their wall-clock time.
  double presses() {
    const auto start = Clock::now();
    for (int i = 0; i < 3000; ++i) {
      desk.postKeyDown(0, "a");
      desk.postKeyUp(0, "a");
      desk.advance(0.01);
    }
    return secondsSince(start);
  }
  orsolin::sim::SimDesktop desk;
  std::shared_ptr<orsolin::AppDelegate> program;
};

// The same presses at 1 s of a new run and at 990,000 s of a long one (made
// once, outside the timing, and pressed on from where the last iteration
// left it). The time is that of the late presses.
void BM_LatePresses(benchmark::State& state) {
  static LongRun late(990'000);
  double earlySeconds = 0;
  double lateSeconds = 0;
  for (auto _ : state) {
    LongRun early(1);
    earlySeconds = early.presses();
    lateSeconds = late.presses();
    state.SetIterationTime(lateSeconds);
  }
  reportRatio(state, "early", earlySeconds, "late", lateSeconds, 1.5);
}
BENCHMARK(BM_LatePresses)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_Stalls, latest_first, true)->Arg(24000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Stalls, earliest_first, false)->Arg(24000)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_SimScale, windows, Kind::Windows)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimScale, elements, Kind::Elements)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimScale, applications, Kind::Applications)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimScale, steps, Kind::Steps)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
