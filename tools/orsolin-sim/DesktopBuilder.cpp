#include "tools/orsolin-sim/DesktopBuilder.h"

#include <functional>

#include "platform/sim/RecordKinds.h"

#include "tools/orsolin-sim/DesktopLookup.h"
#include "tools/orsolin-sim/ElementBuilders.h"
#include "tools/orsolin-sim/ScenarioModel.h"
#include "tools/scenario/AttributeValues.h"

namespace orsolin::simtool {

using sim::SimApp;
using sim::SimNode;

sim::EditMode simEditMode(EditMode mode) {
  switch (mode) {
    case EditMode::TextField: return sim::EditMode::TextField;
    case EditMode::TagBox: return sim::EditMode::TagBox;
    case EditMode::TextArea: break;
  }
  return sim::EditMode::TextArea;
}

sim::ReaderConfig simReaderConfig(const ReaderConfig& config) {
  sim::ReaderConfig sim;
  sim.bundleIdentifier = config.bundleIdentifier;
  sim.name = config.name;
  sim.bundleURL = config.bundleURL;
  sim.frontmost = false;
  sim.menuBar = config.menuBar;
  sim.openDelay = config.openDelay;
  sim.endEditingOnWindowChange = config.endEditingOnWindowChange;
  sim.newWindow.delay = config.newWindow.delay;
  sim.newWindow.frame = config.newWindow.frame;
  sim.newWindow.subrole = config.newWindow.subrole;
  sim.newWindow.name = config.newWindow.name;
  sim.notes.moreShowsEdit = config.notes.moreShowsEdit;
  sim.notes.editDelay = config.notes.editDelay;
  sim.notes.editPressesToResume = config.notes.editPressesToResume;
  return sim;
}

void DesktopBuilder::build() {
  buildSystem();
  buildApplications();
  connectElements();
  chooseFrontmost();
  applyGlobalFaults();
}

void DesktopBuilder::startEditingOnceBuilt(sim::SimNote& note, sim::EditMode mode, const std::string& focusRoot,
                                           const std::string& path) {
  editing_.emplace_back(&note, mode, focusRoot, path);
}

void DesktopBuilder::buildSystem() {
  if (scenario_.screens) desk_.screens().setScreens(*scenario_.screens);
  if (scenario_.mainScreen) desk_.screens().setMainScreen(*scenario_.mainScreen);
  if (scenario_.permissionFrom) {
    if (!*scenario_.permissionFrom) {
      desk_.revokeTrust();
    } else if (**scenario_.permissionFrom > 0) {
      double at = **scenario_.permissionFrom;
      desk_.grantTrustAt(at);
      desk_.mainQueue().scheduleDesktopTask(at, [&desk = desk_] {
        desk.record(sim::kinds::kScenario, {{"what", "permission"}},
                    "the user grants the Accessibility permission in the system settings");
      });
    }
  }
  for (const auto& [key, value] : scenario_.settings.values) desk_.defaults().setExternal(key, value);
  if (scenario_.loginItemStatus) desk_.loginItems().setStatus(*scenario_.loginItemStatus);
  desk_.application().setPreferredLanguages(scenario_.preferredLanguages);
  if (!scenario_.readerInstalled)
    desk_.workspace().setInstalled(std::string(sim::kReaderBundleIdentifier), std::nullopt);
  if (scenario_.clipboard) desk_.setClipboard(*scenario_.clipboard);
  if (const auto& p = scenario_.pasteboard) {
    desk_.pasteboard().setAccessBehavior(p->accessBehavior);
    desk_.pasteboard().setAlertAnswer(p->answerAfter, p->allow);
  }
  if (const auto& secure = scenario_.secureInput) {
    desk_.mainQueue().scheduleDesktopTask(secure->from, [&desk = desk_, application = secure->application] {
      desk.workspace().setSecureInput(true, application);
    });
    if (secure->until) {
      desk_.mainQueue().scheduleDesktopTask(*secure->until,
                                            [&desk = desk_] { desk.workspace().setSecureInput(false); });
    }
  }
}

void DesktopBuilder::buildApplications() {
  collectNames();
  if (scenario_.reader) {
    const auto& spec = *scenario_.reader;
    sim::SimReader& reader = desk_.addReader(simReaderConfig(spec.config));
    buildApp(reader, spec.app);
  }
  for (const auto& spec : scenario_.applications) {
    SimApp& app = desk_.addApplication(spec.bundleIdentifier, spec.name, spec.bundleURL, spec.pid);
    buildApp(app, spec);
  }
}

void DesktopBuilder::buildApp(SimApp& app, const AppSpec& spec) {
  // The scenario gives seconds; the simulator counts on its clock.
  using sim::toMicros;
  app.setAccessibilityCost(toMicros(spec.accessibilityCost));
  for (const auto& [from, until] : spec.unresponsive) app.addUnresponsive(toMicros(from), toMicros(until));
  for (const auto& busy : spec.busy) app.addBusy(toMicros(busy.from), toMicros(busy.until), toMicros(busy.cost));
  if (spec.notificationsRefusal) {
    auto until = spec.notificationsRefusedUntil;
    app.refuseNotifications(*spec.notificationsRefusal, until ? std::optional(toMicros(*until)) : std::nullopt);
  }
  // Listed front to back; each window added goes in front.
  for (auto it = spec.windows.rbegin(); it != spec.windows.rend(); ++it) {
    const auto& w = *it;
    checkFree(w.id, joinPath(w.path, "id"));
    SimNode& window = app.addWindow(w.id, w.frame, w.subrole, w.title);
    if (w.textLayout) window.setTextLayout(*w.textLayout);
    if (w.fullScreen) window.set(ax::kFullScreen.name, platform::AXAttributeValue{true});
    if (!w.faults.empty()) faults_.emplace_back(&window, &w.faults);
    const std::string content = joinPath(w.path, "content");
    for (std::size_t i = 0; i < w.content.size(); ++i) buildElement(window, w.content[i], indexPath(content, i));
  }
  if (!spec.windows.empty()) {
    std::string main = spec.mainWindow.empty() ? spec.windows.front().id : spec.mainWindow;
    app.setMainWindow(app.window(main));
  }
  if (!spec.focus.empty()) focus_.emplace_back(&app, &spec);
  if (!spec.faults.empty()) faults_.emplace_back(&app.node(), &spec.faults);
}

void DesktopBuilder::buildElement(SimNode& parent, const ElementSpec& e, const std::string& path) {
  std::string id = e.id.empty() ? freshName(e) : e.id;
  if (!e.id.empty()) checkFree(e.id, joinPath(path, "id"));
  SimNode* node = builderOf(e.kind)(*this, parent, id, e, path);
  if (!node) return;
  setElementFields(*node, e);
  if (!e.details().faults.empty()) faults_.emplace_back(node, &e.details().faults);
  const std::string children = childrenPath(path, e);
  for (std::size_t i = 0; i < e.children.size(); ++i) buildElement(*node, e.children[i], indexPath(children, i));
}

void DesktopBuilder::setElementFields(SimNode& node, const ElementSpec& element) {
  const ElementDetails& e = element.details();
  if (e.description) node.set(ax::kDescription.name, *e.description);
  if (e.value) node.set(ax::kValue.name, *e.value);
  if (e.title) node.set(ax::kTitle.name, *e.title);
  if (e.language) node.set(ax::kLanguage.name, *e.language);
  if (e.subrole) node.set(ax::kSubrole.name, *e.subrole);
  if (e.url) node.set(ax::kURL.name, platform::AXAttributeValue{platform::URLValue{*e.url}});
  if (e.focused) node.set(ax::kFocused.name, platform::AXAttributeValue{*e.focused});
  if (e.selectedRange)
    node.set(ax::kSelectedTextRange.name, platform::AXAttributeValue{platform::AXValue{*e.selectedRange}});
  if (e.textLayout) node.setTextLayout(*e.textLayout);
}

// What names other elements, once they are all there.
void DesktopBuilder::connectElements() {
  for (const auto& [note, mode, root, path] : editing_) {
    SimNode* rootNode = nullptr;
    if (!root.empty()) rootNode = &resolveNode(desk_, root, path);
    note->startEditing(mode, rootNode);
  }
  for (const auto& [app, spec] : focus_) app->focus(&resolveNode(desk_, spec->focus, joinPath(spec->path, "focus")));
  for (const auto& [node, faults] : faults_) applyFaults(*node, *faults);
  for (const auto& [name, faults] : scenario_.faults.elements) {
    applyFaults(resolveNode(desk_, name, joinPath(scenario_.faults.elementsPath, name)), faults);
  }
}

void DesktopBuilder::chooseFrontmost() {
  SimApp* front = nullptr;
  if (scenario_.frontmost) {
    front = findApp(desk_, *scenario_.frontmost);
  } else if (!scenario_.frontmostNone) {
    front = desk_.reader();
    if (!front && !desk_.applications().empty()) front = desk_.applications().front();
  }
  desk_.setFrontmost(front);
}

void DesktopBuilder::applyGlobalFaults() {
  const auto& f = scenario_.faults;
  if (f.hitTest) desk_.accessibility().failHitTest(*f.hitTest);
  for (const auto& [attribute, error] : f.readErrors) desk_.accessibility().failReads(attribute, error);
  if (f.tapRefused) desk_.eventTaps().refuseTaps(true);
  if (f.tapRefusedUntil) desk_.eventTaps().refuseTapsUntil(*f.tapRefusedUntil);
  if (f.loginRegisterError) desk_.loginItems().failRegister(*f.loginRegisterError);
  if (f.loginUnregisterError) desk_.loginItems().failUnregister(*f.loginUnregisterError);
  if (f.workspaceOpenFails) desk_.workspace().failOpen(true);
  if (f.statusItemWithoutButton) desk_.application().setStatusItemsHaveButton(false);
  if (f.statusItemHidden) desk_.application().setStatusItemHidden(true);
  if (f.noAccessibilityNotification) desk_.workspace().setAccessibilityNotifications(false);
}

void DesktopBuilder::applyFaults(SimNode& node, const ElementFaults& faults) {
  for (const auto& [attribute, value, path] : faults.attributes) {
    std::string error;
    auto parsed = attributeValueFromJson(
        value,
        [this](std::string_view name) -> std::optional<platform::Element> {
          SimNode* named = desk_.node(name);
          return named ? std::optional(named->element()) : std::nullopt;
        },
        error);
    if (!parsed) throw ScenarioError(path, error);
    node.set(attribute, *parsed);
  }
  for (const auto& [attribute, error] : faults.readErrors) node.faults().set(sim::FaultOn::Read, attribute, error);
  for (const auto& [attribute, error] : faults.refusedWrites) node.faults().set(sim::FaultOn::Write, attribute, error);
  for (const auto& [action, error] : faults.failedActions) node.faults().set(sim::FaultOn::Action, action, error);
  if (faults.dead) node.faults().setDead(true);
}

void DesktopBuilder::collectNames() {
  std::function<void(const std::vector<ElementSpec>&)> walk = [&](const std::vector<ElementSpec>& elements) {
    for (const auto& e : elements) {
      if (!e.id.empty()) explicitNames_.insert(e.id);
      walk(e.children);
    }
  };
  auto app = [&](const AppSpec& spec) {
    for (const auto& w : spec.windows) {
      explicitNames_.insert(w.id);
      walk(w.content);
    }
  };
  if (scenario_.reader) app(scenario_.reader->app);
  for (const auto& spec : scenario_.applications) app(spec);
}

std::string DesktopBuilder::freshName(const ElementSpec& e) {
  const std::string prefix(elementKind(e.kind).namePrefix);
  for (std::size_t n = ++counters_[prefix];; n = ++counters_[prefix]) {
    std::string name = prefix + std::to_string(n);
    if (!explicitNames_.count(name) && !desk_.node(name)) return name;
  }
}

void DesktopBuilder::checkFree(const std::string& name, const std::string& path) {
  if (desk_.node(name))
    throw ScenarioError(path, "the name " + quotedExcerpt(name) + " is already taken on the desktop");
}

}  // namespace orsolin::simtool
