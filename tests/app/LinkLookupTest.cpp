// Which link lies under the pointer: marginal references, web links and
// scripture references in static text, and reader links up the tree. Each
// case is an option-click; the link found is the one the click logs.

#include <gtest/gtest.h>

#include "ReaderStage.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

class LinkLookupTest : public StageTest {
 protected:
  LinkLookupTest() {
    addReader();
    win = &reader->addWindow("win1", {0, 25, 720, 875});
  }

  // A note's text, one line wide enough for what it holds.
  sim::SimNode& text(const std::string& id, const std::string& content, double y = 300) {
    return addElement(*win, ax::role::kStaticText, id, content, Rect{20, y, 680, 16});
  }

  // The rectangle of the n-th reference (German) of a node's text.
  Rect referenceRect(sim::SimNode& node, std::size_t n, const std::string& wtlocale = "X") {
    auto refs = LinkConverter::scriptures(node.text(ax::kDescription.name), wtlocale);
    EXPECT_GT(refs.size(), n);
    auto rect = node.boundsForRange({refs.at(n).range.location, refs.at(n).range.length});
    EXPECT_TRUE(rect);
    return rect.value_or(Rect{});
  }
  std::string referenceLink(const std::string& content, std::size_t n, const std::string& wtlocale = "X") {
    return LinkConverter::scriptures(content, wtlocale).at(n).link;
  }

  // The link the option-click at `p` found, or "" when the click passed.
  std::string linkAt(Point p) {
    if (!clicks) startClicks();
    const std::size_t before = messages("clicks").size();
    auto outcome = desk.postMouseDown(p, kOption);
    desk.postMouseUp(p);
    auto lines = messages("clicks");
    if (!outcome.dropped) {
      EXPECT_EQ(lines.size(), before) << "a passed click logs nothing here";
      return "";
    }
    EXPECT_GT(lines.size(), before);
    const std::string& line = lines.at(before);
    for (const std::string sep : {" -> browser", " -> "}) {
      auto at = line.find(sep);
      if (at != std::string::npos) return line.substr(0, at);
    }
    return line;
  }

  sim::SimNode* win;
};

TEST_F(LinkLookupTest, MarginalReferenceAnswersBeforeEverythingElse) {
  const std::string margin = "Joh 3:16; 4:1";
  auto marginal = LinkConverter::marginalReference(margin, "X");
  ASSERT_TRUE(marginal);
  // A cross reference in the margin is itself a reader link; the text inside
  // it is what the pointer hits.
  auto& link = addLink(*win, "xref", kParagraphLink, margin, Rect{20, 100, 200, 16});
  desk.defaults().set(false, Settings::textLinks);
  desk.defaults().set(false, Settings::textScriptures);
  EXPECT_EQ(linkAt(centre(link)), *marginal);
}

TEST_F(LinkLookupTest, WebLinkInTheTextWinsWhereverThePointerIs) {
  const std::string web = "https://www.jw.org/finder?wtlocale=X&docid=1102023301";
  auto& note = text("body", "Johannes 3:16 und " + web);
  EXPECT_EQ(linkAt(centre(referenceRect(note, 0))), web);
}

TEST_F(LinkLookupTest, ReferenceUnderThePointerIsFoundByItsGrownRectangle) {
  const std::string content = "Lies Johannes 3:16 und Römer 5:12 heute";
  auto& note = text("body", content);
  const Rect first = referenceRect(note, 0);
  const Rect second = referenceRect(note, 1);
  const double y = second.midY();

  struct Case {
    const char* name;
    Point p;
    std::string link;
  };
  const Case cases[] = {
      {"on the first", {first.midX(), y}, referenceLink(content, 0)},
      {"on the second", {second.midX(), y}, referenceLink(content, 1)},
      {"1.5 points right of the second", {second.maxX() + 1.5, y}, referenceLink(content, 1)},
      {"1.5 points left of the second", {second.minX() - 1.5, y}, referenceLink(content, 1)},
      {"2.5 points right of the second", {second.maxX() + 2.5, y}, ""},
      {"between the two", {(first.maxX() + second.minX()) / 2, y}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(linkAt(c.p), c.link);
  }
}

TEST_F(LinkLookupTest, SingleReferenceWithoutRectangleIsTakenOnTrust) {
  auto& one = text("one", "Lies Johannes 3:16 heute", 300);
  auto& two = text("two", "Lies Johannes 3:16 und Römer 5:12 heute", 340);
  const Point farRight{600, 308};  // on the text, far from the reference

  // Three ways of getting no rectangle: a failing query, a value that is no
  // rectangle, a range that cannot be wrapped.
  one.faults().set(sim::FaultOn::Read, "AXBoundsForRange");
  two.faults().set(sim::FaultOn::Read, "AXBoundsForRange");
  EXPECT_EQ(linkAt(farRight), referenceLink("Lies Johannes 3:16 heute", 0));
  EXPECT_EQ(linkAt({600, 348}), "");

  one.faults().clear(sim::FaultOn::Read, "AXBoundsForRange");
  one.set("AXBoundsForRange", platform::AXAttributeValue{platform::AXValue{platform::Point{1, 2}}});
  EXPECT_EQ(linkAt(farRight), referenceLink("Lies Johannes 3:16 heute", 0));

  one.set("AXBoundsForRange", std::nullopt);
  desk.accessibility().failValueCreate(platform::AXValueType::CFRange);
  EXPECT_EQ(linkAt(farRight), referenceLink("Lies Johannes 3:16 heute", 0));

  // With rectangles, the position counts again.
  desk.accessibility().clearValueCreateFaults();
  EXPECT_EQ(linkAt(farRight), "");
}

TEST_F(LinkLookupTest, SecondTextIsSearchedWhenTheFirstGivesNothing) {
  // The description holds two references whose rectangles miss the pointer;
  // the value holds the one under it.
  auto& note = text("body", "Johannes 3:16 und Römer 5:12");
  const std::string value = "Siehe auch Markus 2:3 und mehr";
  note.set(ax::kValue.name, value);
  auto refs = LinkConverter::scriptures(value, "X");
  ASSERT_EQ(refs.size(), 1u);
  auto rect = note.boundsForRange({refs[0].range.location, refs[0].range.length});
  ASSERT_TRUE(rect);
  EXPECT_EQ(linkAt({rect->midX(), rect->midY()}), refs[0].link);
}

TEST_F(LinkLookupTest, TextSettingsSwitchOffWebLinksAndReferences) {
  auto& note = text("body", "Johannes 3:16 und https://www.jw.org/de/");
  const Point onReference = centre(referenceRect(note, 0));
  desk.defaults().set(false, Settings::textLinks);
  EXPECT_EQ(linkAt(onReference), referenceLink("Johannes 3:16 und https://www.jw.org/de/", 0));
  desk.defaults().set(false, Settings::textScriptures);
  EXPECT_EQ(linkAt(onReference), "");
  desk.defaults().set(true, Settings::textLinks);
  EXPECT_EQ(linkAt(onReference), "https://www.jw.org/de/");
}

// The language of the text decides the book names searched; without one the
// language setting does, and without that "X".
TEST(LinkLookupLanguage, TextLanguageThenSettingThenX) {
  ASSERT_TRUE(LinkConverter::scriptures("Johannes 3:16", "F").empty());
  ASSERT_TRUE(LinkConverter::scriptures("John 3:16", "X").empty());
  struct Case {
    const char* name;
    std::optional<std::string> textLanguage;
    nlohmann::json setting;  // null: the registered "X"
    std::string content;
    std::string wtlocale;  // of the expected reference; "" when nothing is found
  };
  const Case cases[] = {
      {"text in French", "fr-CA", "X", "Jean 3:16", "F"},
      {"text in French, German reference", "fr", "X", "Johannes 3:16", ""},
      {"no text language, English setting", std::nullopt, "E", "John 3:16", "E"},
      {"unknown text language, English setting", "nb", "E", "John 3:16", "E"},
      {"no text language, setting unset", std::nullopt, nullptr, "Johannes 3:16", "X"},
      {"no text language, setting no text", std::nullopt, nlohmann::json::array(), "Johannes 3:16", "X"},
      {"setting outside the seven", std::nullopt, "Q", "Johannes 3:16", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stage stage;
    stage.addReader();
    auto& win = stage.reader->addWindow("win1", {0, 25, 720, 875});
    // Two words after the reference keep the pointer off it: the reference
    // is found by being the only one, wherever the pointer is.
    auto& note = addElement(win, ax::role::kStaticText, "body", c.content + " und so weiter", Rect{20, 300, 680, 16});
    if (c.textLanguage) note.set(ax::kLanguage.name, *c.textLanguage);
    stage.desk.defaults().setExternal(Settings::language, c.setting);
    note.faults().set(sim::FaultOn::Read, "AXBoundsForRange");
    stage.startClicks();
    auto outcome = stage.desk.postMouseDown({600, 308}, kOption);
    if (c.wtlocale.empty()) {
      EXPECT_FALSE(outcome.dropped);
      continue;
    }
    EXPECT_TRUE(outcome.dropped);
    const auto link = LinkConverter::scriptures(c.content, c.wtlocale).at(0).link;
    ASSERT_FALSE(stage.messages("clicks").empty());
    EXPECT_EQ(stage.messages("clicks")[0].substr(0, link.size() + 4), link + " -> ");
  }
}

TEST_F(LinkLookupTest, WalkPassesOverWebURLsAndTextsThatLookLikeLinks) {
  auto& chapter = win->addNode(ax::role::kGroup, "chapter", Rect{0, 50, 720, 400});
  chapter.set(ax::kURL.name, platform::AXAttributeValue{platform::URLValue{kParagraphLink}});
  auto& web = addLink(chapter, "web", "https://example.com/x", "Beispiel", Rect{20, 100, 100, 16});
  EXPECT_EQ(linkAt(centre(web)), kParagraphLink);

  auto& fake = chapter.addNode(ax::role::kGroup, "fake", Rect{20, 200, 100, 16});
  fake.set("AXURL", platform::AXAttributeValue{std::string(kVerseLink)});
  EXPECT_EQ(linkAt(centre(fake)), kParagraphLink);

  // A parent that cannot be read ends the walk.
  web.faults().set(sim::FaultOn::Read, "AXParent");
  EXPECT_EQ(linkAt(centre(web)), "");
}

TEST_F(LinkLookupTest, WalkReachesTheSeventhAncestorButNotTheEighth) {
  const Rect box{20, 100, 100, 16};
  std::vector<sim::SimNode*> chain;  // chain[k] is the k-th ancestor of the hit element
  sim::SimNode* node = win;
  for (int level = 9; level >= 0; --level) {
    node = &node->addNode(ax::role::kGroup, "level" + std::to_string(level), box);
    chain.insert(chain.begin(), node);
  }
  chain[7]->set(ax::kURL.name, platform::AXAttributeValue{platform::URLValue{kParagraphLink}});
  EXPECT_EQ(linkAt(centre(*chain[0])), kParagraphLink);
  chain[7]->set("AXURL", std::nullopt);
  chain[8]->set(ax::kURL.name, platform::AXAttributeValue{platform::URLValue{kParagraphLink}});
  EXPECT_EQ(linkAt(centre(*chain[0])), "");
}

}  // namespace
}  // namespace orsolin::testing
