// The simulator runs the real program on the simulated desktop: the shipped
// demo tells its story in order, the outputs are well formed, relaunches and
// settings files behave like a real restart, mistakes found while running
// stop it with the place of the mistake, the text timeline keeps each event
// on its line, and a timeline that cannot be written is an error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "tools/orsolin-sim/Runner.h"
#include "tools/orsolin-sim/ScenarioModel.h"
#include "tools/orsolin-sim/Svg.h"

#ifdef ORSOLIN_HAVE_LIBXML2
#include <libxml/parser.h>
#endif

// Tests the simulator by running scenarios and comparing the exit code, the timeline and the error
// text with what is expected. The scenarios come from parse() for inline JSON or from example()
// for shipped files, and run() hands them to runScenario inside the test process. Only the
// FailedWrites cases start the built program, because a fatal signal would otherwise end the test
// process itself; posix_spawn needs environ for that. Text is matched by fragments, in order where
// order matters, and TempDir gives a test that writes pictures or settings its own folder. Several
// suites are tables whose rows become tests of their own.
extern char** environ;

namespace orsolin::simtool {
namespace {

namespace fs = std::filesystem;

// What one run left behind. The code starts at -1 and holds the result of runScenario once run()
// has filled it in, so a test compares it with the kExit constants before it trusts the two texts.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the scenario to its end with both streams caught in memory. The strings are copied only
// after runScenario has returned, so they hold the whole output. Options are taken by value, which
// lets a test reuse or change its own copy afterwards.
Outcome run(const Scenario& scenario, RunOptions options = {}) {
  std::ostringstream out, err;
  Outcome o;
  o.code = runScenario(scenario, options, out, err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

// Returns an empty Scenario after a load error instead of stopping the test: ADD_FAILURE only
// marks it failed, as a fatal assertion cannot be used in a function that returns a value. The
// name matters to callers. Messages about mistakes begin with it, as in "test.json: script[0].on",
// and a relative settings file is looked up beside it, so tests that write settings pass a name
// inside their TempDir.
Scenario parse(const std::string& text, const fs::path& name = "test.json") {
  auto result = parseScenario(text, name);
  if (auto* error = std::get_if<LoadError>(&result)) {
    ADD_FAILURE() << error->message;
    return Scenario{};
  }
  return std::get<Scenario>(result);
}

// Loads from the source tree through ORSOLIN_SOURCE_DIR, so the result does not depend on the
// folder the tests are started in. Load errors are handled as in parse(): the test is marked
// failed and goes on with an empty scenario.
Scenario example(const char* name) {
  auto result = loadScenario(fs::path(ORSOLIN_SOURCE_DIR) / "examples" / name);
  if (auto* error = std::get_if<LoadError>(&result)) {
    ADD_FAILURE() << error->message;
    return Scenario{};
  }
  return std::get<Scenario>(result);
}

// Each piece must appear, in this order (other lines may come between).
void expectInOrder(const std::string& text, const std::vector<std::string>& pieces) {
  std::size_t at = 0;
  for (const auto& piece : pieces) {
    // This is a plain substring search, so a piece that begins with "1.000s" would also be found
    // inside "21.000s"; a piece has to hold enough of its line to be told apart. The fatal
    // assertion leaves only this helper, and the calling test carries on with its next statement.
    auto found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: \"" << piece << "\"\n" << text;
    // The search goes on after the end of the match, so two equal pieces in a row need two
    // separate occurrences in the text. The earliest match is taken each time, which leaves the
    // most room for the pieces that follow.
    at = found + piece.size();
  }
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  // Moving on by one character rather than by the length of the piece counts overlapping matches
  // too: "aa" is found twice in "aaa". The pieces counted in these tests cannot overlap
  // themselves, so there the result is the plain number of occurrences.
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// A folder that lives as long as the object. It must be created inside a running test, because its
// name is taken from current_test_info(), which is null outside one. The suite's name is not part
// of the path, so tests that use this class need names that differ between suites.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("orsolin-sim-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The same seed and test give the same path again, so leftovers of a run that was cut short
    // are removed first; otherwise old pictures or settings would mix with the new ones. The name
    // of a parameterized test holds a slash, which adds a folder level, and create_directories
    // makes the missing parent as well.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The overload with an error code keeps a failed removal from throwing. An exception that
    // leaves a destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file that cannot be opened reads as an empty string, with no error of its own. The callers
// notice it through the checks that follow, since a search in an empty text finds nothing and
// parsing it as JSON fails.
std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Demo, TellsTheRoadOfOneOptionClickInOrder) {
  auto o = run(example("demo.json"));
  ASSERT_EQ(o.code, kExitOK) << o.err;
  EXPECT_EQ(o.err, "");
  expectInOrder(o.out, {
                           "0.000s  scenario launch",
                           "1.000s  user     click   option-click on link1",
                           "clicks   info    jwpub://p/E:2024248/12 -> jwlibrary:///finder?",
                           "event    dropped leftMouseDown",
                           "clicks   info    editing note My study notes, will resume",
                           "New Window pressed",
                           "event    dropped leftMouseUp",
                           "1.300s  window   added   win2",
                           "window   frame   win1 (0, 25, 720, 875)",
                           "window   frame   win2 (720, 25, 720, 875)",
                           "2.300s  open     reader",
                           "docid=2024248&par=12 in win2",
                           "3.800s  window   main    win1",
                           "4.100s  notes    info    found note My study notes by reference",
                           "note1.more",
                           "note1.edit",
                           "5.000s  notes    info    resumed editing: My study notes",
                           "scenario end",
                       });
  // The spaces on both sides tie the word to the level column of a log line, as in "windows  error
  // second window did not appear". The word inside a longer word does not count.
  EXPECT_EQ(count(o.out, " error "), 0u) << o.out;
}

TEST(Demo, JsonLinesAreEachAJsonRecord) {
  RunOptions options;
  options.json = true;
  auto o = run(example("demo.json"), options);
  ASSERT_EQ(o.code, kExitOK) << o.err;
  std::istringstream lines(o.out);
  std::string line;
  std::size_t n = 0, logs = 0, users = 0;
  double last = 0;
  while (std::getline(lines, line)) {
    ++n;
    // With exceptions switched off, a line that is not JSON comes back as a discarded value. The
    // assertion can then name the line and show its text, where a thrown exception would only say
    // that parsing failed.
    auto record = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(record.is_discarded()) << "line " << n << ": " << line;
    ASSERT_TRUE(record.is_object());
    ASSERT_TRUE(record["time"].is_number());
    ASSERT_TRUE(record["kind"].is_string());
    ASSERT_TRUE(record["fields"].is_object());
    // Equal times are allowed because several events can happen at the same simulated moment, as
    // the click, the dropped events and the pressed menu item do at 1.000s. Only a step backwards
    // is a mistake.
    EXPECT_GE(record["time"].get<double>(), last) << "time goes back at line " << n;
    last = record["time"].get<double>();
    logs += record["kind"] == "log";
    users += record["kind"] == "user";
  }
  EXPECT_GT(n, 20u);
  EXPECT_EQ(logs, 4u);
  EXPECT_EQ(users, 1u);
}

TEST(Demo, StopsWhereUntilSays) {
  RunOptions options;
  // The time lies between two linked events: New Window is pressed during the click at 1.0 s and
  // its window arrives at 1.3 s. Stopping at 1.2 s therefore has to leave work undone, which shows
  // that the limit wins over pending tasks and still counts as a successful run.
  options.until = 1.2;
  auto o = run(example("demo.json"), options);
  ASSERT_EQ(o.code, kExitOK) << o.err;
  EXPECT_NE(o.out.find("New Window pressed"), std::string::npos);
  EXPECT_EQ(o.out.find("win2"), std::string::npos) << "the window comes at 1.3 s";
  EXPECT_NE(o.out.find("1.200s  scenario end     stopped at 1.200s as asked"), std::string::npos) << o.out;
}

// The demo's moments each have their picture: the start, the two windows
// tiled, the link shown in the second, the first in front again, and the
// windows as the run leaves them.
TEST(Svg, DrawsTheStartEachChangeOfTheWindowsAndTheEnd) {
  TempDir dir;
  RunOptions options;
  options.svgDir = dir.path() / "pictures";
  auto o = run(example("demo.json"), options);
  ASSERT_EQ(o.code, kExitOK) << o.err;
  std::vector<std::string> names;
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared. The number at the front has a fixed width, which makes the sorted order the order of
  // the pictures in time.
  for (const auto& entry : fs::directory_iterator(*options.svgDir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // This has to be a fatal assertion, since the five names are used by index below and a shorter
  // list would be read past its end.
  ASSERT_EQ(names, (std::vector<std::string>{"000-start.svg", "001-t1.300.svg", "002-t2.300.svg", "003-t3.800.svg",
                                             "004-t5.000-end.svg"}));
  auto start = readFile(*options.svgDir / names[0]);
  auto tiled = readFile(*options.svgDir / names[1]);
  auto shown = readFile(*options.svgDir / names[2]);
  auto back = readFile(*options.svgDir / names[3]);
  auto end = readFile(*options.svgDir / names[4]);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // document begins with the tag, without scanning the rest.
  EXPECT_EQ(start.rfind("<svg", 0), 0u);
  EXPECT_NE(start.find("<rect x=\"120\" y=\"80\" width=\"900\" height=\"700\""), std::string::npos) << start;
  EXPECT_EQ(start.find("id=\"win2\""), std::string::npos);
  // The two tiles share a usable area 1440 wide that starts at y = 25: each is 1440 / 2 = 720
  // wide, the second begins where the first ends, and 25 + 875 = 900 reaches the lower edge.
  EXPECT_NE(tiled.find("<rect x=\"0\" y=\"25\" width=\"720\" height=\"875\""), std::string::npos) << tiled;
  EXPECT_NE(tiled.find("<rect x=\"720\" y=\"25\" width=\"720\" height=\"875\""), std::string::npos) << tiled;
  EXPECT_NE(tiled.find("</svg>"), std::string::npos);
  // The ampersands appear as entities because the link is text inside XML. The closing bracket in
  // front and the opening one behind pin the whole text of an element, so a shortened link or one
  // with something added does not match.
  const std::string url =
      ">jwlibrary:///finder?srcid=jwlshare&amp;prefer=lang&amp;wtlocale=E&amp;docid=2024248&amp;par=12<";
  EXPECT_EQ(tiled.find(url), std::string::npos) << "the link comes at 2.3 s";
  EXPECT_NE(shown.find(url), std::string::npos) << shown;
  // The main window is labelled so, and the front window is drawn last.
  EXPECT_NE(shown.find(">win2 (main)<"), std::string::npos) << shown;
  // SVG paints in document order, so the element that comes later lies on top. Here win1 must come
  // before win2, and in the later picture, once win1 has been brought forward, the order is
  // reversed.
  EXPECT_LT(shown.find("id=\"win1\""), shown.find("id=\"win2\"")) << shown;
  EXPECT_NE(back.find("win1 \u2014 Keep On the Watch (main)"), std::string::npos) << back;
  EXPECT_LT(back.find("id=\"win2\""), back.find("id=\"win1\"")) << back;
  EXPECT_NE(end.find("t = 5.000s (end)"), std::string::npos) << end;
  EXPECT_NE(end.find(url), std::string::npos) << end;
}

// Screens are given as the platform gives them (origin bottom-left, y up);
// a screen above the primary one lies at negative y in accessibility
// coordinates, and the picture and the tiling both put it there.
TEST(Svg, ScreenAboveThePrimaryIsDrawnAboveIt) {
  TempDir dir;
  auto scenario = parse(R"({
    "screens": [
      {"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875]},
      {"frame": [0, 900, 1920, 1080], "visibleFrame": [0, 900, 1920, 1055]}
    ],
    "reader": {"windows": [{"id": "up", "frame": [100, -1000, 800, 600], "content": [
      {"link": "jwpub://p/E:2024248/12", "text": "paragraph 12", "id": "l", "frame": [120, -900, 200, 20]}]}]},
    "script": [{"at": 1, "do": "click", "on": "l", "modifiers": "option"}]
  })");
  RunOptions options;
  options.svgDir = dir.path();
  auto o = run(scenario, options);
  ASSERT_EQ(o.code, kExitOK) << o.err;
  auto start = readFile(dir.path() / "000-start.svg");
  // The flip uses the height of the primary screen: y in accessibility coordinates is 900 - (y +
  // height). For the whole upper screen that is 900 - (900 + 1080) = -1080, and for its usable
  // part 900 - (900 + 1055) = -1055.
  EXPECT_NE(start.find("<rect x=\"0\" y=\"-1080\" width=\"1920\" height=\"1080\""), std::string::npos) << start;
  // The usable area of the upper screen reaches down to its bottom edge,
  // y = 0; the missing 25 points are at its top.
  EXPECT_NE(start.find("<rect x=\"0\" y=\"-1055\" width=\"1920\" height=\"1055\""), std::string::npos) << start;
  // The clicked link is in a window on the upper screen, so the two windows have to share that
  // screen's usable area and not the primary one's. Half of 1920 is 960, and both tiles start at y
  // = -1055 with the full height of 1055.
  EXPECT_NE(o.out.find("window   frame   up (0, -1055, 960, 1055)"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("(960, -1055, 960, 1055)"), std::string::npos) << o.out;
}

TEST(Svg, UnwritableFolderFailsBeforeRunning) {
  TempDir dir;
  // The temporary stream is closed at the end of this statement, so the file exists before the
  // run. A folder cannot be made below a regular file whatever rights the user has, which makes
  // the failure certain even for root, where a folder without write permission would not stop it.
  std::ofstream(dir.path() / "file") << "x";
  RunOptions options;
  options.svgDir = dir.path() / "file" / "pictures";
  auto o = run(example("demo.json"), options);
  EXPECT_EQ(o.code, kExitFailure);
  EXPECT_NE(o.err.find("cannot create the folder"), std::string::npos) << o.err;
  // An empty timeline shows that the folder is tried before the first event is printed, so a
  // mistaken path does not cost a whole run.
  EXPECT_EQ(o.out, "");
}

// The program makes and removes a probe tap every six seconds while it
// runs; those pairs would fill the timeline of a long run, so they show only
// with --verbose. A probe the system refuses is news and always shows.
TEST(Timeline, ProbeTapsShowOnlyWhenVerboseOrRefused) {
  struct Case {
    const char* example;
    double until;
    bool verbose;
    std::size_t probes;   // "mask 0x1" lines
    std::size_t refused;  // "tap      refused" lines up to `until`
  };
  // Twenty seconds hold three full periods of six seconds, hence three probes in the verbose run
  // and none shown in the quiet one. The third case stops at 2.2 s, just after the refusals at
  // 2.000s, and shows them without the verbose option.
  for (const Case& c : {Case{"demo.json", 20, false, 0, 0}, Case{"demo.json", 20, true, 3, 0},
                        Case{"stale-permission.json", 2.2, false, 0, 2}}) {
    SCOPED_TRACE(std::string(c.example) + (c.verbose ? " verbose" : ""));
    RunOptions options;
    options.until = c.until;
    options.verbose = c.verbose;
    auto o = run(example(c.example), options);
    ASSERT_EQ(o.code, kExitOK) << o.err;
    // The line break belongs to the searched text: it ends the mask right after the 1, so a longer
    // mask that merely begins with the same digit is not counted as a probe.
    EXPECT_EQ(count(o.out, "created, mask 0x1\n"), c.probes) << o.out;
    EXPECT_EQ(count(o.out, "tap      refused"), c.refused) << o.out;
  }
  // A long run says no more than the short one, but for its end.
  RunOptions options;
  options.until = 1000;
  auto longRun = run(example("demo.json"), options);
  auto shortRun = run(example("demo.json"));
  // Counting line breaks counts lines. The run to 1000 s goes through many more probe periods than
  // the one that ends by itself, so a probe that slipped into the quiet timeline would make the
  // two numbers differ.
  EXPECT_EQ(count(longRun.out, "\n"), count(shortRun.out, "\n")) << longRun.out;
}

// A step may point at an element or at a bare point of the screen; each
// reads as a sentence.
TEST(Timeline, ClicksAndHitTestsSayWhereTheyPoint) {
  auto o = run(parse(R"({
    "reader": {"windows": [{"id": "w", "frame": [0, 25, 500, 500], "content": [
      {"link": "jwpub://p/E:2024248/12", "text": "paragraph 12", "id": "l", "frame": [10, 40, 100, 20]}]}]},
    "script": [{"at": 1, "do": "click", "point": [300, 300], "modifiers": "option"},
               {"at": 2, "do": "hitTest", "point": [300, 300]},
               {"at": 3, "do": "mouseDown", "point": [300, 300]},
               {"at": 3.1, "do": "mouseUp", "point": [300, 300]},
               {"at": 4, "do": "hitTest", "on": "l"}]
  })"));
  ASSERT_EQ(o.code, kExitOK) << o.err;
  // A step on an element points at the centre of its frame. For l that is (10 + 100 / 2, 40 + 20 /
  // 2) = (60, 50), which the last line shows. The line breaks at the ends of the first four pieces
  // make sure that nothing follows on those lines.
  expectInOrder(o.out, {"1.000s  user     click   option-click at (300, 300) (over w)\n",
                        "2.000s  user     hitTest hit test at (300, 300) -> w\n",
                        "3.000s  user     down    mouse down at (300, 300) (over w)\n",
                        "3.100s  user     up      mouse up at (300, 300) (over w)\n",
                        "4.000s  user     hitTest hit test on l at (60, 50) -> l"});
  // A bare point has no element name. If the sentence for an element were used with an empty name,
  // it would leave exactly this gap between the two words.
  EXPECT_EQ(o.out.find(" on at "), std::string::npos) << o.out;
}

// Each shipped example says what it shows in its description; the lines
// that show it come in this order. The goldens keep the whole timelines;
// these keep them honest when the goldens are taken in again.
TEST(Examples, ShowWhatTheirDescriptionsPromise) {
  const std::string url12 = "jwlibrary:///finder?srcid=jwlshare&prefer=lang&wtlocale=E&docid=2024248&par=12";
  // One shipped example with the fragments its timeline must hold in order and those it must not
  // hold anywhere. An empty second list means that nothing is ruled out for that example.
  struct Promise {
    const char* example;
    std::vector<std::string> lines;  // in this order
    std::vector<std::string> never;
  };
  // An entry is needed for each file directly in the examples folder; the loop below fails for a
  // file without one. A fragment may run over a line break to tie a menu or window to its first
  // row: the 29 spaces and the bar are how such continuation lines begin. Times in the fragments
  // are simulated, so they do not vary with the speed of the machine.
  const std::vector<Promise> promises{
      {"check-reader.json",
       {"2.000s  user     menu    chooses Check JW Library…",
        "check    info    trust flag (AXIsProcessTrusted): ok — true", "check    info    New Window (Command-N): ok",
        "| The check took 76.0 ms.", "21.000s  user     menu    chooses Check JW Library…",
        "22.050s  event    passed  leftMouseDown at (440, 122)",
        "25.050s  check    info    New Window (Command-N): not checked (out of time", "| The check took 4050.0 ms."},
       {"event    dropped", " error "}},
      {"demo.json",
       {"1.000s  user     click   option-click on link1", "1.300s  window   added   win2 opened",
        "window   frame   win1 (0, 25, 720, 875)", "window   frame   win2 (720, 25, 720, 875)",
        "2.300s  open     reader  org.jw.jwlibrary opens " + url12 + " in win2",
        "3.800s  window   raised  win1 brought to the front", "4.600s  reader           note note1 is being edited",
        "5.000s  notes    info    resumed editing: My study notes"},
       {" error "}},
      {"first-launch.json",
       {"0.500s  menu     open    status menu:\n                             |   ⚠️ Accessibility permission missing",
        "1.500s  event    passed  leftMouseDown ⌥ at (482.5, 148) (no tap saw it)",
        "3.000s  tap      created event tap 1 created, mask 0x406",
        "4.000s  clicks   info    jwpub://b/NWTR/43:3:16 -> ", "window   frame   win1 (0, 25, 720, 875)",
        "window   frame   win2 (720, 25, 720, 875)",
        "opens jwlibrary:///finder?srcid=jwlshare&prefer=lang&wtlocale=X&pub=nwtsty&bible=43003016 in win2",
        "defaults set     tileOnCreate = false", "defaults set     language = \"E\"",
        "9.000s  scenario launch  the program starts again", "|   Arrange windows side by side\n", "|     ✓ English\n",
        "scenario end"},
       {}},
      {"hidden-status-item.json",
       {"1.000s  menu     open    no status menu: the status item is hidden",
        "2.000s  menu     window  window \"Orsolin\":", "| [ Grant Accessibility… ]",
        "3.000s  open     url     opens x-apple.systempreferences:", "4.000s  tap      created event tap 1",
        "5.000s  menu     window  window \"Orsolin\":\n                             | Option-click links in JW Library",
        "6.000s  defaults set     tileOnCreate = false", "| [ ] Arrange windows side by side",
        "7.000s  defaults set     language = \"E\"", "Bible language: [English ▾]"},
       {}},
      {"paste.json",
       {"1.000s  event    dropped keyDown ⌘ \"v\"", "1.000s  open     reader  org.jw.jwlibrary opens ",
        "2.000s  event    dropped keyDown ⇪⌘ \"v\"", "2.000s  open     reader  org.jw.jwlibrary opens ",
        "3.000s  event    passed  keyDown ⌘ \"v\"", "4.500s  clicks   info    paste into text field or note left alone",
        "4.500s  event    passed  keyDown ⌘ \"v\"", "6.000s  clicks   info    paste into text field or note left alone",
        "6.000s  event    passed  keyDown ⌘ \"v\"", "7.500s  event    passed  keyDown ⌘ \"v\"",
        "8.500s  event    passed  keyDown ⇧⌘ \"v\""},
       {"open     reader  org.jw.jwlibrary opens "
        "jwlibrary:///finder?srcid=jwlshare&prefer=lang&wtlocale=E&docid=2024248"}},
      {"permission-revoked.json",
       {"2.200s  tap      removed event tap 1 removed",
        "2.500s  event    passed  leftMouseDown at (290, 430) (no tap saw it)",
        "4.500s  menu     open    status menu:\n                             |   ⚠️ Accessibility permission missing",
        "6.200s  tap      created event tap 2 created, mask 0x406", "8.000s  event    dropped leftMouseDown ⌥",
        "9.000s  tap      off     event tap 2 switched off", "9.000s  tap      enabled event tap 2 enabled",
        "10.500s  event    dropped leftMouseDown ⌥"},
       {}},
      {"slow-reader.json",
       {"1.004s  event    dropped leftMouseDown ⌥ at (290, 430) (9 accessibility calls, 3.5 ms in the tap)",
        "10.750s  ax       timeout hitTest",
        "10.750s  event    passed  leftMouseDown ⌥ at (170, 415) (2 accessibility calls, 250 ms in the tap)",
        "11.250s  event    dropped keyDown ⌘ \"v\" (2 accessibility calls, 250 ms in the tap)",
        "11.500s  event    passed  keyDown ⌘ \"v\" (posted again by the program)",
        "20.650s  event    passed  leftMouseDown ⌥ at (170, 415) (2 accessibility calls, 150 ms in the tap)",
        "32.306s  open     reader  org.jw.jwlibrary opens "
        "jwlibrary:///finder?srcid=jwlshare&prefer=lang&wtlocale=E&docid=2024248&par=14 in win2",
        "scenario busiest"},
       {"tap      disabled", "tap      off", "timedOut", "the system stopped waiting"}},
      {"stale-permission.json",
       {"2.000s  tap      refused event tap refused: the permission's row was deleted",
        "2.000s  tap      removed event tap 1 removed",
        "2.500s  event    passed  leftMouseDown at (290, 430) (no tap saw it)",
        "13.000s  menu     open    status menu:\n                             |   ⚠️ Accessibility permission out of "
        "date: remove Orsolin from the list with −, then add it again",
        "20.000s  tap      created event tap 2 created, mask 0x406", "21.000s  event    dropped leftMouseDown ⌥",
        "25.000s  tap      dead    event tap 2's port invalidated by the system",
        "25.000s  tap      created event tap 4 created, mask 0x406", "25.500s  event    dropped leftMouseDown ⌥"},
       {}},
  };
  std::size_t checked = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(ORSOLIN_SOURCE_DIR) / "examples")) {
    // examples/lane/ holds the Mac lane's own scenarios, planned and
    // compared in tests/lane.
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    // The name on the right is a std::string, so this compares the characters and not the pointer
    // held in the entry.
    auto promise = std::find_if(promises.begin(), promises.end(), [&](const Promise& p) { return p.example == name; });
    // This has to be fatal, because the iterator is dereferenced right below and the end iterator
    // points at no entry. It is also what makes a newly added example fail until its promise is
    // written down.
    ASSERT_NE(promise, promises.end()) << name << ": a shipped example with no promise checked here";
    SCOPED_TRACE(name);
    auto o = run(example(promise->example));
    ASSERT_EQ(o.code, kExitOK) << o.err;
    // When a line is missing, the helper gives up on the rest of this list only. The forbidden
    // lines and the remaining examples are still checked, and the trace above names the example in
    // each failure.
    expectInOrder(o.out, promise->lines);
    for (const auto& line : promise->never) EXPECT_EQ(o.out.find(line), std::string::npos) << line << "\n" << o.out;
    ++checked;
  }
  // The loop proves that each file has a promise; this proves the reverse. An entry whose file was
  // renamed or deleted is never reached, which leaves the count too small.
  EXPECT_EQ(checked, promises.size());
}

TEST(Examples, EachRunsToItsEndWithoutErrors) {
  for (const char* name : {"demo.json", "first-launch.json", "paste.json"}) {
    auto o = run(example(name));
    EXPECT_EQ(o.code, kExitOK) << name << ": " << o.err;
    // The wording tells a natural end from the other successful ones. A run that is cut off by a
    // time limit also returns kExitOK but says "stopped at", so the exit code alone would not show
    // that all work was finished.
    EXPECT_NE(o.out.find("scenario end     the script is done and nothing is pending"), std::string::npos)
        << name << "\n"
        << o.out;
  }
}

TEST(FirstLaunch, WaitsForThePermissionAndKeepsSettingsOverARelaunch) {
  auto o = run(example("first-launch.json"));
  ASSERT_EQ(o.code, kExitOK) << o.err;
  expectInOrder(o.out, {
                           "Accessibility permission missing",
                           "Grant Accessibility",
                           "1.500s  event    passed  leftMouseDown",
                           "(no tap saw it)",
                           "3.000s  tap      created",
                           "Option-click links in JW Library",
                           "4.000s  clicks   info    jwpub://b/NWTR/43:3:16 -> ",
                           "tileOnCreate = false",
                           "language = \"E\"",
                           "the program starts again",
                           "|   Arrange windows side by side",
                           "|     ✓ English",
                       });
  // Registered once per account: the relaunch does not register again.
  EXPECT_EQ(count(o.out, "login item registered"), 1u) << o.out;
}

// A relaunch ends the old process: the New Window poll it left behind does
// not run on (no "second window did not appear" from it), and its tap sees
// no more clicks; the new process handles the next click alone.
TEST(Relaunch, EndsTheOldProcessAndItsPendingWork) {
  // The reader never opens a window here, so each click starts a poll that can only end by giving
  // up. The relaunch comes one second after the first click, while that poll is still waiting.
  auto scenario = parse(R"({
    "reader": {"newWindow": "never", "windows": [{"id": "w1", "frame": [0, 25, 800, 600], "content": [
      {"link": "jwpub://p/E:2024248/12", "text": "paragraph 12", "id": "l", "frame": [20, 100, 200, 20]}]}]},
    "script": [
      {"at": 1, "do": "click", "on": "l", "modifiers": "option"},
      {"at": 2, "do": "relaunch"},
      {"at": 3, "do": "click", "on": "l", "modifiers": "option"}
    ]
  })");
  auto o = run(scenario);
  ASSERT_EQ(o.code, kExitOK) << o.err;
  // One line for each click. If the old tap still saw events after the relaunch, the second click
  // could be handled by both processes and give a third line.
  EXPECT_EQ(count(o.out, "clicks   info    jwpub://p/E:2024248/12 -> "), 2u) << o.out;
  // Only the second process's poll chain gives up, 5.1 s after its press.
  EXPECT_EQ(count(o.out, "second window did not appear"), 1u) << o.out;
  // The time tells which process gave up: the second click at 3 s plus 5.1 s is 8.1 s. The poll of
  // the first click would have reported at 1 + 5.1 = 6.1 s.
  EXPECT_NE(o.out.find("8.100s  windows  error   second window did not appear"), std::string::npos) << o.out;
}

// The Mac's languages reach the program: its first launch takes the Bible
// language from them, and a relaunch keeps it.
TEST(Settings, PreferredLanguagesChooseTheFirstLaunchsBibleLanguage) {
  auto scenario = parse(R"({
    "preferredLanguages": ["ja-JP", "pt-BR"],
    "script": [{"at": 1, "do": "relaunch"}, {"at": 2, "do": "menu"}]
  })");
  auto o = run(scenario);
  ASSERT_EQ(o.code, kExitOK) << o.err;
  // The first preference, ja-JP, is passed over and the second decides, and the message names both
  // the one used and the whole list. It may appear only once, although the program starts twice,
  // because the relaunch finds the language already stored.
  EXPECT_EQ(count(o.out, "Bible language Português (T), from the system's preferred language pt-BR (of ja-JP, pt-BR)"),
            1u)
      << o.out;
  EXPECT_NE(o.out.find("|     ✓ Português"), std::string::npos) << o.out;
}

TEST(Settings, FileKeepsTheUsersChoicesBetweenRuns) {
  TempDir dir;
  // The file is given as a bare name and the scenario's own name lies in the temporary folder, so
  // the settings are written there. Three sources meet in the stored file: the language from the
  // given values, the paste choice switched off through the menu, and the login item flag set by
  // the program itself.
  auto scenario = parse(R"({
    "settings": {"file": "defaults.json", "values": {"language": "F"}},
    "script": [{"at": 1, "do": "menu", "choose": "Open links when pasting"}]
  })",
                        dir.path() / "s.json");
  auto first = run(scenario);
  ASSERT_EQ(first.code, kExitOK) << first.err;
  auto stored = nlohmann::json::parse(readFile(dir.path() / "defaults.json"));
  EXPECT_EQ(stored["pasteLinks"], false);
  EXPECT_EQ(stored["language"], "F");
  EXPECT_EQ(stored["didSetUpLoginItem"], true);

  auto again = parse(R"({"script": [{"at": 1, "do": "menu"}]})", dir.path() / "s.json");
  // The second scenario brings no values of its own, so whatever the program knows in this run has
  // to come from the file of the first. The path is set after parsing, and in full, so it needs no
  // resolving.
  again.settings.file = dir.path() / "defaults.json";
  auto second = run(again);
  ASSERT_EQ(second.code, kExitOK) << second.err;
  // A row that is switched off has spaces where a chosen one has its check mark, as the language
  // row below shows. Finding the row with nothing but spaces in front therefore means that the
  // choice was read back as off.
  EXPECT_NE(second.out.find("|   Open links when pasting"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("|     ✓ Français"), std::string::npos) << second.out;
  EXPECT_EQ(count(second.out, "login item registered"), 0u) << second.out;
}

TEST(Faults, ReachTheProgram) {
  // Two separate faults in one run. The shortcut of the menu item is answered as a number, after
  // which the program reports that it cannot find the item, and the registration of the login item
  // is refused with a given text. The read step shows the same faulty value directly, so a failure
  // here can be told from a fault that never reached the element.
  auto scenario = parse(R"({
    "reader": {"windows": [{"id": "w1", "frame": [0, 25, 800, 600], "content": [
      {"link": "jwpub://p/E:2024248/12", "text": "paragraph 12", "id": "l", "frame": [20, 100, 200, 20]}]}]},
    "faults": {"elements": {"newWindow": {"attributes": {"AXMenuItemCmdChar": {"int": 78}}}},
               "loginItem": {"register": "Operation not permitted"}},
    "script": [{"at": 1, "do": "click", "on": "l", "modifiers": "option"},
               {"at": 2, "do": "read", "element": "newWindow", "attribute": "AXMenuItemCmdChar"}]
  })");
  auto o = run(scenario);
  ASSERT_EQ(o.code, kExitOK) << o.err;
  EXPECT_NE(o.out.find("windows  error   New Window menu item not found"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Operation not permitted"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("reads newWindow AXMenuItemCmdChar -> 78"), std::string::npos) << o.out;
}

// The reader rebuilds its notes after the click and reuses the old More
// button in a panel, and answers no element's window: the note is resumed
// in its own window.
TEST(Move, ANoteRebuiltWhileTheLinkOpensIsResumedInItsWindow) {
  // The move happens a second after the click, between the moment the program remembers the note
  // and the moment it resumes it. The old More button then sits in the panel's list, so following
  // the old reference would lead to the wrong window, and the AXWindow fault takes away the direct
  // way to notice it.
  auto scenario = parse(R"({
    "reader": {"windows": [
      {"id": "w1", "frame": [0, 25, 800, 600], "content": [
        {"link": "jwpub://p/E:2024248/12", "text": "paragraph 12", "id": "l", "frame": [20, 100, 200, 20]},
        {"group": [{"note": "Abend", "id": "n1", "body": "Text", "editing": true}], "id": "notes",
         "frame": [400, 60, 380, 500]}]},
      {"id": "panel", "subrole": "", "frame": [820, 25, 300, 400],
       "content": [{"group": [{"staticText": "Fremd", "id": "other"}], "id": "list"}]}]},
    "faults": {"readErrors": {"AXWindow": "attributeUnsupported"}},
    "script": [{"at": 1, "do": "click", "on": "l", "modifiers": "option"},
               {"at": 2, "do": "move", "element": "n1.more", "to": "list", "index": 0, "rebuildNote": true},
               {"at": 3, "do": "read", "element": "other", "attribute": "AXWindow"},
               {"at": 3, "do": "read", "element": "other", "attribute": "AXParent"}]
  })");
  auto o = run(scenario);
  ASSERT_EQ(o.code, kExitOK) << o.err;
  // The last two pieces tell how the note was found: "by position", where the demo's undisturbed
  // note is found "by reference". The two reads before them confirm that the fault is active and
  // that the moved button's neighbours can still be followed through AXParent.
  expectInOrder(o.out, {"the reader rebuilds n1: a new More button, the old one moved into list (panel)",
                        "reads other AXWindow -> error attributeUnsupported", "reads other AXParent -> list",
                        "found note Abend by position", "resumed editing: Abend"});
}

TEST(Ending, StopsAtTheCapWhenWorkIsStillPending) {
  // Opening takes 30 s from the paste at 1 s, far beyond the limit of 10 s after the last step, so
  // the run ends at 1 + 10 = 11 s with that one task left. Reaching the limit is not treated as an
  // error, which is why the exit code stays kExitOK.
  auto scenario = parse(R"({
    "reader": {"openDelay": 30, "windows": [{"id": "w1", "frame": [0, 25, 800, 600]}]},
    "clipboard": "jwpub://p/E:2024248/12",
    "script": [{"at": 1, "do": "paste"}]
  })");
  auto o = run(scenario);
  ASSERT_EQ(o.code, kExitOK) << o.err;
  EXPECT_NE(
      o.out.find("11.000s  scenario end     stopped at 11.000s, 10 s after the last step, with 1 task still pending"),
      std::string::npos)
      << o.out;
}

// The text timeline is one line per event whatever the scenario's texts
// hold: control characters in them (and in what the program logs about
// them) are escaped, so a text can neither forge a line nor reach the
// terminal as a control code. The JSON lines hold the same texts, escaped
// by JSON.
struct HostileText {
  // The JSON is a std::string and not a pointer because one row is built at run time by
  // demoWith(). The name becomes part of the test's name, so it may hold only characters that
  // Google Test accepts there and must be unique in the table.
  const char* name;
  std::string json;
  std::string shown;  // the text as the timeline shows it
};

class HostileTexts : public testing::TestWithParam<HostileText> {};

// The demo with one text of it replaced.
std::string demoWith(const std::string& text, const std::string& replacement) {
  // Works on the raw JSON text, so both arguments include the quotes and use JSON escapes. If the
  // text is not found, the demo comes back unchanged, and the row that uses it fails because the
  // expected line is missing.
  std::string demo = readFile(fs::path(ORSOLIN_SOURCE_DIR) / "examples" / "demo.json");
  // The search goes on behind the inserted text. Starting again at the same place would never end
  // for a replacement that contains the text it replaces.
  for (auto at = demo.find(text); at != std::string::npos; at = demo.find(text, at + replacement.size()))
    demo.replace(at, text.size(), replacement);
  return demo;
}

TEST_P(HostileTexts, StayOnTheirLineOfTheTimeline) {
  const auto& c = GetParam();
  auto scenario = parse(c.json);
  auto o = run(scenario);
  ASSERT_EQ(o.code, kExitOK) << o.err;
  // This check is needed besides the pattern below. In the row with the key "k\n  9.999s  x", an
  // unescaped line break would produce a second line that starts with a well-formed time and so
  // passes the pattern; only the missing escaped form gives it away.
  EXPECT_NE(o.out.find(c.shown), std::string::npos) << o.out;
  // Every line starts with its time, or continues the status menu.
  static const std::regex lineStart(R"(^( *[0-9]+\.[0-9]{3}s  | {29}\| ))");
  std::istringstream lines(o.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(std::regex_search(line, lineStart)) << "a line of its own: " << line;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // Plain char may be signed, and then the bytes of non-ASCII characters would be negative and
      // look like control codes. Tabs count as control codes here too, while the line break is
      // already gone, as getline removes it.
      const auto byte = static_cast<unsigned char>(line[i]);
      // The control codes U+0080 to U+009F are two bytes in UTF-8, C2 followed by 80 to 9F. U+009B
      // is C2 9B and is caught, while U+00A0 is C2 A0 and passes. The lead byte alone proves
      // nothing, so the next one is looked at when there is one.
      const bool c1 = byte == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0;
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F && !c1) << "a control code in: " << line;
    }
  }

  RunOptions options;
  options.json = true;
  auto json = run(scenario, options);
  ASSERT_EQ(json.code, kExitOK) << json.err;
  std::istringstream records(json.out);
  for (std::string line; std::getline(records, line);)
    EXPECT_FALSE(nlohmann::json::parse(line, nullptr, false).is_discarded()) << "not a record: " << line;
}

// The texts are raw literals, so their backslashes reach the JSON parser, which turns \n into a
// real line break; the expected column holds the backslash and the letter as the timeline prints
// them. A backslash that belongs to the text is doubled when shown, so the title with a real
// backslash before its n stays different from one with a line break.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileTexts,
    testing::Values(
        HostileText{"WindowTitleForgingALine",
                    R"({"description":"x","reader":{"windows":[{"id":"w","title":"t\nfake   9.999s  open     reader  x",
                        "frame":[0,25,500,500]}]}})",
                    R"(window    w "t\nfake   9.999s  open     reader  x" (0, 25, 500, 500), main)"},
        HostileText{"DescriptionRewritingTheLine", R"({"description": "demo\r\u001b[2Kforged"})",
                    R"(scenario start   demo\r\x1b[2Kforged)"},
        HostileText{"WindowNameAndTitle",
                    R"({"reader": {"windows": [{"id": "w\t1", "title": "a\\nb\u2028c", "frame": [0, 25, 800, 600]}]}})",
                    R"(w\t1 "a\\nb\u2028c" (0, 25, 800, 600))"},
        HostileText{"CopiedText", R"({"script": [{"at": 1, "do": "clipboard", "text": "a\u009b2Jb\u007f"}]})",
                    R"(copies "a\u009b2Jb\x7f")"},
        HostileText{"SettingWrittenFromOutside",
                    R"({"script": [{"at": 1, "do": "defaults", "key": "k\n  9.999s  x", "value": true}]})",
                    R"(defaults set     k\n  9.999s  x = true (from outside))"},
        HostileText{"KeyCharacters",
                    R"({"script": [{"at": 1, "do": "keyDown", "characters": "\u001b", "modifiers": "command"}]})",
                    R"(keyDown ⌘ "\x1b")"},
        HostileText{"NoteTitleInTheProgramsLog", demoWith(R"("My study notes")", R"("My\nstudy\u001b[0m notes")"),
                    R"(notes    info    resumed editing: My\nstudy\x1b[0m notes)"}),
    [](const testing::TestParamInfo<HostileText>& info) { return std::string(info.param.name); });

// The first character of an SVG document that XML 1.0 does not allow (or a
// byte that is not UTF-8), as "U+FFFE at 123"; empty when there is none.
// Where libxml2 is at hand, the document must also parse.
std::string notXml(const std::string& svg) {
  // Walks over the text one character at a time, decoding it by hand so that the position and the
  // code can be reported. The step at the end is never zero, because a length of 0 is turned down
  // before it is reached.
  for (std::size_t i = 0; i < svg.size();) {
    const auto lead = static_cast<unsigned char>(svg[i]);
    // The lead byte gives the number of bytes. Values from 80 to C1 cannot start a character,
    // being continuation bytes or the start of an overlong form, and get length 0, which the test
    // for allowed characters rejects.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    // Takes the payload bits of the lead byte; each continuation byte then adds six more. For E2
    // 80 AE this gives 2, then 0x80, then (0x80 << 6) | 0x2E = 0x202E.
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
      // A byte beyond the end is read as 0, which is not a continuation byte, so a character cut
      // off at the end of the text is reported instead of being read past the end.
      const auto next = i + k < svg.size() ? static_cast<unsigned char>(svg[i + k]) : 0;
      if ((next & 0xC0) != 0x80) return "a byte that is not UTF-8 at " + std::to_string(i);
      c = (c << 6) | (next & 0x3F);
    }
    // These are the characters that XML 1.0 permits. The gaps leave out the surrogates D800 to
    // DFFF as well as FFFE and FFFF, and the upper bound turns down four-byte sequences beyond
    // Unicode. The bytes ED A0 80, for example, decode to D800 and fail here.
    const bool allowed = length > 0 && (c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                                        (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF));
    if (!allowed) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      return std::string(code) + " at " + std::to_string(i);
    }
    i += length;
  }
#ifdef ORSOLIN_HAVE_LIBXML2
  // The scan above looks only at single characters; the parser also notices unclosed tags and bare
  // ampersands. The flags keep it from using the network and from printing its own messages. A
  // document it returns belongs to the caller and has to be freed.
  xmlDocPtr document = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "picture.svg", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!document) return "libxml2 cannot parse it";
  xmlFreeDoc(document);
#endif
  return {};
}

// Characters that would reorder or hide the text around them are shown as
// escapes on the text timeline, the JSON lines keep every text exactly, and
// the pictures hold only characters XML allows.
struct UnusualCharacter {
  // One character with its three expected forms. In JSON it must come back unchanged, so that form
  // needs no field; the timeline and the picture have separate ones because they differ for
  // characters that can be printed but are not allowed in XML.
  const char* name;
  std::string text;
  std::string timeline;  // as the timeline shows it
  std::string svg;       // as the picture shows it
};

class UnusualCharacters : public testing::TestWithParam<UnusualCharacter> {};

TEST_P(UnusualCharacters, ShowOnTheTimelineKeepInJsonAndLeaveThePictureXml) {
  const auto& c = GetParam();
  // The letters on both sides keep the character inside the text, so one that is dropped or moved
  // to an edge no longer matches the expected strings.
  const std::string text = "a" + c.text + "b";
  // In this library a braced list made up only of pairs that begin with a string becomes an
  // object, and any other list becomes an array. The additional braces around the window therefore
  // make "windows" an array with one object in it.
  const nlohmann::json document = {
      {"description", text}, {"reader", {{"windows", {{{"id", "w"}, {"title", text}, {"frame", {0, 25, 500, 500}}}}}}}};
  auto scenario = parse(document.dump());
  TempDir dir;
  RunOptions options;
  options.svgDir = dir.path();
  auto o = run(scenario, options);
  ASSERT_EQ(o.code, kExitOK) << o.err;
  EXPECT_NE(o.out.find("scenario start   a" + c.timeline + "b\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("w \"a" + c.timeline + "b\" (0, 25, 500, 500)"), std::string::npos) << o.out;
  // Rows whose timeline form equals the text are shown as they are and skip this. For the others,
  // the escaped form being present is not enough: the raw character must not appear anywhere else
  // in the output either.
  if (c.timeline != c.text) {
    EXPECT_EQ(o.out.find(c.text), std::string::npos) << "never as it is";
  }

  const std::string svg = readFile(dir.path() / "000-start.svg");
  EXPECT_NE(svg.find(">w \u2014 a" + c.svg + "b (main)<"), std::string::npos) << svg;
  EXPECT_EQ(notXml(svg), "");

  RunOptions json;
  json.json = true;
  auto lines = run(scenario, json);
  ASSERT_EQ(lines.code, kExitOK) << lines.err;
  std::istringstream records(lines.out);
  // Without this flag the test would pass when no start record exists, since the comparison inside
  // the loop would simply never run.
  bool found = false;
  for (std::string line; std::getline(records, line);) {
    const auto record = nlohmann::json::parse(line);
    if (record["kind"] == "scenario" && record["fields"].value("what", "") == "start") {
      EXPECT_EQ(record["text"], text);
      found = true;
    }
  }
  EXPECT_TRUE(found) << lines.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnusualCharacters,
    testing::Values(UnusualCharacter{"RightToLeftOverride", "\u202E", R"(\u202e)", R"(\u202e)"},
                    UnusualCharacter{"LeftToRightEmbedding", "\u202A", R"(\u202a)", R"(\u202a)"},
                    UnusualCharacter{"PopDirectionalFormatting", "\u202C", R"(\u202c)", R"(\u202c)"},
                    UnusualCharacter{"RightToLeftIsolate", "\u2067", R"(\u2067)", R"(\u2067)"},
                    UnusualCharacter{"PopDirectionalIsolate", "\u2069", R"(\u2069)", R"(\u2069)"},
                    UnusualCharacter{"RightToLeftMark", "\u200F", R"(\u200f)", R"(\u200f)"},
                    UnusualCharacter{"ArabicLetterMark", "\u061C", R"(\u061c)", R"(\u061c)"},
                    UnusualCharacter{"ZeroWidthSpace", "\u200B", R"(\u200b)", R"(\u200b)"},
                    UnusualCharacter{"WordJoiner", "\u2060", R"(\u2060)", R"(\u2060)"},
                    UnusualCharacter{"ByteOrderMark", "\uFEFF", R"(\ufeff)", R"(\ufeff)"},
                    UnusualCharacter{"TagBeyondTheBasicPlane", "\U000E0041", R"(\U000e0041)", R"(\U000e0041)"},
                    UnusualCharacter{"Escape", "\x1b", R"(\x1b)", R"(\x1b)"},
                    UnusualCharacter{"NotACharacterFFFE", "\uFFFE", "\uFFFE", "\uFFFD"},
                    UnusualCharacter{"NotACharacterFFFF", "\uFFFF", "\uFFFF", "\uFFFD"},
                    UnusualCharacter{"PrintableRightToLeftText", "\u05E9\u05DC\u05D5\u05DD", "\u05E9\u05DC\u05D5\u05DD",
                                     "\u05E9\u05DC\u05D5\u05DD"}),
    [](const testing::TestParamInfo<UnusualCharacter>& info) { return std::string(info.param.name); });

// Texts that no scenario can hold (JSON allows neither) still make a picture
// that is XML: bytes that are not UTF-8, lone surrogates among them, are
// shown as the timeline shows them.
TEST(Svg, BytesThatAreNotUtf8StillMakeXml) {
  sim::Snapshot snapshot;
  // In order: a byte that never occurs in UTF-8, an encoded surrogate (D800), a three-byte
  // character without its last byte, and U+FFFE, which is proper UTF-8 but not allowed in XML. The
  // space after \x80 also ends the escape, which would otherwise take in any hexadecimal digits
  // that follow.
  for (const char* raw : {"a\xff", "\xed\xa0\x80 lone", "cut \xe2\x82", "\xef\xbf\xbe"}) {
    const std::string title = raw;
    SCOPED_TRACE(title);
    sim::WindowSnapshot window;
    window.id = "w";
    window.app = "app";
    window.frame = platform::Rect(0, 25, 500, 500);
    window.title = title;
    snapshot.windows = {window};
    // The pictures are drawn directly from a snapshot, as these bytes could not pass through a
    // scenario file. The same bytes go in twice, as the window's title and as the last argument,
    // so both ways into the document are tried.
    const std::string svg = drawSvg(snapshot, "app", title);
    EXPECT_EQ(notXml(svg), "") << svg;
  }
}

// The deepest a scenario may nest: the innermost link of a window's content
// 60 groups down, its raw attribute's value at level kMaxDepth. The tree
// loads, is built, and the program finds its way up from the link.
TEST(Nesting, DeepestAllowedTreeRuns) {
  // Eight levels are fixed: the document, reader, the windows list, the window, its content list,
  // the link, its attributes and the value of AXHelp. Each group adds two, its object and its
  // list. A bound of 128 gives (128 - 8) / 2 = 60 groups, and the tree follows the bound if it
  // changes.
  const std::size_t groups = (kMaxDepth - 8) / 2;
  std::string open, close;
  for (std::size_t i = 0; i < groups; ++i) {
    open += R"({"frame": [0, 25, 800, 600], "group": [)";
    close += "]}";
  }
  auto scenario =
      parse(R"({"reader": {"windows": [{"id": "w1", "frame": [0, 25, 800, 600], "content": [)" + open +
            R"({"link": "jwpub://p/E:2024248/12", "id": "deepest", "frame": [20, 100, 200, 20],
                            "attributes": {"AXHelp": {"string": "at the bound"}}})" +
            close + R"(]}]}, "script": [{"at": 1, "do": "click", "on": "deepest", "modifiers": "option"}]})");
  auto o = run(scenario);
  ASSERT_EQ(o.code, kExitOK) << o.err;
  EXPECT_NE(o.out.find("clicks   info    jwpub://p/E:2024248/12 -> jwlibrary:///finder?"), std::string::npos) << o.out;
}

// A timeline that cannot be written (a pipe its reader closed, a full disk)
// ends orsolin-sim with exit code 1 and the reason, never with a signal.
struct FailedWrite {
  const char* name;
  bool closedPipe;  // else /dev/full
  bool json;
  int error;
};

class FailedWrites : public testing::TestWithParam<FailedWrite> {};

TEST_P(FailedWrites, EndTheRunWithTheReason) {
  const auto& c = GetParam();
  // The closed pipe works on any POSIX system, but the full disk is played by a device that only
  // some systems have, so those rows are skipped where it is absent.
  if (!c.closedPipe && !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  int out[2], err[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(err), 0);
  ::close(out[0]);  // nobody will ever read the timeline
  // The actions run in the child in the order they are added. The descriptors are therefore first
  // copied onto standard output and standard error, and the originals are closed afterwards; the
  // other way round there would be nothing left to copy.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (c.closedPipe) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  posix_spawn_file_actions_addclose(&actions, err[1]);
  // As a shell starts it: SIGPIPE at its default, which ends the process.
  posix_spawnattr_t attributes;
  // An ignored signal stays ignored in a program started from this one. If the test process
  // ignored SIGPIPE, the child would inherit that and the test could not show that the program
  // copes by itself.
  posix_spawnattr_init(&attributes);
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
  // The set of signals has no effect until this flag tells posix_spawn to apply it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  // The argument strings must be complete before their addresses are collected below, because
  // adding one later could move them and leave the pointers dangling. The list of pointers has to
  // end with a null pointer.
  std::vector<std::string> args{ORSOLIN_SIM, ORSOLIN_SOURCE_DIR "/examples/demo.json"};
  if (c.json) args.emplace_back("--json");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno, which is why the check below
  // passes the result itself to strerror.
  const int spawned = posix_spawn(&pid, ORSOLIN_SIM, &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  ::close(err[1]);
  ASSERT_EQ(spawned, 0) << std::strerror(spawned);
  std::string message;
  char buffer[4096];
  // Reading ends when read returns 0, which happens only once all write ends of the pipe are
  // closed. That is why the parent closes its own copy first; otherwise it would wait for itself.
  // Reading before waitpid also keeps the child from getting stuck on a full pipe while the parent
  // waits for it to end.
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0) << std::strerror(errno);
    message.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(err[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by SIGPIPE has no exit code, so this has to be settled before WEXITSTATUS is
  // read. The message then names the signal.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), kExitFailure);
  // The whole text is compared and not a fragment, so the reason has to be the only thing printed
  // on standard error. The text for the error number comes from the same system, which keeps the
  // test independent of its wording.
  EXPECT_EQ(message, "orsolin-sim: cannot write the timeline: " + std::string(std::strerror(c.error)) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, FailedWrites,
                         testing::Values(FailedWrite{"ClosedPipe", true, false, EPIPE},
                                         FailedWrite{"ClosedPipeJson", true, true, EPIPE},
                                         FailedWrite{"FullDisk", false, false, ENOSPC},
                                         FailedWrite{"FullDiskJson", false, true, ENOSPC}),
                         [](const testing::TestParamInfo<FailedWrite>& info) { return std::string(info.param.name); });

// A scenario that loads without complaint but cannot be carried out, with a fragment of the
// message expected for it. The fragment names the place in the file, with indexes that count from
// zero.
struct RuntimeMistake {
  const char* name;
  const char* json;
  const char* message;
};

class RuntimeMistakes : public testing::TestWithParam<RuntimeMistake> {};

TEST_P(RuntimeMistakes, StopTheRunWithThePlace) {
  const auto& c = GetParam();
  // parse() marks the test failed if the scenario does not load, so a row belongs here only if its
  // mistake comes to light during the run or while the desktop is built. The exit code differs
  // from that of a failed write or folder.
  auto o = run(parse(c.json));
  EXPECT_EQ(o.code, kExitScenario) << o.out;
  EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
}

// Rows with "newWindow" as an id collide with an element the simulated reader already has; the
// faults test above uses the same name. They repeat the collision at the top level, in a group and
// among children, because each has its own path: content[1].group[1] is the second item of a group
// that is itself the second item of the window.
INSTANTIATE_TEST_SUITE_P(
    Table, RuntimeMistakes,
    testing::Values(RuntimeMistake{"UnknownTarget", R"({"script": [{"at": 1, "do": "click", "on": "nowhere"}]})",
                                   R"(test.json: script[0].on: no element named "nowhere" (at 1.000s))"},
                    RuntimeMistake{"TextNotThere",
                                   R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 500, 500],
                           "content": [{"staticText": "John 3:16", "id": "t", "frame": [0, 30, 200, 20]}]}]},
                           "script": [{"do": "click", "on": "t", "text": "Luke"}]})",
                                   R"(script[0].text: "Luke" does not occur in the text of "t")"},
                    RuntimeMistake{"CloseWhatIsNoWindow",
                                   R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 500, 500],
                           "content": [{"staticText": "x", "id": "t"}]}]},
                           "script": [{"do": "closeWindow", "window": "t"}]})",
                                   R"(script[0].window: "t" is not a window)"},
                    RuntimeMistake{"FaultOfNothing", R"({"faults": {"elements": {"ghost": {"dead": true}}}})",
                                   R"(faults.elements.ghost: no element named "ghost")"},
                    RuntimeMistake{"NameTakenByTheReader",
                                   R"({"reader": {"windows": [{"id": "newWindow", "frame": [0, 0, 500, 500]}]}})",
                                   R"(reader.windows[0].id: the name "newWindow" is already taken on the desktop)"},
                    // An element's path is worked out from where it is while the desktop is built.
                    RuntimeMistake{
                        "NameTakenInAGroup",
                        R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 500, 500],
                           "content": [{"staticText": "a"}, {"group": [{"button": "b"},
                                                                      {"staticText": "x", "id": "newWindow"}]}]}]}})",
                        R"(reader.windows[0].content[1].group[1].id: the name "newWindow" is already taken)"},
                    RuntimeMistake{"NameTakenAmongChildren",
                                   R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 500, 500],
                           "content": [{"role": "AXList", "children": [{"link": "x", "id": "newWindow"}]}]}]}})",
                                   R"(reader.windows[0].content[0].children[0].id: the name "newWindow" is already)"},
                    RuntimeMistake{"MoveAWindow",
                                   R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 500, 500],
                           "content": [{"staticText": "x", "id": "t"}]}]},
                           "script": [{"do": "move", "element": "w", "to": "t"}]})",
                                   R"(script[0].to: cannot move "w": w is a window or an application element)"},
                    RuntimeMistake{"MoveUnderItself",
                                   R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 500, 500],
                           "content": [{"group": [{"staticText": "x", "id": "t"}], "id": "g"}]}]},
                           "script": [{"do": "move", "element": "g", "to": "t"}]})",
                                   R"(script[0].to: cannot move "g": t is g or below it)"},
                    RuntimeMistake{"RebuildWhatIsNoMoreButton",
                                   R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 500, 500],
                           "content": [{"staticText": "x", "id": "t"}, {"group": [], "id": "g"}]}]},
                           "script": [{"do": "move", "element": "t", "to": "g", "rebuildNote": true}]})",
                                   R"(script[0].rebuildNote: "t" is not the More button of a note)"},
                    RuntimeMistake{"EditWhatIsNoNote", R"({"script": [{"do": "editNote", "note": "n1"}]})",
                                   R"(script[0].note: no note named "n1")"},
                    RuntimeMistake{"RelaunchAfterQuit",
                                   R"({"script": [{"at": 1, "do": "menu", "choose": "Quit Orsolin"},
                                                            {"at": 2, "do": "relaunch"}]})",
                                   "script[1]: the program has quit"}),
    [](const testing::TestParamInfo<RuntimeMistake>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orsolin::simtool

namespace orsolin::simtool {
namespace {

// The commented example of docs/simulator.md, without its comments, is a
// scenario that loads and runs: the documentation cannot drift from the
// format unnoticed.
std::string documentedExample() {
  std::string doc = readFile(fs::path(ORSOLIN_SOURCE_DIR) / "docs" / "simulator.md");
  auto heading = doc.find("### A commented example");
  auto start = doc.find("```jsonc\n", heading);
  // Nine is the length of the opening fence with its line break. If the heading or the fence was
  // not found, the position computed here means nothing, and the test on the next line returns an
  // empty string before it is used.
  auto end = doc.find("```", start + 9);
  if (heading == std::string::npos || start == std::string::npos || end == std::string::npos) return {};
  std::string block = doc.substr(start + 9, end - start - 9);
  // Strips "//" comments outside texts (URLs inside texts keep theirs).
  std::string json;
  bool inText = false;
  for (std::size_t i = 0; i < block.size(); ++i) {
    char c = block[i];
    if (inText) {
      json += c;
      // An escaped character is copied together with its backslash, so the quote in \" does not
      // end the text. Without this, the rest of the block would be read with inside and outside
      // exchanged.
      if (c == '\\' && i + 1 < block.size())
        json += block[++i];
      else if (c == '"')
        inText = false;
      continue;
    }
    if (c == '"') inText = true;
    if (c == '/' && i + 1 < block.size() && block[i + 1] == '/') {
      while (i < block.size() && block[i] != '\n') ++i;
      // The skipping stops at the line break, and the loop then steps over it, so it is put back
      // here. The lines of the result stay the same as in the documentation, which helps to find
      // the place of a parse error.
      json += '\n';
      continue;
    }
    json += c;
  }
  return json;
}

TEST(Docs, CommentedExampleLoadsAndRuns) {
  TempDir dir;
  std::string json = documentedExample();
  ASSERT_FALSE(json.empty()) << "no commented example in docs/simulator.md";
  // The name lies in the temporary folder although no such file exists there. It serves only as
  // the base for the example's relative settings file, so the run writes its state there and not
  // into the source tree.
  auto result = parseScenario(json, dir.path() / "example.json");
  // The message after the assertion is built only when it fails, and then the result holds a
  // LoadError, so taking that alternative out does not throw.
  ASSERT_TRUE(std::holds_alternative<Scenario>(result)) << std::get<LoadError>(result).message;
  const auto& scenario = std::get<Scenario>(result);
  EXPECT_EQ(scenario.settings.file, dir.path() / "state" / "defaults.json");
  auto o = run(scenario);
  EXPECT_EQ(o.code, kExitOK) << o.err;
  EXPECT_NE(o.out.find("scenario end"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace orsolin::simtool
