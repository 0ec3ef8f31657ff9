#include "app/Settings.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "OrsolinCore/Languages.h"
#include "app/Bundle.h"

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

namespace {

// A value quoted in the log: at most this many bytes of it, cut at a
// character boundary, as a value from outside can be of any length.
constexpr std::size_t kMaxQuotedBytes = 64;

std::string quoted(const std::string& value) {
  if (value.size() <= kMaxQuotedBytes) return "\"" + value + "\"";
  std::size_t end = kMaxQuotedBytes;
  while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
  return "\"" + value.substr(0, end) + "...\"";
}

std::string codeOrDefault(platform::UserDefaults& defaults, const char* key, const char* fallback,
                          IgnoredValues& ignored) {
  std::optional<std::string> value = defaults.stringForKey(key);
  if (!value) return fallback;
  if (!isCodeShaped(*value)) {
    ignored.tell(key, *value, fallback);
    return fallback;
  }
  return std::move(*value);
}

}  // namespace

IgnoredValues::IgnoredValues(platform::LogSink& sink) : log_(sink, kBundleIdentifier, "settings") {}

void IgnoredValues::tell(const char* key, const std::string& value, const char* fallback) {
  if (!told_.emplace(key, value).second) return;
  log_.error("setting %{public}s ignored: %{public}s is not 1 to %{public}s letters and digits; using %{public}s",
             {key, quoted(value), std::to_string(kMaxCodeLength), quoted(fallback)});
}

std::string languageOrDefault(platform::UserDefaults& defaults, IgnoredValues& ignored) {
  return codeOrDefault(defaults, language, defaultLanguage, ignored);
}

std::string bibleOrDefault(platform::UserDefaults& defaults, IgnoredValues& ignored) {
  return codeOrDefault(defaults, bible, defaultBible, ignored);
}

}  // namespace orsolin::Settings
