#pragma once

// The Bible book-name table: for each of the seven Bible languages, the names
// under which each of the 66 books may be written in a note.

#include <map>
#include <string>
#include <vector>

namespace orsolin::BibleBooks {

// The names of one book: the full name first, then its abbreviations (1 to 4
// names, UTF-8, precomposed).
using BookNames = std::vector<std::string>;

// The 66 books of one language in canonical order: book number = position + 1.
using BookTable = std::vector<BookNames>;

// wtlocale code ("E", "X", "F", "I", "S", "T", "O", matched exactly and
// case-sensitively) -> the language's 66 books. Built once on first use
// (safe when the first uses come from several threads) and never changed.
const std::map<std::string, BookTable, std::less<>>& names() noexcept;

}  // namespace orsolin::BibleBooks
