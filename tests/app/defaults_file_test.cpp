// The file that keeps the simulated desktop's persistent defaults domain:
// where it lives, atomic replacement, and what happens to a file that cannot
// be used.
#include "platform/sim/DefaultsFile.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orsolin::sim {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::size_t countLines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class DefaultsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orsolin-defaults-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ / "orsolin" / "defaults.json";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_ / "orsolin", fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  // Every name in the file's directory, sorted.
  std::vector<std::string> directoryListing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_.parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  fs::path path_;
  std::ostringstream errors_;
};

TEST(DefaultsFilePathTest, FollowsTheConfigurationDirectoryConvention) {
  struct Case {
    const char* name;
    const char* xdgConfigHome;
    const char* home;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME first", "/xdg", "/home/u", "/xdg/orsolin/defaults.json"},
      {"HOME without XDG_CONFIG_HOME", nullptr, "/home/u", "/home/u/.config/orsolin/defaults.json"},
      {"empty XDG_CONFIG_HOME is unset", "", "/home/u", "/home/u/.config/orsolin/defaults.json"},
      {"relative XDG_CONFIG_HOME is ignored", "conf", "/home/u", "/home/u/.config/orsolin/defaults.json"},
      {"relative HOME is ignored", nullptr, "home", std::nullopt},
      {"neither", nullptr, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = DefaultsFile::defaultPath(c.xdgConfigHome, c.home);
    if (c.expected) {
      ASSERT_TRUE(path.has_value());
      EXPECT_EQ(path->string(), *c.expected);
    } else {
      EXPECT_FALSE(path.has_value());
    }
  }
}

TEST_F(DefaultsFileTest, MissingFileIsAnEmptyDomainAndSavesCreateIt) {
  DefaultsFile file(path_, errors_);
  EXPECT_EQ(file.load(), json::object());
  EXPECT_EQ(file.lastError(), std::nullopt);

  // Values of any type are kept as they are; the store decides how to read them.
  const json domain = {{"tileOnCreate", false}, {"language", "F"}, {"odd", {1, "two", nullptr}}, {"n", 3.5}};
  file.save(domain);
  EXPECT_EQ(file.lastError(), std::nullopt);
  EXPECT_EQ(json::parse(readFile(path_)), domain);
  EXPECT_EQ(DefaultsFile(path_, errors_).load(), domain);

  file.save({{"tileOnCreate", true}});
  EXPECT_EQ(json::parse(readFile(path_)), json({{"tileOnCreate", true}}));
  EXPECT_THAT(directoryListing(), ::testing::ElementsAre("defaults.json")) << "no temporary file is left behind";
  EXPECT_EQ(errors_.str(), "");
}

TEST_F(DefaultsFileTest, InvalidUtf8IsReplacedNotRefused) {
  DefaultsFile file(path_, errors_);
  file.save({{"language", std::string("X\xff")}});
  EXPECT_EQ(file.lastError(), std::nullopt);
  EXPECT_TRUE(json::parse(readFile(path_)).is_object());
}

TEST_F(DefaultsFileTest, UnusableFileIsReportedOnceAndKeptAsideBeforeTheFirstWrite) {
  struct Case {
    const char* name;
    std::string content;
    const char* problem;
  };
  const Case cases[] = {
      {"truncated JSON", "{\"tileOnCreate\": fal", "is not valid JSON"},
      {"empty file", "", "is not valid JSON"},
      {"an array", "[true, \"X\"]", "does not hold a JSON object"},
      {"a bare text", "\"X\"", "does not hold a JSON object"},
      {"null", "null", "does not hold a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path_.parent_path());
    fs::create_directories(path_.parent_path());
    writeFile(path_, c.content);
    errors_.str("");

    DefaultsFile file(path_, errors_);
    EXPECT_EQ(file.load(), json::object()) << "the registered defaults answer";
    EXPECT_EQ(file.load(), json::object());
    EXPECT_THAT(errors_.str(), HasSubstr(c.problem));
    EXPECT_THAT(errors_.str(), HasSubstr(path_.string()));
    EXPECT_EQ(countLines(errors_.str()), 1u) << "reported once: " << errors_.str();
    ASSERT_TRUE(file.lastError().has_value());
    EXPECT_EQ(readFile(path_), c.content) << "nothing touches the file before a write";

    file.save({{"pasteLinks", false}});
    const fs::path aside = path_.string() + ".corrupt-1";
    ASSERT_EQ(file.movedAside(), aside);
    EXPECT_EQ(readFile(aside), c.content) << "the original is kept byte for byte";
    EXPECT_EQ(json::parse(readFile(path_)), json({{"pasteLinks", false}}));
    EXPECT_EQ(file.lastError(), std::nullopt);
    EXPECT_EQ(countLines(errors_.str()), 2u) << "and once where it went: " << errors_.str();
    EXPECT_THAT(errors_.str(), HasSubstr(aside.string()));

    file.save({{"pasteLinks", true}});
    EXPECT_THAT(directoryListing(), ::testing::ElementsAre("defaults.json", "defaults.json.corrupt-1"));
  }
}

TEST_F(DefaultsFileTest, KeepingAsideNeverOverwritesAnEarlierKeptFile) {
  fs::create_directories(path_.parent_path());
  writeFile(path_.string() + ".corrupt-1", "first");
  writeFile(path_.string() + ".corrupt-2", "second");
  writeFile(path_, "third {");

  DefaultsFile file(path_, errors_);
  file.save({{"textLinks", false}});

  EXPECT_EQ(readFile(path_.string() + ".corrupt-1"), "first");
  EXPECT_EQ(readFile(path_.string() + ".corrupt-2"), "second");
  EXPECT_EQ(readFile(path_.string() + ".corrupt-3"), "third {");
  EXPECT_EQ(json::parse(readFile(path_)), json({{"textLinks", false}}));
}

TEST_F(DefaultsFileTest, FileSpoiltSinceLoadingIsKeptAsideToo) {
  fs::create_directories(path_.parent_path());
  writeFile(path_, R"({"language": "E"})");
  DefaultsFile file(path_, errors_);
  EXPECT_EQ(file.load(), json({{"language", "E"}}));

  writeFile(path_, R"({"language": "E", "bible": )");  // a half-finished edit from outside
  file.save({{"language", "F"}});

  EXPECT_EQ(readFile(path_.string() + ".corrupt-1"), R"({"language": "E", "bible": )");
  EXPECT_EQ(json::parse(readFile(path_)), json({{"language", "F"}}));
}

TEST_F(DefaultsFileTest, DirectoryInPlaceOfTheFileIsUnreadableAndKeptAside) {
  fs::create_directories(path_);
  writeFile(path_ / "inside", "kept");

  DefaultsFile file(path_, errors_);
  EXPECT_EQ(file.load(), json::object());
  EXPECT_THAT(errors_.str(), HasSubstr("cannot be read"));

  file.save({{"bible", "nwt"}});
  EXPECT_EQ(readFile(fs::path(path_.string() + ".corrupt-1") / "inside"), "kept");
  EXPECT_EQ(json::parse(readFile(path_)), json({{"bible", "nwt"}}));
}

// A write that fails half-way (here: the file-size limit stops it after a few
// bytes, as a full disk would) must leave the previous file whole.
TEST_F(DefaultsFileTest, FailedWriteLeavesThePreviousFileWhole) {
  fs::create_directories(path_.parent_path());
  const std::string previous = R"({"returnFocus": true})";
  writeFile(path_, previous);
  DefaultsFile file(path_, errors_);
  ASSERT_EQ(file.load(), json({{"returnFocus", true}}));

  json big = json::object();
  for (int i = 0; i < 200; ++i) big["key" + std::to_string(i)] = std::string(40, 'v');

  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &saved), 0);
  rlimit limit{}, savedLimit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
  limit.rlim_cur = 256;
  limit.rlim_max = savedLimit.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  file.save(big);
  ::setrlimit(RLIMIT_FSIZE, &savedLimit);
  ::sigaction(SIGXFSZ, &saved, nullptr);

  ASSERT_TRUE(file.lastError().has_value());
  EXPECT_THAT(*file.lastError(), HasSubstr("cannot write the temporary file"));
  EXPECT_THAT(errors_.str(), HasSubstr("cannot save the settings"));
  EXPECT_EQ(readFile(path_), previous);
  EXPECT_THAT(directoryListing(), ::testing::ElementsAre("defaults.json")) << "the partial temporary file is removed";

  // The next save, with room again, succeeds and clears the error.
  file.save(big);
  EXPECT_EQ(file.lastError(), std::nullopt);
  EXPECT_EQ(json::parse(readFile(path_)), big);
}

TEST_F(DefaultsFileTest, UnwritableDirectoryReportsAndLosesNothing) {
  // A regular file where the directory should be: no directory can be made.
  fs::path blocked = dir_ / "blocked";
  writeFile(blocked, "not a directory");
  DefaultsFile file(blocked / "orsolin" / "defaults.json", errors_);
  EXPECT_EQ(file.load(), json::object());
  file.save({{"tileOnCreate", false}});
  ASSERT_TRUE(file.lastError().has_value());
  EXPECT_THAT(errors_.str(), HasSubstr("cannot save the settings"));
  EXPECT_EQ(readFile(blocked), "not a directory");
}

TEST_F(DefaultsFileTest, ReadOnlyDirectoryReportsAndKeepsTheFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  fs::create_directories(path_.parent_path());
  const std::string previous = R"({"textScriptures": false})";
  writeFile(path_, previous);
  fs::permissions(path_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);

  DefaultsFile file(path_, errors_);
  EXPECT_EQ(file.load(), json({{"textScriptures", false}}));
  file.save({{"textScriptures", true}});
  ASSERT_TRUE(file.lastError().has_value());
  EXPECT_THAT(*file.lastError(), HasSubstr("temporary file"));
  EXPECT_EQ(readFile(path_), previous);
}

}  // namespace
}  // namespace orsolin::sim
