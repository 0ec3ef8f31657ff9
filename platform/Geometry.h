// Points, sizes, rectangles and ranges as the platform passes them
// (CGPoint, CGSize, CGRect, CFRange), with the rectangle functions the
// program uses (CGRectContainsPoint, CGRectInset).
#pragma once

#include <cstdint>

namespace orsolin::platform {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  double width() const { return size.width; }
  double height() const { return size.height; }

  friend bool operator==(const Rect&, const Rect&) = default;
};

// UTF-16 range of a text.
struct CFRange {
  std::int64_t location = 0;
  std::int64_t length = 0;
  friend bool operator==(const CFRange&, const CFRange&) = default;
};

// CGRectContainsPoint: the minimum edges are inside, the maximum edges outside.
inline bool rectContainsPoint(const Rect& r, const Point& p) {
  return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// CGRectInset: a negative inset grows the rectangle.
inline Rect rectInset(const Rect& r, double dx, double dy) {
  return Rect(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}

}  // namespace orsolin::platform
