// The user's preferences: the keys of the defaults store, their types and
// registered defaults. Every reader reads at the moment of use; nothing
// observes the store, so a change takes effect at the next read.
#pragma once

#include <array>
#include <string>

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

// The text settings as the converter needs them: the stored string, or the
// registered default when the store holds no string.
std::string languageOrDefault(platform::UserDefaults& defaults);
std::string bibleOrDefault(platform::UserDefaults& defaults);

}  // namespace orsolin::Settings
