// The lane's plan, the dry run of the Mac's side: which scenarios real input
// can play and why the others are skipped, the inputs (the simulator's own
// points, the pasteboard a Command-V carries, the status menu's path), and
// the facts compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lane/LaneCommands.h"
#include "tools/lane/LaneFiles.h"
#include "tools/lane/Plan.h"
#include "tools/lane/SimulatedRun.h"

namespace orsolin::lane {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// One screen of 1024 by 768 points whose visible frame begins 25 points down and so keeps 768 - 25
// = 743 points of height. It is a list because makePlan takes all measured screens. The click
// points and the scale expected below hold for these numbers only; another screen size here means
// new expectations there.
const std::vector<MeasuredScreen> kRunner{{Rect(0, 0, 1024, 768), Rect(0, 25, 1024, 743)}};

// "click option (206.5, 306) at 1" / "key command v#9 pasteboard "..." at 1" / "menu Check… at 2"
std::string summary(const PlanInput& input) {
  // Parts an input does not have leave no trace in the text, so an unexpected modifier, point or
  // menu path shows up as a differing string when the lists are compared.
  std::ostringstream out;
  out << input.kind;
  for (const auto& m : input.modifiers) out << " " << m;
  if (input.point) out << " (" << input.point->x << ", " << input.point->y << ")";
  // The key code is printed only next to characters. A key planned without a code prints as #-1,
  // which none of the expected texts contains.
  if (input.characters) out << " " << *input.characters << "#" << input.keyCode.value_or(-1);
  // Three states are told apart: a pasteboard left alone prints nothing, one to be cleared prints
  // "empty", and one to be filled prints its text quoted and escaped as JSON. Looking at the
  // optional text alone would merge the first two.
  if (input.setsPasteboard) out << " pasteboard " << (input.pasteboard ? json(*input.pasteboard).dump() : "empty");
  for (const auto& item : input.path) out << " " << item;
  out << " at " << input.at;
  return out.str();
}

// One row of the expected plan, matched with the plan's entry by position. A row with a reason has
// an empty list of inputs, since a skipped scenario plans nothing.
struct Planned {
  const char* name;
  const char* skipped;  // the reason, or null: played
  std::vector<std::string> inputs;
};

// Plans thirteen scenario files in one call, checks each entry, then reads plan.json back and
// compares it with the plan in memory, so the written form is covered by the same data.
TEST(Plan, ShippedExamplesAndLaneScenariosOnTheRunnersScreen) {
  const fs::path source(ORSOLIN_SOURCE_DIR);
  std::vector<fs::path> files;
  // The order of these names, followed by those of the lane folder, is the order of the expected
  // rows, and the checks by index further down rely on it. A new file has to be added in both
  // places.
  for (const char* name : {"check-reader", "demo", "first-launch", "hidden-status-item", "paste", "permission-revoked",
                           "slow-reader", "stale-permission"})
    files.push_back(source / "examples" / (std::string(name) + ".json"));
  for (const char* name : {"busy-reader", "full-screen", "held-paste", "paste-note", "paste-page"})
    files.push_back(source / "examples" / "lane" / (std::string(name) + ".json"));
  // The process id keeps test processes that run at the same time out of each other's folder.
  const fs::path out = fs::path(testing::TempDir()) / ("lane-plan-" + std::to_string(::getpid()));
  // Clears what an earlier process with the same id may have left; otherwise the checks that
  // fitted files exist could pass on old files. A folder that is not there is no error.
  fs::remove_all(out);
  const Plan plan = makePlan(files, kRunner, out);

  const std::vector<Planned> expected{
      {"check-reader",
       "busy or unresponsive periods of the reader; the comparison's tolerance stands on one cost per question",
       {}},
      {"demo", nullptr, {"click option (206.5, 306) at 1"}},
      {"first-launch",
       "the Accessibility permission is not granted from the start, and the runner cannot change it",
       {}},
      {"hidden-status-item",
       "the Accessibility permission is not granted from the start, and the runner cannot change it",
       {}},
      {"paste", "other applications, which the runner does not start", {}},
      {"permission-revoked", "a permission change (script[0])", {}},
      {"slow-reader",
       "busy or unresponsive periods of the reader; the comparison's tolerance stands on one cost per question",
       {}},
      {"stale-permission", "a permission change (script[0])", {}},
      {"busy-reader", nullptr, {"click option (230, 210) at 1", "click (330, 102) at 3"}},
      {"full-screen", nullptr, {"click option (250, 310) at 1"}},
      {"held-paste", nullptr, {"key command v#9 pasteboard \"jwpub://p/E:2024248/12\" at 1", "keyDown a#0 at 1.2"}},
      {"paste-note", nullptr, {"key command v#9 pasteboard \"jwpub://p/E:2024248/12\" at 1"}},
      {"paste-page", nullptr, {"key command v#9 pasteboard \"jwpub://p/E:2024248/12\" at 1"}},
  };
  // Stops the test on a mismatch, because the loop below uses one index for both lists.
  ASSERT_EQ(plan.scenarios.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const PlanEntry& entry = plan.scenarios[i];
    const Planned& want = expected[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(entry.name, want.name);
    // Both sides turn "no reason" into the same marker, so one comparison covers played and
    // skipped scenarios, and a failure prints the reason that was not expected.
    EXPECT_EQ(entry.skipped.value_or("(played)"), want.skipped ? want.skipped : "(played)");
    std::vector<std::string> inputs;
    for (const auto& input : entry.inputs) inputs.push_back(summary(input));
    EXPECT_EQ(inputs, want.inputs);
    // All or nothing: a played scenario compares the full list of facts, a skipped one none.
    EXPECT_EQ(entry.facts, want.skipped ? std::vector<std::string>{} : kFacts);
    // Checked for skipped scenarios too: the fitted document is written whether or not real input
    // can play it.
    EXPECT_TRUE(fs::exists(entry.fitted)) << entry.fitted;
  }
  // The busy stand-in's cost travels with it, for the times' tolerance;
  // the demo's stored language goes to the lane's settings suite.
  EXPECT_DOUBLE_EQ(plan.scenarios[8].costPerQuestion, 0.15);
  // Index 1 is demo and index 8 above is busy-reader, counted from zero in the order the files
  // were listed.
  EXPECT_EQ(plan.scenarios[1].settings, json({{"language", "E"}}));
  EXPECT_DOUBLE_EQ(plan.scenarios[1].scale, 0.711);
  EXPECT_DOUBLE_EQ(plan.scenarios[1].duration, 5.0);

  // What was written reads back the same.
  const Plan read = readPlan(out / "plan.json");
  EXPECT_EQ(read.screens, kRunner);
  ASSERT_EQ(read.scenarios.size(), plan.scenarios.size());
  for (std::size_t i = 0; i < plan.scenarios.size(); ++i) {
    EXPECT_EQ(read.scenarios[i].inputs, plan.scenarios[i].inputs);
    EXPECT_EQ(read.scenarios[i].skipped, plan.scenarios[i].skipped);
    EXPECT_EQ(read.scenarios[i].fitted, plan.scenarios[i].fitted);
  }
}

// Plans a scenario given as text without files and without fitting it to a screen, so the points
// in the result are the scenario's own. The document is simulated first, because planScenario
// needs the outcome of that run as well as the script.
PlanEntry planOf(const std::string& scenario) {
  json document = json::parse(scenario);
  return planScenario("s", document, simulate(document, "s.json"));
}

// A reader with a page, a link and a note, to which the cases add a script.
std::string withScript(const std::string& script, const std::string& extra = "") {
  // The extra text is pasted in front of the "reader" key, so unless it is empty it must be whole
  // members ending in a comma, such as "secureInput": {"from": 1} and a comma. The script is
  // pasted as it is and must be a JSON list, "[]" for none.
  return R"({"screens": [{"frame": [0, 0, 1024, 768]}], )" + extra + R"("reader": {"windows": [{"id": "w1",
      "frame": [0, 25, 800, 600], "content": [{"group": [
        {"link": "jwpub://p/E:2024248/12", "id": "link1", "frame": [20, 100, 200, 20]},
        {"staticText": "See https://www.jw.org/en/ for more", "id": "web", "frame": [20, 140, 400, 20]},
        {"note": "Notes", "id": "note1", "frame": [20, 200, 300, 60]}], "id": "page"}]}]},
      "script": )" +
         script + "}";
}

// A scenario and the exact reason expected for skipping it, with the zero-based index of the step
// where the reason names one.
struct Skip {
  const char* name;
  std::string scenario;
  const char* reason;
};

class SkippedScenario : public testing::TestWithParam<Skip> {};

TEST_P(SkippedScenario, SaysWhyAndPlansNoInput) {
  const auto& c = GetParam();
  PlanEntry entry = planOf(c.scenario);
  EXPECT_EQ(entry.skipped.value_or("(played)"), c.reason);
  // One step that cannot be played drops the whole scenario: in the Sleep case the click at 1
  // could be played by itself, yet it must not be planned.
  EXPECT_TRUE(entry.inputs.empty());
  EXPECT_TRUE(entry.facts.empty());
}

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Skip.
// Without it a failure would print the struct's bytes instead of the case's name.
void PrintTo(const Skip& c, std::ostream* out) { *out << c.name; }

// Each case has one obstacle, or several of which the first is reported: in
// ControlOfTheProgramsWindow the reopen at script[0] gives the reason, not the menu step after it.
// The web link is reported by its time in seconds instead of by a step. The case names become test
// names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkippedScenario,
    testing::Values(
        Skip{"Sleep", withScript(R"([{"at": 1, "do": "click", "on": "link1"}, {"at": 2, "do": "sleep"}])"),
             "a sleep of the Mac (script[1])"},
        Skip{"DefaultsEdit", withScript(R"([{"at": 1, "do": "defaults", "key": "language", "value": "S"}])"),
             "a settings edit from outside the program (script[0])"},
        Skip{"ElementMoved", withScript(R"([{"at": 1, "do": "move", "element": "link1", "to": "w1"}])"),
             "an element moved by the reader (script[0])"},
        Skip{"Relaunch", withScript(R"([{"at": 1, "do": "relaunch"}])"), "a relaunch of the program (script[0])"},
        Skip{"ControlOfTheProgramsWindow",
             withScript(R"([{"at": 1, "do": "reopen"}, {"at": 2, "do": "menu", "in": "window", "choose": "Quit"}])"),
             "Orsolin.app opened again while it runs (script[0])"},
        Skip{"KeyEquivalentInTheMenu", withScript(R"([{"at": 1, "do": "menu", "key": "q"}])"),
             "a key equivalent typed in the status menu (script[0])"},
        Skip{"AKeyWithoutACode", withScript(R"([{"at": 1, "do": "keyDown", "characters": "é"}])"),
             "a key the ANSI layout has no key code for (script[0])"},
        Skip{"AWebLinkOpensTheBrowser",
             withScript(R"([{"at": 1, "do": "click", "on": "web", "text": "jw.org", "modifiers": ["option"]}])"),
             "a link handed to the browser at 1.0 s, which would open the runner's default browser"},
        Skip{"PermissionLater", withScript("[]", R"("permission": {"grantedAt": 2}, )"),
             "the Accessibility permission is not granted from the start, and the runner cannot change it"},
        Skip{"ElementFaults",
             withScript("[]", R"("faults": {"elements": {"note1.more": {"failActions": ["AXPress"]}}}, )"),
             "faults of the system, which a Mac cannot be made to show"},
        Skip{"SecureInput", withScript("[]", R"("secureInput": {"from": 1}, )"),
             "secure keyboard entry held by another application"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Plan, PastesCarryTheClipboardOfTheirMomentAndMenusTheirPath) {
  PlanEntry entry = planOf(withScript(R"([
      {"at": 1, "do": "paste"},
      {"at": 2, "do": "clipboard", "text": "jwpub://p/E:2024248/12"},
      {"at": 3, "do": "hitTest", "on": "link1"},
      {"at": 4, "do": "paste", "modifiers": "shift"},
      {"at": 5, "do": "paste", "clipboard": null},
      {"at": 6, "do": "menu"},
      {"at": 7, "do": "menu", "choose": ["Bible language", "English"]},
      {"at": 8, "do": "mouseDown", "on": "note1.title", "modifiers": ["alt", "cmd"]},
      {"wait": 0.5, "do": "mouseUp", "point": [30, 30]},
      {"at": 9, "do": "keyDown", "characters": "A"}])",
                                      R"("clipboard": "plain words", )"));
  // The reason is read only when the assertion fails, which is just when there is one to read.
  ASSERT_FALSE(entry.skipped) << *entry.skipped;
  std::vector<std::string> inputs;
  for (const auto& input : entry.inputs) inputs.push_back(summary(input));
  EXPECT_EQ(inputs, (std::vector<std::string>{
                        "key command v#9 pasteboard \"plain words\" at 1",
                        "key command shift v#9 pasteboard \"jwpub://p/E:2024248/12\" at 4",
                        "key command v#9 pasteboard empty at 5",
                        "menu Bible language English at 7",
                        "mouseDown option command (156, 210) at 8",  // the title, where the simulator lays out the note
                        "mouseUp (30, 30) at 8.5",
                        "keyDown A#0 at 9",
                    }));
  // Inputs are numbered without gaps, while each keeps the index of its step in the script. The
  // menu choice is input 3 but comes from script[6], because three steps before it planned
  // nothing.
  for (std::size_t i = 0; i < entry.inputs.size(); ++i) EXPECT_EQ(entry.inputs[i].input, static_cast<int>(i));
  EXPECT_EQ(entry.inputs[3].step, "script[6]");
}

TEST(Plan, ABrokenPlanIsReportedWithItsPlace) {
  struct Bad {
    const char* json;
    const char* message;
  };
  // Each message begins with the label passed in and then gives the path to the faulty value, down
  // to the index in the list, as in scenarios[0].inputs[0].at.
  for (const Bad& bad : {
           Bad{R"([])", "plan.json: a plan is a JSON object"},
           Bad{R"({"screens": [[0, 0, 1024, 768]]})", "plan.json: scenarios: expected a list"},
           Bad{R"({"screens": [[0, 0, 1024, 768]], "scenarios": [{"name": "demo", "source": "d.json"}]})",
               "plan.json: scenarios[0]: no \"fitted\""},
           Bad{R"({"screens": [[0, 0, 1024, 768]], "scenarios": [{"name": "demo", "source": "d.json",
                 "fitted": "f.json", "inputs": [{"input": 0, "step": "script[0]", "at": "soon", "kind": "click"}]}]})",
               "plan.json: scenarios[0].inputs[0].at: a value of the wrong type"},
       }) {
    try {
      planFromJson(json::parse(bad.json), "plan.json");
      // Reached only if the broken plan was accepted. An exception of another type is not caught
      // here and fails the test as well.
      ADD_FAILURE() << bad.json << " was taken";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), bad.message);
    }
  }
  // A plan with an empty list of scenarios is valid; only asking it for a name it does not hold
  // throws.
  Plan plan = planFromJson(json::parse(R"({"screens": [[0, 0, 1024, 768]], "scenarios": []})"), "plan.json");
  EXPECT_THROW(plan.scenario("demo", "plan.json"), InputError);
}

}  // namespace
}  // namespace orsolin::lane
