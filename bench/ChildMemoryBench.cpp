// Peak memory of the tools, each run as its own process on a large input:
// `orsolin-link batch` answering one request line of n scripture references,
// and `orsolin-sim` loading and running a scenario of n minimal elements of
// one kind. The time is the child's whole run (wall clock). The counters are
// the child's peak resident set (ru_maxrss from wait4), the size of its
// input, and the bound it is held to: ten times the input plus 64 MiB. A
// peak above the bound is a regression, and the benchmark fails with the
// figures.
//
// The simulator's figures for 100,000 elements (MiB, peak of bound; a peak
// varies by some 0.2 MiB from run to run):
//   group {"group":[]}              60 of 76
//   role {"role":"AXGroup"}         60 of 82
//   static text {"staticText":"x"}  70 of 82
//   the same 60 groups deep         70 of 82 (130 when each element kept its path)
//   button {"button":"x"}           66 of 78
//   link {"link":"x"}               66 of 76
//   note {"note":"x"}              140 of 76: above its bound (see below)
// The peak comes when the desktop is built, with the scenario's model still
// held: about 0.5 KB an element, of which the model's element is 0.15 KB
// and the node 0.2 KB, the desktop's registry of names 0.1 KB and each
// attribute 56 bytes. What keeps it so: the model reads a window's elements
// one by one into a list of the right size, keeps a "role" as the element's
// text, what few elements have (details) out of line and no path per
// element (a deep tree would hold a long one for each); a node keeps what
// few nodes have (faults, press behaviour, text layout, second listings)
// out of line, has room for exactly the attributes it starts with, and
// refers to the desktop's one copy of each attribute's name.
//
// A note is two nodes (More and its title) with their attributes and names,
// the More button's press behaviour and the note itself: some 1.35 KB for a
// 12-byte `{"note":"x"}`, nearly twice its bound at 100,000 notes. Of it
// (bytes, measured on the heap): the two nodes 384, their attributes 280,
// the desktop's registry of their names some 230, the model's element 152,
// the More button's press behaviour (the node's out-of-line part) 120, the
// note 120. Two nodes alone come near 0.9 KB: within the bound a note needs
// smaller nodes, or nodes made only when first asked for.
//
// The simulator's memory follows its input, not the length of the run: a
// scenario of one empty window run to --until 1000000 stays within 64 MiB,
// and a scenario of n key presses or clicks stays within the peak of
// loading it (the same scenario stopped before its first step, the
// "load_MiB" counter) plus 16 MiB. Loading it is held to the bound of any
// input. For 100,000 steps (MiB, load of bound):
//   key presses {"at":...,"do":"keyDown","characters":"a"}            85 of 111
//   option-clicks {"at":...,"do":"click","on":"link1",...["option"]}  106 of 127
// A step keeps what few kinds of step use (menu, clipboard, move, defaults
// and the like) out of line; when every step held them, a step took some
// 0.6 KB and the clicks loaded at 132 MiB, above their bound.
//
//   orsolin_memory_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// A file of generated input, written piece by piece, removed at the end. A
// child begins as a copy of this process, and its peak counts this
// process's own peak: the input is never held here whole, so that what is
// counted besides the child's own is the few MiB of this process.
class InputFile {
 public:
  InputFile() {
    char name[] = "/tmp/orsolin-memory-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    path_ = name;
    out_.open(path_, std::ios::binary);
  }
  ~InputFile() { std::remove(path_.c_str()); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  InputFile& operator<<(std::string_view piece) {
    out_ << piece;
    size_ += piece.size();
    return *this;
  }
  // Ends the writing; false when the file could not be written.
  bool close() {
    out_.close();
    return static_cast<bool>(out_);
  }

  const std::string& path() const { return path_; }
  std::size_t size() const { return size_; }

 private:
  std::string path_;
  std::ofstream out_;
  std::size_t size_ = 0;
};

struct ChildRun {
  bool succeeded = false;
  long peakKiB = 0;  // ru_maxrss: KiB on Linux
};

// Runs `arguments` with standard input from `input` (or /dev/null) and its
// output thrown away; how it ended and its peak resident set.
ChildRun runChild(const std::vector<std::string>& arguments, const char* input) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input ? input : "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ChildRun run;
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peakKiB = usage.ru_maxrss;
  return run;
}

// The counters, and a failure with the figures when the peak is above the
// bound.
void holdTo(benchmark::State& state, long peakKiB, double boundMiB) {
  const double peak = static_cast<double>(peakKiB) / 1024.0;
  state.counters["peak_MiB"] = peak;
  state.counters["bound_MiB"] = boundMiB;
  if (peak > boundMiB) {
    char message[160];
    std::snprintf(message, sizeof message, "peak %.1f MiB above the bound of %.1f MiB", peak, boundMiB);
    state.SkipWithError(message);
  }
}

void report(benchmark::State& state, long peakKiB, std::size_t inputBytes) {
  const double input = static_cast<double>(inputBytes) / kMiB;
  state.counters["input_MiB"] = input;
  holdTo(state, peakKiB, 10 * input + 64);
}

void measure(benchmark::State& state, const std::vector<std::string>& arguments, InputFile& input,
             bool inputOnStandardInput) {
  if (!input.close()) {
    state.SkipWithError("the input could not be written");
    return;
  }
  long peakKiB = 0;
  for (auto _ : state) {
    const ChildRun run = runChild(arguments, inputOnStandardInput ? input.path().c_str() : nullptr);
    if (!run.succeeded) {
      state.SkipWithError("the child process failed");
      return;
    }
    peakKiB = std::max(peakKiB, run.peakKiB);
  }
  report(state, peakKiB, input.size());
}

// One request line of n references, seven bytes each ("Ge 1:1 "): the
// answer is about eight times the line. The largest is just within the
// default line limit of 16 MiB.
void BM_LinkBatchManyReferences(benchmark::State& state) {
  InputFile input;
  input << R"({"op":"scriptures","wtlocale":"E","text":")";
  for (std::int64_t i = 0; i < state.range(0); ++i) input << "Ge 1:1 ";
  input << "\"}\n";
  measure(state, {ORSOLIN_LINK_PATH, "batch"}, input, true);
}
BENCHMARK(BM_LinkBatchManyReferences)
    ->Arg(150'000)
    ->Arg(600'000)
    ->Arg(2'390'000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A scenario of n minimal elements of one kind (`element`, such as
// `{"group":[]}`) in one reader window, or `depth` groups deep in it.
void BM_SimManyElements(benchmark::State& state, std::string_view element, int depth = 0) {
  InputFile input;
  input << R"({"reader":{"windows":[{"id":"w","frame":[0,25,800,600],"content":[)";
  for (int level = 0; level < depth; ++level) input << R"({"group":[)";
  for (std::int64_t i = 0; i < state.range(0); ++i) input << (i ? "," : "") << element;
  for (int level = 0; level < depth; ++level) input << "]}";
  input << "]}]}}\n";
  measure(state, {ORSOLIN_SIM_PATH, input.path()}, input, false);
}
// The kinds measured, with the element that stands for each; groups also at
// a quarter of the size, to show the peak grows with the input.
struct ElementCase {
  const char* name;
  std::string_view element;
  int depth;
};
constexpr ElementCase kElementCases[] = {
    {"group", R"({"group":[]})", 0},
    {"role", R"({"role":"AXGroup"})", 0},
    {"staticText", R"({"staticText":"x"})", 0},
    {"staticText60GroupsDeep", R"({"staticText":"x"})", 60},
    {"button", R"({"button":"x"})", 0},
    {"link", R"({"link":"x"})", 0},
    {"note", R"({"note":"x"})", 0},
};

[[maybe_unused]] const bool kElementCasesRegistered = [] {
  for (const ElementCase& c : kElementCases) {
    auto* registered =
        benchmark::RegisterBenchmark((std::string("BM_SimManyElements/") + c.name).c_str(),
                                     [c](benchmark::State& state) { BM_SimManyElements(state, c.element, c.depth); });
    if (c.name == std::string_view("group")) registered->Arg(25'000);
    registered->Arg(100'000)->UseRealTime()->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// Runs `arguments` once per iteration; the highest peak, or none when a run
// failed (the benchmark is then skipped).
std::optional<long> highestPeak(benchmark::State& state, const std::vector<std::string>& arguments) {
  long peakKiB = 0;
  for (auto _ : state) {
    const ChildRun run = runChild(arguments, nullptr);
    if (!run.succeeded) {
      state.SkipWithError("the child process failed");
      return std::nullopt;
    }
    peakKiB = std::max(peakKiB, run.peakKiB);
  }
  return peakKiB;
}

// One empty reader window, run for a million virtual seconds.
void BM_SimLongRun(benchmark::State& state) {
  InputFile input;
  input << R"({"reader":{"windows":[{"id":"w","frame":[0,25,800,600]}]}})"
        << "\n";
  if (!input.close()) {
    state.SkipWithError("the input could not be written");
    return;
  }
  const auto peakKiB = highestPeak(state, {ORSOLIN_SIM_PATH, input.path(), "--until", "1000000"});
  if (!peakKiB) return;
  state.counters["input_MiB"] = static_cast<double>(input.size()) / kMiB;
  holdTo(state, *peakKiB, 64);
}
BENCHMARK(BM_SimLongRun)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// n option-clicks on a link (clicks) or n key presses (keys), a millisecond
// apart from one second on.
void BM_SimManySteps(benchmark::State& state, bool keys) {
  InputFile input;
  input << R"({"reader":{"windows":[{"id":"w","frame":[0,25,800,600],"content":[)"
        << R"({"link":"jwpub://p/E:2024248/12","id":"link1","frame":[140,420,300,20]}]}]},"script":[)";
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    input << (i ? "," : "") << R"({"at":)" << std::to_string(1.0 + static_cast<double>(i) * 0.001)
          << (keys ? R"(,"do":"keyDown","characters":"a"})" : R"(,"do":"click","on":"link1","modifiers":["option"]})");
  }
  input << "]}\n";
  if (!input.close()) {
    state.SkipWithError("the input could not be written");
    return;
  }
  const ChildRun load = runChild({ORSOLIN_SIM_PATH, input.path(), "--until", "0"}, nullptr);
  if (!load.succeeded) {
    state.SkipWithError("the scenario could not be loaded");
    return;
  }
  const auto peakKiB = highestPeak(state, {ORSOLIN_SIM_PATH, input.path()});
  if (!peakKiB) return;
  const double loadMiB = static_cast<double>(load.peakKiB) / 1024.0;
  const double inputMiB = static_cast<double>(input.size()) / kMiB;
  state.counters["input_MiB"] = inputMiB;
  state.counters["load_MiB"] = loadMiB;
  holdTo(state, *peakKiB, loadMiB + 16);
  // Loading is held to the bound of any input, ten times it plus 64 MiB.
  if (const double loadBound = 10 * inputMiB + 64; loadMiB > loadBound) {
    char message[160];
    std::snprintf(message, sizeof message, "loading peaks at %.1f MiB, above the bound of %.1f MiB", loadMiB,
                  loadBound);
    state.SkipWithError(message);
  }
}
BENCHMARK_CAPTURE(BM_SimManySteps, keys, true)
    ->Arg(100'000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimManySteps, clicks, false)
    ->Arg(100'000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
