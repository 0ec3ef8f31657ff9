// The pattern cache and the tables under concurrent first use.

#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "OrsolinCore/LinkConverter.h"
#include "OrsolinCore/LinkConverterDetail.h"

namespace orsolin {
namespace {

// One reference per language, as written in that language.
struct Sample {
  const char* wtlocale;
  const char* text;
  const char* link;
};
constexpr Sample samples[] = {
    {"E", "See John 3:16.", "jwpub://b/NWTR/43:3:16"},  {"X", "Siehe Joh. 3:16.", "jwpub://b/NWTR/43:3:16"},
    {"F", "Voir Jean 3:16.", "jwpub://b/NWTR/43:3:16"}, {"I", "Vedi Giov. 3:16.", "jwpub://b/NWTR/43:3:16"},
    {"S", "Lea Juan 3:16.", "jwpub://b/NWTR/43:3:16"},  {"T", "Veja Jo\u00e3o 3:16.", "jwpub://b/NWTR/43:3:16"},
    {"O", "Zie Joh. 3:16.", "jwpub://b/NWTR/43:3:16"},
};

// Many threads ask for every language at the same moment, before any pattern
// exists: each language is built exactly once, everyone gets that one
// pattern, and the searches running on it side by side all succeed.
TEST(RegexCacheThreads, ConcurrentFirstUseBuildsEachLanguageOnce) {
  if (detail::regexCacheSize() != 0) GTEST_SKIP() << "patterns already built in this process";
  constexpr int threadCount = 8;
  constexpr int rounds = 20;
  const std::size_t languageCount = std::size(samples);
  std::barrier start(threadCount);
  std::vector<std::vector<const icu::RegexPattern*>> seen(threadCount);
  std::vector<int> failures(threadCount, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < languageCount; ++i) {
          // Threads start at different languages so that first uses collide.
          const Sample& sample = samples[(i + static_cast<std::size_t>(t)) % languageCount];
          const auto found = LinkConverter::scriptures(sample.text, sample.wtlocale);
          if (found.size() != 1 || found[0].link != sample.link) ++failures[t];
        }
      }
      for (const Sample& sample : samples) seen[t].push_back(detail::scriptureRegex(sample.wtlocale));
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(detail::regexCacheSize(), languageCount);
  EXPECT_EQ(detail::regexCacheBuilds(), languageCount);
  for (int t = 0; t < threadCount; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(failures[t], 0);
    EXPECT_EQ(seen[t], seen[0]);
  }
}

// The converter's other operations share nothing mutable; they run side by
// side with the same answers.
TEST(RegexCacheThreads, ConversionsRunSideBySide) {
  constexpr int threadCount = 6;
  std::barrier start(threadCount);
  std::vector<int> failures(threadCount, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      const LinkConverter converter{"X", "nwtsty"};
      start.arrive_and_wait();
      for (int i = 0; i < 200; ++i) {
        if (converter.convert("jwpub://c/E:1001070147/3:16-3:18") !=
            "jwlibrary:///finder?srcid=jwlshare&prefer=lang&wtlocale=E&pub=nwtsty&bible=43003016-43003018") {
          ++failures[t];
        }
        if (LinkConverter::pastedLink(" https://jw.org/x. ") != "https://jw.org/x") ++failures[t];
        if (LinkConverter::wtlocaleForLanguage("pt-BR") != "T") ++failures[t];
        if (LinkConverter::marginalReference("Ge 1:1; 2:3", "E") != "jwpub://b/NWTR/1:1:1") ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < threadCount; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace orsolin
