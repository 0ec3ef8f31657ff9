#include "tools/scenario/ElementKinds.h"

#include <stdexcept>

#include "tools/scenario/JsonReader.h"

namespace orsolin::scenario {

namespace {

constexpr ElementKindEntry kElementKinds[] = {
    {"staticText", ElementKind::StaticText, "text"},
    {"link", ElementKind::Link, "link"},
    {"button", ElementKind::Button, "button"},
    {"checkBox", ElementKind::CheckBox, "checkbox"},
    {"textArea", ElementKind::TextArea, "textarea"},
    {"textField", ElementKind::TextField, "textfield"},
    {"comboBox", ElementKind::ComboBox, "combobox"},
    {"group", ElementKind::Group, "group"},
    {"note", ElementKind::Note, "note"},
    {"role", ElementKind::Node, "node"},
};

}  // namespace

std::span<const ElementKindEntry> elementKinds() { return kElementKinds; }

const ElementKindEntry& elementKind(ElementKind kind) {
  for (const auto& entry : kElementKinds)
    if (entry.kind == kind) return entry;
  throw std::logic_error("an element kind without an entry in the table of kinds");
}

std::string childrenPath(const std::string& elementPath, const ElementSpec& element) {
  return joinPath(elementPath, element.kind == ElementKind::Group ? "group" : "children");
}

}  // namespace orsolin::scenario
