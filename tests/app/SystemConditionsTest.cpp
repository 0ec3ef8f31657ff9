// What the Mac does around the program, met on the road: the pasteboard's
// privacy rules (a read may alert the user or be refused), another
// application's secure keyboard entry (key events reach no tap), and a reader
// window in full screen (it keeps its place and size).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ReaderStage.h"
#include "app/AppDelegate.h"
#include "app/Main.h"
#include "platform/AXNames.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

using Behaviour = platform::PasteboardAccessBehavior;

constexpr const char* kRunningLine = "Option-click links in JW Library";
constexpr const char* kPasteNotice =
    "\u26A0\uFE0F Opening pasted links needs Orsolin to be allowed to paste from other apps";
constexpr const char* kAllowPasting = "Allow Pasting from Other Apps\u2026";

// The program launched on a reader showing a page with a link, the focus on
// the page and a reader link on the clipboard.
struct LaunchedStage : Stage {
  LaunchedStage() : Stage(false) {
    addReader();
    win = &reader->addWindow("win1", {0, 25, 720, 875});
    page = &win->addNode("AXWebArea", "page", Rect{0, 50, 720, 400});
    link = &addLink(*page, "link1", kParagraphLink, "siehe Absatz", Rect{20, 60, 100, 16});
    reader->focus(page);
    desk.setClipboard(kParagraphLink);
  }
  AppDelegate& launch() {
    app = launchApplication(desk.platform());
    desk.runUntilIdle();
    return *app;
  }
  std::vector<std::string> menuTitles() {
    desk.openStatusMenu();
    std::vector<std::string> out;
    for (const auto& item : desk.application().statusItem()->menu()->items) {
      out.push_back(item.isSeparator ? "---" : item.title);
    }
    return out;
  }
  std::vector<std::string> appLog() { return messages("app"); }
  void choose(const std::vector<std::string>& path) {
    std::string error;
    EXPECT_TRUE(desk.chooseMenuItem(path, &error)) << error;
  }

  sim::SimNode* win;
  sim::SimNode* page;
  sim::SimNode* link;
  std::shared_ptr<AppDelegate> app;
};

class SystemConditionsTest : public ::testing::Test, public LaunchedStage {};

// ------------------------------------------------------- pasteboard privacy

TEST(PasteboardPrivacy, CommandVReadsOnlyWhereNoAlertOrRefusalCanMeetTheRead) {
  struct Case {
    const char* name;
    std::optional<Behaviour> behaviour;  // absent: a macOS before 15.4
    bool preview;
    bool reads;
  };
  const Case cases[] = {
      {"macOS before 15.4", std::nullopt, false, true},
      {"macOS before 15.4, preview set but meaningless", std::nullopt, true, true},
      {"always allow", Behaviour::AlwaysAllow, false, true},
      {"default, no preview", Behaviour::Default, false, true},
      {"default with the developer preview", Behaviour::Default, true, false},
      {"ask", Behaviour::Ask, false, false},
      {"always deny", Behaviour::AlwaysDeny, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchedStage s;
    s.desk.pasteboard().setAccessBehavior(c.behaviour);
    if (c.preview) s.desk.defaults().setExternal(platform::kPasteboardPrivacyPreviewKey, true);
    s.launch();

    const auto outcome = s.desk.postKeyDown(kCommand, "v");
    EXPECT_EQ(outcome.dropped, c.reads) << "a Command-V that is not read goes to the reader untouched";
    s.desk.runUntilIdle();
    EXPECT_EQ(s.desk.pasteboard().reads(), c.reads ? 1u : 0u);
    EXPECT_EQ(s.desk.pasteboard().alerts(), 0u) << "no event ever waits on an alert";
    EXPECT_EQ(s.openedURLs().size(), c.reads ? 1u : 0u);
    EXPECT_TRUE(s.posted().empty()) << "nothing was held";

    const auto titles = s.menuTitles();
    ASSERT_FALSE(titles.empty());
    if (c.reads) {
      EXPECT_EQ(titles.front(), kRunningLine);
    } else {
      EXPECT_EQ(titles.front(), kPasteNotice);
      ASSERT_GE(titles.size(), 2u);
      EXPECT_EQ(titles[1], kAllowPasting);
    }
  }
}

TEST_F(SystemConditionsTest, AReaderTooSlowForTheCallbackGetsNoHeldDecisionWhileReadingIsAsked) {
  desk.pasteboard().setAccessBehavior(Behaviour::Ask);
  launch();
  // The reader stops answering: with reading allowed this Command-V would
  // be held and decided on the main queue.
  reader->addUnresponsive(desk.nowMicros(), desk.nowMicros() + sim::toMicros(10));
  const auto outcome = desk.postKeyDown(kCommand, "v");
  EXPECT_FALSE(outcome.dropped);
  EXPECT_EQ(outcome.axCalls, 0u) << "not even the reader is asked";
  desk.advance(2);
  EXPECT_TRUE(posted().empty());
  EXPECT_EQ(desk.pasteboard().reads(), 0u);
  // Said once, however often the user pastes.
  desk.postKeyDown(kCommand, "v");
  EXPECT_EQ(messages("clicks"),
            std::vector<std::string>{"paste left to the reader: Orsolin is not allowed to paste from other apps"});
}

TEST_F(SystemConditionsTest, TheMenuItemReadsOnceWithTheTapOutOfThePathAndOpensTheSetting) {
  desk.pasteboard().setAccessBehavior(Behaviour::Default);
  desk.defaults().setExternal(platform::kPasteboardPrivacyPreviewKey, true);
  desk.pasteboard().setAlertAnswer(4.0, true);
  launch();
  // While the alert waits for the user, they click a link and type.
  std::vector<sim::EventOutcome> meanwhile;
  desk.pasteboard().setOnAlert([&] {
    meanwhile.push_back(desk.postMouseDown(centre(*link), kOption));
    meanwhile.push_back(desk.postKeyDown(kCommand, "v"));
  });
  const double before = desk.now();
  choose({kAllowPasting});

  EXPECT_EQ(desk.pasteboard().reads(), 1u);
  EXPECT_EQ(desk.pasteboard().alerts(), 1u);
  ASSERT_EQ(desk.records("pasteboard").size(), 1u);
  EXPECT_EQ(desk.records("pasteboard")[0].fields["tapsRunning"], false);
  EXPECT_GE(desk.now() - before, 4.0) << "the read waited for the answer";
  ASSERT_EQ(meanwhile.size(), 2u);
  for (const auto& outcome : meanwhile) {
    EXPECT_FALSE(outcome.delivered) << "no tap stood in the way";
    EXPECT_EQ(outcome.waited, 0);
  }
  EXPECT_TRUE(desk.eventTaps().running()) << "the tap is back after the read";
  ASSERT_FALSE(desk.records("open").empty());
  EXPECT_EQ(desk.records("open").back().fields["url"],
            "x-apple.systempreferences:com.apple.preference.security?Privacy_Pasteboard");

  // The system now lists Orsolin and asks; the user sets it to always allow.
  EXPECT_EQ(desk.pasteboard().accessBehavior(), Behaviour::Ask);
  EXPECT_EQ(menuTitles().front(), kPasteNotice);
  desk.pasteboard().setAccessBehavior(Behaviour::AlwaysAllow);
  EXPECT_EQ(menuTitles().front(), kRunningLine);
  EXPECT_TRUE(desk.postKeyDown(kCommand, "v").dropped);
  desk.runUntilIdle();
  EXPECT_EQ(openedURLs(), std::vector<std::string>{finderURL(kParagraphLink)});
  EXPECT_EQ(desk.pasteboard().alerts(), 1u);
}

TEST_F(SystemConditionsTest, TheNoticeStaysAwayWhilePastingLinksIsSwitchedOff) {
  desk.pasteboard().setAccessBehavior(Behaviour::AlwaysDeny);
  launch();
  desk.defaults().set(false, Settings::pasteLinks);
  EXPECT_EQ(menuTitles().front(), kRunningLine);
}

// ------------------------------------------------------ secure keyboard entry

TEST_F(SystemConditionsTest, SecureEntryIsShownWhileOnLoggedOnceAndOptionClickStillWorks) {
  launch();
  const std::string line =
      "\u26A0\uFE0F Pasted links are pasted as text until Terminal ends secure keyboard entry (Option-click still "
      "works)";
  desk.advanceTo(1.5);
  desk.workspace().setSecureInput(true, "Terminal");
  desk.advanceTo(7.0);  // past the tap watch's next tick, whatever its interval (at most 5 s)
  EXPECT_EQ(appLog(),
            std::vector<std::string>{"secure keyboard entry on in Terminal: pasted links are pasted as text"});
  desk.advanceTo(20.0);
  EXPECT_EQ(appLog().size(), 1u) << "each change once";
  EXPECT_EQ(menuTitles().front(), line);

  // The key never reaches the tap: the reader pastes the link as text.
  const auto paste = desk.postKeyDown(kCommand, "v");
  EXPECT_FALSE(paste.delivered);
  EXPECT_EQ(desk.pasteboard().reads(), 0u);
  // Clicks still do.
  EXPECT_TRUE(desk.postMouseDown(centre(*link), kOption).dropped);
  desk.postMouseUp(centre(*link), kOption);
  desk.advance(5);
  EXPECT_EQ(openedURLs(), std::vector<std::string>{finderURL(kParagraphLink)});

  desk.workspace().setSecureInput(false);
  desk.advance(5.5);
  EXPECT_EQ(appLog().back(), "secure keyboard entry ended: pasted links open again");
  EXPECT_EQ(appLog().size(), 2u);
  EXPECT_EQ(menuTitles().front(), kRunningLine);
  EXPECT_TRUE(desk.postKeyDown(kCommand, "v").dropped);
}

TEST_F(SystemConditionsTest, SecureEntryIsAskedWhenTheMenuOpensAndUnnamedWhenTheSessionNamesNoOne) {
  launch();
  desk.advanceTo(1.5);
  desk.workspace().setSecureInput(true);
  // Before the next tick.
  EXPECT_EQ(menuTitles().front(),
            "\u26A0\uFE0F Pasted links are pasted as text until the other application ends secure keyboard entry "
            "(Option-click still works)");
  EXPECT_EQ(appLog(), std::vector<std::string>{
                          "secure keyboard entry on in another application: pasted links are pasted as text"});
  desk.advanceTo(15);
  EXPECT_EQ(appLog().size(), 1u);
}

// -------------------------------------------------------------- full screen

TEST_F(SystemConditionsTest, AFullScreenReaderWindowKeepsItsPlaceTheLinkStillOpens) {
  win->set(ax::kFullScreen.name, platform::AXAttributeValue{true});
  launch();
  const auto before = win->frame();
  EXPECT_TRUE(desk.postMouseDown(centre(*link), kOption).dropped);
  desk.postMouseUp(centre(*link), kOption);
  desk.advance(5);

  EXPECT_EQ(reader->newWindowsOpened(), 1u);
  for (const auto& r : desk.records("ax.set")) {
    EXPECT_NE(r.fields["attribute"], "AXPosition");
    EXPECT_NE(r.fields["attribute"], "AXSize");
  }
  EXPECT_EQ(win->frame(), before);
  EXPECT_EQ(openedURLs(), std::vector<std::string>{finderURL(kParagraphLink)});
  EXPECT_NE(logLine("windows not placed side by side: the reader window is in full screen"), nullptr);
}

}  // namespace
}  // namespace orsolin::testing
