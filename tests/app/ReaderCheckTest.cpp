// The reader check on the simulated desktop, road by road: the report's
// lines against what the simulated reader was set to, the check's time
// bound with a busy and a hung reader, and that it changes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ReaderStage.h"
#include "app/AppDelegate.h"
#include "app/LaunchOptions.h"
#include "app/Main.h"
#include "app/ReaderCheck.h"
#include "platform/sim/SimContent.h"
#include "platform/sim/SimNote.h"

namespace orsolin::testing {
namespace {

using Status = CheckFact::Status;

// The reader with one window: a page of links and paragraphs, and two
// notes; the program launched with its tap running.
struct CheckStage : Stage {
  // With `running` false no reader is added and `reader`, `win1` and `page` stay null, but the
  // program is launched all the same. The windows are built before the launch, so the program
  // finds them complete, and the second that follows lets its start settle.
  explicit CheckStage(sim::ReaderConfig config = {}, bool running = true) {
    if (running) {
      addReader(std::move(config));
      win1 = &reader->addWindow("win1", {100, 100, 800, 700});
      page = &win1->addNode("AXWebArea", "page", Rect{100, 125, 500, 675});
      addElement(*page, ax::role::kStaticText, "para1", "In the beginning", Rect{108, 133, 484, 48});
      addLink(*page, "verse", kVerseLink, "Vers 16", Rect{108, 190, 60, 16});
      addLink(*page, "paragraph", kParagraphLink, "Absatz 5", Rect{108, 220, 70, 16});
      auto& pane = win1->addNode(ax::role::kGroup, "notes", Rect{600, 125, 300, 675});
      sim::SimNote::add(pane, "note1", "Morning", "First thought");
      sim::SimNote::add(pane, "note2", "Evening", "Second thought");
    }
    app = launchApplication(desk.platform());
    desk.runFor(1);
  }

  // Chooses the menu item and lets the check run to its end.
  const ReaderCheck& check() {
    // The title has to match the menu's, including the single ellipsis character.
    std::string error;
    EXPECT_TRUE(desk.chooseMenuItem({"Check JW Library\u2026"}, &error)) << error;
    // Taken before the clock moves on, so whatever the check does is stamped at this time or
    // later. ChangesNothingInTheReader tells the launch's taps from the check's by it.
    startedAt = desk.now();
    // One second more than the check may take, so a check that uses up its whole bound has still
    // ended.
    desk.runFor(ReaderCheck::kTotalTime + 1);
    const auto& check = app->readerCheckForTesting();
    EXPECT_TRUE(check && check->finished());
    return *check;
  }

  // Needs check() to have run. A name that is not in the report fails the test and yields an empty
  // fact, so the caller's comparisons can go on; that fact is static because a reference to it is
  // returned.
  const CheckFact& fact(const std::string& name) {
    for (const auto& f : app->readerCheckForTesting()->facts()) {
      if (f.name == name) return f;
    }
    ADD_FAILURE() << "no line " << name << " in\n" << app->readerCheckForTesting()->report();
    static const CheckFact none;
    return none;
  }
  double seconds() const {
    const auto& check = *app->readerCheckForTesting();
    // The check stamps its start and end in nanoseconds. This is its own measure, without the
    // spare second that check() adds.
    return static_cast<double>(check.endedAt() - check.startedAt()) / 1e9;
  }

  sim::SimNode* win1 = nullptr;
  sim::SimNode* page = nullptr;
  std::shared_ptr<AppDelegate> app;
  double startedAt = 0;
};

// A figure in milliseconds after `prefix` ("median 2.0 ms" → 2.0).
double millisecondsAfter(const std::string& text, const std::string& prefix) {
  // strtod stops at the first character that is not part of the number, here the blank before
  // "ms". A missing prefix gives -1, which also falls below the range of any positive figure it is
  // compared with.
  const auto at = text.find(prefix);
  EXPECT_NE(at, std::string::npos) << prefix << " in " << text;
  return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + prefix.size(), nullptr);
}

// Both ends count: a set 2.0 allows 1.8 to 2.2. `set` must be positive, since a negative one would
// swap the bounds.
void expectWithinATenth(double measured, double set) {
  EXPECT_GE(measured, set * 0.9);
  EXPECT_LE(measured, set * 1.1);
}

TEST(ReaderCheck, HealthyReaderHoldsEveryLineAndExitsZero) {
  CheckStage s;
  s.reader->setAccessibilityCost(2'000);  // 2 ms a question
  const auto& check = s.check();
  EXPECT_EQ(check.exitCode(), 0) << check.report();
  EXPECT_EQ(s.fact("trust flag (AXIsProcessTrusted)").status, Status::Ok);
  EXPECT_EQ(s.fact("installed event tap").status, Status::Ok);
  EXPECT_EQ(s.fact("event tap probe (null mask)").status, Status::Ok);
  EXPECT_EQ(s.fact("JW Library frontmost").status, Status::Ok);
  EXPECT_EQ(s.fact("windows").figure, "1");
  EXPECT_NE(s.fact("window 1").figure.find("AXStandardWindow (standard), AXFullScreen"), std::string::npos);
  // The numbers are win1's own rectangle, {100, 100, 800, 700}. Only a part of the figure is
  // compared, because the screen's description follows.
  EXPECT_NE(s.fact("window 1").figure.find("frame 100,100 800x700, on screen 1 of"), std::string::npos);
  EXPECT_EQ(s.fact("New Window (Command-N)").status, Status::Ok);
  EXPECT_EQ(s.fact("notes (More button followed by a title)").figure, "2");
  // The total comes first, then the count by scheme: the verse and the paragraph are both jwpub
  // links.
  EXPECT_EQ(s.fact("links (AXURL)").figure, "2: jwpub 2");
  EXPECT_EQ(s.fact("hit test at links' centres").status, Status::Ok);
  // Every question costs the same 2 ms, so the median and the slowest must agree.
  expectWithinATenth(millisecondsAfter(s.fact("answer time").figure, "median "), 2.0);
  expectWithinATenth(millisecondsAfter(s.fact("answer time").figure, "slowest "), 2.0);
  EXPECT_EQ(s.fact("several attributes at once (AXUIElementCopyMultipleAttributeValues, AXChildren)").status,
            Status::Ok);
  EXPECT_LT(s.seconds(), ReaderCheck::kTotalTime);
  // The report goes to the log, a line a fact.
  EXPECT_NE(s.logLine(s.fact("windows").line()), nullptr);
}

TEST(ReaderCheck, ReportHoldsNothingTheUserWrote) {
  CheckStage s;
  s.desk.setClipboard("my private clipboard");
  const std::string report = s.check().report();
  // The notes' titles, a note's text and the clipboard, then the targets of the paragraph link and
  // the verse link. The report may count links by scheme but must not say where they lead.
  for (const char* written : {"Morning", "Evening", "First thought", "my private clipboard", "E:1102023301", "43:3"}) {
    EXPECT_EQ(report.find(written), std::string::npos) << written << " in\n" << report;
  }
  EXPECT_TRUE(report.starts_with("Orsolin's check of JW Library. This report holds no text you wrote"));
}

// The report of a check from the menu: saved in the log folder, and shown
// in a window that names the file, or says it could not be saved.
TEST(ReaderCheck, ReportIsSavedAndShownInAWindowThatNamesTheFile) {
  // The tilde form serves both as the log file's key and as the text the window shows.
  const std::string path = "~/Library/Logs/Orsolin/JW Library check.txt";
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the folder cannot be written" : "saved");
    CheckStage s;
    // Has to be set before check(), which does the saving.
    s.desk.application().failLogFiles(fails);
    const std::string report = s.check().report();
    // The window shows the whole report in both rounds, so a failed save does not lose it.
    EXPECT_EQ(s.desk.application().textWindowText(), report);
    const auto windows = s.desk.records("textWindow");
    ASSERT_EQ(windows.size(), 1U);
    const std::string note = windows.front().fields.value("note", "");
    if (fails) {
      // No file at all, rather than an empty or a partial one.
      EXPECT_EQ(s.desk.application().logFile(path), std::nullopt);
      EXPECT_EQ(note, "The report could not be saved in ~/Library/Logs/Orsolin.");
    } else {
      EXPECT_EQ(s.desk.application().logFile(path), report);
      EXPECT_EQ(note, "Saved as " + path);
    }
  }
}

TEST(ReaderCheck, ChangesNothingInTheReader) {
  CheckStage s;
  s.check();
  // These records reach back to the launch, so the start of the program must not have touched the
  // reader either.
  EXPECT_TRUE(s.desk.records("ax.set").empty());
  EXPECT_TRUE(s.desk.records("ax.action").empty());
  // The probe is the one tap made besides the program's own.
  for (const auto& r : s.recordsWhere("tap", "change", "created")) {
    // Taps from before the check are the program's own. The comparison includes equality because
    // the probe may be made at the very instant the check starts.
    if (r.seconds() >= s.startedAt) {
      EXPECT_TRUE(r.fields.value("probe", false));
    }
  }
}

TEST(ReaderCheck, NoNewWindowItemIsMissingAndFailsTheCheck) {
  sim::ReaderConfig config;
  config.menuBar = false;
  CheckStage s(config);
  const auto& check = s.check();
  // Missing does not decide the exit code by itself: here it gives 1, while a reader that is
  // merely not running is Missing too and gives 0.
  EXPECT_EQ(s.fact("New Window (Command-N)").status, Status::Missing);
  EXPECT_EQ(check.exitCode(), 1);
}

TEST(ReaderCheck, FullScreenWindowIsReported) {
  CheckStage s;
  // Set after the launch, so the check has to read the attribute when it runs.
  s.win1->set(ax::kFullScreen.name, platform::AXAttributeValue{true});
  s.check();
  EXPECT_NE(s.fact("window 1").figure.find("AXFullScreen true"), std::string::npos) << s.fact("window 1").figure;
}

TEST(ReaderCheck, StalePermissionFailsTheProbe) {
  CheckStage s;
  // The trust flag goes on saying yes while a tap can no longer be made. Only the probe tells this
  // state from a working permission, which is why the report has a line for each.
  s.desk.deleteAccessibilityRow(false);
  const auto& check = s.check();
  EXPECT_EQ(s.fact("trust flag (AXIsProcessTrusted)").status, Status::Ok);
  EXPECT_EQ(s.fact("event tap probe (null mask)").status, Status::Failed);
  EXPECT_EQ(check.exitCode(), 1);
}

TEST(ReaderCheck, ReaderNotRunningOrNotInstalled) {
  {
    // Installed but not running: its windows are left unchecked rather than failed, and the exit
    // code stays 0. `s.reader` is null in this block.
    CheckStage s({}, false);
    const auto& check = s.check();
    EXPECT_EQ(s.fact("JW Library installed").status, Status::Ok);
    EXPECT_EQ(s.fact("JW Library running").status, Status::Missing);
    // The installed bundle's version is read all the same.
    EXPECT_EQ(s.fact("JW Library version").figure, "15.0 (build 1500)");
    EXPECT_EQ(s.fact("JW Library frontmost").status, Status::Missing);
    EXPECT_EQ(s.fact("windows").status, Status::NotChecked);
    EXPECT_EQ(check.exitCode(), 0);
  }
  {
    CheckStage s({}, false);
    // nullopt means that no application is found for the identifier. Unlike a closed reader, this
    // fails the check.
    s.desk.workspace().setInstalled(kReaderBundleIdentifier, std::nullopt);
    const auto& check = s.check();
    EXPECT_EQ(s.fact("JW Library installed").status, Status::Missing);
    EXPECT_EQ(check.exitCode(), 1);
  }
}

// Another application in front: the reader is found among the running
// applications by its identifier, and only the checks of its windows wait
// for it to come forward.
TEST(ReaderCheck, ReaderRunningBehindAnotherApplication) {
  CheckStage s;
  auto& other = s.desk.addApplication("com.apple.TextEdit", "TextEdit");
  // Brought forward after the launch, so the check must look for the front application when it
  // runs.
  s.desk.setFrontmost(&other);
  s.check();
  const auto& running = s.fact("JW Library running");
  EXPECT_EQ(running.status, Status::Ok);
  // The process number is taken from the simulated reader, so the line is compared whole without
  // fixing a number here.
  EXPECT_EQ(running.figure,
            "org.jw.jwlibrary, process " + std::to_string(s.reader->pid()) + ", at /Applications/JW Library.app/");
  EXPECT_EQ(s.fact("JW Library frontmost").figure, "no: com.apple.TextEdit");
  EXPECT_EQ(s.fact("windows").status, Status::NotChecked);
}

// What the check reads of the Mac and of the reader's bundle, as the system
// answers it.
TEST(ReaderCheck, MacAndReaderVersionLines) {
  struct Case {
    const char* name;
    // Runs after the launch and before the check, so these values must be read during the check.
    // An empty set-up tests the simulated desktop's own default.
    std::function<void(sim::SimDesktop&)> setUp;
    std::string line;
    std::string figure;
  };
  // The bundle's information is stored under this URL, so it keeps the escaped blank. The lambdas
  // copy the string.
  const std::string reader = "file:///Applications/JW%20Library.app/";
  // Without the arm64 name the Mac is reported as Intel. A translated process is still on Apple
  // silicon and is reported so, with Rosetta added. A bundle without version entries shows a
  // question mark for each.
  const Case cases[] = {
      {"Apple silicon", [](sim::SimDesktop&) {}, "architecture", "Apple silicon"},
      {"Intel, no arm64 name", [](sim::SimDesktop& d) { d.application().setSysctl("hw.optional.arm64", std::nullopt); },
       "architecture", "Intel"},
      {"translated", [](sim::SimDesktop& d) { d.application().setSysctl("sysctl.proc_translated", 1); }, "architecture",
       "Apple silicon, Orsolin translated by Rosetta"},
      {"macOS",
       [](sim::SimDesktop& d) { d.application().setOperatingSystemVersionString("Version 14.7 (Build 23H124)"); },
       "macOS", "Version 14.7 (Build 23H124)"},
      {"Input Monitoring granted", [](sim::SimDesktop&) {}, "Input Monitoring (CGPreflightListenEventAccess)",
       "granted"},
      {"Input Monitoring not granted", [](sim::SimDesktop& d) { d.eventTaps().setListenAccess(false); },
       "Input Monitoring (CGPreflightListenEventAccess)", "not granted"},
      {"reader's version",
       [reader](sim::SimDesktop& d) {
         d.application().setBundleInfo(reader,
                                       platform::InfoDictionary{{"CFBundleShortVersionString", std::string("15.2.1")},
                                                                {"CFBundleVersion", std::string("2301")}});
       },
       "JW Library version", "15.2.1 (build 2301)"},
      {"reader's bundle without a version",
       [reader](sim::SimDesktop& d) { d.application().setBundleInfo(reader, platform::InfoDictionary{}); },
       "JW Library version", "? (build ?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckStage s;
    c.setUp(s.desk);
    s.check();
    EXPECT_EQ(s.fact(c.line).figure, c.figure);
    // All these lines are for information only, even when Input Monitoring is not granted or the
    // version is unknown.
    EXPECT_EQ(s.fact(c.line).status, Status::Info);
  }
}

// The event tap's figures come from the events the taps saw before the
// check: their stamps' unit as the back end converted them, and the time in
// the callback on the simulated clock.
TEST(ReaderCheck, EventTapFiguresComeFromTheLastEvents) {
  {
    CheckStage s;
    s.check();
    // With nothing to count, the reason stands in `detail` and not in `figure`.
    EXPECT_EQ(s.fact("event time stamps' unit").detail, "no event seen yet");
  }
  struct Case {
    platform::TappedEvent::StampUnit unit;
    std::string figure;
    Status status;
  };
  // Both known units are plain information; only stamps that fit neither make the line fail.
  const Case cases[] = {
      {platform::TappedEvent::StampUnit::Nanoseconds, "nanoseconds 4 of the last 4 events", Status::Info},
      {platform::TappedEvent::StampUnit::MachTicks, "Mach ticks 4 of the last 4 events", Status::Info},
      {platform::TappedEvent::StampUnit::Neither, "neither 4 of the last 4 events", Status::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.figure);
    CheckStage s;
    // Without a cost per question the callback would take no time on the simulated clock, and
    // there would be nothing to compare.
    s.reader->setAccessibilityCost(3'000);  // 3 ms a question
    s.desk.eventTaps().setStampUnit(c.unit);
    // Option-clicks on a link: the mouse-downs ask the reader in the tap.
    s.desk.click({130, 198}, platform::kCGEventFlagMaskAlternate);
    s.desk.runFor(1);
    s.desk.click({130, 198}, platform::kCGEventFlagMaskAlternate);
    s.desk.runFor(1);
    double slowest = 0;
    // The desktop's own measure of each callback, in seconds. An event without one counts as 0.
    for (const auto& r : s.desk.records("event")) slowest = std::max(slowest, r.fields.value("tapTime", 0.0));
    // A slowest time of 0 would shrink the later range to exactly 0, and the comparison would
    // prove nothing.
    ASSERT_GT(slowest, 0.0);
    s.check();
    EXPECT_EQ(s.fact("event time stamps' unit").figure, c.figure);
    EXPECT_EQ(s.fact("event time stamps' unit").status, c.status);
    const std::string time = s.fact("time in the tap callback").figure;
    EXPECT_NE(time.find("of the last 4 events"), std::string::npos) << time;
    // As long as the desktop saw the slowest callback take.
    expectWithinATenth(millisecondsAfter(time, "slowest "), slowest * 1000);
  }
}

TEST(ReaderCheck, BundleLocationIsAPathWithTheHomeFolderAsTilde) {
  // The escaped blank is decoded. The home folder alone becomes a bare tilde, without a slash. An
  // escape with wrong digits, or cut off at the end, stays as written instead of being dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"file:///Applications/JW%20Library.app/", "/Applications/JW Library.app/"},
      {"file:///Users/anna/Applications/JW%20Library.app/", "~/Applications/JW Library.app/"},
      {"file:///Users/anna", "~"},
      // An escape that is not one is kept as it is.
      {"file:///Applications/100%zz.app/", "/Applications/100%zz.app/"},
      {"file:///Applications/a%2", "/Applications/a%2"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(reportedBundleLocation(url), shown) << url;
}

TEST(ReaderCheck, PageOfFiveThousandElementsIsCountedInFull) {
  CheckStage s;
  // These come on top of the stage's own few nodes, so the count is a little over 5,000. The tenth
  // of tolerance, 4,500 to 5,500, covers that.
  for (int i = 0; i < 5000; ++i)
    s.page->addNode(ax::role::kStaticText, "line" + std::to_string(i), Rect{108, 300, 10, 10});
  s.reader->setAccessibilityCost(100);  // 0.1 ms a question
  s.check();
  const std::string figure = s.fact("front window's tree").figure;
  // The figure begins with the count, and strtod reads just that.
  expectWithinATenth(std::strtod(figure.c_str(), nullptr), 5000);
  // The walk takes about 0.5 s, well below the 2 s at which the busy reader's walk is capped, so
  // no part of the tree may be left out.
  EXPECT_EQ(figure.find("capped"), std::string::npos) << figure;
  // 5,000 questions of 0.1 ms.
  expectWithinATenth(millisecondsAfter(figure, " in "), 500);
}

// A reader that answers each question in 150 ms, and one that answers
// none: the check ends within its bound, says what ran out of time, and
// no user event waits longer than one question meanwhile.
TEST(ReaderCheck, BusyAndHungReadersEndInTimeAndHoldNoEvent) {
  struct Road {
    const char* name;
    std::function<void(sim::SimReader&)> slow;
    // The longest time the main queue may be held in one go. For the busy reader that is one
    // answer of 0.15 s and a small margin, so two questions in a row, 0.3 s, would fail. The hung
    // reader never answers, so its bound limits how long one question is waited for.
    double longestBlock;  // seconds
  };
  // Both start at 0 and are set to last until 1,000 s of virtual time.
  const Road roads[] = {
      {"busy", [](sim::SimReader& r) { r.addBusy(0, sim::toMicros(1000), 150'000); }, 0.17},
      {"hung", [](sim::SimReader& r) { r.addUnresponsive(0, sim::toMicros(1000)); }, 0.27},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    CheckStage s;
    road.slow(*s.reader);
    // Forgets the launch, whose own questions would otherwise count against the check.
    s.desk.mainQueue().resetLongestBlock();
    const auto& check = s.check();
    EXPECT_LE(s.seconds(), ReaderCheck::kTotalTime) << check.report();
    EXPECT_LE(static_cast<double>(s.desk.mainQueue().longestBlock().micros) / 1e6, road.longestBlock);
    // A busy reader still answers, so its time can be measured, but at 150 ms a question only
    // about 13 fit into the 2 s for the tree. A hung reader gives no answer to measure, so the
    // line fails.
    if (std::string(road.name) == "busy") {
      expectWithinATenth(millisecondsAfter(s.fact("answer time").figure, "median "), 150);
      EXPECT_NE(s.fact("front window's tree").figure.find("capped at 2 s"), std::string::npos);
    } else {
      EXPECT_EQ(s.fact("answer time").status, Status::Failed);
    }
    // It is enough that one line says so; which one runs out of time differs between the two
    // readers.
    bool outOfTime = false;
    for (const auto& f : check.facts()) outOfTime |= f.detail.starts_with("out of time");
    EXPECT_TRUE(outOfTime) << check.report();
  }
}

TEST(LaunchOptions, ChoosesTheModeAndRefusesUnknownOptions) {
  struct Case {
    std::vector<std::string> arguments;
    LaunchOptions::Mode mode;
    std::string unknown;
  };
  // An unknown option does not undo a mode already chosen: "--check-reader --verbose" keeps
  // CheckReader and is still not valid. Options are not completed from a prefix, so "--check" is
  // unknown.
  const Case cases[] = {
      {{}, LaunchOptions::Mode::Launch, ""},
      {{"--check-reader"}, LaunchOptions::Mode::CheckReader, ""},
      {{"--unregister-login-item"}, LaunchOptions::Mode::UnregisterLoginItem, ""},
      // The system's own arguments are left to it.
      {{"-psn_0_12345", "-NSDocumentRevisionsDebugMode", "YES"}, LaunchOptions::Mode::Launch, ""},
      {{"--check-reader", "--verbose"}, LaunchOptions::Mode::CheckReader, "--verbose"},
      {{"--check"}, LaunchOptions::Mode::Launch, "--check"},
  };
  for (const Case& c : cases) {
    const auto options = parseLaunchOptions(c.arguments);
    EXPECT_EQ(options.mode, c.mode) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(options.unknown, c.unknown) << ::testing::PrintToString(c.arguments);
    // None of these cases has a wrong value, so an unknown option is the one thing that can make
    // them invalid.
    EXPECT_EQ(options.valid(), c.unknown.empty());
  }
  EXPECT_NE(launchUsage("--x").find("--check-reader"), std::string::npos);
  EXPECT_NE(launchUsage("--x").find("--unregister-login-item"), std::string::npos);
}

TEST(LaunchOptions, TakesTheLaneOptionsWithALaunchOnly) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string settingsSuite;
    std::string logFile;
    // These two are true unless an option turns them off, so a plain launch registers the login
    // item and asks for trust.
    bool registerLoginItem;
    bool promptForTrust;
    // Empty: valid; otherwise a part of the error.
    std::string error;
  };
  // The values are compared for faulty lines too, as parsing goes on after an error. Given twice,
  // the first value, "a", stays. An option of the program's own is not taken as a value: after
  // "--settings-suite", "--no-login-item" still takes effect. A single dash does not stop a value,
  // so "-weird.log" is accepted.
  const Case cases[] = {
      {"none", {}, "", "", true, true, ""},
      {"all four",
       {"--settings-suite", "org.orsolin.lane", "--log-file", "/tmp/o.log", "--no-login-item", "--no-trust-prompt"},
       "org.orsolin.lane",
       "/tmp/o.log",
       false,
       false,
       ""},
      {"beside the system's own",
       {"-psn_0_1", "--no-trust-prompt", "-AppleLanguages", "(de)"},
       "",
       "",
       true,
       false,
       ""},
      {"a value that looks like the system's", {"--log-file", "-weird.log"}, "", "-weird.log", true, true, ""},
      {"no value", {"--log-file"}, "", "", true, true, "--log-file needs a file's path"},
      {"the next option for a value",
       {"--settings-suite", "--no-login-item"},
       "",
       "",
       false,
       true,
       "--settings-suite needs a suite name"},
      {"an empty suite", {"--settings-suite", ""}, "", "", true, true, "needs a suite name, not an empty one"},
      {"an empty path", {"--log-file", ""}, "", "", true, true, "needs a file's path, not an empty one"},
      {"given twice", {"--log-file", "a", "--log-file", "b"}, "", "a", true, true, "--log-file is given twice"},
      {"with the reader check",
       {"--check-reader", "--no-trust-prompt"},
       "",
       "",
       true,
       false,
       "--no-trust-prompt is an option of a launch, not of --check-reader"},
      {"with the uninstaller's",
       {"--settings-suite", "s", "--unregister-login-item"},
       "s",
       "",
       true,
       true,
       "--settings-suite is an option of a launch, not of --unregister-login-item"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto options = parseLaunchOptions(c.arguments);
    EXPECT_EQ(options.settingsSuite, c.settingsSuite);
    EXPECT_EQ(options.logFile, c.logFile);
    EXPECT_EQ(options.registerLoginItem, c.registerLoginItem);
    EXPECT_EQ(options.promptForTrust, c.promptForTrust);
    // A known option used wrongly is reported in `error`, never as unknown.
    EXPECT_TRUE(options.unknown.empty()) << options.unknown;
    EXPECT_EQ(options.valid(), c.error.empty()) << options.error;
    if (!c.error.empty()) {
      EXPECT_NE(options.error.find(c.error), std::string::npos) << options.error;
      // The message shown to the user must carry the same reason as the parsed options.
      EXPECT_NE(launchProblem(options).find(c.error), std::string::npos);
    }
  }
  // The usage names them, and an unknown option still gets the usage.
  EXPECT_NE(launchUsage("--x").find("--settings-suite NAME"), std::string::npos);
  EXPECT_EQ(launchProblem(parseLaunchOptions({"--x"})), launchUsage("--x"));
}

// From a terminal: the report and an exit code, and no launch at all.
struct TerminalStage : Stage {
  // The callback writes into this stage while the clock runs, and `check` is held until then. If
  // it never came, `code` would stay -1 on a first run.
  int run() {
    auto check = checkReaderFromTerminal(desk.platform(), [this](const std::string& text, int c) {
      report = text;
      code = c;
    });
    desk.runFor(ReaderCheck::kTotalTime + 1);
    return code;
  }
  // Called after run(). It looks for the traces a launch would leave: a menu bar item, a login
  // item, a trust prompt and stored settings.
  void expectNoLaunch() {
    EXPECT_EQ(desk.application().statusItem(), nullptr);
    EXPECT_EQ(desk.loginItems().registerCalls(), 0U);
    EXPECT_TRUE(recordsWhere("trust", "prompt", true).empty());
    // The stage does register defaults, but registered defaults are not part of the persistent
    // domain, so anything found here was written by the program.
    EXPECT_TRUE(desk.defaults().persistentDomain().empty());
    // The report is printed: no window, no file.
    EXPECT_TRUE(desk.records("textWindow").empty());
    EXPECT_TRUE(desk.records("logFile").empty());
    // No tap of its own: the probe only.
    for (const auto& r : recordsWhere("tap", "change", "created")) {
      EXPECT_TRUE(r.fields.value("probe", false));
    }
  }
  std::string report;
  // Not an exit code the check gives, so a callback that never came cannot pass for a result.
  int code = -1;
};

TEST(CheckReaderFromTerminal, ExitsZeroWhenAllHoldsAndLaunchesNothing) {
  TerminalStage s;
  s.addReader();
  auto& win1 = s.reader->addWindow("win1", {100, 100, 800, 700});
  // The note hangs directly on the window this time, without a pane around it.
  sim::SimNote::add(win1, "note1", "Morning", "First thought");
  EXPECT_EQ(s.run(), kExitHolds) << s.report;
  s.expectNoLaunch();
  EXPECT_NE(s.report.find("Run from a terminal: macOS answers the permission lines for the terminal"),
            std::string::npos);
  // A line that cannot be checked from a terminal does not keep the exit code from being 0.
  EXPECT_NE(s.report.find("event time stamps' unit: not checked (run from a terminal: no event seen)"),
            std::string::npos);
}

TEST(CheckReaderFromTerminal, ExitsOneWhenSomethingNeededFails) {
  struct Case {
    const char* name;
    std::function<void(TerminalStage&)> setUp;
  };
  // No reader is added in any case. A closed reader alone does not fail the check, so the failure
  // must come from the change each set-up makes.
  const Case cases[] = {
      {"no permission", [](TerminalStage& s) { s.desk.revokeTrust(); }},
      {"stale permission", [](TerminalStage& s) { s.desk.deleteAccessibilityRow(false); }},
      {"not installed",
       [](TerminalStage& s) { s.desk.workspace().setInstalled(kReaderBundleIdentifier, std::nullopt); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalStage s;
    c.setUp(s);
    EXPECT_EQ(s.run(), kExitFails) << s.report;
    // A failed check must leave no traces either, and in particular must not ask for the
    // permission it found missing.
    s.expectNoLaunch();
  }
}

}  // namespace
}  // namespace orsolin::testing
