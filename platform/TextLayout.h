// The layout model of a text on screen, as the simulated desktop answers
// "AXBoundsForRange" with it and as scenarios describe it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Geometry.h"

namespace orsolin::platform {

// The layout model of a node's text for "AXBoundsForRange".
//
// The text is the node's "AXValue" when that is a text, else its
// "AXDescription". It is set in a monospace font from the top-left corner of
// the node's frame: every character (Unicode code point, read as
// UTF8Character.h says; a surrogate pair is one character of two UTF-16
// units) is `charWidth` wide, every line
// `lineHeight` high. A line holds floor(frame width / charWidth) characters
// (at least one) and breaks there, in the middle of a word if need be; a
// "\n" ends a line too and takes no room.
//
// The rectangle of a UTF-16 range is the union of the boxes of the
// characters it touches (a range starting or ending inside a surrogate pair
// takes the whole pair); an empty range gives a zero-width box at its
// position (at the end of the text: just after the last character). A range
// reaching past the end of the text is refused.
struct TextLayout {
  double charWidth = 7;
  double lineHeight = 16;

  // The lines the text takes in a frame `width` wide (at least one; a
  // trailing "\n" begins one more).
  std::int64_t lineCount(const std::string& text, double width) const;
  // The rectangle of a UTF-16 range of the text set in `frame`; absent when
  // the range is outside the text.
  std::optional<Rect> boundsForRange(const std::string& text, const Rect& frame, CFRange range) const;

  friend bool operator==(const TextLayout&, const TextLayout&) = default;
};

}  // namespace orsolin::platform
