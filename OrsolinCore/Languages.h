#pragma once

// The Bible languages the program knows, in the fixed order in which they are
// listed everywhere (the language menu uses the same order).

#include <array>
#include <string_view>

namespace orsolin {

struct Language {
  std::string_view code;       // the reader's wtlocale code, e.g. "E"
  std::string_view tagPrefix;  // lower-case two-letter language-tag prefix, e.g. "en"
  std::string_view menuName;   // the name shown in the language menu (UTF-8)
};

inline constexpr std::array<Language, 7> languages{{
    {"E", "en", "English"},
    {"X", "de", "Deutsch"},
    {"F", "fr", "Fran\u00e7ais"},
    {"I", "it", "Italiano"},
    {"S", "es", "Espa\u00f1ol"},
    {"T", "pt", "Portugu\u00eas"},
    {"O", "nl", "Nederlands"},
}};

}  // namespace orsolin
