// Texts of the timeline: numbers, points and rectangles as people read them.
// Shared by the simulated desktop and the tools that print what it recorded.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/Geometry.h"

namespace orsolin::sim::text {

// 720 -> "720", 0.5 -> "0.5", 1/3 -> "0.333".
inline std::string num(double v) {
  if (std::isnan(v)) return "nan";
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    std::string s = buf;
    return s == "-0" ? "0" : s;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// 0.25 -> "0.25 s", 0.0123 -> "12.3 ms".
inline std::string seconds(double v) {
  if (v != 0 && std::fabs(v) < 1) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v * 1000);
    std::string s = buf;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s + " ms";
  }
  return num(v) + " s";
}

inline std::string point(const platform::Point& p) { return "(" + num(p.x) + ", " + num(p.y) + ")"; }
inline std::string size(const platform::Size& s) { return "(" + num(s.width) + " x " + num(s.height) + ")"; }
inline std::string rect(const platform::Rect& r) {
  return "(" + num(r.minX()) + ", " + num(r.minY()) + ", " + num(r.width()) + ", " + num(r.height()) + ")";
}
inline std::string range(const platform::CFRange& r) {
  return "{" + std::to_string(r.location) + ", " + std::to_string(r.length) + "}";
}

}  // namespace orsolin::sim::text
