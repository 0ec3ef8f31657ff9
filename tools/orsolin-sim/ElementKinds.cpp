#include "tools/orsolin-sim/ElementKinds.h"

#include <stdexcept>

#include "platform/sim/SimContent.h"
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
    if (note.title) note.title->set(ax::kLanguage.name, *d.language);
    if (note.body) note.body->set(ax::kLanguage.name, *d.language);
  }
  if (d.editing) builder.startEditingOnceBuilt(note, *d.editing, d.focusRoot, joinPath(e.path, "focusRoot"));
  return nullptr;
}

// An element that keeps its text where its role does (see addElement).
template <const std::string_view& kRole>
SimNode* buildText(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e) {
  return &sim::addElement(parent, kRole, id, e.text, e.frame);
}
SimNode* buildLink(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e) {
  return &sim::addLink(parent, id, e.text, e.details().linkText, e.frame);
}
SimNode* buildNode(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e) {
  return &parent.addNode(e.details().role, id, e.frame);
}

constexpr ElementKindEntry kElementKinds[] = {
    {"staticText", ElementKind::StaticText, "text", buildText<ax::role::kStaticText>},
    {"link", ElementKind::Link, "link", buildLink},
    {"button", ElementKind::Button, "button", buildText<ax::role::kButton>},
    {"checkBox", ElementKind::CheckBox, "checkbox", buildText<ax::role::kCheckBox>},
    {"textArea", ElementKind::TextArea, "textarea", buildText<ax::role::kTextArea>},
    {"textField", ElementKind::TextField, "textfield", buildText<ax::role::kTextField>},
    {"comboBox", ElementKind::ComboBox, "combobox", buildText<ax::role::kComboBox>},
    {"group", ElementKind::Group, "group", buildText<ax::role::kGroup>},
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
