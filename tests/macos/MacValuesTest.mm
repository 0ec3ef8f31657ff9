// Accessibility values cross between Core Foundation and the port's typed
// variant: each type by its type identifier, nothing else read as something
// it is not, and nothing leaked or over-released on the way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/AXNames.h"
#include "platform/macos/MacPorts.h"

namespace orsolin::macos {
namespace {

using platform::AXAttributeValue;

AXAttributeValue read(CFTypeRef value) { return valueFromCF(value); }

CFRef<CFTypeRef> cfString(const char* text) { return CFRef<CFTypeRef>::adopt(stringToCF(text).release()); }

TEST(MacValues, ReadsEachCoreFoundationTypeAsThePortTypesIt) {
  const SInt64 integer = 42;
  const double fraction = 1.5;
  auto number = CFRef<CFTypeRef>::adopt(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &integer));
  auto real = CFRef<CFTypeRef>::adopt(CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &fraction));
  auto text = cfString("John 3:16");
  auto empty = cfString("");
  auto base =
      CFRef<CFURLRef>::adopt(CFURLCreateWithString(kCFAllocatorDefault, CFSTR("jwpub://p/E:2024248/"), nullptr));
  auto relative = CFRef<CFTypeRef>::adopt(CFURLCreateWithString(kCFAllocatorDefault, CFSTR("12"), base.get()));
  auto date = CFRef<CFTypeRef>::adopt(CFDateCreate(kCFAllocatorDefault, 0));

  EXPECT_EQ(read(number.get()), AXAttributeValue{std::int64_t{42}});
  EXPECT_EQ(read(text.get()), AXAttributeValue{std::string("John 3:16")});
  EXPECT_EQ(read(empty.get()), AXAttributeValue{std::string()});
  // Booleans are not numbers, and numbers with a fraction are not integers.
  EXPECT_EQ(read(kCFBooleanTrue), AXAttributeValue{true});
  EXPECT_EQ(read(kCFBooleanFalse), AXAttributeValue{false});
  EXPECT_NE(read(real.get()).get<platform::OtherValue>(), nullptr);
  // A URL value reads as its absolute address.
  EXPECT_EQ(read(relative.get()), AXAttributeValue{platform::URLValue{"jwpub://p/E:2024248/12"}});
  const auto other = read(date.get());
  ASSERT_NE(other.get<platform::OtherValue>(), nullptr);
  EXPECT_EQ(other.get<platform::OtherValue>()->typeName, "CFDate");
}

TEST(MacValues, TextsKeepTheirUTF16Length) {
  // "é" is one UTF-16 unit, the emoji two; a lone surrogate is one unit and
  // reads as one "?", so ranges counted in UTF-16 units stay true.
  const UniChar units[] = {0x00E9, 0xD83D, 0xDE00, 0xD800, 'a'};
  auto string = CFRef<CFStringRef>::adopt(CFStringCreateWithCharacters(kCFAllocatorDefault, units, 5));
  EXPECT_EQ(stringFromCF(string.get()), "\xC3\xA9\xF0\x9F\x98\x80?a");
}

TEST(MacValues, AnEmbeddedNULIsOneCharacterOnEitherPath) {
  // ASCII, which Core Foundation may store as bytes and hand over as they
  // are, and a text stored as UTF-16: the string's length says where it
  // ends, not its first NUL.
  const char ascii[] = {'J', 0, 'n'};
  auto bytes = CFRef<CFStringRef>::adopt(CFStringCreateWithBytes(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>(ascii), 3, kCFStringEncodingASCII, false));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(stringFromCF(bytes.get()), std::string("J\0n", 3));
  const UniChar units[] = {0x00E9, 0, 'n'};
  auto wide = CFRef<CFStringRef>::adopt(CFStringCreateWithCharacters(kCFAllocatorDefault, units, 3));
  EXPECT_EQ(stringFromCF(wide.get()), std::string("\xC3\xA9\0n", 4));
}

TEST(MacValues, ALoneSurrogateAnywhereCutsNothingOnEitherPath) {
  // The same string read as a CFString and as an NSString, with a lone high
  // and a lone low surrogate put before each unit and at the end (inside the
  // emoji's pair, a high one pairs with the low half that follows it and
  // leaves the emoji's own high half alone), and as ASCII, which is stored
  // as bytes.
  struct Piece {
    std::vector<UniChar> units;
    std::string utf8;
  };
  const std::vector<Piece> pieces{
      {{'J'}, "J"}, {{0x00E9}, "\xC3\xA9"}, {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"}, {{'1'}, "1"}};
  auto both = [](const std::vector<UniChar>& units, const std::string& expected) {
    auto string = CFRef<CFStringRef>::adopt(
        CFStringCreateWithCharacters(kCFAllocatorDefault, units.data(), static_cast<CFIndex>(units.size())));
    ASSERT_TRUE(string);
    EXPECT_EQ(stringFromCF(string.get()), expected);
    EXPECT_EQ(text((__bridge NSString*)string.get()), expected);
  };
  both({'J', 'o', 'h', 'n'}, "John");
  for (std::size_t at = 0; at <= pieces.size(); ++at) {
    for (const UniChar lone : {UniChar{0xD800}, UniChar{0xDFFF}}) {
      SCOPED_TRACE(testing::Message() << "before piece " << at << ", unit " << std::hex << lone);
      std::vector<UniChar> units;
      std::string expected;
      for (std::size_t i = 0; i <= pieces.size(); ++i) {
        if (i == at) {
          units.push_back(lone);
          expected += "?";
        }
        if (i == pieces.size()) break;
        units.insert(units.end(), pieces[i].units.begin(), pieces[i].units.end());
        expected += pieces[i].utf8;
      }
      both(units, expected);
    }
  }
  // Inside the pair: D83D D800 DE00 is a lone high half, then a pair.
  both({'J', 0xD83D, 0xD800, 0xDE00}, "J?\xF0\x90\x88\x80");
  both({'J', 0xD83D, 0xDFFF, 0xDE00}, "J\xF0\x9F\x9F\xBF?");
}

TEST(MacValues, WrappedStructuresRoundTripThroughAXValue) {
  const std::vector<platform::AXValue> values{
      {platform::Point{10.5, -20}},
      {platform::Size{720, 875}},
      {platform::Rect(0, 25, 720, 875)},
      {platform::CFRange{3, 7}},
  };
  for (const auto& value : values) {
    SCOPED_TRACE(static_cast<int>(value.type()));
    auto made = valueToCF(AXAttributeValue{value});
    ASSERT_TRUE(made);
    EXPECT_EQ(CFGetTypeID(made.get()), AXValueGetTypeID());
    EXPECT_EQ(read(made.get()), AXAttributeValue{value});
  }
}

TEST(MacValues, ListsReadMemberByMemberAndStopAtTheNestingLimit) {
  platform::AXValueList list{{std::string("a")}, {std::int64_t{1}}, {true}};
  auto array = valueToCF(AXAttributeValue{list});
  ASSERT_TRUE(array);
  EXPECT_EQ(read(array.get()), AXAttributeValue{list});

  AXAttributeValue deep{std::string("bottom")};
  for (int i = 0; i <= kMaxValueDepth; ++i) deep = AXAttributeValue{platform::AXValueList{deep}};
  auto nested = valueToCF(deep);
  ASSERT_TRUE(nested);
  const AXAttributeValue* level = nullptr;
  AXAttributeValue shown = read(nested.get());
  level = &shown;
  for (int i = 0; i < kMaxValueDepth; ++i) {
    const auto* members = level->get<platform::AXValueList>();
    ASSERT_NE(members, nullptr) << "level " << i;
    ASSERT_EQ(members->size(), 1u);
    level = &members->front();
  }
  EXPECT_NE(level->get<platform::OtherValue>(), nullptr);
}

TEST(MacValues, NothingIsMadeOfAnUnreadableValue) {
  EXPECT_FALSE(valueToCF(AXAttributeValue{platform::OtherValue{"CFDate"}}));
  // A list holding one is not made either, rather than made short.
  EXPECT_FALSE(valueToCF(AXAttributeValue{platform::AXValueList{{true}, {platform::OtherValue{"CFDate"}}}}));
}

TEST(MacValues, ElementsAreEqualByCFEqualAndReadBackAsElements) {
  MacAccessibility ax;
  const auto first = ax.createApplication(getpid());
  const auto second = ax.createApplication(getpid());
  const auto systemWide = ax.createSystemWide();
  ASSERT_NE(first.handle(), nullptr);
  EXPECT_NE(first.handle(), second.handle());
  EXPECT_TRUE(first == second);
  EXPECT_FALSE(first == systemWide);

  auto ref = valueToCF(AXAttributeValue{first});
  ASSERT_TRUE(ref);
  EXPECT_EQ(CFGetTypeID(ref.get()), AXUIElementGetTypeID());
  const auto back = read(ref.get());
  ASSERT_NE(back.get<platform::Element>(), nullptr);
  EXPECT_TRUE(*back.get<platform::Element>() == first);
}

TEST(MacValues, CallsOnAnEmptyElementAreRefusedWithoutReachingTheSystem) {
  MacAccessibility ax;
  std::optional<AXAttributeValue> value = AXAttributeValue{true};
  EXPECT_EQ(ax.copyAttributeValue(platform::Element(), ax::kRole.name, value), platform::kAXErrorIllegalArgument);
  EXPECT_FALSE(value);
  EXPECT_EQ(
      ax.setAttributeValue(ax.createSystemWide(), ax::kPosition.name, AXAttributeValue{platform::OtherValue{"x"}}),
      platform::kAXErrorIllegalArgument);
  EXPECT_EQ(ax.performAction(platform::Element(), ax::kPress.name), platform::kAXErrorIllegalArgument);
}

}  // namespace
}  // namespace orsolin::macos
