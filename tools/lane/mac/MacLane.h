// The Mac side of the end-to-end lane: what the runner is granted, and one
// scenario of a plan played with real input against the stand-in reader and
// Orsolin itself. Apple only; the command line (orsolin-lane) calls these.
#pragma once

#include <filesystem>
#include <string>

namespace orsolin::lane {

struct MacRunOptions {
  std::filesystem::path plan, orsolin, standIn, out;
  std::string scenario;
  bool ci = false;
};

// Writes <out>/preflight.json and <out>/reader-check.txt; 0 when the runner
// grants everything the lane needs, 3 ("not run") with what is missing, 2
// when the lane itself cannot start (a bundle missing, out not writable).
int preflight(const MacRunOptions&);

// Plays the plan's scenario `scenario` and writes its records,
// <out>/<scenario>.runner.jsonl beside the stand-in's; 0 when it was played
// to the end, 3 when it stopped (the stand-in not frontmost, too little
// granted), 2 when the plan or a process cannot be used.
int runPlan(const MacRunOptions&);

}  // namespace orsolin::lane
