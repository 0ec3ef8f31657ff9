// The persistent domain of the simulated desktop's defaults store, kept in a
// JSON file: one object, key -> value, exactly as the store last saved it.
//
// Safety of the user's data:
// - Every save replaces the file atomically (a temporary file in the same
//   directory, flushed and synced, then renamed over the target), so a crash
//   or a full disk leaves either the old file or the new one, never a mix.
// - A file that cannot be read or parsed, or that does not hold a JSON
//   object, is reported once and never overwritten: until the next save the
//   domain reads as empty (the registered defaults answer), and that save
//   first moves it aside beside itself as "<name>.corrupt-<n>", choosing an n
//   that names no existing file.
// - A save that fails is reported and leaves the file as it was.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/SimPorts.h"

namespace orsolin::sim {

class DefaultsFile final : public DefaultsStorage {
 public:
  // `errors` receives the reports (one line each, prefixed "orsolin: ").
  explicit DefaultsFile(std::filesystem::path path, std::ostream& errors);
  explicit DefaultsFile(std::filesystem::path path);

  // $XDG_CONFIG_HOME/orsolin/defaults.json, or $HOME/.config/orsolin/
  // defaults.json when XDG_CONFIG_HOME is unset, empty or relative; absent
  // when neither gives an absolute directory.
  static std::optional<std::filesystem::path> defaultPath();
  static std::optional<std::filesystem::path> defaultPath(const char* xdgConfigHome, const char* home);

  // The domain as stored: an object, empty when the file does not exist or
  // is unusable. Values of any type are passed on as they are.
  nlohmann::json load() override;
  // Replaces the file with `domain`. When it cannot be written, the failure
  // is reported, kept in lastError() and the file on disk stays as it was.
  void save(const nlohmann::json& domain) override;
  std::optional<std::string> lastError() const override { return lastError_; }

  const std::filesystem::path& path() const { return path_; }
  // Where the last unusable file was moved to, if one was.
  const std::optional<std::filesystem::path>& movedAside() const { return movedAside_; }

 private:
  enum class FileState { Missing, Valid, Unusable };
  struct Reading {
    FileState state = FileState::Missing;
    nlohmann::json domain = nlohmann::json::object();
    std::string problem;  // why the file is unusable
  };

  Reading read() const;
  void reportUnusable(const std::string& problem);
  bool moveAside();
  bool writeAtomically(const std::string& text, std::string& problem);
  void fail(const std::string& problem);

  std::filesystem::path path_;
  std::ostream& errors_;
  // Set once an unusable file has been reported; cleared when the file is
  // usable again or has been moved aside, so each bad file is reported once.
  bool reportedUnusable_ = false;
  std::optional<std::filesystem::path> movedAside_;
  std::optional<std::string> lastError_;
};

}  // namespace orsolin::sim
