#include "tools/orsolin-sim/Svg.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string_view>
#include <vector>

#include <unicode/utf8.h>

#include "platform/AXNames.h"
#include "platform/sim/SimText.h"
#include "tools/orsolin-sim/ScenarioModel.h"

namespace orsolin::simtool {

namespace {

using platform::Rect;
using sim::text::num;

// Whether XML 1.0 allows the character: tab, newline, carriage return,
// U+0020-U+D7FF, U+E000-U+FFFD and U+10000-U+10FFFF.
bool xmlAllows(UChar32 c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The text with every character XML forbids, and every byte that is not
// part of well-formed UTF-8, replaced by U+FFFD.
std::string xmlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const char* data = text.data();
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(data, i, length, c);
    if (c < 0 || !xmlAllows(c)) {
      out += "\uFFFD";
    } else {
      out.append(data + start, static_cast<std::size_t>(i - start));
    }
  }
  return out;
}

// Control characters may not appear in XML even as references: they are
// shown as the timeline shows them ("\n", "\x1b", "\u202e"); what else XML
// forbids (U+FFFE, U+FFFF) becomes U+FFFD, so every picture parses.
std::string escape(const std::string& raw) {
  const std::string text = xmlCharacters(escapeControls(raw));
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Cuts a text to about `chars` characters (UTF-8 aware) with an ellipsis.
std::string fit(const std::string& text, double chars) {
  if (chars < 4) return {};
  std::size_t limit = static_cast<std::size_t>(chars);
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++count > limit) return text.substr(0, i) + "…";
  }
  return text;
}

std::string rectElement(const Rect& r, const std::string& style) {
  return "<rect x=\"" + num(r.minX()) + "\" y=\"" + num(r.minY()) + "\" width=\"" + num(r.width()) + "\" height=\"" +
         num(r.height()) + "\" " + style + "/>\n";
}

std::string textElement(double x, double y, double size, const std::string& text, const std::string& style = {}) {
  return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" font-size=\"" + num(size) + "\"" +
         (style.empty() ? "" : " " + style) + ">" + escape(text) + "</text>\n";
}

// Everything drawn, with a margin and room for the caption above; the font
// size follows the extent.
struct Layout {
  Rect view;
  double minX = 0, minY = 0;
  double font = 1;
};

Layout layout(const sim::Snapshot& snapshot, const std::vector<const sim::WindowSnapshot*>& windows) {
  double minX = 0, minY = 0, maxX = 1, maxY = 1;
  bool first = true;
  auto grow = [&](const Rect& r) {
    if (first) {
      minX = r.minX(), minY = r.minY(), maxX = r.maxX(), maxY = r.maxY();
      first = false;
      return;
    }
    minX = std::min(minX, r.minX());
    minY = std::min(minY, r.minY());
    maxX = std::max(maxX, r.maxX());
    maxY = std::max(maxY, r.maxY());
  };
  for (const auto& s : snapshot.screens) grow(s.frame);
  for (const auto* w : windows) grow(*w->frame);
  double extent = std::max(maxX - minX, maxY - minY);
  double font = std::max(extent / 70, 1.0);
  double margin = font * 2;
  Rect view(minX - margin, minY - margin - font * 2.5, (maxX - minX) + 2 * margin,
            (maxY - minY) + 2 * margin + font * 2.5);
  return Layout{view, minX, minY, font};
}

void drawScreen(std::ostream& svg, const sim::ScreenSnapshot& s, std::size_t i, double font) {
  svg << "<g class=\"screen\" id=\"screen" << i << "\">\n";
  svg << rectElement(s.frame, "fill=\"#f4f4f4\" stroke=\"#333\" stroke-width=\"" + num(font / 6) + "\"");
  svg << rectElement(s.visibleFrame, "fill=\"#dde6f3\" stroke=\"none\"");
  std::string label = "screen " + std::to_string(i + 1);
  if (s.primary) label += ", primary";
  if (s.main) label += ", main";
  label += " " + sim::text::rect(s.frame);
  svg << textElement(s.frame.minX() + font * 0.4, s.frame.maxY() - font * 0.5, font * 0.8, label, "fill=\"#667\"");
  svg << "</g>\n";
}

void drawWindow(std::ostream& svg, const sim::WindowSnapshot& w, double font) {
  const Rect& f = *w.frame;
  std::string stroke = w.main ? "#b05a00" : "#7a6a50";
  double width = w.main ? font / 3 : font / 6;
  svg << "<g class=\"window\" id=\"" << escape(w.id) << "\">\n";
  svg << rectElement(
      f, "fill=\"#fffaf0\" fill-opacity=\"0.92\" stroke=\"" + stroke + "\" stroke-width=\"" + num(width) + "\"");
  double bar = std::min(font * 1.6, f.height());
  svg << rectElement(Rect(f.minX(), f.minY(), f.width(), bar), "fill=\"" + stroke + "\" fill-opacity=\"0.25\"");
  double chars = f.width() / (font * 0.55);
  std::string label = w.id + (w.title.empty() ? "" : " \u2014 " + w.title);
  if (w.main) label += " (main)";
  svg << textElement(f.minX() + font * 0.4, f.minY() + bar * 0.72, font, fit(label, chars), "fill=\"#222\"");
  double y = f.minY() + bar + font * 1.3;
  auto more = [&](const std::string& text, const std::string& style) {
    if (y > f.maxY() - font * 0.3) return;
    svg << textElement(f.minX() + font * 0.4, y, font * 0.8, fit(text, chars * 1.25), style);
    y += font * 1.1;
  };
  more(sim::text::rect(f), "fill=\"#555\"");
  if (!w.subrole.empty() && w.subrole != ax::subrole::kStandardWindow) more(w.subrole, "fill=\"#555\"");
  if (w.shownURL) more(*w.shownURL, "fill=\"#2050a0\"");
  svg << "</g>\n";
}

}  // namespace

std::string drawSvg(const sim::Snapshot& snapshot, const std::string& app, const std::string& caption) {
  std::vector<const sim::WindowSnapshot*> windows;
  for (const auto& w : snapshot.windows)
    if (w.app == app && w.frame) windows.push_back(&w);

  const Layout l = layout(snapshot, windows);
  const Rect& view = l.view;
  const double font = l.font;
  double pixelWidth = 960;
  double pixelHeight = pixelWidth * view.height() / std::max(view.width(), 1.0);

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(pixelWidth) << "\" height=\"" << num(pixelHeight)
      << "\" viewBox=\"" << num(view.minX()) << " " << num(view.minY()) << " " << num(view.width()) << " "
      << num(view.height()) << "\" font-family=\"Helvetica, Arial, sans-serif\">\n";
  svg << "<title>" << escape(caption) << "</title>\n";
  svg << rectElement(view, "fill=\"#ffffff\"");
  svg << textElement(l.minX, l.minY - font * 1.2, font * 1.2, caption, "font-weight=\"bold\" fill=\"#222\"");

  for (std::size_t i = 0; i < snapshot.screens.size(); ++i) drawScreen(svg, snapshot.screens[i], i, font);
  // Back to front, so that the front window is drawn last, on top.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) drawWindow(svg, **it, font);
  svg << "</svg>\n";
  return svg.str();
}

std::string svgFileName(std::size_t index, double seconds, Picture picture) {
  char name[64];
  if (picture == Picture::Start) {
    std::snprintf(name, sizeof name, "%03zu-start.svg", index);
  } else {
    std::snprintf(name, sizeof name, "%03zu-t%.3f%s.svg", index, seconds, picture == Picture::End ? "-end" : "");
  }
  return name;
}

}  // namespace orsolin::simtool
