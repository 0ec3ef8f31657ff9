// The book-name table and the single-chapter books.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "OrsolinCore/BibleBooks.h"
#include "OrsolinCore/LinkConverterDetail.h"

namespace orsolin {
namespace {

using BibleBooks::BookNames;

const BibleBooks::BookTable& books(const std::string& wtlocale) { return BibleBooks::names().at(wtlocale); }

TEST(BibleBooks, HoldsSixtySixBooksForExactlySevenCodes) {
  // The number of distinct names pins each language's table.
  const std::map<std::string, std::size_t> nameCounts{{"E", 181}, {"X", 193}, {"F", 178}, {"I", 188},
                                                      {"S", 187}, {"T", 181}, {"O", 191}};
  ASSERT_EQ(BibleBooks::names().size(), nameCounts.size());
  for (const auto& [code, count] : nameCounts) {
    SCOPED_TRACE(code);
    ASSERT_EQ(books(code).size(), 66u);
    std::set<std::string> distinct;
    std::size_t total = 0;
    for (const auto& book : books(code)) {
      EXPECT_GE(book.size(), 1u);
      EXPECT_LE(book.size(), 4u);
      total += book.size();
      distinct.insert(book.begin(), book.end());
    }
    EXPECT_EQ(distinct.size(), count);
    EXPECT_EQ(total, count) << "a name occurs twice";
  }
  for (const char* absent : {"e", "en", "", "EE", "Z"}) {
    SCOPED_TRACE(absent);
    EXPECT_FALSE(BibleBooks::names().contains(std::string(absent)));
  }
}

TEST(BibleBooks, SelectedEntries) {
  struct Case {
    const char* wtlocale;
    int book;
    BookNames names;
  };
  const Case cases[] = {
      {"E", 1, {"Genesis", "Gen.", "Ge"}},
      {"E", 19, {"Psalms", "Ps.", "Ps", "Psalm"}},
      {"E", 22, {"Song of Solomon", "Song of Sol.", "Ca"}},
      {"E", 65, {"Jude"}},
      {"E", 66, {"Revelation", "Rev.", "Re"}},
      {"X", 1, {"1. Mose", "1. Mo.", "1Mo"}},
      {"X", 11, {"1. K\u00f6nige", "1. K\u00f6.", "1K\u00f6"}},
      {"X", 29, {"Joel"}},
      {"F", 19, {"Psaumes", "Ps.", "Ps", "Psaume"}},
      {"F", 26, {"\u00c9z\u00e9chiel", "\u00c9z\u00e9ch.", "\u00c9z"}},
      {"I", 19, {"Salmi", "Sal.", "Sl", "Salmo"}},
      {"S", 22, {"El Cantar de los Cantares", "Cant.", "Can"}},
      {"T", 18, {"J\u00f3"}},
      {"O", 66, {"Openbaring", "Openb.", "Opb"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.wtlocale) + " " + std::to_string(c.book));
    EXPECT_EQ(books(c.wtlocale).at(static_cast<std::size_t>(c.book - 1)), c.names);
  }
}

TEST(BibleBooks, BooksWithASingleName) {
  const std::map<std::string, std::vector<int>> single{{"E", {18, 65}}, {"X", {29}}, {"F", {43, 65}}, {"I", {}},
                                                       {"S", {8, 18}},  {"T", {18}}, {"O", {18}}};
  for (const auto& [code, expected] : single) {
    SCOPED_TRACE(code);
    std::vector<int> found;
    for (std::size_t i = 0; i < 66; ++i) {
      if (books(code)[i].size() == 1) found.push_back(static_cast<int>(i) + 1);
    }
    EXPECT_EQ(found, expected);
  }
}

// What the scripture detector relies on: the characters a name may hold, NFC,
// the layout of an entry, and name keys that identify one book.
TEST(BibleBooks, NamesKeepTheirLayoutAndIdentifyOneBook) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (const auto& [code, table] : BibleBooks::names()) {
    std::map<std::string, int> keyOwner;
    for (std::size_t index = 0; index < table.size(); ++index) {
      const int book = static_cast<int>(index) + 1;
      const auto& names = table[index];
      SCOPED_TRACE(code + " book " + std::to_string(book));
      EXPECT_EQ(names.size() == 4, book == 19) << "only Psalms has four names";
      for (std::size_t n = 0; n < names.size(); ++n) {
        const auto name = icu::UnicodeString::fromUTF8(names[n]);
        SCOPED_TRACE(names[n]);
        EXPECT_TRUE(nfc->isNormalized(name, status));
        EXPECT_NE(name.charAt(0), u' ');
        EXPECT_NE(name.charAt(name.length() - 1), u' ');
        EXPECT_EQ(name.indexOf(u"  "), -1);
        for (int32_t i = 0; i < name.length(); ++i) {
          const char16_t c = name.charAt(i);
          EXPECT_TRUE(u_isalpha(c) || (c >= u'1' && c <= u'5') || c == u' ' || c == u'.');
        }
        // The first character is a literal one, never a space or a full stop.
        EXPECT_TRUE(u_isalnum(name.charAt(0)));
        if (n > 0) {
          // (Italian Salmo is as long as Salmi.)
          EXPECT_LE(name.countChar32(), icu::UnicodeString::fromUTF8(names[0]).countChar32())
              << "the full name is the longest";
        }
        std::string key;
        detail::nameKey(name).toUTF8String(key);
        auto [owner, inserted] = keyOwner.emplace(key, book);
        EXPECT_EQ(owner->second, book) << "key " << key << " shared with book " << owner->second;
      }
      EXPECT_NE(names[0].back(), '.');
      if (names.size() >= 3) {
        EXPECT_EQ(names[1].back(), '.');
        EXPECT_NE(names[2].back(), '.');
      }
    }
  }
}

TEST(SingleChapterBooks, ObadiahPhilemonSecondAndThirdJohnJude) {
  std::vector<int> single;
  for (int book = 0; book <= 67; ++book) {
    if (detail::isSingleChapterBook(book)) single.push_back(book);
  }
  EXPECT_EQ(single, (std::vector<int>{31, 57, 63, 64, 65}));
}

}  // namespace
}  // namespace orsolin
