// The user's preferences: the keys of the defaults store, their types and
// registered defaults. Every reader reads at the moment of use; nothing
// observes the store, so a change takes effect at the next read.
#pragma once

#include <array>
#include <set>
#include <string>
#include <utility>

#include "platform/Log.h"
#include "platform/Shell.h"

namespace orsolin::Settings {

inline constexpr const char* tileOnCreate = "tileOnCreate";
inline constexpr const char* resumeEditing = "resumeEditing";
inline constexpr const char* textLinks = "textLinks";
inline constexpr const char* textScriptures = "textScriptures";
inline constexpr const char* pasteLinks = "pasteLinks";
inline constexpr const char* returnFocus = "returnFocus";
inline constexpr const char* language = "language";
inline constexpr const char* bible = "bible";
// Not registered: reads false until the first launch writes it.
inline constexpr const char* didSetUpLoginItem = "didSetUpLoginItem";

// The registered values of the two text keys, which also stand in for a
// stored value that is not a text.
inline constexpr const char* defaultLanguage = "X";
inline constexpr const char* defaultBible = "nwtsty";

struct Default {
  const char* key;
  platform::DefaultsValue value;
};

// The registration table, in its order. Registered values are never written
// to the persistent domain; they answer reads of keys the user never changed.
const std::array<Default, 8>& defaultsTable();

// register(): registers the table as the store's registration defaults, once
// per launch, before anything reads a setting.
void registerDefaults(platform::UserDefaults& defaults);

// Tells the log of a text setting ignored for its shape, once per distinct
// value: the setting is read at every click and paste, and one line says it.
class IgnoredValues {
 public:
  explicit IgnoredValues(platform::LogSink& sink);
  // Logs that `value` of `key` is ignored and `fallback` used, unless this
  // value of this key was told already.
  void tell(const char* key, const std::string& value, const char* fallback);

 private:
  platform::Logger log_;
  std::set<std::pair<std::string, std::string>> told_;
};

// The text settings as the converter needs them: the stored string when it
// has the shape of a language code or Bible symbol (1 to 16 ASCII letters
// and digits, isCodeShaped), or else the registered default. Anyone can
// write the store from outside, and the value goes into the finder URL as
// it is: a value of another shape ("E&docid=1", "") is treated as absent,
// and told in the log through `ignored`, so that nothing outside can change
// the URL's other items. A code of the right shape outside the seven is
// passed on unchanged.
std::string languageOrDefault(platform::UserDefaults& defaults, IgnoredValues& ignored);
std::string bibleOrDefault(platform::UserDefaults& defaults, IgnoredValues& ignored);

}  // namespace orsolin::Settings
