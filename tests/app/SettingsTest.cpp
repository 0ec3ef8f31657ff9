// The settings: their registered defaults, how they read, and how they
// persist across launches in the simulated desktop's settings file.
#include "app/Settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrsolinCore/LinkConverter.h"
#include "ShellStage.h"
#include "platform/sim/DefaultsFile.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::DefaultsValue;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

const std::vector<std::string> kToggles{"Arrange windows side by side", "Return to edited note", "Open links in notes",
                                        "Open scriptures in notes", "Open links when pasting"};

class MockDefaults : public platform::UserDefaults {
 public:
  MOCK_METHOD(void, registerDefaults, ((const std::vector<std::pair<std::string, DefaultsValue>>&)), (override));
  MOCK_METHOD(bool, boolForKey, (const std::string&), (override));
  MOCK_METHOD(std::optional<std::string>, stringForKey, (const std::string&), (override));
  MOCK_METHOD(void, set, (const DefaultsValue&, const std::string&), (override));
};

TEST(SettingsTest, RegistersExactlyTheEightKeysInOrderOnce) {
  MockDefaults defaults;
  EXPECT_CALL(defaults, registerDefaults(ElementsAre(
                            Pair("tileOnCreate", DefaultsValue(true)), Pair("resumeEditing", DefaultsValue(true)),
                            Pair("textLinks", DefaultsValue(true)), Pair("textScriptures", DefaultsValue(true)),
                            Pair("pasteLinks", DefaultsValue(true)), Pair("returnFocus", DefaultsValue(false)),
                            Pair("language", DefaultsValue(std::string("X"))),
                            Pair("bible", DefaultsValue(std::string("nwtsty"))))))
      .Times(1);
  EXPECT_CALL(defaults, set).Times(0);
  Settings::registerDefaults(defaults);
}

class SettingsStoreTest : public ::testing::Test, public ShellStage {};

TEST_F(SettingsStoreTest, FreshAccountReadsTheRegisteredDefaults) {
  launch();
  auto& defaults = desk->platform().defaults;
  for (const char* key : {Settings::tileOnCreate, Settings::resumeEditing, Settings::textLinks,
                          Settings::textScriptures, Settings::pasteLinks}) {
    EXPECT_TRUE(defaults.boolForKey(key)) << key;
  }
  EXPECT_FALSE(defaults.boolForKey(Settings::returnFocus));
  Settings::IgnoredValues ignored(desk->platform().log);
  EXPECT_EQ(Settings::languageOrDefault(defaults, ignored), "X");
  EXPECT_EQ(Settings::bibleOrDefault(defaults, ignored), "nwtsty");
  // Registered values answer reads but are never stored.
  EXPECT_EQ(desk->defaults().persistentDomain(), json({{"didSetUpLoginItem", true}}));

  for (const auto& toggle : kToggles) EXPECT_TRUE(checked(toggle)) << toggle;
  EXPECT_EQ(checkedLanguages(), std::vector<std::string>{"Deutsch"});
}

TEST_F(SettingsStoreTest, FreshAccountConvertsLinksInGermanWithTheStudyBible) {
  auto& reader = desk->addReader();
  auto& window = reader.addWindow("win1", {0, 25, 720, 875});
  auto& link = addLink(window, "link", "jwpub://b/NWTR/40:5:3-40:5:12", "Mt 5:3-12", platform::Rect{20, 100, 100, 16});
  launch();

  const auto& frame = link.frame().value();
  desk->click({frame.midX(), frame.midY()}, platform::kCGEventFlagMaskAlternate);
  desk->advance(5.0);

  std::vector<std::string> urls;
  for (const auto& r : desk->records("openURLs")) {
    for (const auto& url : r.fields.at("urls")) urls.push_back(url.get<std::string>());
  }
  EXPECT_THAT(urls,
              ::testing::Contains(
                  "jwlibrary:///finder?srcid=jwlshare&prefer=lang&wtlocale=X&pub=nwtsty&bible=40005003-40005012"));
}

TEST_F(SettingsStoreTest, TextSettingsFallBackOnlyWhenTheStoreHoldsNoText) {
  struct Case {
    const char* name;
    json language;
    json bible;
    const char* expectedLanguage;
    const char* expectedBible;
  };
  const Case cases[] = {
      {"changed from outside", "E", "nwt", "E", "nwt"},
      {"unknown code passed on unchanged", "zz", "bi12", "zz", "bi12"},
      {"not a text", json::array({"E"}), json::object(), "X", "nwtsty"},
      {"removed", nullptr, nullptr, "X", "nwtsty"},
  };
  launch();
  auto& defaults = desk->platform().defaults;
  Settings::IgnoredValues ignored(desk->platform().log);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk->defaults().setExternal(Settings::language, c.language);
    desk->defaults().setExternal(Settings::bible, c.bible);
    EXPECT_EQ(Settings::languageOrDefault(defaults, ignored), c.expectedLanguage);
    EXPECT_EQ(Settings::bibleOrDefault(defaults, ignored), c.expectedBible);
  }
  EXPECT_TRUE(desk->recorder().logMessages("settings").empty()) << "texts of the right shape are no fault";
}

// A text setting is put into the finder URL as it is, and anyone can write
// it from outside: one that is not a code's shape could add or change the
// URL's other items. It is treated as absent, with one log line per value
// however often it is read.
TEST_F(SettingsStoreTest, TextSettingsOfAnotherShapeAreIgnoredAndToldOnce) {
  struct Case {
    const char* key;
    std::string value;
    const char* expected;
  };
  const Case cases[] = {
      {Settings::language, "E&docid=1", "X"},
      {Settings::language, "", "X"},
      {Settings::language, "E ", "X"},
      {Settings::language, "\u00c9", "X"},
      {Settings::language, std::string(17, 'E'), "X"},
      {Settings::language, std::string(16, 'E'), "EEEEEEEEEEEEEEEE"},
      {Settings::bible, "nwtsty&wtlocale=F", "nwtsty"},
      {Settings::bible, "", "nwtsty"},
      {Settings::bible, "nwt/../x", "nwtsty"},
  };
  launch();
  auto& defaults = desk->platform().defaults;
  Settings::IgnoredValues ignored(desk->platform().log);
  std::size_t ignoredValues = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    desk->defaults().setExternal(c.key, c.value);
    auto read = [&] {
      return std::string_view(c.key) == Settings::language ? Settings::languageOrDefault(defaults, ignored)
                                                           : Settings::bibleOrDefault(defaults, ignored);
    };
    EXPECT_EQ(read(), c.expected);
    EXPECT_EQ(read(), c.expected);
    if (c.value != c.expected) ++ignoredValues;
    const auto told = desk->recorder().logMessages("settings");
    ASSERT_EQ(told.size(), ignoredValues) << "one line per ignored value, however often it is read";
    if (c.value != c.expected) {
      EXPECT_THAT(told.back(), HasSubstr(std::string("setting ") + c.key + " ignored"));
      EXPECT_THAT(told.back(), HasSubstr(std::string("using \"") + c.expected + "\""));
    }
  }
}

// The program's own reads: a forged language reaches no finder URL.
TEST_F(SettingsStoreTest, ForgedLanguageNeverReachesTheFinderURL) {
  auto& reader = desk->addReader();
  auto& window = reader.addWindow("win1", {0, 25, 720, 875});
  auto& link = addLink(window, "link", "jwpub://b/NWTR/40:5:3", "Mt 5:3", platform::Rect{20, 100, 100, 16});
  launch();
  desk->defaults().setExternal(Settings::language, "E&docid=1&par=2");
  desk->defaults().setExternal(Settings::bible, "x&y");
  const auto& frame = link.frame().value();
  for (int click = 0; click < 2; ++click) {
    desk->click({frame.midX(), frame.midY()}, platform::kCGEventFlagMaskAlternate);
    desk->advance(10.0);
  }
  std::vector<std::string> urls;
  for (const auto& r : desk->records("openURLs")) {
    for (const auto& url : r.fields.at("urls")) urls.push_back(url.get<std::string>());
  }
  EXPECT_THAT(
      urls, ::testing::Contains("jwlibrary:///finder?srcid=jwlshare&prefer=lang&wtlocale=X&pub=nwtsty&bible=40005003"));
  for (const auto& url : urls) EXPECT_THAT(url, ::testing::Not(HasSubstr("docid"))) << url;
  EXPECT_EQ(desk->recorder().logMessages("settings").size(), 2u) << "the language and the Bible, once each";
}

TEST_F(SettingsStoreTest, ChangeFromOutsideIsHonouredAtTheNextRead) {
  launch();
  auto& defaults = desk->platform().defaults;
  EXPECT_FALSE(defaults.boolForKey(Settings::returnFocus));
  desk->defaults().setExternal(Settings::returnFocus, true);
  EXPECT_TRUE(defaults.boolForKey(Settings::returnFocus));
  desk->defaults().setExternal(Settings::returnFocus, nullptr);
  EXPECT_FALSE(defaults.boolForKey(Settings::returnFocus));
}

// The persistent domain in a settings file in a temporary directory, as the
// simulator keeps it.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orsolin-settings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ / "defaults.json";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // A new desktop whose defaults live in the file: one launch of the program.
  std::unique_ptr<ShellStage> start() {
    sim::SimOptions options;
    options.defaultsStorage = std::make_shared<sim::DefaultsFile>(path_, errors_);
    auto stage = std::make_unique<ShellStage>(std::move(options));
    stage->launch();
    return stage;
  }

  std::string fileText(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  json fileDomain() const { return json::parse(fileText(path_)); }
  void writeFile(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
  // Lines reported on the error stream so far.
  long lines() const {
    const std::string text = errors_.str();
    return std::count(text.begin(), text.end(), '\n');
  }

  fs::path dir_;
  fs::path path_;
  std::ostringstream errors_;
};

TEST_F(SettingsFileTest, RelaunchKeepsAToggledValue) {
  {
    auto first = start();
    first->choose({"Open links in notes"});
    first->choose({"Bible language", "Italiano"});
  }
  EXPECT_EQ(fileDomain(), json({{"didSetUpLoginItem", true}, {"textLinks", false}, {"language", "I"}}));

  auto second = start();
  EXPECT_FALSE(second->checked("Open links in notes"));
  for (const auto& toggle : kToggles) {
    if (toggle != "Open links in notes") {
      EXPECT_TRUE(second->checked(toggle)) << toggle;
    }
  }
  EXPECT_EQ(second->checkedLanguages(), std::vector<std::string>{"Italiano"});
  EXPECT_EQ(second->desk->loginItems().registerCalls(), 0u) << "the first launch was the first one";
  EXPECT_EQ(errors_.str(), "");

  second->choose({"Open links in notes"});
  EXPECT_TRUE(fileDomain().at("textLinks").get<bool>());
}

TEST_F(SettingsFileTest, CorruptFileIsReportedKeptAsideAndTheDefaultsAnswer) {
  // A file cut off in the middle of writing: its first value must not be
  // half-applied.
  const std::string corrupt = R"({"tileOnCreate": false, "language": "F", "textLi)";
  writeFile(corrupt);

  // Before anything is written, the registered defaults answer and the file
  // is left alone.
  sim::SimOptions options;
  options.defaultsStorage = std::make_shared<sim::DefaultsFile>(path_, errors_);
  sim::SimDesktop desk(std::move(options));
  Settings::registerDefaults(desk.platform().defaults);
  EXPECT_TRUE(desk.platform().defaults.boolForKey(Settings::tileOnCreate));
  Settings::IgnoredValues ignored(desk.platform().log);
  EXPECT_EQ(Settings::languageOrDefault(desk.platform().defaults, ignored), "X");
  EXPECT_EQ(fileText(path_), corrupt);
  EXPECT_EQ(lines(), 1) << errors_.str();
  EXPECT_THAT(errors_.str(), HasSubstr(path_.string()));
  ASSERT_EQ(desk.recorder().count("defaults.error"), 1u);

  // The launch's first write keeps the file aside, then writes a new one.
  auto app = launchApplication(desk.platform());
  const fs::path aside = path_.string() + ".corrupt-1";
  EXPECT_EQ(fileText(aside), corrupt);
  EXPECT_EQ(fileDomain(), json({{"didSetUpLoginItem", true}}));
  EXPECT_EQ(desk.recorder().count("defaults.error"), 1u) << "the save itself succeeded";
  EXPECT_THAT(errors_.str(), HasSubstr(aside.string()));

  for (const auto& line : desk.openStatusMenu()) {
    for (const auto& toggle : kToggles) {
      if (line.find(toggle) != std::string::npos) {
        EXPECT_EQ(line.rfind("\xE2\x9C\x93 ", 0), 0u) << line;
      }
    }
  }
  // The unusable problem was reported once, the keeping aside once.
  EXPECT_EQ(lines(), 2) << errors_.str();
}

TEST_F(SettingsFileTest, ValuesOfUnexpectedTypesAreReadByTheStoreAndKept) {
  const json stored = {{"tileOnCreate", "NO"}, {"resumeEditing", 1},         {"language", 7},
                       {"bible", {"nwt"}},     {"didSetUpLoginItem", "YES"}, {"someoneElse", {{"a", 1}}}};
  writeFile(stored.dump());

  auto stage = start();
  EXPECT_FALSE(stage->checked("Arrange windows side by side"));
  EXPECT_TRUE(stage->checked("Return to edited note"));
  EXPECT_TRUE(stage->checkedLanguages().empty()) << "\"7\" is none of the seven codes";
  Settings::IgnoredValues ignored(stage->desk->platform().log);
  EXPECT_EQ(Settings::bibleOrDefault(stage->desk->platform().defaults, ignored), "nwtsty");
  EXPECT_EQ(stage->desk->loginItems().registerCalls(), 0u) << "\"YES\" reads as true";

  stage->choose({"Open links when pasting"});
  json expected = stored;
  expected["pasteLinks"] = false;
  EXPECT_EQ(fileDomain(), expected);
  EXPECT_EQ(errors_.str(), "");
}

// Two runs of the program on one settings file, each changing a different
// setting: neither undoes the other's change.
TEST_F(SettingsFileTest, TwoRunsOnOneFileKeepEachOthersChanges) {
  auto first = start();
  auto second = start();
  first->choose({"Open links in notes"});
  second->choose({"Open links when pasting"});
  EXPECT_EQ(fileDomain(), json({{"didSetUpLoginItem", true}, {"textLinks", false}, {"pasteLinks", false}}));

  auto third = start();
  EXPECT_FALSE(third->checked("Open links in notes"));
  EXPECT_FALSE(third->checked("Open links when pasting"));
  EXPECT_EQ(errors_.str(), "");
}

// A file made read-only is not replaced; the change holds for this run.
TEST_F(SettingsFileTest, ReadOnlyFileIsKeptAndTheChangeHoldsUntilQuitting) {
  const std::string stored = R"({"didSetUpLoginItem": true, "textLinks": true})";
  writeFile(stored);
  fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  auto stage = start();
  stage->choose({"Open links in notes"});
  EXPECT_FALSE(stage->checked("Open links in notes"));
  EXPECT_EQ(fileText(path_), stored);
  EXPECT_EQ(stage->desk->recorder().count("defaults.error"), 1u);
  EXPECT_THAT(errors_.str(), HasSubstr("read-only"));
}

// A value no settings file could hold (a script storing one) is refused when
// it is set, with one line: the program's later changes save as usual.
TEST_F(SettingsFileTest, ValueTooLargeForAnyFileIsRefusedAndLaterChangesAreSaved) {
  auto stage = start();
  auto& defaults = stage->desk->defaults();
  defaults.setExternal("language", "F");
  defaults.setExternal("huge", std::string(sim::DefaultsFile::kMaxFileBytes, 'x'));
  EXPECT_FALSE(defaults.persistentDomain().contains("huge"));
  EXPECT_EQ(stage->desk->recorder().count("defaults.error"), 1u);
  EXPECT_EQ(lines(), 1) << errors_.str();
  EXPECT_THAT(errors_.str(), HasSubstr("\"huge\""));

  stage->choose({"Open links in notes"});
  EXPECT_EQ(fileDomain(), json({{"didSetUpLoginItem", true}, {"language", "F"}, {"textLinks", false}}));
  EXPECT_EQ(stage->desk->recorder().count("defaults.error"), 1u) << "the later saves succeed";
  EXPECT_EQ(lines(), 1) << errors_.str();
}

}  // namespace
}  // namespace orsolin::testing
