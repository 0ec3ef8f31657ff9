#include "tools/orsolin-sim/ElementKinds.h"

#include <stdexcept>

#include "tools/orsolin-sim/DesktopBuilder.h"
#include "tools/orsolin-sim/JsonReader.h"

namespace orsolin::simtool {

namespace {

using sim::SimNode;

// A note is a structure of the desktop's own (title, body, buttons), made
// whole by addNote; it takes no fields of a plain element.
SimNode* buildNote(DesktopBuilder& builder, SimNode& parent, const std::string& id, const ElementSpec& e) {
  const ElementDetails& d = e.details();
  sim::SimNote& note = sim::SimNote::add(parent, id, e.text, d.noteBody, e.frame);
  const auto& b = d.behaviour;
  if (b.moreShowsEdit) note.behaviour.moreShowsEdit = *b.moreShowsEdit;
  if (b.editDelay) note.behaviour.editDelay = *b.editDelay;
  if (b.editPressesToResume) note.behaviour.editPressesToResume = *b.editPressesToResume;
  if (d.language) {
    if (note.title) note.title->setLanguage(*d.language);
    if (note.body) note.body->setLanguage(*d.language);
  }
  if (d.editing) builder.startEditingOnceBuilt(note, *d.editing, d.focusRoot, joinPath(e.path, "focusRoot"));
  return nullptr;
}

SimNode* buildStaticText(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e) {
  return &parent.addStaticText(id, e.text, e.frame);
}
SimNode* buildLink(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e) {
  return &parent.addLink(id, e.text, e.details().linkText, e.frame);
}
SimNode* buildButton(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e) {
  return &parent.addButton(id, e.text, e.frame);
}
SimNode* buildCheckBox(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e) {
  return &parent.addCheckBox(id, e.text, e.frame);
}
SimNode* buildTextArea(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e) {
  return &parent.addTextArea(id, e.text, e.frame);
}
SimNode* buildTextField(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e) {
  return &parent.addTextField(id, e.text, e.frame);
}
SimNode* buildComboBox(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e) {
  return &parent.addComboBox(id, e.text, e.frame);
}
SimNode* buildGroup(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e) {
  return &parent.addGroup(id, e.frame);
}
SimNode* buildNode(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e) {
  return &parent.addNode(e.details().role, id, e.frame);
}

constexpr ElementKindEntry kElementKinds[] = {
    {"staticText", ElementKind::StaticText, "text", buildStaticText},
    {"link", ElementKind::Link, "link", buildLink},
    {"button", ElementKind::Button, "button", buildButton},
    {"checkBox", ElementKind::CheckBox, "checkbox", buildCheckBox},
    {"textArea", ElementKind::TextArea, "textarea", buildTextArea},
    {"textField", ElementKind::TextField, "textfield", buildTextField},
    {"comboBox", ElementKind::ComboBox, "combobox", buildComboBox},
    {"group", ElementKind::Group, "group", buildGroup},
    {"note", ElementKind::Note, "note", buildNote},
    {"role", ElementKind::Node, "node", buildNode},
};

}  // namespace

std::span<const ElementKindEntry> elementKinds() { return kElementKinds; }

const ElementKindEntry& elementKind(ElementKind kind) {
  for (const auto& entry : kElementKinds)
    if (entry.kind == kind) return entry;
  throw std::logic_error("an element kind without an entry in the table of kinds");
}

}  // namespace orsolin::simtool
