#include "app/BuildInfo.h"

#include <string_view>
#include <vector>

#include "OrsolinBuildInfo.h"

namespace orsolin {

platform::InfoDictionary buildInfoDictionary() {
  platform::InfoDictionary info{
      {"CFBundleShortVersionString", std::string(buildinfo::version)},
      {"CFBundleVersion", std::string(buildinfo::buildNumber)},
  };
  if (std::string_view(buildinfo::gitCommit).size() > 0) {
    info.emplace("OrsolinGitCommit", std::string(buildinfo::gitCommit));
  }
  return info;
}

std::string versionLine(const std::string& program) {
  std::string line = program + " " + buildinfo::version;
  const std::string_view build = buildinfo::buildNumber;
  const std::string_view commit = buildinfo::gitCommit;
  if (!build.empty()) line.append(" (build ").append(build);
  if (!commit.empty()) line.append(build.empty() ? " (" : ", ").append("revision ").append(commit);
  if (!build.empty() || !commit.empty()) line += ")";
  return line;
}

std::string versionTitle(const std::optional<platform::InfoDictionary>& info) {
  const platform::InfoDictionary empty;
  const platform::InfoDictionary& dictionary = info ? *info : empty;

  auto text = [&dictionary](const char* key) -> const std::string* {
    auto found = dictionary.find(key);
    if (found == dictionary.end()) return nullptr;
    return std::get_if<std::string>(&found->second);
  };

  const std::string* shortVersion = text("CFBundleShortVersionString");
  if (!shortVersion) return "Development build";

  std::vector<std::string> details;
  for (const char* key : {"CFBundleVersion", "OrsolinGitCommit"}) {
    if (const std::string* value = text(key)) details.push_back(*value);
  }

  std::string title = "Version " + *shortVersion;
  if (details.empty()) return title;
  title += " (";
  for (std::size_t i = 0; i < details.size(); ++i) {
    if (i > 0) title += ", ";
    title += details[i];
  }
  title += ")";
  return title;
}

}  // namespace orsolin
