#include "app/Settings.h"

#include <utility>
#include <vector>

namespace orsolin::Settings {

const std::array<Default, 8>& defaultsTable() {
  static const std::array<Default, 8> table{{
      {tileOnCreate, true},
      {resumeEditing, true},
      {textLinks, true},
      {textScriptures, true},
      {pasteLinks, true},
      {returnFocus, false},
      {language, std::string(defaultLanguage)},
      {bible, std::string(defaultBible)},
  }};
  return table;
}

void registerDefaults(platform::UserDefaults& defaults) {
  std::vector<std::pair<std::string, platform::DefaultsValue>> entries;
  entries.reserve(defaultsTable().size());
  for (const auto& entry : defaultsTable()) entries.emplace_back(entry.key, entry.value);
  defaults.registerDefaults(entries);
}

std::string languageOrDefault(platform::UserDefaults& defaults) {
  return defaults.stringForKey(language).value_or(defaultLanguage);
}

std::string bibleOrDefault(platform::UserDefaults& defaults) {
  return defaults.stringForKey(bible).value_or(defaultBible);
}

}  // namespace orsolin::Settings
