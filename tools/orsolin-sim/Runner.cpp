#include "tools/orsolin-sim/Runner.h"

#include <algorithm>
#include <fstream>
#include <ostream>
#include <set>

#include "app/AppDelegate.h"
#include "app/BuildInfo.h"
#include "app/Main.h"
#include "platform/sim/DefaultsFile.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimNames.h"
#include "platform/sim/SimText.h"
#include "tools/orsolin-sim/JsonReader.h"
#include "tools/orsolin-sim/Svg.h"
#include "tools/orsolin-sim/Timeline.h"

namespace orsolin::simtool {

namespace {

using nlohmann::json;
using sim::SimApp;
using sim::SimNode;
using sim::axErrorName;
using sim::modifierWords;

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// The UTF-16 offset of a byte offset of a UTF-8 text.
std::int64_t utf16Offset(const std::string& text, std::size_t bytes) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < bytes && i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

std::string seconds(double t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3fs", t);
  return buf;
}

class Run {
 public:
  Run(const Scenario& scenario, const RunOptions& options, std::ostream& out, std::ostream& err)
      : scenario_(scenario),
        options_(options),
        out_(out),
        err_(err),
        desk_(simOptions(scenario, options, err)),
        clock_(desk_.mainQueue()),
        platform_(desk_.platform()),
        text_(options.verbose) {
    // The program shows the version this build stamped, as it would on the
    // real system.
    desk_.application().setInfoDictionary(buildInfoDictionary());
  }

  int execute() {
    try {
      return executeOrThrow();
    } catch (const ScenarioError& e) {
      out_.flush();
      err_ << "orsolin-sim: " << scenario_.file.string() << ": " << (e.path().empty() ? "" : e.path() + ": ")
           << e.what() << " (at " << seconds(desk_.now()) << ")\n";
      return kExitScenario;
    }
  }

 private:
  static sim::SimOptions simOptions(const Scenario& scenario, const RunOptions& options, std::ostream& err) {
    sim::SimOptions o;
    o.traceAccessibility = options.traceAccessibility;
    if (scenario.textLayout) o.textLayout = *scenario.textLayout;
    if (scenario.settings.file) o.defaultsStorage = std::make_shared<sim::DefaultsFile>(*scenario.settings.file, err);
    return o;
  }

  int executeOrThrow() {
    if (options_.svgDir) {
      std::error_code ec;
      std::filesystem::create_directories(*options_.svgDir, ec);
      if (ec) {
        err_ << "orsolin-sim: " << options_.svgDir->string() << ": cannot create the folder: " << ec.message() << "\n";
        return kExitFailure;
      }
    }
    // What the desktop recorded while it was made (a settings file that
    // could not be read) comes first.
    for (const auto& record : desk_.recorder().all()) emit(record);
    desk_.recorder().addListener([this](const sim::Record& record) { emit(record); });

    setup_ = true;
    desk_.record("scenario", {{"what", "start"}, {"file", scenario_.file.string()}},
                 scenario_.description.empty() ? scenario_.file.filename().string() : scenario_.description);
    build();
    setup_ = false;
    describeDesktop();
    draw(true);

    desk_.record("scenario", {{"what", "launch"}}, "the program starts");
    program_ = launchApplication(platform_);
    settle();

    std::size_t done = 0;
    for (const auto& step : scenario_.script) {
      if (options_.until && step.time > *options_.until + 1e-9) break;
      runTo(step.time);
      // The user acts at the step's time; while the program keeps the main
      // thread busy past it, the step's events wait.
      desk_.setInputTime(step.time);
      perform(step);
      settle();
      ++done;
    }
    finish(scenario_.script.size() - done);
    return writeFailed_ ? kExitFailure : kExitOK;
  }

  // ------------------------------------------------------------ output

  void emit(const sim::Record& record) {
    if (record.kind == "frame" || (record.kind == "window" && record.fields.value("change", "") != "main" &&
                                   record.fields.value("change", "") != "raised")) {
      changed_ = true;
    }
    if (options_.json) {
      out_ << record.toJson().dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
      return;
    }
    if (!options_.verbose) {
      // The desktop as built is summed up once instead of record by record.
      if (setup_ && record.kind != "scenario" && record.kind != "defaults.error") return;
      // A menu opened only to choose from it is told by the choice.
      if (choosing_ && record.kind == "menu") return;
      // No tap ever looks at key-ups.
      if (record.kind == "event" && record.fields.value("type", "") == "keyUp" &&
          !record.fields.value("delivered", false))
        return;
    }
    if (auto line = text_.format(record)) out_ << *line << "\n";
  }

  void describeDesktop() {
    if (options_.json) {
      desk_.record("scenario", {{"what", "desktop"}, {"snapshot", desk_.snapshot().toJson()}}, "the desktop as built");
      return;
    }
    auto say = [this](const std::string& tag, const std::string& text) {
      out_ << TimelineText::line(desk_.now(), "desktop", tag, text) << "\n";
    };
    auto snapshot = desk_.snapshot();
    for (std::size_t i = 0; i < snapshot.screens.size(); ++i) {
      const auto& s = snapshot.screens[i];
      say("screen", "screen " + std::to_string(i + 1) + " " + sim::text::rect(s.frame) + ", visible " +
                        sim::text::rect(s.visibleFrame) + (s.main ? ", main" : ""));
    }
    for (SimApp* app : desk_.applications()) {
      std::string line = app->name() + " (" + app->node().id() + ", pid " + std::to_string(app->pid()) + ")";
      if (desk_.frontmost() == app) line += ", frontmost";
      say("app", line);
      for (SimNode* w : app->windows()) {
        std::string text = "  " + w->id();
        if (!w->title().empty()) text += " " + inQuotes(w->title());
        if (w->frame()) text += " " + sim::text::rect(*w->frame());
        if (app->mainWindow() == w) text += ", main";
        say("window", text);
      }
      for (const auto& note : app->notes()) {
        if (note->editing())
          say("note",
              "  " + note->id + " " + inQuotes(note->title ? note->title->description() : "") + " is being edited");
      }
    }
    std::string permission = "granted";
    if (scenario_.permissionFrom && !*scenario_.permissionFrom) permission = "never granted";
    if (scenario_.permissionFrom && *scenario_.permissionFrom && **scenario_.permissionFrom > 0)
      permission = "granted at " + seconds(**scenario_.permissionFrom);
    say("trust", "Accessibility permission " + permission);
    if (scenario_.settings.file) say("defaults", "settings file " + scenario_.settings.file->string());
  }

  void draw(bool start) {
    if (!options_.svgDir) return;
    if (!start && !changed_) return;
    changed_ = false;
    std::string reader = desk_.reader() ? desk_.reader()->node().id() : std::string(sim::kReaderBundleIdentifier);
    std::string name = svgFileName(pictures_++, desk_.now(), start);
    std::string caption =
        scenario_.file.filename().string() + " \u2014 t = " + seconds(desk_.now()) + (start ? " (start)" : "");
    auto path = *options_.svgDir / name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << drawSvg(desk_.snapshot(), reader, caption);
    file.close();
    if (!file) {
      err_ << "orsolin-sim: " << path.string() << ": cannot write the picture\n";
      writeFailed_ = true;
    }
  }

  // ------------------------------------------------------------ building

  void build() {
    if (scenario_.screens) desk_.screens().setScreens(*scenario_.screens);
    if (scenario_.mainScreen) desk_.screens().setMainScreen(*scenario_.mainScreen);
    if (scenario_.permissionFrom) {
      if (!*scenario_.permissionFrom) {
        desk_.revokeTrust();
      } else if (**scenario_.permissionFrom > 0) {
        double at = **scenario_.permissionFrom;
        desk_.grantTrustAt(at);
        clock_.scheduleDesktopTask(at, [this] {
          desk_.record("scenario", {{"what", "permission"}},
                       "the user grants the Accessibility permission in the system settings");
        });
      }
    }
    for (const auto& [key, value] : scenario_.settings.values) desk_.defaults().setExternal(key, value);
    if (scenario_.loginItemStatus) desk_.loginItems().setStatus(*scenario_.loginItemStatus);
    if (scenario_.clipboard) desk_.setClipboard(*scenario_.clipboard);

    collectNames();
    if (scenario_.reader) {
      const auto& spec = *scenario_.reader;
      sim::SimReader& reader = desk_.addReader(spec.config);
      buildApp(reader, spec.app);
    }
    for (const auto& spec : scenario_.applications) {
      SimApp& app = desk_.addApplication(spec.bundleIdentifier, spec.name, spec.bundleURL, spec.pid);
      buildApp(app, spec);
    }
    for (const auto& [note, mode, root, path] : editing_) {
      SimNode* rootNode = nullptr;
      if (!root.empty()) rootNode = &resolve(root, path);
      note->startEditing(mode, rootNode);
    }
    for (const auto& [app, spec] : focus_) app->setFocusedElement(&resolve(spec->focus, joinPath(spec->path, "focus")));
    for (const auto& [node, faults] : faults_) applyFaults(*node, *faults);
    for (const auto& [name, faults] : scenario_.faults.elements) {
      applyFaults(resolve(name, joinPath(scenario_.faults.elementsPath, name)), faults);
    }

    SimApp* front = nullptr;
    if (scenario_.frontmost) {
      front = findApp(*scenario_.frontmost);
    } else if (!scenario_.frontmostNone) {
      front = desk_.reader();
      if (!front && !desk_.applications().empty()) front = desk_.applications().front();
    }
    desk_.setFrontmost(front);

    const auto& f = scenario_.faults;
    if (f.hitTest) desk_.accessibility().failHitTest(*f.hitTest);
    if (f.tapRefused) desk_.eventTaps().refuseTaps(true);
    if (f.tapRefusedUntil) desk_.eventTaps().refuseTapsUntil(*f.tapRefusedUntil);
    if (f.loginRegisterError) desk_.loginItems().failRegister(*f.loginRegisterError);
    if (f.loginUnregisterError) desk_.loginItems().failUnregister(*f.loginUnregisterError);
    if (f.workspaceOpenFails) desk_.workspace().failOpen(true);
    if (f.statusItemWithoutButton) desk_.application().setStatusItemsHaveButton(false);
  }

  void buildApp(SimApp& app, const AppSpec& spec) {
    app.setAccessibilityCost(spec.accessibilityCost);
    for (const auto& [from, until] : spec.unresponsive) app.addUnresponsive(from, until);
    for (const auto& busy : spec.busy) app.addBusy(busy.from, busy.until, busy.cost);
    // Listed front to back; each window added goes in front.
    for (auto it = spec.windows.rbegin(); it != spec.windows.rend(); ++it) {
      const auto& w = *it;
      checkFree(w.id, joinPath(w.path, "id"));
      SimNode& window = app.addWindow(w.id, w.frame, w.subrole, w.title);
      if (w.textLayout) window.setTextLayout(*w.textLayout);
      if (!w.faults.empty()) faults_.emplace_back(&window, &w.faults);
      for (const auto& e : w.content) buildElement(window, e);
    }
    if (!spec.windows.empty()) {
      std::string main = spec.mainWindow.empty() ? spec.windows.front().id : spec.mainWindow;
      app.setMainWindow(app.window(main));
    }
    if (!spec.focus.empty()) focus_.emplace_back(&app, &spec);
    if (!spec.faults.empty()) faults_.emplace_back(&app.node(), &spec.faults);
  }

  void buildElement(SimNode& parent, const ElementSpec& e) {
    std::string id = e.id.empty() ? freshName(e) : e.id;
    if (!e.id.empty()) checkFree(e.id, joinPath(e.path, "id"));
    SimNode* node = nullptr;
    switch (e.kind) {
      case ElementKind::Note: {
        sim::SimNote& note = parent.addNote(id, e.text, e.noteBody, e.frame);
        const auto& b = e.behaviour;
        if (b.moreShowsEdit) note.behaviour.moreShowsEdit = *b.moreShowsEdit;
        if (b.editDelay) note.behaviour.editDelay = *b.editDelay;
        if (b.editPressesToResume) note.behaviour.editPressesToResume = *b.editPressesToResume;
        if (e.language) {
          if (note.title) note.title->setLanguage(*e.language);
          if (note.body) note.body->setLanguage(*e.language);
        }
        if (e.editing) editing_.emplace_back(&note, *e.editing, e.focusRoot, joinPath(e.path, "focusRoot"));
        return;
      }
      case ElementKind::StaticText:
        node = &parent.addStaticText(id, e.text, e.frame);
        break;
      case ElementKind::Link:
        node = &parent.addLink(id, e.text, e.linkText, e.frame);
        break;
      case ElementKind::Button:
        node = &parent.addButton(id, e.text, e.frame);
        break;
      case ElementKind::CheckBox:
        node = &parent.addCheckBox(id, e.text, e.frame);
        break;
      case ElementKind::TextArea:
        node = &parent.addTextArea(id, e.text, e.frame);
        break;
      case ElementKind::TextField:
        node = &parent.addTextField(id, e.text, e.frame);
        break;
      case ElementKind::ComboBox:
        node = &parent.addComboBox(id, e.text, e.frame);
        break;
      case ElementKind::Group:
        node = &parent.addGroup(id, e.frame);
        break;
      case ElementKind::Node:
        node = &parent.addNode(e.role, id, e.frame);
        break;
    }
    if (e.description) node->setDescription(*e.description);
    if (e.value) node->setValue(*e.value);
    if (e.title) node->setTitle(*e.title);
    if (e.language) node->setLanguage(*e.language);
    if (e.subrole) node->setSubrole(*e.subrole);
    if (e.url) node->setURL(*e.url);
    if (e.focused) node->setFocused(*e.focused);
    if (e.selectedRange) node->setSelectedTextRange(*e.selectedRange);
    if (e.textLayout) node->setTextLayout(*e.textLayout);
    if (!e.faults.empty()) faults_.emplace_back(node, &e.faults);
    for (const auto& child : e.children) buildElement(*node, child);
  }

  void applyFaults(SimNode& node, const ElementFaults& faults) {
    for (const auto& [attribute, value, path] : faults.attributes) {
      std::string error;
      auto parsed = sim::attributeValueFromJson(
          value, [this](std::string_view name) { return desk_.node(name); }, error);
      if (!parsed) throw ScenarioError(path, error);
      node.set(attribute, *parsed);
    }
    for (const auto& [attribute, error] : faults.readErrors) node.failRead(attribute, error);
    for (const auto& [attribute, error] : faults.refusedWrites) node.refuseWrite(attribute, error);
    for (const auto& [action, error] : faults.failedActions) node.failAction(action, error);
    if (faults.dead) node.setDead(true);
  }

  void collectNames() {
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

  std::string freshName(const ElementSpec& e) {
    std::string prefix;
    switch (e.kind) {
      case ElementKind::StaticText:
        prefix = "text";
        break;
      case ElementKind::Link:
        prefix = "link";
        break;
      case ElementKind::Button:
        prefix = "button";
        break;
      case ElementKind::CheckBox:
        prefix = "checkbox";
        break;
      case ElementKind::TextArea:
        prefix = "textarea";
        break;
      case ElementKind::TextField:
        prefix = "textfield";
        break;
      case ElementKind::ComboBox:
        prefix = "combobox";
        break;
      case ElementKind::Group:
        prefix = "group";
        break;
      case ElementKind::Note:
        prefix = "note";
        break;
      case ElementKind::Node:
        prefix = "node";
        break;
    }
    for (std::size_t n = ++counters_[prefix];; n = ++counters_[prefix]) {
      std::string name = prefix + std::to_string(n);
      if (!explicitNames_.count(name) && !desk_.node(name)) return name;
    }
  }

  void checkFree(const std::string& name, const std::string& path) {
    if (desk_.node(name)) throw ScenarioError(path, "the name " + quotedExcerpt(name) + " is already taken on the desktop");
  }

  SimNode& resolve(const std::string& name, const std::string& path) {
    SimNode* node = desk_.node(name);
    if (!node) {
      for (SimApp* app : desk_.applications()) {
        if (app->name() == name) node = &app->node();
      }
    }
    if (!node) throw ScenarioError(path, "no element named " + quotedExcerpt(name));
    return *node;
  }

  SimApp* findApp(const std::string& name) {
    for (SimApp* app : desk_.applications()) {
      if (app->name() == name || app->bundleIdentifier() == name) return app;
    }
    return nullptr;
  }

  sim::SimNote* findNote(const std::string& name, const std::string& path) {
    for (SimApp* app : desk_.applications()) {
      if (auto* note = app->note(name)) return note;
    }
    throw ScenarioError(path, "no note named " + quotedExcerpt(name));
  }

  // ------------------------------------------------------------ time

  void settle() {
    clock_.runUntilIdle();
    draw(false);
  }

  // Runs everything due up to `time`, drawing after each instant at which
  // a window changed, and leaves the clock at `time`.
  void runTo(double time) {
    auto target = sim::toMicros(time);
    for (std::size_t guard = 0; guard < 10000000; ++guard) {
      auto next = clock_.nextDueTime();
      if (!next || sim::toMicros(*next) > target) break;
      if (!clock_.runNext()) break;
      draw(false);
    }
    if (clock_.nowMicros() < target) clock_.advanceToMicros(target);
    draw(false);
  }

  // How long the program's longest block kept the main thread (and with it
  // the user's input) busy; said only when the applications took time.
  void reportBusiest() {
    const auto busiest = clock_.longestBlock();
    if (busiest.micros <= 0) return;
    desk_.record("scenario",
                 {{"what", "busiest"}, {"block", sim::toSeconds(busiest.micros)}, {"at", sim::toSeconds(busiest.at)}},
                 "the program's longest main-queue block kept the main thread " +
                     sim::text::seconds(sim::toSeconds(busiest.micros)) + " (from " +
                     seconds(sim::toSeconds(busiest.at)) + ")");
  }

  void finish(std::size_t stepsLeft) {
    if (options_.until) {
      runTo(*options_.until);
      std::string text = "stopped at " + seconds(*options_.until) + " as asked";
      if (stepsLeft > 0) text += "; " + std::to_string(stepsLeft) + " step" + (stepsLeft == 1 ? "" : "s") + " not run";
      reportBusiest();
      desk_.record("scenario", {{"what", "end"}, {"reason", "until"}, {"stepsNotRun", stepsLeft}}, text);
      return;
    }
    // The script is done: let the program finish what it started, but not
    // for ever (a permission poll ticks as long as it runs).
    double last = desk_.now();
    auto cap = sim::toMicros(last + kIdleCap);
    auto busy = [this] { return clock_.pendingBlocks() + clock_.pendingDesktopTasks() > 0; };
    for (std::size_t guard = 0; busy() && guard < 10000000; ++guard) {
      auto next = clock_.nextDueTime();
      if (!next || sim::toMicros(*next) > cap) break;
      if (!clock_.runNext()) break;
      draw(false);
    }
    if (busy()) {
      runTo(sim::toSeconds(cap));
      std::size_t pending = clock_.pendingBlocks() + clock_.pendingDesktopTasks();
      reportBusiest();
      desk_.record("scenario", {{"what", "end"}, {"reason", "cap"}, {"pending", pending}},
                   "stopped at " + seconds(desk_.now()) + ", " + sim::text::num(kIdleCap) +
                       " s after the last step, with " + std::to_string(pending) + " task" + (pending == 1 ? "" : "s") +
                       " still pending");
      return;
    }
    std::string text = "the script is done and nothing is pending";
    if (clock_.activeTimers() > 0) {
      text += " (" + std::to_string(clock_.activeTimers()) + " timer" + (clock_.activeTimers() == 1 ? "" : "s") +
              " still running)";
    }
    reportBusiest();
    desk_.record("scenario", {{"what", "end"}, {"reason", "idle"}, {"timers", clock_.activeTimers()}}, text);
  }

  // ------------------------------------------------------------ actions

  void user(const Step& step, const std::string& action, const std::string& text, json fields = json::object()) {
    fields["action"] = action;
    fields["step"] = step.path;
    desk_.record("user", std::move(fields), text);
  }

  // Where the pointer goes, worked out as the user sees the screen now.
  Point locate(const Location& where, std::string& description) {
    if (where.point) {
      description = "at " + sim::text::point(*where.point);
      return *where.point;
    }
    SimNode& node = resolve(where.element, joinPath(where.path, "on"));
    if (!node.attached())
      throw ScenarioError(joinPath(where.path, "on"), quotedExcerpt(where.element) + " is no longer on screen");
    if (!node.frame())
      throw ScenarioError(joinPath(where.path, "on"), quotedExcerpt(where.element) + " has no frame to point at");
    Point point{node.frame()->midX(), node.frame()->midY()};
    description = node.id();
    if (where.text) {
      auto text = node.layoutText();
      auto at = text ? text->find(*where.text) : std::string::npos;
      if (at == std::string::npos)
        throw ScenarioError(joinPath(where.path, "text"),
                            quotedExcerpt(*where.text) + " does not occur in the text of " + quotedExcerpt(node.id()));
      platform::CFRange range{utf16Offset(*text, at), utf16Offset(*where.text, where.text->size())};
      auto bounds = node.boundsForRange(range);
      if (!bounds)
        throw ScenarioError(joinPath(where.path, "text"), "the text of " + quotedExcerpt(node.id()) + " is not laid out");
      point = Point{bounds->midX(), bounds->midY()};
      description += " " + inQuotes(*where.text);
    }
    description += " at " + sim::text::point(point);
    return point;
  }

  std::string underPointer(Point point) {
    SimNode* hit = desk_.accessibility().hitTest(point);
    return hit ? hit->id() : std::string("nothing");
  }

  void perform(const Step& step) {
    switch (step.action) {
      case Action::Wait:
        return;
      case Action::MouseDown:
      case Action::MouseUp:
      case Action::Click: {
        std::string where;
        Point point = locate(step.location, where);
        std::string mods = modifierWords(step.flags);
        std::string verb = step.action == Action::Click       ? "click"
                           : step.action == Action::MouseDown ? "mouse down"
                                                              : "mouse up";
        std::string text =
            (mods.empty() ? "" : mods + (step.action == Action::Click ? "-" : " ")) + verb + " on " + where;
        std::string hit = underPointer(point);
        if (where.rfind(hit, 0) != 0) text += " (over " + hit + ")";
        user(step,
             step.action == Action::Click       ? "click"
             : step.action == Action::MouseDown ? "down"
                                                : "up",
             text, {{"x", point.x}, {"y", point.y}, {"modifiers", mods}});
        if (step.action != Action::MouseUp) desk_.postMouseDown(point, step.flags);
        // The program's immediate blocks run before the button comes up.
        if (step.action == Action::Click) settle();
        if (step.action != Action::MouseDown) desk_.postMouseUp(point, step.flags);
        return;
      }
      case Action::KeyDown:
      case Action::KeyUp: {
        std::string mods = modifierWords(step.flags);
        std::string key = step.characters ? inQuotes(*step.characters) : std::string("(no characters)");
        user(step, step.action == Action::KeyDown ? "key" : "keyup",
             std::string(step.action == Action::KeyDown ? "key down " : "key up ") + (mods.empty() ? "" : mods + " ") +
                 key);
        if (step.action == Action::KeyDown) {
          desk_.postKeyDown(step.flags, step.characters);
        } else {
          desk_.postKeyUp(step.flags, step.characters);
        }
        return;
      }
      case Action::Paste: {
        if (step.setsClipboard) desk_.setClipboard(step.text);
        const auto& clip = desk_.pasteboard().peek();
        std::string text = modifierWords(step.flags) + "-V (paste)";
        text += clip ? " with " + inQuotes(*clip) + " on the clipboard" : " with nothing on the clipboard";
        user(step, "paste", text);
        desk_.postKeyDown(step.flags, step.characters);
        settle();
        desk_.postKeyUp(step.flags, step.characters);
        return;
      }
      case Action::Clipboard:
        user(step, "copy", step.text ? "copies " + inQuotes(*step.text) : std::string("clears the clipboard"));
        desk_.setClipboard(step.text);
        return;
      case Action::Menu: {
        if (!step.menuKey.empty()) {
          user(step, "menu", "types command-" + step.menuKey + " in the status menu");
          std::string error;
          choosing_ = true;
          bool chosen = desk_.application().pressKeyEquivalent(step.menuKey, &error);
          choosing_ = false;
          if (!chosen) user(step, "menu", "nothing happens: " + error);
          return;
        }
        if (step.menuPath.empty()) {
          user(step, "menu", "opens the status menu");
          desk_.openStatusMenu();
          return;
        }
        std::string joined;
        for (const auto& title : step.menuPath) joined += (joined.empty() ? "" : " > ") + title;
        user(step, "menu", "chooses " + joined + " from the status menu");
        std::string error;
        choosing_ = true;
        bool chosen = desk_.chooseMenuItem(step.menuPath, &error);
        choosing_ = false;
        if (!chosen) user(step, "menu", "nothing happens: " + error);
        return;
      }
      case Action::CloseWindow: {
        SimNode& window = resolve(step.target, joinPath(step.path, "window"));
        if (window.role() != "AXWindow" || !window.app())
          throw ScenarioError(joinPath(step.path, "window"), quotedExcerpt(step.target) + " is not a window");
        if (!window.attached())
          throw ScenarioError(joinPath(step.path, "window"), quotedExcerpt(step.target) + " is already closed");
        user(step, "close", "closes " + step.target);
        window.app()->closeWindow(window);
        return;
      }
      case Action::Focus: {
        if (step.target.empty()) {
          SimApp* app = desk_.frontmost();
          user(step, "focus", "moves the focus away");
          if (app) {
            if (SimNode* old = app->focusedElement()) old->setFocused(false);
            app->setFocusedElement(nullptr);
          }
          return;
        }
        SimNode& node = resolve(step.target, joinPath(step.path, "element"));
        SimApp* app = node.app();
        if (!app || !node.attached())
          throw ScenarioError(joinPath(step.path, "element"), quotedExcerpt(step.target) + " is not on screen");
        user(step, "focus", "puts the focus on " + step.target);
        if (SimNode* window = node.window(); window && app->mainWindow() != window) app->setMainWindow(window);
        if (SimNode* old = app->focusedElement(); old && old != &node) old->setFocused(false);
        app->setFocusedElement(&node);
        node.setFocused(true);
        return;
      }
      case Action::EditNote: {
        auto* note = findNote(step.target, joinPath(step.path, "note"));
        SimNode* root = step.focusRoot.empty() ? nullptr : &resolve(step.focusRoot, joinPath(step.path, "focusRoot"));
        user(step, "edit", "starts editing " + step.target);
        note->startEditing(step.editMode, root);
        return;
      }
      case Action::StopEditing: {
        auto* note = findNote(step.target, joinPath(step.path, "note"));
        user(step, "edit", "stops editing " + step.target);
        note->stopEditing();
        return;
      }
      case Action::Activate: {
        SimApp* app = step.target.empty() ? nullptr : findApp(step.target);
        user(step, "activate", app ? "switches to " + app->name() : std::string("leaves no application frontmost"));
        desk_.setFrontmost(app);
        return;
      }
      case Action::Grant:
        user(step, "grant", "grants the Accessibility permission");
        desk_.setTrusted(true);
        return;
      case Action::Revoke:
        user(step, "revoke", "withdraws the Accessibility permission");
        desk_.setTrusted(false);
        return;
      case Action::Sleep:
        user(step, "sleep", "puts the Mac to sleep and wakes it");
        desk_.eventTaps().disableSilently();
        return;
      case Action::Defaults:
        user(step, "defaults", "writes " + step.key + " = " + step.value.dump() + " from outside the program");
        desk_.defaults().setExternal(step.key, step.value);
        return;
      case Action::Relaunch:
        relaunch(step);
        return;
      case Action::HitTest: {
        std::string where;
        Point point = locate(step.location, where);
        std::optional<platform::Element> element;
        auto error = desk_.accessibility().copyElementAtPosition(
            desk_.accessibility().systemWide(), static_cast<float>(point.x), static_cast<float>(point.y), element);
        std::string result = error != platform::kAXErrorSuccess ? "error " + axErrorName(error)
                             : element                          ? sim::SimAccessibility::nameOf(*element)
                                                                : std::string("nothing");
        user(step, "hitTest", "hit test on " + where + " -> " + result);
        return;
      }
      case Action::Read: {
        SimNode& node = resolve(step.target, joinPath(step.path, "element"));
        std::optional<platform::AXAttributeValue> value;
        auto error = desk_.accessibility().copyAttributeValue(node.element(), step.attribute, value);
        std::string result = error != platform::kAXErrorSuccess ? "error " + axErrorName(error)
                             : value                            ? sim::describeValue(*value)
                                                                : std::string("no value");
        user(step, "read", "reads " + step.target + " " + step.attribute + " -> " + result);
        return;
      }
    }
  }

  void relaunch(const Step& step) {
    if (desk_.application().terminated())
      throw ScenarioError(step.path, "the program has quit; the simulated desktop cannot start it again");
    user(step, "relaunch", "quits the program and starts it again; the stored settings stay");
    // The old process ends: its tap, timers and pending blocks go with it.
    desk_.relaunchProgram();
    program_.reset();
    desk_.record("scenario", {{"what", "launch"}}, "the program starts again");
    program_ = launchApplication(platform_);
  }

  const Scenario& scenario_;
  const RunOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  sim::SimDesktop desk_;
  sim::SimMainQueue& clock_;
  platform::Platform& platform_;
  TimelineText text_;
  std::shared_ptr<AppDelegate> program_;

  bool setup_ = false;
  bool choosing_ = false;
  bool changed_ = false;
  bool writeFailed_ = false;
  std::size_t pictures_ = 0;
  std::set<std::string> explicitNames_;
  std::map<std::string, std::size_t> counters_;
  std::vector<std::tuple<sim::SimNote*, sim::EditMode, std::string, std::string>> editing_;
  std::vector<std::pair<SimApp*, const AppSpec*>> focus_;
  std::vector<std::pair<SimNode*, const ElementFaults*>> faults_;
};

}  // namespace

int runScenario(const Scenario& scenario, const RunOptions& options, std::ostream& out, std::ostream& err) {
  try {
    Run run(scenario, options, out, err);
    return run.execute();
  } catch (const std::exception& e) {
    err << "orsolin-sim: " << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace orsolin::simtool
