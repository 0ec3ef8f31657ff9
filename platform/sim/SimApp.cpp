#include "platform/sim/SimApp.h"

#include <algorithm>

#include "platform/AXNames.h"
#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimContext.h"
#include "platform/sim/SimText.h"

namespace orsolin::sim {

SimApp::SimApp(SimContext& context, std::optional<std::string> bundleIdentifier, std::string name, std::int32_t pid,
               std::optional<std::string> bundleURL)
    : context_(&context),
      bundleIdentifier_(std::move(bundleIdentifier)),
      name_(std::move(name)),
      pid_(pid),
      bundleURL_(std::move(bundleURL)) {
  node_ = SimNode::make(context, this, bundleIdentifier_.value_or(name_));
  node_->isRoot_ = true;
  node_->set(ax::kRole.name, std::string(ax::role::kApplication));
  node_->set(ax::kTitle.name, name_);
}

SimApp::~SimApp() = default;

void SimApp::quit() {
  running_ = false;
  node_->faults().setDead(true);
}

void SimApp::setAccessibilityCost(Micros cost) { cost_ = std::max<Micros>(cost, 0); }

void SimApp::addBusy(Micros from, Micros until, Micros cost) {
  stalls_.addBusy(from, until, std::max<Micros>(cost, 0));
}

Micros SimApp::accessibilityCostAt(Micros at) const { return stalls_.busyCost(at).value_or(cost_); }

void SimApp::addUnresponsive(Micros from, Micros until) { stalls_.addUnresponsive(from, until); }

void SimApp::refuseNotifications(platform::AXError error, std::optional<Micros> until) {
  notificationRefusal_ = error;
  notificationRefusalUntil_ = until;
}

std::optional<platform::AXError> SimApp::notificationRefusal(Micros at) const {
  if (!notificationRefusal_ || (notificationRefusalUntil_ && at >= *notificationRefusalUntil_)) return std::nullopt;
  return notificationRefusal_;
}

Micros SimApp::answersFrom(Micros at) const { return stalls_.answersFrom(at); }

platform::RunningApplication SimApp::running() const {
  return platform::RunningApplication{bundleIdentifier_, pid_, bundleURL_};
}

Element SimApp::element() { return node_->element(); }

SimNode& SimApp::addWindow(std::string id, Rect frame, std::string_view subrole, std::string title) {
  auto window = SimNode::make(*context_, this, std::move(id));
  window->isWindow_ = true;
  window->set(ax::kRole.name, std::string(ax::role::kWindow));
  if (!subrole.empty()) window->set(ax::kSubrole.name, std::string(subrole));
  window->set(ax::kTitle.name, std::move(title));
  window->frame_ = frame;
  std::size_t front = menuBar() ? 1 : 0;
  SimNode& ref = node_->adopt(front, std::move(window));
  ++windowsOpened_;
  context_->record(kinds::kWindow, {{"change", "added"}, {"app", node_->id()}, {"window", ref.id()}},
                   ref.id() + " opened");
  context_->windowFrameChanged(this, ref.id(), frame);
  if (!mainWindow()) setMainWindow(&ref);
  return ref;
}

std::vector<SimNode*> SimApp::windows() const {
  std::vector<SimNode*> out;
  for (const auto& child : node_->children()) {
    if (child->isWindow_) out.push_back(child.get());
  }
  return out;
}

SimNode* SimApp::window(std::string_view id) const {
  for (SimNode* w : windows()) {
    if (w->id() == id) return w;
  }
  return nullptr;
}

void SimApp::closeWindow(SimNode& window) { window.remove(); }

void SimApp::windowRemoved(SimNode& window) {
  context_->record(kinds::kWindow, {{"change", "removed"}, {"app", node_->id()}, {"window", window.id()}},
                   window.id() + " closed");
  if (main_ == &window) {
    auto rest = windows();
    setMainWindow(rest.empty() ? nullptr : rest.front());
  }
  if (focusedWindow_ == &window) focusedWindow_ = main_;
}

void SimApp::raise(SimNode& window) {
  if (window.parent() != node_.get() || !window.isWindow_) return;
  std::size_t front = menuBar() ? 1 : 0;
  if (indexInParent(window) == front) return;
  auto self = window.shared_from_this();
  auto& children = node_->children_;
  children.erase(std::remove(children.begin(), children.end(), self), children.end());
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(front), self);
  context_->record(kinds::kWindow, {{"change", "raised"}, {"app", node_->id()}, {"window", window.id()}},
                   window.id() + " brought to the front");
}

SimNode* SimApp::mainWindow() const { return main_ && main_->attached() ? main_ : nullptr; }

void SimApp::setMainWindow(SimNode* window) {
  SimNode* previous = mainWindow();
  main_ = window;
  focusedWindow_ = window;
  if (previous == window) return;
  if (window) {
    context_->record(kinds::kWindow, {{"change", "main"}, {"app", node_->id()}, {"window", window->id()}},
                     window->id() + " is the main window of " + node_->id());
  }
  mainWindowChanged(previous, window);
}

SimNode* SimApp::focusedWindow() const {
  return focusedWindow_ && focusedWindow_->attached() ? focusedWindow_ : nullptr;
}

SimNode* SimApp::focusedElement() const {
  return focusedElement_ && focusedElement_->attached() ? focusedElement_.get() : nullptr;
}

void SimApp::setFocusedElement(SimNode* node) {
  const bool moved = focusedElement_.get() != node;
  focusedElement_ = node ? node->shared_from_this() : nullptr;
  if (moved) context_->postNotification(node ? *node : *node_, ax::kFocusedUIElementChanged.name);
}

void SimApp::setFocused(SimNode& node, bool focused) {
  const auto was = node.stored(ax::kFocused.name);
  const bool* wasFocused = was ? was->get<bool>() : nullptr;
  node.set(ax::kFocused.name, AXAttributeValue{focused});
  if (focused && !(wasFocused && *wasFocused)) context_->postNotification(node, ax::kFocusedUIElementChanged.name);
}

void SimApp::focus(SimNode* node) {
  if (SimNode* old = focusedElement(); old && old != node) setFocused(*old, false);
  setFocusedElement(node);
  if (node) setFocused(*node, true);
}

SimNode* SimApp::menuBar() const {
  for (const auto& child : node_->children()) {
    if (child->isMenuBar_) return child.get();
  }
  return nullptr;
}

SimNode& SimApp::addMenuBar(std::string id) {
  if (SimNode* existing = menuBar()) return *existing;
  auto bar = SimNode::make(*context_, this, std::move(id));
  bar->isMenuBar_ = true;
  bar->set(ax::kRole.name, std::string(ax::role::kMenuBar));
  return node_->adopt(0, std::move(bar));
}

bool SimApp::isFrontmost() const { return context_->frontmost() == this; }

SimNode* SimApp::find(std::string_view id) const { return running_ ? node_->find(id) : nullptr; }

SimNote* SimApp::note(std::string_view id) const {
  for (const auto& n : notes_) {
    if (n->id == id) return n.get();
  }
  return nullptr;
}

SimNote& SimApp::registerNote(std::unique_ptr<SimNote> note) {
  notes_.push_back(std::move(note));
  return *notes_.back();
}

SimNode* SimApp::windowForNextURL() const { return mainWindow(); }

void SimApp::openURLs(const std::vector<std::string>& urls) {
  for (const auto& url : urls) showURL(url);
}

void SimApp::showURL(const std::string& url) {
  if (!running_) return;
  SimNode* window = mainWindow();
  shown_.emplace_back(window ? window->shared_from_this() : nullptr, url);
  context_->record(kinds::kShow, {{"app", node_->id()}, {"url", url}, {"window", nameOrNull(window)}},
                   node_->id() + " shows " + url + (window ? " in " + window->id() : " (no window)"));
}

std::vector<std::string> SimApp::shownURLs(const SimNode& window) const {
  std::vector<std::string> out;
  for (const auto& [w, url] : shown_) {
    if (w.get() == &window) out.push_back(url);
  }
  return out;
}

void SimApp::mainWindowChanged(SimNode*, SimNode*) {}

void SimApp::moreButtonPressed(SimNote& note) {
  if (!running_) return;
  if (!note.behaviour.moreShowsEdit) {
    context_->record(kinds::kReader,
                     {{"what", "moreWithoutEdit"}, {"note", note.id}, {"window", nameOrNull(note.more->window())}},
                     "More of " + note.id + " shows no Edit button");
    return;
  }
  if (note.behaviour.editDelay > 0) {
    context_->queue().scheduleDesktopTask(note.behaviour.editDelay, [this, &note] { showEditButton(note); });
  } else {
    showEditButton(note);
  }
}

void SimApp::showEditButton(SimNote& note) {
  if (!running_) return;
  SimNode* window = note.more ? note.more->window() : nullptr;
  if (!window || !window->attached()) return;
  if (auto old = editButton_.lock()) old->remove();
  std::optional<Rect> frame;
  if (note.more->frame()) {
    const Rect& m = *note.more->frame();
    frame = Rect(m.maxX() - 60, m.maxY() + 2, 60, 20);
  }
  SimNode& edit = window->addNode(ax::role::kButton, note.id + ".edit", frame);
  edit.set(ax::kDescription.name, "Edit");
  SimNote* ptr = &note;
  edit.onPress([this, ptr](SimNode&) { editButtonPressed(*ptr); });
  editButton_ = edit.shared_from_this();
  editFor_ = &note;
  note.presses = 0;
  context_->record(kinds::kReader, {{"what", "editShown"}, {"note", note.id}, {"window", window->id()}},
                   "Edit button shown for " + note.id + " in " + window->id());
}

void SimApp::editButtonPressed(SimNote& note) {
  if (!running_) return;
  ++note.presses;
  const auto& limit = note.behaviour.editPressesToResume;
  bool resumes = limit && static_cast<std::size_t>(std::max(*limit, 0)) <= note.presses;
  context_->record(kinds::kReader,
                   {{"what", "editPressed"}, {"note", note.id}, {"presses", note.presses}, {"resumes", resumes}},
                   "Edit of " + note.id + " pressed (" + std::to_string(note.presses) + ")");
  if (!resumes) return;
  if (auto button = editButton_.lock(); button && editFor_ == &note) {
    button->remove();
    editButton_.reset();
    editFor_ = nullptr;
  }
  note.startEditing(note.mode);
  context_->record(kinds::kReader,
                   {{"what", "editingResumed"}, {"note", note.id}, {"window", nameOrNull(note.more->window())}},
                   "editing of " + note.id + " resumed");
}

}  // namespace orsolin::sim
