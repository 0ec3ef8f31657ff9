#include "platform/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/UTF8Character.h"

namespace orsolin::platform {

namespace {

// One character of a laid-out text.
struct Glyph {
  std::int64_t start = 0;  // UTF-16 offset
  int units = 1;           // UTF-16 units: 2 for a surrogate pair
  bool newline = false;
  std::int64_t line = 0;
  std::int64_t column = 0;
};

// Reads the text as UTF8Character does (an ill-formed part is one
// replacement character) and places every character on the monospace grid.
std::vector<Glyph> layOut(const std::string& text, std::int64_t perLine, std::int64_t& utf16Length) {
  std::vector<Glyph> glyphs;
  std::int64_t offset = 0, line = 0, column = 0;
  for (std::size_t i = 0; i < text.size();) {
    const UTF8Character character = UTF8Character::read(text, i);
    Glyph g;
    g.start = offset;
    g.units = character.units();
    if (character.codePoint == '\n') {
      g.newline = true;
      g.line = line;
      g.column = column;
      ++line;
      column = 0;
    } else {
      if (column >= perLine) {
        ++line;
        column = 0;
      }
      g.line = line;
      g.column = column;
      ++column;
    }
    glyphs.push_back(g);
    offset += g.units;
    i += character.bytes;
  }
  utf16Length = offset;
  return glyphs;
}

std::int64_t charsPerLine(double width, const TextLayout& layout) {
  double cw = layout.charWidth > 0 ? layout.charWidth : 1;
  double n = std::floor(width / cw);
  if (!(n >= 1)) return 1;
  if (n > 1e9) return 1000000000;
  return static_cast<std::int64_t>(n);
}

Rect unite(const Rect& a, const Rect& b) {
  double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

std::int64_t TextLayout::lineCount(const std::string& text, double width) const {
  std::int64_t length = 0;
  auto glyphs = layOut(text, charsPerLine(width, *this), length);
  if (glyphs.empty()) return 1;
  const Glyph& last = glyphs.back();
  return last.line + 1 + (last.newline ? 1 : 0);
}

std::optional<Rect> TextLayout::boundsForRange(const std::string& text, const Rect& frame, CFRange range) const {
  const double cw = charWidth > 0 ? charWidth : 1;
  const double lh = lineHeight;
  std::int64_t total = 0;
  auto glyphs = layOut(text, charsPerLine(frame.width(), *this), total);
  if (range.location < 0 || range.length < 0 || range.location > total || range.length > total - range.location) {
    return std::nullopt;
  }
  const Point origin = frame.origin;
  auto box = [&](const Glyph& g) {
    return Rect(origin.x + static_cast<double>(g.column) * cw, origin.y + static_cast<double>(g.line) * lh,
                g.newline ? 0 : cw, lh);
  };
  if (range.length == 0) {
    for (const auto& g : glyphs) {
      if (g.start <= range.location && range.location < g.start + g.units) {
        Rect r = box(g);
        r.size.width = 0;
        return r;
      }
    }
    if (glyphs.empty()) return Rect(origin.x, origin.y, 0, lh);
    const Glyph& last = glyphs.back();
    if (last.newline) return Rect(origin.x, origin.y + static_cast<double>(last.line + 1) * lh, 0, lh);
    return Rect(origin.x + static_cast<double>(last.column + 1) * cw, origin.y + static_cast<double>(last.line) * lh, 0,
                lh);
  }
  const std::int64_t end = range.location + range.length;
  std::optional<Rect> visible, breaks;
  for (const auto& g : glyphs) {
    if (g.start >= end || g.start + g.units <= range.location) continue;
    auto& into = g.newline ? breaks : visible;
    into = into ? unite(*into, box(g)) : box(g);
  }
  if (visible) return visible;
  return breaks;
}

}  // namespace orsolin::platform
