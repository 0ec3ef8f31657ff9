#include "platform/sim/SimNote.h"

#include <algorithm>

#include "platform/AXNames.h"
#include "platform/UTF8Character.h"
#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/SimContent.h"
#include "platform/sim/SimContext.h"

namespace orsolin::sim {

using platform::utf16Length;

void SimNote::startEditing(EditMode editMode, SimNode* root) {
  if (!more || !container) return;
  SimApp* app = more->app();
  if (app) {
    for (const auto& other : app->notes()) {
      if (other.get() != this && other->editing()) other->stopEditing();
    }
  }
  if (field) stopEditing();
  std::size_t index = 0;
  for (SimNode* part : {more, title, body}) {
    if (part && part->parent() == container) index = std::max(index, indexInParent(*part) + 1);
  }
  std::string text = body ? body->text(ax::kValue.name) : std::string();
  switch (editMode) {
    case EditMode::TextArea:
    case EditMode::TextField: {
      field = &container->insertNode(index, editMode == EditMode::TextArea ? ax::role::kTextArea : ax::role::kTextField,
                                     id + ".editor");
      field->set(ax::kValue.name, text);
      if (app) {
        app->setFocused(*field, true);
      } else {
        field->set(ax::kFocused.name, AXAttributeValue{true});
      }
      field->set(ax::kSelectedTextRange.name, AXAttributeValue{AXValue{CFRange{utf16Length(text), 0}}});
      break;
    }
    case EditMode::TagBox:
      field = &container->insertNode(index, ax::role::kCheckBox, id + ".tag");
      field->set(ax::kDescription.name, "Add Tag");
      break;
  }
  mode = editMode;
  focusRoot = root ? root : (focusRoot ? focusRoot : container);
  if (!focusRoot->stored(ax::kSelectedTextRange.name)) {
    focusRoot->set(ax::kSelectedTextRange.name, AXAttributeValue{AXValue{CFRange{0, 0}}});
  }
  if (app) app->setFocusedElement(focusRoot);
  SimNode* window = more->window();
  more->context().record(kinds::kReader,
                         {{"what", "editingStarted"},
                          {"note", id},
                          {"window", nameOrNull(window)},
                          {"mode", editMode == EditMode::TagBox      ? "tagBox"
                                   : editMode == EditMode::TextField ? "textField"
                                                                     : "textArea"}},
                         "note " + id + " is being edited");
}

void SimNote::stopEditing() {
  if (!field) return;
  SimNode* old = field;
  field = nullptr;
  old->remove();
  SimApp* app = more ? more->app() : nullptr;
  if (app && focusRoot && app->focusedElement() == focusRoot) app->setFocusedElement(nullptr);
  if (more) {
    more->context().record(kinds::kReader,
                           {{"what", "editingEnded"}, {"note", id}, {"window", nameOrNull(more->window())}},
                           "note " + id + " is no longer edited");
  }
}

SimNode* SimNote::editButton() const {
  SimApp* app = more ? more->app() : nullptr;
  if (!app || app->editFor_ != this) return nullptr;
  auto button = app->editButton_.lock();
  return button && button->attached() ? button.get() : nullptr;
}

SimNode* SimNote::replaceButton() {
  SimNode* old = more;
  SimNode* parent = old->parent() ? old->parent() : container;
  std::size_t index = old->parent() ? indexInParent(*old) : parent->children().size();
  SimNode& fresh = parent->insertNode(index, ax::role::kButton, old->id(), old->frame());
  fresh.set(ax::kDescription.name, old->text(ax::kDescription.name));
  if (old->extras_) fresh.onPress(old->extras_->onPress);
  more = &fresh;
  return old;
}

SimNode& SimNote::rebuildButton() {
  replaceButton()->remove();
  return *more;
}

SimNode& SimNote::rebuildButton(SimNode& parent, std::size_t index) {
  SimNode* old = replaceButton();
  old->onPress(nullptr);
  old->moveTo(parent, index);
  return *more;
}

SimNote& SimNote::add(SimNode& container, std::string id, std::string title, std::string body,
                      std::optional<Rect> frame) {
  std::optional<Rect> box = frame;
  if (!box) {
    if (auto text = container.autoFrame(ax::role::kStaticText, container.children().size(), body)) {
      box = Rect(text->minX(), text->minY(), text->width(), 24 + (body.empty() ? 0 : text->height()));
    }
  }
  auto part = [&](double x, double y, double w, double h) -> std::optional<Rect> {
    if (!box) return std::nullopt;
    return Rect(x, y, std::max(w, 1.0), std::max(h, 1.0));
  };
  const Rect b = box.value_or(Rect());
  auto note = std::make_unique<SimNote>();
  note->id = id;
  note->container = &container;
  note->more = &addElement(container, ax::role::kButton, id + ".more", "More", part(b.maxX() - 24, b.minY(), 24, 20));
  note->title =
      &addElement(container, ax::role::kStaticText, id + ".title", title, part(b.minX(), b.minY(), b.width() - 28, 20));
  if (!body.empty()) {
    note->body = &addElement(container, ax::role::kStaticText, id + ".body", body,
                             part(b.minX(), b.minY() + 24, b.width(), b.height() - 24));
  }
  SimApp* app = container.app();
  note->behaviour = app ? app->defaultNoteBehaviour() : NoteBehaviour{};
  SimNote* ptr = note.get();
  note->more->onPress([app, ptr](SimNode&) {
    if (app) app->moreButtonPressed(*ptr);
  });
  if (!app) return container.context().keepNote(std::shared_ptr<SimNote>(std::move(note)));
  return app->registerNote(std::move(note));
}

}  // namespace orsolin::sim
