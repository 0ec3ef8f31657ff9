// The Bible language on an account's first launch: taken from the Mac's
// preferred languages when none is stored, then the user's like any choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "OrsolinCore/LinkConverter.h"
#include "ShellStage.h"
#include "app/Settings.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

constexpr const char* kVerseLink = "jwpub://b/NWTR/43:3:16";

// The language in the persistent domain, absent when none is stored.
std::optional<std::string> storedLanguage(const ShellStage& s) {
  const auto& domain = s.desk->defaults().persistentDomain();
  if (!domain.contains(Settings::language)) return std::nullopt;
  return domain.at(Settings::language).get<std::string>();
}

class FirstLanguageTest : public ::testing::Test, public ShellStage {
 protected:
  std::optional<std::string> stored() const { return storedLanguage(*this); }
  std::vector<std::string> appLog() { return desk->recorder().logMessages("app"); }
};

// The whole road: a Mac set up in a language, the program's first launch,
// an option-click on a Bible link in the reader. The link opens in the
// Bible of the Mac's language where the reader has one, else in German.
TEST_F(FirstLanguageTest, FirstLaunchOnAnEnglishAGermanAndAJapaneseMac) {
  struct Case {
    const char* name;
    std::vector<std::string> preferred;
    std::optional<std::string> stored;
    std::string wtlocale;
    std::string checked;
    std::optional<std::string> logged;
  };
  const Case cases[] = {
      {"English",
       {"en-US", "de-DE"},
       "E",
       "E",
       "English",
       "Bible language English (E), from the system's preferred language en-US (of en-US, de-DE)"},
      {"German",
       {"de-CH", "en-GB"},
       "X",
       "X",
       "Deutsch",
       "Bible language Deutsch (X), from the system's preferred language de-CH (of de-CH, en-GB)"},
      {"Japanese",
       {"ja-JP"},
       std::nullopt,
       "X",
       "Deutsch",
       "none of the system's preferred languages (ja-JP) is a Bible language: the Bible language stays Deutsch (X)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellStage s;
    s.desk->application().setPreferredLanguages(c.preferred);
    auto& reader = s.desk->addReader();
    auto& window = reader.addWindow("win1", {100, 100, 800, 700});
    auto& verse = sim::addLink(window, "verse", kVerseLink, "16", platform::Rect{108, 190, 60, 16});
    s.launch();

    EXPECT_EQ(storedLanguage(s), c.stored);
    EXPECT_EQ(s.checkedLanguages(), std::vector<std::string>{c.checked});
    const auto lines = s.desk->recorder().logMessages("app");
    EXPECT_NE(std::find(lines.begin(), lines.end(), *c.logged), lines.end()) << ::testing::PrintToString(lines);

    const platform::Rect& f = *verse.frame();
    EXPECT_TRUE(s.desk->postMouseDown({f.midX(), f.midY()}, platform::kCGEventFlagMaskAlternate).dropped);
    const std::string url = LinkConverter{c.wtlocale, "nwtsty"}.convert(kVerseLink).value_or("");
    EXPECT_NE(url.find("wtlocale=" + c.wtlocale), std::string::npos);
    const auto clicks = s.desk->recorder().logMessages("clicks");
    ASSERT_FALSE(clicks.empty());
    EXPECT_EQ(clicks.front(), std::string(kVerseLink) + " -> " + url);
  }
}

// Which of the Mac's languages decides: the first that is one of the seven,
// by its language subtag alone.
TEST_F(FirstLanguageTest, TheFirstOfTheMacsLanguagesThatIsABibleLanguageDecides) {
  struct Case {
    std::vector<std::string> preferred;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {{"ja-JP", "zh-Hans", "pt-BR"}, "T"},
      {{"es-419"}, "S"},
      {{"it"}, "I"},
      {{"nl-BE", "fr-FR"}, "O"},
      {{"fr_CA"}, "F"},
      // North Frisian and Low German begin with the letters of French and
      // Dutch, but are neither.
      {{"frr", "nds-NL", "en-AU"}, "E"},
      {{"zh-Hant", "ko-KR"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.preferred));
    ShellStage s;
    s.desk->application().setPreferredLanguages(c.preferred);
    s.launch();
    EXPECT_EQ(storedLanguage(s), c.stored);
    Settings::IgnoredValues ignored(s.desk->platform().log);
    EXPECT_EQ(Settings::languageOrDefault(s.desk->platform().defaults, ignored), c.stored.value_or("X"));
    // A Mac that names no language has nothing to tell.
    if (c.preferred.empty()) {
      EXPECT_TRUE(s.desk->recorder().logMessages("app").empty());
    }
  }
}

// An account that ran the program before keeps reading in German, and a
// stored language is never replaced, on the first launch or later.
TEST_F(FirstLanguageTest, AStoredChoiceAndAnExistingInstallKeepTheirLanguage) {
  // Launched before this version: the first-launch flag set, no language.
  desk->application().setPreferredLanguages({"en-US"});
  desk->defaults().setExternal(Settings::didSetUpLoginItem, true);
  launch();
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(checkedLanguages(), std::vector<std::string>{"Deutsch"});
  EXPECT_TRUE(appLog().empty());
}

TEST_F(FirstLanguageTest, AStoredLanguageWinsOnTheFirstLaunchAndAfter) {
  desk->application().setPreferredLanguages({"en-US"});
  desk->defaults().setExternal(Settings::language, "F");
  launch();
  EXPECT_EQ(stored(), "F");
  EXPECT_EQ(checkedLanguages(), std::vector<std::string>{"Français"});

  // Chosen on the first launch, the language is the user's: a Mac set to
  // another language later, or a choice in the menu, is what counts.
  ShellStage english;
  english.desk->application().setPreferredLanguages({"en-GB"});
  english.launch();
  EXPECT_EQ(english.checkedLanguages(), std::vector<std::string>{"English"});
  english.desk->application().setPreferredLanguages({"de-DE"});
  english.relaunch();
  EXPECT_EQ(english.checkedLanguages(), std::vector<std::string>{"English"});
  english.choose({"Bible language", "Italiano"});
  english.relaunch();
  EXPECT_EQ(english.checkedLanguages(), std::vector<std::string>{"Italiano"});
}

}  // namespace
}  // namespace orsolin::testing
