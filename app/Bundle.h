// The two bundle identifiers the program knows: its own, which names the
// subsystem of every log line, and the reader's, the only application whose
// clicks and pastes are handled.
#pragma once

namespace orsolin {

inline constexpr const char* kBundleIdentifier = "org.orsolin.Orsolin";
inline constexpr const char* kReaderBundleIdentifier = "org.jw.jwlibrary";

}  // namespace orsolin
