#pragma once

// The Bible languages the program knows, in the fixed order in which they are
// listed everywhere (the language menu uses the same order).

#include <array>
#include <cstddef>
#include <string_view>

namespace orsolin {

struct Language {
  std::string_view code;       // the reader's wtlocale code, e.g. "E"
  std::string_view tagPrefix;  // lower-case two-letter language-tag prefix, e.g. "en"
  std::string_view menuName;   // the name shown in the language menu (UTF-8)
  std::string_view name;       // the language's name in English, for the command line's help
};

inline constexpr std::array<Language, 7> languages{{
    {"E", "en", "English", "English"},
    {"X", "de", "Deutsch", "German"},
    {"F", "fr", "Fran\u00e7ais", "French"},
    {"I", "it", "Italiano", "Italian"},
    {"S", "es", "Espa\u00f1ol", "Spanish"},
    {"T", "pt", "Portugu\u00eas", "Portuguese"},
    {"O", "nl", "Nederlands", "Dutch"},
}};

// The longest language code or Bible symbol taken from outside (a setting,
// an option of the command line): the reader's own are at most a few
// characters ("E", "TPO", "nwtsty").
inline constexpr std::size_t kMaxCodeLength = 16;

// Whether a text has the shape of the reader's language codes and Bible
// symbols: 1 to kMaxCodeLength ASCII letters and digits. Only such a text
// is put into a finder URL as its language or Bible, so that no value can
// add, end or change the URL's other items ("E&docid=1" cannot).
constexpr bool isCodeShaped(std::string_view text) {
  if (text.empty() || text.size() > kMaxCodeLength) return false;
  for (char c : text) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The row of a wtlocale code among the seven (exact match), or null.
constexpr const Language* findLanguage(std::string_view code) {
  for (const Language& language : languages) {
    if (language.code == code) return &language;
  }
  return nullptr;
}

}  // namespace orsolin
