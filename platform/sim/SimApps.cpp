#include "platform/sim/SimApps.h"

#include <algorithm>

#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimText.h"

namespace orsolin::sim {

namespace {
std::int64_t utf16Length(const std::string& text) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

nlohmann::json nameOrNull(const SimNode* node) { return node ? nlohmann::json(node->id()) : nlohmann::json(nullptr); }
}  // namespace

// -------------------------------------------------------------------- SimNote

SimNote& SimNode::addNote(std::string id, std::string title, std::string body, std::optional<Rect> frame) {
  std::optional<Rect> box = frame;
  if (!box) {
    if (auto text = autoFrame("AXStaticText", children_.size(), &body)) {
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
  note->container = this;
  note->more = &build(children_.size(), "AXButton", id + ".more", part(b.maxX() - 24, b.minY(), 24, 20), nullptr);
  note->more->setDescription("More");
  note->title = &build(children_.size(), "AXStaticText", id + ".title", part(b.minX(), b.minY(), b.width() - 28, 20),
                       &title);
  note->title->setText(title);
  if (!body.empty()) {
    note->body =
        &build(children_.size(), "AXStaticText", id + ".body", part(b.minX(), b.minY() + 24, b.width(), b.height() - 24),
               &body);
    note->body->setText(body);
  }
  SimApp* app = app_;
  note->behaviour = app ? app->defaultNoteBehaviour() : NoteBehaviour{};
  SimNote* ptr = note.get();
  note->more->onPress([app, ptr](SimNode&) {
    if (app) app->moreButtonPressed(*ptr);
  });
  if (!app) return desktop_->keepNote(std::move(note));
  return app->registerNote(std::move(note));
}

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
    if (part && part->parent() == container) index = std::max(index, part->indexInParent() + 1);
  }
  std::string text = body ? body->text("AXValue") : std::string();
  switch (editMode) {
    case EditMode::TextArea:
    case EditMode::TextField: {
      field = &container->insertNode(index, editMode == EditMode::TextArea ? "AXTextArea" : "AXTextField",
                                     id + ".editor");
      field->setValue(text);
      field->setFocused(true);
      field->setSelectedTextRange(CFRange{utf16Length(text), 0});
      break;
    }
    case EditMode::TagBox:
      field = &container->insertNode(index, "AXCheckBox", id + ".tag");
      field->setDescription("Add Tag");
      break;
  }
  mode = editMode;
  focusRoot = root ? root : (focusRoot ? focusRoot : container);
  if (!focusRoot->stored("AXSelectedTextRange")) focusRoot->setSelectedTextRange(CFRange{0, 0});
  if (app) app->setFocusedElement(focusRoot);
  SimNode* window = more->window();
  more->desktop().record("reader",
                         {{"what", "editingStarted"}, {"note", id}, {"window", nameOrNull(window)},
                          {"mode", editMode == EditMode::TagBox     ? "tagBox"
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
    more->desktop().record("reader", {{"what", "editingEnded"}, {"note", id}, {"window", nameOrNull(more->window())}},
                           "note " + id + " is no longer edited");
  }
}

SimNode* SimNote::editButton() const {
  SimApp* app = more ? more->app() : nullptr;
  if (!app || app->editFor_ != this) return nullptr;
  auto button = app->editButton_.lock();
  return button && button->attached() ? button.get() : nullptr;
}

SimNode& SimNote::rebuildButton() {
  SimNode* old = more;
  SimNode* parent = old->parent() ? old->parent() : container;
  std::size_t index = old->parent() ? old->indexInParent() : parent->children().size();
  SimNode& fresh = parent->insertNode(index, "AXButton", old->id(), old->frame());
  fresh.setDescription(old->description());
  fresh.onPress(old->onPress_);
  more = &fresh;
  old->remove();
  return fresh;
}

// --------------------------------------------------------------------- SimApp

SimApp::SimApp(SimDesktop& desktop, std::optional<std::string> bundleIdentifier, std::string name, std::int32_t pid,
               std::optional<std::string> bundleURL)
    : desktop_(&desktop),
      bundleIdentifier_(std::move(bundleIdentifier)),
      name_(std::move(name)),
      pid_(pid),
      bundleURL_(std::move(bundleURL)) {
  node_ = desktop.makeNode(this, bundleIdentifier_.value_or(name_));
  node_->isRoot_ = true;
  node_->setRole("AXApplication");
  node_->setTitle(name_);
}

SimApp::~SimApp() = default;

void SimApp::setAccessibilityCost(double seconds) { cost_ = toMicros(seconds); }

void SimApp::addBusy(double from, double until, double seconds) {
  const Micros start = toMicros(from);
  const Micros end = toMicros(until);
  if (end > start) busy_.push_back(Busy{start, end, toMicros(seconds)});
}

Micros SimApp::accessibilityCostAt(Micros at) const {
  for (const auto& period : busy_) {
    if (period.from <= at && at < period.until) return period.cost;
  }
  return cost_;
}

void SimApp::addUnresponsive(double from, double until) {
  const Micros start = toMicros(from);
  const Micros end = toMicros(until);
  if (end > start) unresponsive_.emplace_back(start, end);
}

Micros SimApp::answersFrom(Micros at) const {
  // Periods may touch or overlap: follow them until the application is free.
  for (bool moved = true; moved;) {
    moved = false;
    for (const auto& [start, end] : unresponsive_) {
      if (start <= at && at < end) {
        at = end;
        moved = true;
      }
    }
  }
  return at;
}

platform::RunningApplication SimApp::running() const {
  return platform::RunningApplication{bundleIdentifier_, pid_, bundleURL_};
}

Element SimApp::element() { return node_->element(); }

SimNode& SimApp::addWindow(std::string id, Rect frame, std::string subrole, std::string title) {
  auto window = desktop_->makeNode(this, std::move(id));
  window->isWindow_ = true;
  window->setRole("AXWindow");
  if (!subrole.empty()) window->setSubrole(std::move(subrole));
  window->setTitle(std::move(title));
  window->frame_ = frame;
  std::size_t front = menuBar() ? 1 : 0;
  SimNode& ref = node_->adopt(front, std::move(window));
  ++windowsOpened_;
  desktop_->record("window", {{"change", "added"}, {"app", node_->id()}, {"window", ref.id()}},
                   ref.id() + " opened");
  desktop_->windowFrameChanged(ref);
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
  desktop_->record("window", {{"change", "removed"}, {"app", node_->id()}, {"window", window.id()}},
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
  if (window.indexInParent() == front) return;
  auto self = window.shared_from_this();
  auto& children = node_->children_;
  children.erase(std::remove(children.begin(), children.end(), self), children.end());
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(front), self);
  desktop_->record("window", {{"change", "raised"}, {"app", node_->id()}, {"window", window.id()}},
                   window.id() + " brought to the front");
}

SimNode* SimApp::mainWindow() const { return main_ && main_->attached() ? main_ : nullptr; }

void SimApp::setMainWindow(SimNode* window) {
  SimNode* previous = mainWindow();
  main_ = window;
  focusedWindow_ = window;
  if (previous == window) return;
  if (window) {
    desktop_->record("window", {{"change", "main"}, {"app", node_->id()}, {"window", window->id()}},
                     window->id() + " is the main window of " + node_->id());
  }
  mainWindowChanged(previous, window);
}

SimNode* SimApp::focusedWindow() const {
  return focusedWindow_ && focusedWindow_->attached() ? focusedWindow_ : nullptr;
}

void SimApp::setFocusedWindow(SimNode* window) { focusedWindow_ = window; }

SimNode* SimApp::focusedElement() const {
  return focusedElement_ && focusedElement_->attached() ? focusedElement_.get() : nullptr;
}

void SimApp::setFocusedElement(SimNode* node) {
  const bool moved = focusedElement_.get() != node;
  focusedElement_ = node ? node->shared_from_this() : nullptr;
  if (moved) desktop_->accessibility().postNotification(node ? *node : *node_, "AXFocusedUIElementChanged");
}

SimNode* SimApp::menuBar() const {
  for (const auto& child : node_->children()) {
    if (child->isMenuBar_) return child.get();
  }
  return nullptr;
}

SimNode& SimApp::addMenuBar(std::string id) {
  if (SimNode* existing = menuBar()) return *existing;
  auto bar = desktop_->makeNode(this, std::move(id));
  bar->isMenuBar_ = true;
  bar->setRole("AXMenuBar");
  return node_->adopt(0, std::move(bar));
}

bool SimApp::isFrontmost() const { return desktop_->frontmost() == this; }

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
  desktop_->record("show", {{"app", node_->id()}, {"url", url}, {"window", nameOrNull(window)}},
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
    desktop_->record("reader", {{"what", "moreWithoutEdit"}, {"note", note.id}, {"window", nameOrNull(note.more->window())}},
                     "More of " + note.id + " shows no Edit button");
    return;
  }
  if (note.behaviour.editDelay > 0) {
    desktop_->mainQueue().scheduleDesktopTask(note.behaviour.editDelay, [this, &note] { showEditButton(note); });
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
  SimNode& edit = window->addNode("AXButton", note.id + ".edit", frame);
  edit.setDescription("Edit");
  SimNote* ptr = &note;
  edit.onPress([this, ptr](SimNode&) { editButtonPressed(*ptr); });
  editButton_ = edit.shared_from_this();
  editFor_ = &note;
  note.presses = 0;
  desktop_->record("reader", {{"what", "editShown"}, {"note", note.id}, {"window", window->id()}},
                   "Edit button shown for " + note.id + " in " + window->id());
}

void SimApp::editButtonPressed(SimNote& note) {
  if (!running_) return;
  ++note.presses;
  const auto& limit = note.behaviour.editPressesToResume;
  bool resumes = limit && static_cast<std::size_t>(std::max(*limit, 0)) <= note.presses;
  desktop_->record("reader",
                   {{"what", "editPressed"}, {"note", note.id}, {"presses", note.presses}, {"resumes", resumes}},
                   "Edit of " + note.id + " pressed (" + std::to_string(note.presses) + ")");
  if (!resumes) return;
  if (auto button = editButton_.lock(); button && editFor_ == &note) {
    button->remove();
    editButton_.reset();
    editFor_ = nullptr;
  }
  note.startEditing(note.mode);
  desktop_->record("reader", {{"what", "editingResumed"}, {"note", note.id}, {"window", nameOrNull(note.more->window())}},
                   "editing of " + note.id + " resumed");
}

// ------------------------------------------------------------------ SimReader

SimReader::SimReader(SimDesktop& desktop, ReaderConfig config, std::int32_t pid)
    : SimApp(desktop, config.bundleIdentifier, config.name, pid, config.bundleURL), config_(std::move(config)) {
  if (config_.menuBar) buildMenuBar();
}

void SimReader::buildMenuBar() {
  SimNode& bar = addMenuBar("menubar");
  SimNode& appMenu = bar.addMenu("menu.app", config_.name);
  appMenu.addMenuItem("item.about", "About " + config_.name);
  appMenu.addMenuItem("item.quit", "Quit " + config_.name, "Q", 0);
  SimNode& file = bar.addMenu("menu.file", "File");
  SimNode& item = file.addMenuItem("newWindow", "New Window", "N", 0);
  item.onPress([this](SimNode&) { pressNewWindow(); });
  newWindowItem_ = item.shared_from_this();
  file.addMenuItem("item.close", "Close Window", "W", 0);
  SimNode& window = bar.addMenu("menu.window", "Window");
  window.addMenuItem("item.minimize", "Minimize", "M", 0);
}

SimNode* SimReader::newWindowItem() const {
  auto item = newWindowItem_.lock();
  return item && item->attached() ? item.get() : nullptr;
}

void SimReader::pressNewWindow() {
  if (!running_) return;
  const auto& delay = config_.newWindow.delay;
  desktop_->record("reader",
                   {{"what", delay ? "newWindowPressed" : "newWindowNeverAppears"},
                    {"delay", delay ? nlohmann::json(*delay) : nlohmann::json(nullptr)}},
                   delay ? "New Window pressed; a window follows in " + text::num(*delay) + " s"
                         : "New Window pressed; no window will come");
  if (!delay) return;
  desktop_->mainQueue().scheduleDesktopTask(*delay, [this] { openNewWindow(); });
}

void SimReader::openNewWindow() {
  if (!running_) return;
  const auto& behaviour = config_.newWindow;
  Rect frame(200, 100, 800, 600);
  if (behaviour.frame) {
    frame = *behaviour.frame;
  } else {
    auto list = windows();
    if (!list.empty() && list.front()->frame()) {
      frame = *list.front()->frame();
      frame.origin.x += 30;
      frame.origin.y += 30;
    }
  }
  std::string id;
  if (behaviour.name && !desktop_->node(*behaviour.name)) {
    id = *behaviour.name;
  } else {
    std::size_t n = windowsOpened_ + 1;
    while (desktop_->node("win" + std::to_string(n))) ++n;
    id = "win" + std::to_string(n);
  }
  ++newWindows_;
  SimNode& window = addWindow(id, frame, behaviour.subrole);
  setMainWindow(&window);
}

SimNode* SimReader::windowForNextURL() const { return config_.openDelay > 0 ? nullptr : mainWindow(); }

void SimReader::openURLs(const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    if (config_.openDelay > 0) {
      desktop_->mainQueue().scheduleDesktopTask(config_.openDelay, [this, url] { showURL(url); });
    } else {
      showURL(url);
    }
  }
}

void SimReader::mainWindowChanged(SimNode*, SimNode* current) {
  if (!config_.endEditingOnWindowChange) return;
  for (const auto& note : notes_) {
    if (!note->editing()) continue;
    SimNode* window = note->more ? note->more->window() : nullptr;
    if (window != current) note->stopEditing();
  }
}

}  // namespace orsolin::sim
