// Small pieces of text the runner's lines share.
#pragma once

#include <cstdio>
#include <string>

namespace orsolin::simtool {

inline std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// A virtual time as the runner's own lines show it: "1.300s".
inline std::string secondsText(double t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3fs", t);
  return buf;
}

}  // namespace orsolin::simtool
