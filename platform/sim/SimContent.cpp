#include "platform/sim/SimContent.h"

#include <utility>

#include "platform/AXNames.h"

namespace orsolin::sim {

namespace {

// Where a role keeps the text it is built with.
struct TextPlace {
  std::string_view role;
  bool description;
  bool value;
};

constexpr TextPlace kTextPlaces[] = {
    {ax::role::kStaticText, true, true}, {ax::role::kButton, true, false},    {ax::role::kCheckBox, true, false},
    {ax::role::kTextArea, false, true},  {ax::role::kTextField, false, true}, {ax::role::kComboBox, false, true},
};

}  // namespace

SimNode& addElement(SimNode& parent, std::string_view role, std::string id, std::string text,
                    std::optional<Rect> frame) {
  for (const auto& place : kTextPlaces) {
    if (place.role != role) continue;
    const AXAttributeValue value{std::move(text)};
    if (place.description && place.value) {
      return parent.addNode(role, std::move(id), frame, {{ax::kDescription.name, value}, {ax::kValue.name, value}});
    }
    return parent.addNode(role, std::move(id), frame, {{place.value ? ax::kValue.name : ax::kDescription.name, value}});
  }
  return parent.addNode(role, std::move(id), frame);
}

SimNode& addLink(SimNode& parent, std::string id, std::string url, std::string text, std::optional<Rect> frame) {
  std::string childId = id + ".text";
  const AXAttributeValue urlValue{platform::URLValue{std::move(url)}};
  if (text.empty()) return parent.addNode(ax::role::kLink, std::move(id), frame, {{ax::kURL.name, urlValue}});
  const AXAttributeValue textValue{std::move(text)};
  SimNode& link = parent.addNode(ax::role::kLink, std::move(id), frame,
                                 {{ax::kURL.name, urlValue}, {ax::kDescription.name, textValue}});
  link.addNode(ax::role::kStaticText, std::move(childId), link.frame(),
               {{ax::kDescription.name, textValue}, {ax::kValue.name, textValue}});
  return link;
}

SimNode& addMenu(SimNode& menuBar, std::string id, std::string title) {
  std::string menuId = id + ".menu";
  SimNode& item = menuBar.addNode(ax::role::kMenuBarItem, std::move(id), std::nullopt,
                                  {{ax::kTitle.name, AXAttributeValue{std::move(title)}}});
  return item.addNode(ax::role::kMenu, std::move(menuId));
}

SimNode& addMenuItem(SimNode& menu, std::string id, std::string title, std::string cmdChar, std::int64_t cmdModifiers) {
  const AXAttributeValue titleValue{std::move(title)};
  if (cmdChar.empty())
    return menu.addNode(ax::role::kMenuItem, std::move(id), std::nullopt, {{ax::kTitle.name, titleValue}});
  return menu.addNode(ax::role::kMenuItem, std::move(id), std::nullopt,
                      {{ax::kTitle.name, titleValue},
                       {ax::kMenuItemCmdChar.name, AXAttributeValue{std::move(cmdChar)}},
                       {ax::kMenuItemCmdModifiers.name, AXAttributeValue{cmdModifiers}}});
}

}  // namespace orsolin::sim
