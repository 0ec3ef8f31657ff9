// Content of the simulated reader's windows, built on SimNode::addNode: the
// elements that carry a text, links and menus. Each appends to `parent` and
// answers the new node; without a frame it is placed as addNode places it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sim/SimNode.h"

namespace orsolin::sim {

// An element of `role` with `text` where the role keeps it: description and
// value for static text ("AXStaticText"), the description of buttons and
// check boxes, the value of text areas, text fields and combo boxes. Other
// roles (a group...) keep no text.
SimNode& addElement(SimNode& parent, std::string_view role, std::string id, std::string text = {},
                    std::optional<Rect> frame = std::nullopt);
// "AXLink" with "AXURL" (a URL value) and, when `text` is not empty, the text
// as its description and a static text child `id`+".text" filling the link.
SimNode& addLink(SimNode& parent, std::string id, std::string url, std::string text = {},
                 std::optional<Rect> frame = std::nullopt);
// A menu bar item of a menu bar, and the menu below it (answered).
SimNode& addMenu(SimNode& menuBar, std::string id, std::string title);
// An item of a menu. `cmdChar` empty: no shortcut.
SimNode& addMenuItem(SimNode& menu, std::string id, std::string title, std::string cmdChar = {},
                     std::int64_t cmdModifiers = 0);

}  // namespace orsolin::sim
