// The simulator at scale: loading and running a scenario of n windows,
// elements, applications or script steps, the timeline written to a null
// stream. Each should grow linearly with n.
#include <benchmark/benchmark.h>

#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <variant>

#include "tools/orsolin-sim/Runner.h"
#include "tools/orsolin-sim/Scenario.h"

namespace {

using orsolin::simtool::LoadError;
using orsolin::simtool::Scenario;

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
    auto loaded = orsolin::simtool::parseScenario(text, "scale.json");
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
  auto loaded = orsolin::simtool::parseScenario(text, "stalls.json");
  if (auto* error = std::get_if<LoadError>(&loaded)) {
    state.SkipWithError(error->message.c_str());
    return;
  }
  for (auto _ : state) {
    const int code = orsolin::simtool::runScenario(std::get<Scenario>(loaded), {}, null, null);
    if (code != 0) state.SkipWithError("the run failed");
  }
}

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
