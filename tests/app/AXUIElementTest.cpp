// The program's accessibility helpers against the simulated reader: every
// failure of the platform reads as absent or empty, never as an error.
#include "app/AXUIElement.h"
#include "platform/AXNames.h"
#include "platform/sim/SimContent.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sim/SimDesktop.h"

namespace orsolin {
namespace {

using platform::AXAttributeValue;
using platform::AXValue;
using platform::AXValueType;
using platform::CFRange;
using platform::Point;
using platform::Rect;
using platform::Size;
using sim::SimDesktop;
using sim::SimNode;

class HelpersTest : public ::testing::Test {
 protected:
  SimDesktop desk;
  sim::SimReader& reader = desk.addReader();
  SimNode& win = reader.addWindow("win1", Rect(0, 25, 720, 875));
  SimNode& text = addElement(win, ax::role::kStaticText, "text1", "Genesis 1:1");
  SimNode& button = addElement(win, ax::role::kButton, "button1", "More");
  platform::Accessibility& ax = desk.accessibility();

  AXUIElement wrap(SimNode& node) { return AXUIElement(ax, node.element()); }

  // Accessibility calls made by `body`, as the desktop describes them.
  template <class F>
  std::vector<std::string> callsOf(F body) {
    desk.accessibility().beginCapture();
    body();
    return desk.accessibility().endCapture();
  }
};

TEST_F(HelpersTest, ElementAnswersOnlyElements) {
  auto e = wrap(text);
  EXPECT_EQ(e.element(ax::kParent), wrap(win));

  text.set("AXTitleUIElement", AXAttributeValue{std::string("not an element")});
  EXPECT_FALSE(e.element(ax::Attribute{"AXTitleUIElement"}));
  text.set("AXTitleUIElement", AXAttributeValue{std::int64_t{7}});
  EXPECT_FALSE(e.element(ax::Attribute{"AXTitleUIElement"}));
  text.set("AXTitleUIElement", AXAttributeValue{platform::AXValueList{AXAttributeValue{win.element()}}});
  EXPECT_FALSE(e.element(ax::Attribute{"AXTitleUIElement"})) << "a list of one element is no element";

  text.faults().set(sim::FaultOn::Read, "AXParent", platform::kAXErrorCannotComplete);
  EXPECT_FALSE(e.element(ax::kParent));
  text.faults().set(sim::FaultOn::Read, "AXParent", platform::kAXErrorSuccess);  // success without a value
  EXPECT_FALSE(e.element(ax::kParent));
  EXPECT_FALSE(e.element(ax::Attribute{"AXNoSuchAttribute"}));
}

TEST_F(HelpersTest, StringAnswersOnlyTextsAndKeepsEmptyOnes) {
  auto e = wrap(text);
  EXPECT_EQ(e.string(ax::kDescription), "Genesis 1:1");
  text.set(ax::kDescription.name, "");
  EXPECT_EQ(e.string(ax::kDescription), "") << "an empty text is present";
  text.set(ax::kDescription.name, "  spaced  ");
  EXPECT_EQ(e.string(ax::kDescription), "  spaced  ") << "nothing is trimmed";

  text.set("AXDescription", AXAttributeValue{win.element()});
  EXPECT_FALSE(e.string(ax::kDescription));
  text.set("AXDescription", AXAttributeValue{std::int64_t{3}});
  EXPECT_FALSE(e.string(ax::kDescription));
  text.set("AXURL", AXAttributeValue{platform::URLValue{"jwpub://b/NWTR/1:1:1"}});
  EXPECT_FALSE(e.string(ax::kURL)) << "a URL value is not a text";
  text.faults().set(sim::FaultOn::Read, "AXValue", platform::kAXErrorNoValue);
  EXPECT_FALSE(e.string(ax::kValue));
}

TEST_F(HelpersTest, ChildrenAreEmptyWhenUnreadableAndKeepOrder) {
  auto e = wrap(win);
  auto kids = e.children();
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0], wrap(text));
  EXPECT_EQ(kids[1], wrap(button));

  win.faults().set(sim::FaultOn::Read, "AXChildren", platform::kAXErrorAttributeUnsupported);
  EXPECT_TRUE(e.children().empty());
  win.faults().set(sim::FaultOn::Read, "AXChildren", platform::kAXErrorCannotComplete);
  EXPECT_TRUE(e.children().empty());
  win.faults().clear(sim::FaultOn::Read, "AXChildren");

  win.set("AXChildren", AXAttributeValue{std::string("not a list")});
  EXPECT_TRUE(e.children().empty());
  win.set("AXChildren", AXAttributeValue{platform::AXValueList{AXAttributeValue{button.element()},
                                                               AXAttributeValue{std::string("junk")},
                                                               AXAttributeValue{text.element()}}});
  kids = e.children();
  ASSERT_EQ(kids.size(), 2u) << "members that are not elements are left out";
  EXPECT_EQ(kids[0], wrap(button));
  EXPECT_EQ(kids[1], wrap(text));

  text.remove();
  EXPECT_TRUE(wrap(text).children().empty()) << "a removed element reads nothing";
}

TEST_F(HelpersTest, FrameIsTheRectangleAsReadOrAbsent) {
  text.setFrame(Rect(10.25, 40.5, 100.125, 16));
  EXPECT_EQ(wrap(text).frame(), Rect(10.25, 40.5, 100.125, 16)) << "no rounding";

  struct Case {
    const char* name;
    AXAttributeValue value;
  };
  const Case wrongTypes[] = {
      {"point", AXAttributeValue{AXValue{Point{1, 2}}}},   {"size", AXAttributeValue{AXValue{Size{1, 2}}}},
      {"range", AXAttributeValue{AXValue{CFRange{1, 2}}}}, {"text", AXAttributeValue{std::string("(0, 0, 10, 10)")}},
      {"list", AXAttributeValue{platform::AXValueList{}}},
  };
  for (const auto& c : wrongTypes) {
    text.set("AXFrame", c.value);
    EXPECT_FALSE(wrap(text).frame()) << c.name;
  }
  text.set("AXFrame", std::nullopt);
  text.faults().set(sim::FaultOn::Read, "AXFrame", platform::kAXErrorCannotComplete);
  EXPECT_FALSE(wrap(text).frame());
  text.faults().clear(sim::FaultOn::Read, "AXFrame");
  text.setFrame(std::nullopt);
  EXPECT_FALSE(wrap(text).frame());
}

TEST_F(HelpersTest, SetFrameWritesPositionSizePositionInThatOrder) {
  auto before = desk.recorder().size();
  wrap(win).setFrame(Rect(0, 25, 720, 875.5));
  std::vector<std::string> writes;
  for (const auto& r : desk.recorder().since(before)) {
    if (r.kind == "ax.set") writes.push_back(r.fields["attribute"].get<std::string>() + ":" + r.fields["value"].dump());
  }
  EXPECT_EQ(writes, (std::vector<std::string>{R"(AXPosition:{"point":[0.0,25.0]})", R"(AXSize:{"size":[720.0,875.5]})",
                                              R"(AXPosition:{"point":[0.0,25.0]})"}));
  EXPECT_EQ(win.frame(), Rect(0, 25, 720, 875.5));
}

TEST_F(HelpersTest, SetFrameIssuesAllThreeWritesEvenWhenEveryOneIsRefused) {
  win.faults().set(sim::FaultOn::Write, "AXPosition", platform::kAXErrorCannotComplete);
  win.faults().set(sim::FaultOn::Write, "AXSize", platform::kAXErrorAttributeUnsupported);
  auto before = desk.recorder().size();
  wrap(win).setFrame(Rect(100, 100, 300, 300));
  std::vector<std::pair<std::string, int>> writes;
  for (const auto& r : desk.recorder().since(before)) {
    if (r.kind == "ax.set") writes.emplace_back(r.fields["attribute"], r.fields["error"]);
  }
  EXPECT_EQ(writes, (std::vector<std::pair<std::string, int>>{{"AXPosition", platform::kAXErrorCannotComplete},
                                                              {"AXSize", platform::kAXErrorAttributeUnsupported},
                                                              {"AXPosition", platform::kAXErrorCannotComplete}}));
  EXPECT_EQ(win.frame(), Rect(0, 25, 720, 875)) << "refused writes change nothing";
}

TEST_F(HelpersTest, SetFrameWritesNothingWhenAValueCannotBeMade) {
  desk.accessibility().failValueCreate(AXValueType::CGSize);
  auto before = desk.recorder().size();
  wrap(win).setFrame(Rect(1, 2, 3, 4));
  for (const auto& r : desk.recorder().since(before)) EXPECT_NE(r.kind, "ax.set");
  EXPECT_EQ(win.frame(), Rect(0, 25, 720, 875));
}

TEST_F(HelpersTest, IsButtonNeedsTheButtonRoleBeforeLookingAtTheDescription) {
  SimNode& box = addElement(win, ax::role::kCheckBox, "box", "Edit");
  auto calls = callsOf([&] { EXPECT_FALSE(wrap(box).isButton("Edit")); });
  EXPECT_EQ(calls, (std::vector<std::string>{"copy box AXRole"})) << "the description of a non-button is not read";

  SimNode& bare = win.addNode("AXButton", "bare");
  EXPECT_FALSE(wrap(bare).isButton("Edit")) << "a button without a description";
  SimNode& edit = addElement(win, ax::role::kButton, "edit", "Edit");
  EXPECT_TRUE(wrap(edit).isButton("Edit"));
  EXPECT_FALSE(wrap(edit).isButton("edit")) << "case matters";
  EXPECT_FALSE(wrap(edit).isButton("Edit ")) << "spacing matters";
  edit.faults().set(sim::FaultOn::Read, "AXRole", platform::kAXErrorCannotComplete);
  EXPECT_FALSE(wrap(edit).isButton("Edit"));
  edit.faults().clear(sim::FaultOn::Read, "AXRole");
  edit.set("AXDescription", AXAttributeValue{true});
  EXPECT_FALSE(wrap(edit).isButton("Edit"));
}

TEST_F(HelpersTest, SystemWideIsOneElementCreatedOnce) {
  auto a = AXUIElement::systemWide(ax);
  auto calls = callsOf([&] { AXUIElement::systemWide(ax); });
  EXPECT_TRUE(calls.empty()) << "created on first use only";
  EXPECT_EQ(a, AXUIElement::systemWide(ax));
  EXPECT_EQ(a.string(ax::kRole), "AXSystemWide");
}

TEST_F(HelpersTest, EveryReadFailsWithoutThePermission) {
  desk.revokeTrust();
  auto e = wrap(win);
  EXPECT_FALSE(e.string(ax::kRole));
  EXPECT_TRUE(e.children().empty());
  EXPECT_FALSE(e.frame());
  std::optional<AXAttributeValue> value;
  EXPECT_EQ(e.copyAttributeValue(ax::kRole, value), platform::kAXErrorAPIDisabled);
}

}  // namespace
}  // namespace orsolin
