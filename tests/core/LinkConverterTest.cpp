// The converter value, finder URLs, the match routine, the link-kind test and
// the language-tag mapping.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "OrsolinCore/BibleBooks.h"
#include "OrsolinCore/LinkConverter.h"
#include "OrsolinCore/LinkConverterDetail.h"

namespace orsolin {
namespace {

using Texts = std::vector<std::string>;

TEST(LinkConverterValue, StoresSettingsUnchangedAndCopies) {
  LinkConverter converter{" e ", "NWTSTY"};
  LinkConverter copy = converter;
  copy.language = "E";
  EXPECT_EQ(converter.language, " e ");
  EXPECT_EQ(converter.bible, "NWTSTY");
  EXPECT_EQ(copy.language, "E");
}

TEST(FinderURL, BuildsFixedPartsThenItemsInOrder) {
  struct Case {
    const char* name;
    std::vector<QueryItem> items;
    std::string url;
  };
  const Case cases[] = {
      {"no items", {}, "jwlibrary:///finder?srcid=jwlshare&prefer=lang"},
      {"document and paragraph",
       {{"wtlocale", "E"}, {"docid", "123456"}, {"par", "5"}},
       "jwlibrary:///finder?srcid=jwlshare&prefer=lang&wtlocale=E&docid=123456&par=5"},
      {"duplicates, empty values, spaces and percent signs kept",
       {{"a", "1"}, {"a", ""}, {"b c", "50% off"}, {"", "x"}, {"srcid", "mine"}},
       "jwlibrary:///finder?srcid=jwlshare&prefer=lang&a=1&a=&b c=50% off&=x&srcid=mine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LinkConverter::finderURL(c.items), c.url);
  }
}

TEST(Groups, ReturnsEveryRangeOfTheFirstMatch) {
  struct Case {
    const char* name;
    const char* pattern;
    std::string text;
    std::optional<Texts> groups;
  };
  const Case cases[] = {
      {"empty last group", "^([^=]+)=(.*)$", "a=", Texts{"a=", "a", ""}},
      {"empty name does not match", "^([^=]+)=(.*)$", "=a", std::nullopt},
      {"no match", "x", "abc", std::nullopt},
      {"optional group that took no part", "(a)(b)?(c)", "ac", Texts{"ac", "a", "", "c"}},
      {"first match only", "(\\d+)", "a1b22", Texts{"1", "1"}},
      {"characters outside the BMP before the match", "(\\w)=(\\d)", "\U0001F600\U0001F600 x=1",
       Texts{"x=1", "x", "1"}},
      {"groups that are outside the BMP themselves", "(\\S+) (\\S+)", "\U0001F600a \U0001D11E",
       Texts{"\U0001F600a \U0001D11E", "\U0001F600a", "\U0001D11E"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail::utf8Groups(c.pattern, c.text), c.groups);
  }
}

TEST(GroupsDeathTest, PatternThatDoesNotCompileStopsTheProgram) {
  EXPECT_DEATH((void)detail::utf8Groups("(unclosed", "text"), "does not compile");
}

TEST(IsAppLink, TestsExactPrefix) {
  struct Case {
    const char* link;
    bool appLink;
  };
  const Case cases[] = {
      {"jwpub://b/NWTR/43:3:16", true},
      {"jwpub:", true},
      {"jwlibrary:///finder?x", true},
      {" jwpub://b/NWTR/43:3:16", false},
      {"JWPUB://b/NWTR/43:3:16", false},
      {"jwpub//b", false},
      {"https://www.jw.org/finder?docid=1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(LinkConverter::isAppLink(c.link), c.appLink);
  }
}

TEST(WtlocaleForLanguage, MapsTheFirstTwoCharactersOfATag) {
  struct Case {
    std::optional<std::string> tag;
    std::optional<std::string> wtlocale;
  };
  const Case cases[] = {
      {"en", "E"},
      {"en-US", "E"},
      {"EN_gb", "E"},
      {"english", "E"},
      {"de", "X"},
      {"De-CH", "X"},
      {"fr-CA", "F"},
      {"it", "I"},
      {"es-419", "S"},
      {"pt-BR", "T"},
      {"nl-BE", "O"},
      {"zh-Hans", std::nullopt},
      {"e", std::nullopt},
      {"", std::nullopt},
      {"no", std::nullopt},
      {std::nullopt, std::nullopt},
      // Two user-perceived characters, not two code points: the second
      // character here is n with a combining accent, which is not "n".
      {"en\u0301-US", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag.value_or("<no tag>"));
    EXPECT_EQ(LinkConverter::wtlocaleForLanguage(c.tag), c.wtlocale);
  }
}

TEST(Languages, SevenInMenuOrderEachWithABookTable) {
  const std::vector<std::string> codes{"E", "X", "F", "I", "S", "T", "O"};
  ASSERT_EQ(languages.size(), codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    SCOPED_TRACE(codes[i]);
    EXPECT_EQ(languages[i].code, codes[i]);
    EXPECT_TRUE(BibleBooks::names().contains(codes[i]));
    // The menu's language maps back to its own code.
    EXPECT_EQ(LinkConverter::wtlocaleForLanguage(std::string(languages[i].tagPrefix)), codes[i]);
  }
  EXPECT_EQ(languages[2].menuName, "Fran\u00e7ais");
  EXPECT_EQ(languages[5].menuName, "Portugu\u00eas");
}

}  // namespace
}  // namespace orsolin
