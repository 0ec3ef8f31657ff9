// Command-V of a link into the reader opens the link instead of pasting it,
// unless the user is typing somewhere.

#include <gtest/gtest.h>

#include "ReaderStage.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

// The reader showing a publication page, with the focus on the page.
struct PasteStage : Stage {
  // Neither the handler nor its tap is started here. Each test calls startClicks() itself, so it
  // can first change the clipboard, the front application or the focus. addReader() has to come
  // first, because it sets `reader`, which the window and the focus need.
  PasteStage() {
    addReader();
    win = &reader->addWindow("win1", {0, 25, 720, 875});
    page = &win->addNode("AXWebArea", "page", Rect{0, 50, 720, 400});
    addElement(*page, ax::role::kStaticText, "para1", "Im Anfang erschuf Gott die Himmel und die Erde.");
    notesPane = &win->addNode(ax::role::kGroup, "notes", Rect{0, 450, 720, 400});
    note = &sim::SimNote::add(*notesPane, "note1", "Morgen", "Erster Gedanke");
    reader->focus(page);
    desk.setClipboard(kParagraphLink);
  }
  sim::SimNode* win;
  sim::SimNode* page;
  sim::SimNode* notesPane;
  sim::SimNote* note;
};

// gtest builds a new object for each TEST_F, so every test starts with a new desk, an empty record
// and the paragraph link on the clipboard.
class PasteTest : public ::testing::Test, public PasteStage {};

TEST_F(PasteTest, LinkIsOpenedInTheReaderInsteadOfBeingPasted) {
  startClicks();
  const std::string url = finderURL(kParagraphLink);
  // Counted after startClicks(), so that frames recorded during the set-up are not taken for the
  // paste's doing.
  const std::size_t framesBefore = desk.records("frame").size();

  // The decision falls inside the key event: the key-down is dropped and the log line written at
  // once, but the opening itself is left for later. That is why "openURLs" is still empty here and
  // filled only after runUntilIdle().
  auto outcome = desk.postKeyDown(kCommand, "v");
  EXPECT_TRUE(outcome.dropped);
  EXPECT_EQ(messages("clicks"), std::vector<std::string>{std::string("pasted ") + kParagraphLink + " -> " + url});
  EXPECT_TRUE(desk.records("openURLs").empty());
  EXPECT_EQ(clicks->windowManagerForTesting(), nullptr);

  desk.runUntilIdle();
  const auto opened = desk.records("openURLs");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].fields["urls"], nlohmann::json::array({url}));
  EXPECT_EQ(opened[0].fields["applicationURL"], *reader->bundleURL());
  // The virtual clock still stands at 0, so the opening waited for no timer.
  EXPECT_EQ(opened[0].time, 0);
  EXPECT_EQ(reader->shownURLs(*win), std::vector<std::string>{url});

  // Only asked to open: no window made, moved, raised or returned to.
  desk.advance(10);
  EXPECT_EQ(reader->newWindowsOpened(), 0u);
  EXPECT_EQ(desk.records("frame").size(), framesBefore);
  EXPECT_TRUE(desk.records("ax.action").empty());
  EXPECT_TRUE(desk.records("ax.set").empty());
  // Only the key-down is held back; the matching key-up goes through.
  EXPECT_FALSE(desk.postKeyUp(kCommand, "v").dropped);
}

TEST_F(PasteTest, WebLinkWrittenInThePastedTextIsOpenedToo) {
  // A web link is found between other words. A jwpub link with words after it is not, as
  // ClipboardWithoutALinkIsPastedSilently shows.
  const std::string web = "https://www.jw.org/finder?wtlocale=X&docid=1102023301";
  desk.setClipboard("Schau mal: " + web + " gut, oder?");
  startClicks();
  EXPECT_TRUE(desk.postKeyDown(kCommand, "v").dropped);
  desk.runUntilIdle();
  EXPECT_EQ(openedURLs(), std::vector<std::string>{finderURL(web)});
}

// Each case gets its own stage, so the opened links and the pasteboard reads count from zero and
// must be exactly 1 or 0.
TEST(PasteKeys, OnlyCommandVByTheCharacterItTypes) {
  struct Case {
    const char* name;
    platform::EventFlags flags;
    // An empty string is a key that types nothing; nullopt stands for no characters to be had at
    // all. Both must pass.
    std::optional<std::string> characters;
    bool handled;
  };
  // Caps lock and fn are ignored and the letter's case does not matter, so "V" with caps lock
  // counts. Shift, Option or a missing Command rules the key out, so the same "V" with Shift does
  // not.
  const Case cases[] = {
      {"command v", kCommand, "v", true},
      {"command v with caps lock", kCommand | kCapsLock, "V", true},
      {"command v with fn", kCommand | kFn, "v", true},
      {"command shift v", kCommand | kShift, "V", false},
      {"command option v", kCommand | kOption, "v", false},
      {"control v", kControl, "v", false},
      {"plain v", 0, "v", false},
      {"command c", kCommand, "c", false},
      {"command on a layout where the key gives another letter", kCommand, "ü", false},
      {"two characters", kCommand, "vv", false},
      {"no characters", kCommand, "", false},
      {"no event can be made", kCommand, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PasteStage stage;
    stage.startClicks();
    EXPECT_EQ(stage.desk.postKeyDown(c.flags, c.characters).dropped, c.handled);
    stage.desk.runUntilIdle();
    EXPECT_EQ(stage.openedURLs().size(), c.handled ? 1u : 0u);
    // Reading the pasteboard may alert the user: only a Command-V does.
    EXPECT_EQ(stage.desk.pasteboard().reads(), c.handled ? 1u : 0u);
  }
}

TEST_F(PasteTest, OrdinaryKeysCostNoQuestionToAnyone) {
  startClicks();
  auto outcome = desk.postKeyDown(kCommand, "c");
  EXPECT_FALSE(outcome.dropped);
  EXPECT_EQ(outcome.axCalls, 0u);

  // Switched off while the handler is already running: the setting has to be looked up at the key,
  // not remembered from the start.
  desk.defaults().set(false, Settings::pasteLinks);
  outcome = desk.postKeyDown(kCommand, "v");
  EXPECT_FALSE(outcome.dropped);
  EXPECT_EQ(outcome.axCalls, 0u);
  EXPECT_TRUE(desk.records("log").empty());
  EXPECT_EQ(desk.pasteboard().reads(), 0u);
}

// The clipboard still holds a link that would be opened in the reader, so the front application
// alone makes the difference. It is known without an accessibility call.
TEST_F(PasteTest, CommandVInAnotherApplicationPasses) {
  auto& editor = desk.addApplication("com.apple.TextEdit", "TextEdit");
  editor.addWindow("doc", {0, 25, 720, 875});
  desk.setFrontmost(&editor);
  startClicks();
  auto outcome = desk.postKeyDown(kCommand, "v");
  EXPECT_FALSE(outcome.dropped);
  EXPECT_EQ(outcome.axCalls, 0u);
  EXPECT_TRUE(desk.records("log").empty());
  EXPECT_EQ(desk.pasteboard().reads(), 0u);
}

TEST_F(PasteTest, ClipboardWithoutALinkIsPastedSilently) {
  startClicks();
  // The handler runs throughout, so the clipboard is read anew at each key. No accessibility call
  // is made, which means the text is judged before anyone is asked about the focus.
  for (std::optional<std::string> clip :
       {std::optional<std::string>{}, std::optional<std::string>{"Hallo Welt"}, std::optional<std::string>{"  \n "},
        std::optional<std::string>{"jwpub://p/E:1 und mehr"}}) {
    desk.setClipboard(clip);
    auto outcome = desk.postKeyDown(kCommand, "v");
    EXPECT_FALSE(outcome.dropped);
    EXPECT_EQ(outcome.axCalls, 0u);
  }
  EXPECT_TRUE(desk.records("log").empty());
}

TEST_F(PasteTest, LinkTheConverterRefusesIsPastedSilently) {
  // It has the reader's scheme but no finder URL. The refusal must be known during the key event,
  // or the key would be dropped and nothing opened in its place.
  desk.setClipboard("jwpub://x/unknown");
  startClicks();
  EXPECT_FALSE(desk.postKeyDown(kCommand, "v").dropped);
  EXPECT_TRUE(desk.records("log").empty());
  desk.runUntilIdle();
  EXPECT_TRUE(desk.records("openURLs").empty());
}

TEST_F(PasteTest, PasteWhereTheUserTypesIsLeftAlone) {
  auto& search = addElement(*win, ax::role::kTextField, "search", "", Rect{400, 30, 200, 22});
  auto& area = addElement(*win, ax::role::kTextArea, "area", "", Rect{400, 60, 200, 48});
  auto& combo = addElement(*win, ax::role::kComboBox, "combo", "", Rect{400, 110, 200, 22});
  startClicks();
  // The link stays on the clipboard and only the focus moves, so each of the three roles has to
  // stop the opening by itself.
  for (sim::SimNode* field : {&search, &area, &combo}) {
    SCOPED_TRACE(field->id());
    reader->focus(field);
    EXPECT_FALSE(desk.postKeyDown(kCommand, "v").dropped);
  }
  EXPECT_EQ(messages("clicks"), std::vector<std::string>(3, "paste into text field or note left alone"));
  for (const auto& line : logs("clicks")) EXPECT_EQ(line.fields["level"], "info");
  desk.runUntilIdle();
  EXPECT_TRUE(desk.records("openURLs").empty());
}

TEST_F(PasteTest, PasteWhileANoteIsEditedIsLeftAlone) {
  note->startEditing();
  // The focus stays on the pane while the note is edited, so the focused element's role does not
  // give the typing away. Without this premise the test would only repeat the one for text fields.
  ASSERT_EQ(reader->focusedElement(), notesPane);
  startClicks();
  EXPECT_FALSE(desk.postKeyDown(kCommand, "v").dropped);
  EXPECT_EQ(messages("clicks"), std::vector<std::string>{"paste into text field or note left alone"});

  // The tag box of a note in editing counts as editing too.
  note->stopEditing();
  // The handler is already running this time, and the desk is not run before the key, so the
  // change of editing mode must count at once.
  note->startEditing(sim::EditMode::TagBox);
  EXPECT_FALSE(desk.postKeyDown(kCommand, "v").dropped);
  EXPECT_EQ(messages("clicks").size(), 2u);
}

TEST_F(PasteTest, WithoutAFocusedElementTheLinkIsOpened) {
  // With no focused element there is no sign of typing, so the link is opened rather than pasted.
  reader->focus(nullptr);
  startClicks();
  EXPECT_TRUE(desk.postKeyDown(kCommand, "v").dropped);
  desk.runUntilIdle();
  EXPECT_EQ(openedURLs(), std::vector<std::string>{finderURL(kParagraphLink)});
}

}  // namespace
}  // namespace orsolin::testing
