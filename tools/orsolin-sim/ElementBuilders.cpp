#include "tools/orsolin-sim/ElementBuilders.h"

#include <stdexcept>

#include "platform/sim/SimContent.h"
#include "tools/orsolin-sim/DesktopBuilder.h"
#include "tools/orsolin-sim/ScenarioModel.h"

namespace orsolin::simtool {

namespace {

using sim::SimNode;

// A note is a structure of the desktop's own (title, body, buttons), made
// whole by addNote; it takes no fields of a plain element.
SimNode* buildNote(DesktopBuilder& builder, SimNode& parent, const std::string& id, const ElementSpec& e,
                   const std::string& path) {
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
  if (d.editing) builder.startEditingOnceBuilt(note, simEditMode(*d.editing), d.focusRoot, joinPath(path, "focusRoot"));
  return nullptr;
}

// An element that keeps its text where its role does (see addElement).
template <const std::string_view& kRole>
SimNode* buildText(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e, const std::string&) {
  return &sim::addElement(parent, kRole, id, e.text, e.frame);
}
SimNode* buildLink(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e, const std::string&) {
  return &sim::addLink(parent, id, e.text, e.details().linkText, e.frame);
}
SimNode* buildNode(DesktopBuilder&, SimNode& parent, const std::string& id, const ElementSpec& e, const std::string&) {
  return &parent.addNode(e.text, id, e.frame);
}

constexpr ElementBuilder kBuilders[] = {
    {ElementKind::StaticText, buildText<ax::role::kStaticText>},
    {ElementKind::Link, buildLink},
    {ElementKind::Button, buildText<ax::role::kButton>},
    {ElementKind::CheckBox, buildText<ax::role::kCheckBox>},
    {ElementKind::TextArea, buildText<ax::role::kTextArea>},
    {ElementKind::TextField, buildText<ax::role::kTextField>},
    {ElementKind::ComboBox, buildText<ax::role::kComboBox>},
    {ElementKind::Group, buildText<ax::role::kGroup>},
    {ElementKind::Note, buildNote},
    {ElementKind::Node, buildNode},
};

}  // namespace

std::span<const ElementBuilder> elementBuilders() { return kBuilders; }

BuildElement builderOf(ElementKind kind) {
  for (const auto& entry : kBuilders)
    if (entry.kind == kind) return entry.build;
  throw std::logic_error("an element kind without a builder in the simulator");
}

}  // namespace orsolin::simtool
