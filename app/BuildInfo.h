// The program's bundle information as the build stamps it, and the version
// text that the status menu shows from any bundle information.
#pragma once

#include <optional>
#include <string>

#include "platform/Shell.h"

namespace orsolin {

// The information dictionary of this build: "CFBundleShortVersionString" (the
// project version), "CFBundleVersion" (the build number) and, when the build
// knew the source revision, "OrsolinGitCommit" (its short form). On the
// simulated desktop this is what the application's infoDictionary() answers.
platform::InfoDictionary buildInfoDictionary();

// The title of the status menu's version item: "Development build" without a
// text "CFBundleShortVersionString"; otherwise "Version v", followed by the
// text values of "CFBundleVersion" and "OrsolinGitCommit" in parentheses when
// either is present (an empty text counts, other types are skipped).
std::string versionTitle(const std::optional<platform::InfoDictionary>& info);

// The answer of a command-line tool's --version, from this build's stamp:
// "<program> 0.1.0 (build 12, revision abc1234)", the parenthesis holding
// what the build knew.
std::string versionLine(const std::string& program);

}  // namespace orsolin
