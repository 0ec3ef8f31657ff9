// The comparison of the Mac's outcome with the simulated desktop's: recorded
// stand-in and runner records (fixtures/) against the simulator's run of
// the same fitted scenario. Every difference is listed by kind and fact,
// times agree within the cost per question plus 0.25 s, and a run that did
// not happen is "not run", never the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lane/Comparison.h"
#include "tools/lane/LaneCommands.h"
#include "tools/lane/LaneFiles.h"
#include "tools/lane/SimulatedRun.h"

namespace orsolin::lane {
namespace {

namespace fs = std::filesystem;

// Checks the path from raw records to a verdict: the records of each side are reduced to an
// Outcome of events, URLs and frames, and two outcomes are compared into a Comparison with its
// differences and exit code. The fixture's tests mostly go through files, with a plan written
// before the first of them runs and then only read. The plain tests call single steps with records
// or outcomes built in the test, so a failure there points at one step. The fixture directory
// comes from a macro that the build has to define.
const fs::path kFixtures(ORSOLIN_LANE_FIXTURES);

class LaneComparison : public testing::Test {
 protected:
  // gtest calls this once, before the first test of the suite, so the tests share one plan. A test
  // that needs another plan has to write it to a directory of its own.
  static void SetUpTestSuite() {
    const fs::path source(ORSOLIN_SOURCE_DIR);
    // The process id keeps test processes running at the same time apart; remove_all then clears
    // what an earlier process with the same id may have left, and accepts a missing directory.
    dir_ = fs::path(testing::TempDir()) / ("lane-compare-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    // Of the two rectangles, the second starts 25 lower and is 743 high, so both end at 25 + 743 =
    // 768.
    makePlan({source / "examples/demo.json", source / "examples/lane/busy-reader.json",
              source / "examples/lane/paste-page.json"},
             {{Rect(0, 0, 1024, 768), Rect(0, 25, 1024, 743)}}, dir_);
  }

  // Takes the plan from dir_ and the records from kFixtures, so callers pass bare file names.
  // Without a preflight name the request carries none. An InputError from the comparison goes
  // through to the caller, which the test of bad records relies on.
  static Comparison run(const std::string& scenario, const std::string& standIn, const std::string& runner,
                        std::optional<std::string> preflight = std::nullopt) {
    CompareRequest request{dir_ / "plan.json", scenario, kFixtures / standIn, kFixtures / runner, std::nullopt};
    if (preflight) request.preflight = kFixtures / *preflight;
    return compareRun(request);
  }

  static inline fs::path dir_;
};

// Turns each difference into one line, so that a whole result can be compared with a list of
// strings. dump() writes compact JSON with object keys in alphabetical order, hence "held" before
// "outcome" in the expected lines, and keeps the .0 of a floating-point 512.0. A side that has no
// value shows as null.
std::vector<std::string> listed(const Comparison& c) {
  std::vector<std::string> lines;
  for (const auto& d : c.differences)
    lines.push_back(d.kind + ": " + d.what + ": " + d.simulated.dump() + " / " + d.mac.dump());
  return lines;
}

// One row: which scenario of the plan is compared with which pair of recorded files, and the
// result expected. Exit code 0 goes with an empty list, 1 with at least one difference.
struct Case {
  const char* name;
  const char* scenario;
  const char* standIn;
  const char* runner;
  int exitCode;
  std::vector<std::string> differences;  // "kind: what: simulated / Mac"
};

TEST_F(LaneComparison, ListsEveryDifferenceByKind) {
  // The right half of the plan's second rectangle: x from 512 to 512 + 512 = 1024, y from 25 to
  // 768.
  const std::string frame = "[512.0,25.0,512.0,743.0]";
  // The times show where the limit lies: 2.56 - 2.3 = 0.26 s is just over 0.25 s and is listed,
  // while 0.17 - 0.15 = 0.02 s is not. A click held for 1.2 s is listed twice, once as a time that
  // differs from the simulated 0.15 s and once as a hold beyond 0.9 s. The second kind has no
  // simulated value, so that side is null.
  const std::vector<Case> cases{
      {"the same outcome", "demo", "demo.standin.jsonl", "demo.runner.jsonl", 0, {}},
      {"the URL shown in another window",
       "demo",
       "demo-url-in-win1.standin.jsonl",
       "demo.runner.jsonl",
       1,
       {R"(window: urls[0] window: "win2" / "win1")"}},
      {"no URL handed over",
       "demo",
       "demo-no-url.standin.jsonl",
       "demo.runner.jsonl",
       1,
       {R"(url: urls[0]: {"urls":["jwlibrary:///finder?srcid=jwlshare&prefer=lang&wtlocale=E&docid=2024248&par=12"],"window":"win2"} / null)"}},
      {"a window's final frame",
       "demo",
       "demo-win2-short.standin.jsonl",
       "demo.runner.jsonl",
       1,
       {"frame: frame of win2: " + frame + " / [512.0,25.0,512.0,700.0]"}},
      {"the note not resumed",
       "demo",
       "demo-not-resumed.standin.jsonl",
       "demo.runner.jsonl",
       1,
       {"note: note1 resumed: true / false"}},
      {"the option-click reached the reader",
       "demo",
       "demo-click-reaches-reader.standin.jsonl",
       "demo.runner.jsonl",
       1,
       {R"(event: input 0 (script[0]) leftMouseDown: {"outcome":"dropped"} / {"held":0.004,"outcome":"passed"})",
        R"(event: input 0 (script[0]) leftMouseUp: {"outcome":"dropped"} / {"held":0.004,"outcome":"passed"})"}},
      // The URL comes 2.3 s into the simulated run; the tolerance is 0.25 s.
      {"a time just inside the tolerance", "demo", "demo-url-just-inside.standin.jsonl", "demo.runner.jsonl", 0, {}},
      {"a time just outside the tolerance",
       "demo",
       "demo-url-just-outside.standin.jsonl",
       "demo.runner.jsonl",
       1,
       {"time: urls[0] at: 2.3 / 2.56"}},
      // 150 ms a question: held 0.15 s in the simulation, 0.17 s on the Mac.
      {"a busy reader's held click", "busy-reader", "busy.standin.jsonl", "busy.runner.jsonl", 0, {}},
      {"a click held beyond the program's bounds",
       "busy-reader",
       "busy-held-long.standin.jsonl",
       "busy.runner.jsonl",
       1,
       {"time: input 0 (script[0]) leftMouseDown held: 0.15 / 1.2",
        "time: input 0 (script[0]) leftMouseUp held: 0.15 / 1.18",
        "hold: input 0 leftMouseDown held beyond 0.9 s: null / 1.2",
        "hold: input 0 leftMouseUp held beyond 0.9 s: null / 1.18"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Comparison result = run(c.scenario, c.standIn, c.runner);
    // Checked apart from the list, because an empty list of differences means agreement only if
    // there was a run to compare.
    EXPECT_FALSE(result.notRun);
    // Compares the whole list, so an extra, missing or reordered difference fails as well.
    EXPECT_EQ(listed(result), c.differences);
    EXPECT_EQ(result.exitCode(), c.exitCode);
  }
}

// Either the runner's own records or the preflight can show that there was no run. The second row
// uses the same records that compare as equal elsewhere, so the preflight alone decides it. Exit
// code 3 keeps this apart from 0 and 1.
TEST_F(LaneComparison, ARunThatDidNotHappenIsNotRunNeverTheSame) {
  struct NotRun {
    const char* name;
    const char* scenario;
    const char* runner;
    std::optional<std::string> preflight;
    const char* why;
  };
  for (const NotRun& c : {
           NotRun{"the runner stopped", "demo", "demo-stopped.runner.jsonl", std::nullopt,
                  "JW Library Stand-in is not frontmost (Finder is)"},
           NotRun{"the preflight found too little", "demo", "demo.runner.jsonl", "preflight-not-run.json",
                  "the runner grants too little: Accessibility (AXIsProcessTrusted is false); a posted key-down does "
                  "not reach the tap"},
       }) {
    SCOPED_TRACE(c.name);
    Comparison result = run(c.scenario, "demo.standin.jsonl", c.runner, c.preflight);
    // If the comparison did run, the placeholder "(ran)" appears in the failure message instead of
    // an empty optional being read.
    EXPECT_EQ(result.notRun.value_or("(ran)"), c.why);
    EXPECT_EQ(result.exitCode(), 3);
    EXPECT_EQ(toJson(result)["status"], "not run");
  }
  // A preflight that grants everything lets the comparison run.
  EXPECT_EQ(run("demo", "demo.standin.jsonl", "demo.runner.jsonl", "preflight-granted.json").exitCode(), 0);
}

TEST_F(LaneComparison, BadRecordsAreReportedWithFileAndLine) {
  // Gives the text of the InputError, or "(taken)" if the records were accepted. An exception of
  // another type is not caught here and fails the test.
  auto message = [](const std::string& standIn, const std::string& runner) -> std::string {
    try {
      run("demo", standIn, runner);
    } catch (const InputError& e) {
      return e.what();
    }
    return "(taken)";
  };
  // A broken line is reported as path, line number and reason; a file that cannot be read has no
  // line to name.
  EXPECT_EQ(message("demo-broken-line.standin.jsonl", "demo.runner.jsonl"),
            (kFixtures / "demo-broken-line.standin.jsonl").string() + ":3: not a line of JSON");
  EXPECT_EQ(message("demo.standin.jsonl", "missing.runner.jsonl"),
            (kFixtures / "missing.runner.jsonl").string() + ": cannot be read");

  struct Bad {
    const char* records;
    const char* message;
  };
  const std::string runner = R"({"t":1,"kind":"scriptStart"})"
                             "\n"
                             R"({"t":2,"kind":"end"})";
  for (const Bad& bad : {
           Bad{R"({"t":1,"kind":"frame","frame":[0,0,1,1]})", "s.jsonl:1: no \"window\" in a \"frame\" record"},
           Bad{"\n\n{\"kind\":\"end\"}", "s.jsonl:3: no time \"t\" in seconds"},
           Bad{R"([1, 2])", "s.jsonl:1: expected a JSON object"},
           Bad{R"({"t":1,"kind":"frame","window":"w","frame":[0,0,1]})",
               "s.jsonl:1: \"frame\" is not [x, y, width, height]"},
           Bad{R"({"t":1,"kind":"openURLs","urls":"x","window":"w"})",
               "s.jsonl:1: \"urls\" of a \"openURLs\" record has the wrong type"},
       }) {
    try {
      // Parsing and building the outcome share one try block, since a bad record may be rejected
      // at either step and both throw InputError.
      macOutcome(parseRecords(bad.records, "s.jsonl"), "s.jsonl", parseRecords(runner, "r.jsonl"), "r.jsonl");
      ADD_FAILURE() << bad.records << " was taken";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), bad.message);
    }
  }
  for (const char* runnerRecords : {R"({"t":2,"kind":"end"})", R"({"t":1,"kind":"scriptStart"})"}) {
    EXPECT_THROW(macOutcome({}, "s.jsonl", parseRecords(runnerRecords, "r.jsonl"), "r.jsonl"), InputError)
        << runnerRecords;
  }
}

TEST_F(LaneComparison, ScenariosTheLaneSkipsAreNotRun) {
  // A separate directory, so that this plan does not replace the one the other tests read from
  // dir_.
  const fs::path dir = fs::path(testing::TempDir()) / ("lane-skip-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  makePlan({fs::path(ORSOLIN_SOURCE_DIR) / "examples/paste.json"}, {{Rect(0, 0, 1024, 768), Rect(0, 25, 1024, 743)}},
           dir);
  // The demo records are present and readable, yet the plan's reason for skipping the scenario
  // decides the result.
  Comparison result = compareRun(
      {dir / "plan.json", "paste", kFixtures / "demo.standin.jsonl", kFixtures / "demo.runner.jsonl", std::nullopt});
  EXPECT_EQ(result.notRun.value_or("(ran)"), "skipped: other applications, which the runner does not start");
}

TEST(Comparison, FramesOfWindowsThatDoNotFitTheScreenAreNotCompared) {
  PlanEntry entry;
  entry.name = "full-screen";
  Outcome simulated, mac;
  // The simulated win2 reaches 30 + 1024 = 1054 across and 30 + 768 = 798 down, past the 1024 by
  // 768 screen. Its differing frame is therefore noted in notCompared and leaves the exit code at
  // 0. win1 has the same frame on both sides and is not noted.
  simulated.frames = {{"win1", Rect(0, 0, 1024, 768)}, {"win2", Rect(30, 30, 1024, 768)}};
  mac.frames = {{"win1", Rect(0, 0, 1024, 768)}, {"win2", Rect(0, 0, 1024, 768)}};
  Comparison result = compare(entry, {{Rect(0, 0, 1024, 768), Rect(0, 25, 1024, 743)}}, simulated, mac);
  EXPECT_TRUE(result.differences.empty());
  EXPECT_EQ(result.notCompared, std::vector<std::string>{"frame of win2: the window does not fit the screen"});
  EXPECT_EQ(result.exitCode(), 0);

  // A window only one side has is a difference, whether it fits or not.
  mac.frames.erase("win2");
  result = compare(entry, {{Rect(0, 0, 1024, 768), Rect(0, 25, 1024, 743)}}, simulated, mac);
  // ASSERT ends the test here if the list is empty; the next line would otherwise index past its
  // end.
  ASSERT_EQ(result.differences.size(), 1u);
  EXPECT_EQ(result.differences[0].what, "frame of win2");
}

TEST_F(LaneComparison, APasteOpenedOnThePageIsAKeyTheReaderNeverGets) {
  // The simulated side of paste-page: the Command-V is dropped and its link
  // handed to the main window a moment later.
  const Plan plan = readPlan(dir_ / "plan.json");
  // Works from the plan that SetUpTestSuite wrote, with no recorded Mac files involved.
  Outcome simulated = simulatedOutcomeOf(plan.scenario("paste-page", "plan.json"));
  ASSERT_EQ(simulated.events.size(), 1u);
  EXPECT_EQ(simulated.events[0].event, "keyDown");
  EXPECT_FALSE(simulated.events[0].passed);
  ASSERT_EQ(simulated.urls.size(), 1u);
  EXPECT_EQ(simulated.urls[0].window, "win1");
}

// Which posted event reached the stand-in, and how long it was held.
TEST(MacOutcome, EachPostedEventIsTheFirstAlikeToArriveBeforeTheNextIsPosted) {
  // Local to this test and separate from the Case above. An expected event reads "0 keyDown passed
  // 0.06"; a dropped one has no time after it.
  struct Case {
    const char* name;
    const char* runner;               // "posted" records, between scriptStart and end
    const char* standIn;              // "event" records
    std::vector<std::string> events;  // "input event outcome held"
  };
  const std::string start = R"({"t":10,"kind":"scriptStart"})"
                            "\n";
  const std::string end =
      "\n"
      R"({"t":20,"kind":"end"})";
  // An arrival is looked for from the posting up to the next posting of the same event. The click
  // arriving at 12.01 thus belongs to input 1, posted at 12, and input 0 counts as dropped.
  // Posting a different key does not end the search: "v" arrives at 11.06, after "a" was posted at
  // 11.05, and still passes with 11.06 - 11 = 0.06 s held.
  for (const Case& c : {
           Case{"an option-click dropped, then a plain click at the same point passes",
                R"({"t":11,"kind":"posted","input":0,"event":"leftMouseDown","x":5,"y":5}
                   {"t":12,"kind":"posted","input":1,"event":"leftMouseDown","x":5,"y":5})",
                R"({"t":12.01,"kind":"event","event":"leftMouseDown","x":5,"y":5})",
                {"0 leftMouseDown dropped", "1 leftMouseDown passed 0.01"}},
           Case{"a Command-V given back after the next key was posted, both in order",
                R"({"t":11,"kind":"posted","input":0,"event":"keyDown","characters":"v"}
                   {"t":11.05,"kind":"posted","input":1,"event":"keyDown","characters":"a"})",
                R"({"t":11.06,"kind":"event","event":"keyDown","characters":"v"}
                   {"t":11.061,"kind":"event","event":"keyDown","characters":"a"})",
                {"0 keyDown passed 0.06", "1 keyDown passed 0.011"}},
           Case{"an event at another point is not the one posted",
                R"({"t":11,"kind":"posted","input":0,"event":"leftMouseDown","x":5,"y":5})",
                R"({"t":11.01,"kind":"event","event":"leftMouseDown","x":50,"y":5})",
                {"0 leftMouseDown dropped"}},
           Case{"an event before the posting is the user's own, not the runner's",
                R"({"t":11,"kind":"posted","input":0,"event":"keyDown","characters":"v"})",
                R"({"t":10.5,"kind":"event","event":"keyDown","characters":"v"})",
                {"0 keyDown dropped"}},
       }) {
    SCOPED_TRACE(c.name);
    // Strips the source indentation that the later lines of the raw strings carry, and ends each
    // line with a newline. Every line needs a character other than a space: for a blank one
    // find_first_not_of gives npos, and substr throws out_of_range.
    auto unindent = [](std::string text) {
      std::string out;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);) out += line.substr(line.find_first_not_of(' ')) + "\n";
      return out;
    };
    Outcome o = macOutcome(parseRecords(unindent(c.standIn), "s.jsonl"), "s.jsonl",
                           parseRecords(start + unindent(c.runner) + end, "r.jsonl"), "r.jsonl");
    std::vector<std::string> events;
    for (const auto& e : o.events) {
      // The held time goes through seconds() before it is printed, because a plain difference of
      // doubles such as 11.06 - 11 would dump with stray digits and not match "0.06".
      events.push_back(std::to_string(e.input) + " " + e.event + " " + (e.passed ? "passed " : "dropped") +
                       (e.passed ? seconds(e.held).dump() : ""));
    }
    EXPECT_EQ(events, c.events);
  }
}

// A reader with an open delay shows an URL later, in the main window of
// that moment: both sides record the hand-over with no window (null), and
// both read it as the same URL shown in no window yet.
TEST(Outcomes, AnURLShownLaterHasNoWindowOnEitherSide) {
  PlanEntry entry;
  const std::vector<nlohmann::json> simulated = {nlohmann::json::parse(
      R"({"time":2,"kind":"openURLs","fields":{"urls":["jwlibrary:///finder?a"],"app":"JW Library","window":null}})")};
  // The two sides differ in form: a simulated record nests its values under "fields" and counts
  // from zero in "time", while a Mac record is flat and has a clock reading "t".
  const Outcome fromSimulation = simulatedOutcome(simulated, entry);
  ASSERT_EQ(fromSimulation.urls.size(), 1u);
  EXPECT_EQ(fromSimulation.urls[0].window, "");

  const Outcome fromMac =
      macOutcome(parseRecords(R"({"t":12,"kind":"openURLs","urls":["jwlibrary:///finder?a"],"window":null})"
                              "\n",
                              "s.jsonl"),
                 "s.jsonl",
                 parseRecords(R"({"t":10,"kind":"scriptStart"})"
                              "\n"
                              R"({"t":20,"kind":"end"})"
                              "\n",
                              "r.jsonl"),
                 "r.jsonl");
  ASSERT_EQ(fromMac.urls.size(), 1u);
  EXPECT_EQ(fromMac.urls[0].window, "");
  // Mac times count from the scriptStart: 12 - 10 = 2, the same moment as the simulated record's
  // time.
  EXPECT_NEAR(fromMac.urls[0].at, 2.0, 1e-9);
}

TEST(SimulatedOutcome, AGivenBackEventIsTheLatestTheProgramKept) {
  // An option-click kept (its link opened), then a Command-V kept while the
  // program decides, ended by a click, which the program keeps and posts
  // right after the Command-V.
  PlanEntry entry;
  // The step names have to match the "step" of the user records below, which tie the events that
  // follow to an input.
  for (int i = 0; i < 3; ++i) {
    PlanInput input;
    input.input = i;
    input.step = "script[" + std::to_string(i) + "]";
    entry.inputs.push_back(input);
  }
  std::vector<nlohmann::json> records;
  // A record marked "posted" settles an earlier dropped one of the same kind. The posted key-down
  // at 2.2 belongs to input 1, pressed at 2, and gives 0.2 s; counting from the drop at 2.05 would
  // give 0.15 s. The posted click could fit input 0 or input 2, and goes to input 2, the latest
  // one kept, with 2.2 - 2.2 = 0 s. Taking the earliest instead would make input 0 pass, held for
  // 1.2 s.
  for (
      const char* line : {
          R"({"time":1,"kind":"user","fields":{"step":"script[0]"}})",
          R"({"time":1,"kind":"event","fields":{"type":"leftMouseDown","outcome":"dropped"}})",
          R"({"time":2,"kind":"user","fields":{"step":"script[1]"}})",
          R"({"time":2.05,"kind":"event","fields":{"type":"keyDown","characters":"v","outcome":"dropped","tapTime":0.05}})",
          R"({"time":2.2,"kind":"user","fields":{"step":"script[2]"}})",
          R"({"time":2.2,"kind":"event","fields":{"type":"leftMouseDown","outcome":"dropped"}})",
          R"({"time":2.2,"kind":"event","fields":{"type":"keyDown","characters":"v","outcome":"passed","posted":true}})",
          R"({"time":2.2,"kind":"event","fields":{"type":"leftMouseDown","outcome":"passed","posted":true}})",
      })
    records.push_back(nlohmann::json::parse(line));
  const Outcome outcome = simulatedOutcome(records, entry);
  ASSERT_EQ(outcome.events.size(), 3u);
  EXPECT_FALSE(outcome.events[0].passed);
  EXPECT_TRUE(outcome.events[1].passed);
  EXPECT_NEAR(outcome.events[1].held, 0.2, 1e-9);
  EXPECT_TRUE(outcome.events[2].passed);
  EXPECT_NEAR(outcome.events[2].held, 0.0, 1e-9);
}

TEST(SimulatedOutcome, ACommandVTheProgramGivesBackPassesHeldUntilThen) {
  // examples/lane/held-paste.json: at 50 ms a question the callback cannot
  // tell whether the note is edited; it keeps the Command-V, decides on the
  // main queue, and posts it again 100 ms after the user pressed it. The
  // "a" after it passes at once.
  const nlohmann::json scenario = readJson(fs::path(ORSOLIN_SOURCE_DIR) / "examples/lane/held-paste.json");
  // The same simulated records serve both the plan entry and the outcome, so the inputs of the
  // entry match the steps in the records.
  const auto records = simulate(scenario, "held.json");
  const PlanEntry entry = planScenario("held", scenario, records);
  ASSERT_FALSE(entry.skipped);
  const Outcome outcome = simulatedOutcome(records, entry);
  ASSERT_EQ(outcome.events.size(), 2u);
  EXPECT_EQ(outcome.events[0].input, 0);
  EXPECT_TRUE(outcome.events[0].passed);
  // Measured from the user's key press to the repeated posting, not from the moment the callback
  // kept the event.
  EXPECT_NEAR(outcome.events[0].held, 0.1, 1e-9);
  EXPECT_EQ(outcome.events[1].input, 1);
  EXPECT_TRUE(outcome.events[1].passed);
  EXPECT_NEAR(outcome.events[1].held, 0.0, 1e-9);
  // The Command-V went back to the reader as a key, so no link may be handed over as well.
  EXPECT_TRUE(outcome.urls.empty());
}

}  // namespace
}  // namespace orsolin::lane
