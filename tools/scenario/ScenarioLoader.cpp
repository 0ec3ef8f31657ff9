// Reads a scenario file into a Scenario, checking every field on the way.
// Everything that can be checked without building the desktop is checked
// here, so that a mistake stops the simulator before anything runs.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/scenario/ElementKinds.h"
#include "tools/scenario/JsonReader.h"
#include "tools/scenario/Scenario.h"
#include "tools/scenario/ScenarioActions.h"
#include "tools/scenario/ScenarioFields.h"

namespace orsolin::scenario {

namespace {

using nlohmann::json;

// Reads one document from top to bottom through nested readers, each of which takes the fields of
// one object, checks them and then finishes the object. While they run, the readers record element
// names, process identifiers and focus references in the members at the end, since these can only
// be judged across the whole scenario. checkApps settles what is left once everything is read. The
// records are not cleared between calls, so a Loader serves one document only. Errors leave as
// exceptions and become a LoadError in parseScenario.
class Loader {
 public:
  explicit Loader(std::filesystem::path file) : file_(std::move(file)) {}

  // The order of these reads matters, whatever order the file has: screens come before mainScreen,
  // the reader before readerInstalled, and the reader and applications before frontmost and
  // script, which look names up in them.
  Scenario read(const json& document) {
    JsonValue root(document, "");
    if (!root.isObject()) root.fail("expected a JSON object at the top level");
    auto top = root.object();
    Scenario scenario;
    scenario.file = file_;
    allowComment(top);
    if (auto v = top.optional("description")) scenario.description = v->string();
    if (auto v = top.optional("screens")) scenario.screens = readScreens(*v);
    if (auto v = top.optional("mainScreen")) {
      if (v->isNull()) {
        // Null stores an empty optional instead of an index and so skips the range check.
        scenario.mainScreen = std::optional<std::size_t>();
      } else {
        auto index = v->integer();
        // Without "screens" a single screen is assumed, so only index 0 passes. With two screens 0
        // and 1 pass, and 2 fails with "0 to 1" in the message.
        std::size_t count = scenario.screens ? scenario.screens->size() : 1;
        // The test for a negative index comes first, so the cast never sees one.
        if (index < 0 || static_cast<std::size_t>(index) >= count)
          v->fail("expected the index of a screen (0 to " + std::to_string(count - 1) + ") or null");
        scenario.mainScreen = static_cast<std::size_t>(index);
      }
    }
    if (auto v = top.optional("textLayout")) scenario.textLayout = readTextLayout(*v);
    if (auto v = top.optional("permission")) scenario.permissionFrom = readPermission(*v);
    if (auto v = top.optional("settings")) scenario.settings = readSettings(*v);
    if (auto v = top.optional("loginItem")) scenario.loginItemStatus = readLoginItem(*v);
    if (auto v = top.optional("preferredLanguages")) {
      for (const auto& item : v->array()) scenario.preferredLanguages.push_back(item.string());
    }
    if (auto v = top.optional("clipboard")) {
      scenario.clipboard = v->isNull() ? std::optional<std::string>() : std::optional(v->string());
    }
    if (auto v = top.optional("pasteboard")) scenario.pasteboard = readPasteboard(*v);
    if (auto v = top.optional("secureInput")) scenario.secureInput = readSecureInput(*v);
    if (auto v = top.optional("reader")) scenario.reader = readReader(*v);
    if (auto v = top.optional("readerInstalled")) {
      scenario.readerInstalled = v->boolean();
      // Only the contradiction is refused: a running reader that is not installed. Saying that it
      // is installed without having it run is fine.
      if (!scenario.readerInstalled && scenario.reader)
        v->fail("a running reader is installed: remove \"reader\" or leave this field out");
    }
    if (auto v = top.optional("applications")) {
      for (const auto& item : v->array()) scenario.applications.push_back(readApp(item, false));
    }
    if (auto v = top.optional("frontmost")) {
      // Null asks for no application in front and gets a flag of its own, as leaving the field out
      // sets neither frontmostNone nor frontmost.
      if (v->isNull()) {
        scenario.frontmostNone = true;
      } else {
        scenario.frontmost = v->name();
        if (!findAppSpec(scenario, *scenario.frontmost))
          v->fail("no application named " + quotedExcerpt(*scenario.frontmost) + " (by name or bundle identifier)");
      }
    }
    if (auto v = top.optional("faults")) scenario.faults = readGlobalFaults(*v);
    // The scenario is passed in its present state, with its applications complete, so that a step
    // can name any of them.
    if (auto v = top.optional("script")) scenario.script = readScript(*v, scenario);
    top.finish();
    // Must follow all reading: a focus may name an element that appears later in the file, so
    // names_ has to be complete.
    checkApps(scenario);
    return scenario;
  }

 private:
  std::vector<platform::Screen> readScreens(const JsonValue& value) {
    std::vector<platform::Screen> screens;
    auto items = value.array();
    // The message for a bad mainScreen works out count - 1, which needs at least one screen.
    if (items.empty()) value.fail("expected at least one screen");
    for (const auto& item : items) {
      auto object = item.object();
      allowComment(object);
      platform::Screen screen;
      screen.frame = readRect(object.required("frame"));
      if (auto v = object.optional("visibleFrame")) {
        screen.visibleFrame = readRect(*v);
      } else {
        // Without a visible frame of its own, the whole screen counts as visible.
        screen.visibleFrame = screen.frame;
      }
      // readRect lets a width or height of 0 through, which a screen may not have. The frame is
      // fetched a second time only so that the error carries its path.
      if (screen.frame.width() <= 0 || screen.frame.height() <= 0)
        object.required("frame").fail("a screen must have a width and a height above 0");
      object.finish();
      screens.push_back(screen);
    }
    return screens;
  }

  // The inner optional is the time of the grant and is empty for never; the outer one is always
  // filled here, which keeps "never" apart from a scenario that does not mention the permission.
  // So "granted" gives 0, {"grantedAt": 5} gives 5 and "never" gives a filled outer with an empty
  // inner optional.
  std::optional<std::optional<double>> readPermission(const JsonValue& value) {
    if (value.isString()) {
      auto word = value.oneOf({"granted", "never"});
      if (word == "granted") return std::optional<double>(0.0);
      return std::optional<double>();
    }
    if (!value.isObject()) value.fail("expected \"granted\", \"never\" or {\"grantedAt\": seconds}");
    auto object = value.object();
    allowComment(object);
    double at = object.required("grantedAt").seconds();
    object.finish();
    return std::optional<double>(at);
  }

  SettingsSpec readSettings(const JsonValue& value) {
    auto object = value.object();
    allowComment(object);
    SettingsSpec settings;
    if (auto v = object.optional("file")) {
      std::filesystem::path path = v->name();
      // A relative path starts at the scenario file's folder, not at the working directory: in
      // tests/a.json, "../x.plist" becomes tests/../x.plist and then x.plist. The clean-up works
      // on the text of the path alone and does not look at the disk.
      if (path.is_relative()) path = file_.parent_path() / path;
      settings.file = path.lexically_normal();
    }
    if (auto v = object.optional("values")) {
      auto values = v->object();
      for (auto& [key, item] : values.entries()) {
        // Only single values are taken, the same kinds as for the "defaults" action; each is kept
        // as JSON under its key, so null remains a value and is not dropped.
        if (!(item.isBoolean() || item.isString() || item.isNumber() || item.isNull()))
          item.fail("expected a Boolean, a text, a number or null");
        settings.values.emplace_back(key, item.json());
      }
    }
    object.finish();
    return settings;
  }

  PasteboardSpec readPasteboard(const JsonValue& value) {
    auto object = value.object();
    allowComment(object);
    PasteboardSpec pasteboard;
    if (auto v = object.optional("accessBehavior")) {
      const auto behaviour = v->oneOf({"default", "ask", "alwaysAllow", "alwaysDeny"});
      using B = platform::PasteboardAccessBehavior;
      // oneOf has already refused other words, so what is left at the end of the chain can only be
      // "default".
      pasteboard.accessBehavior = behaviour == "ask"           ? B::Ask
                                  : behaviour == "alwaysAllow" ? B::AlwaysAllow
                                  : behaviour == "alwaysDeny"  ? B::AlwaysDeny
                                                               : B::Default;
    }
    if (auto v = object.optional("alert")) {
      auto alert = v->object();
      allowComment(alert);
      // Both fields are optional, so an alert may give a delay without an answer, or the reverse,
      // and the other keeps its default.
      if (auto a = alert.optional("answerAfter")) pasteboard.answerAfter = a->seconds();
      if (auto a = alert.optional("answer")) pasteboard.allow = a->oneOf({"allow", "deny"}) == "allow";
      alert.finish();
    }
    object.finish();
    return pasteboard;
  }

  SecureInputSpec readSecureInput(const JsonValue& value) {
    auto object = value.object();
    allowComment(object);
    SecureInputSpec secure;
    if (auto v = object.optional("application")) secure.application = v->string();
    if (auto v = object.optional("from")) secure.from = v->seconds();
    if (auto v = object.optional("until")) {
      secure.until = v->seconds();
      // Compared with the default start when "from" is absent, so "from" has to be read first. An
      // end equal to the start is accepted, unlike in the periods of an application.
      if (*secure.until < secure.from) v->fail("expected a time not before \"from\"");
    }
    object.finish();
    return secure;
  }

  platform::LoginItemStatus readLoginItem(const JsonValue& value) {
    auto object = value.object();
    allowComment(object);
    auto status = object.required("status").oneOf({"notRegistered", "enabled", "requiresApproval", "notFound"});
    object.finish();
    if (status == "enabled") return platform::LoginItemStatus::Enabled;
    if (status == "requiresApproval") return platform::LoginItemStatus::RequiresApproval;
    if (status == "notFound") return platform::LoginItemStatus::NotFound;
    // Only "notRegistered" can reach this line, as oneOf refuses anything else.
    return platform::LoginItemStatus::NotRegistered;
  }

  // Reads the reader as an application first, then copies its identity into the configuration and
  // adds the fields only a reader has. Fields that are absent leave the configuration's defaults
  // untouched.
  ReaderSpec readReader(const JsonValue& value) {
    ReaderSpec reader;
    auto object = value.object();
    reader.app = readAppFields(object, true);
    reader.config.name = reader.app.name;
    if (reader.app.bundleIdentifier) reader.config.bundleIdentifier = *reader.app.bundleIdentifier;
    if (reader.app.bundleURL) reader.config.bundleURL = *reader.app.bundleURL;
    if (auto v = object.optional("menuBar")) reader.config.menuBar = v->boolean();
    if (auto v = object.optional("openDelay")) reader.config.openDelay = v->seconds();
    if (auto v = object.optional("endEditingOnWindowChange")) reader.config.endEditingOnWindowChange = v->boolean();
    if (auto v = object.optional("newWindow")) readNewWindow(*v, reader.config.newWindow);
    if (auto v = object.optional("notes")) {
      auto notes = v->object();
      allowComment(notes);
      // The notes go through a spec whose fields may be empty, so that only those given in the
      // file replace the defaults in the configuration.
      NoteBehaviourSpec spec;
      readNoteBehaviour(notes, spec);
      notes.finish();
      if (spec.moreShowsEdit) reader.config.notes.moreShowsEdit = *spec.moreShowsEdit;
      if (spec.editDelay) reader.config.notes.editDelay = *spec.editDelay;
      // The value taken out is itself an optional: empty for "never", which then overwrites the
      // default, while a field left out changes nothing.
      if (spec.editPressesToResume) reader.config.notes.editPressesToResume = *spec.editPressesToResume;
    }
    object.finish();
    return reader;
  }

  // Changes the behaviour in place, so what the scenario does not mention keeps its default. An
  // empty delay stands for a window that never comes.
  void readNewWindow(const JsonValue& value, NewWindowBehaviour& behaviour) {
    if (value.isString()) {
      // Called for its check alone: any text but "never" is an error.
      value.oneOf({"never"});
      behaviour.delay.reset();
      return;
    }
    auto object = value.object();
    allowComment(object);
    if (auto v = object.optional("delay")) {
      // A text goes through oneOf, so a misspelt "never" is reported as such instead of being read
      // as a number of seconds.
      if (v->isNull() || (v->isString() && v->oneOf({"never"}) == "never")) {
        behaviour.delay.reset();
      } else {
        behaviour.delay = v->seconds();
      }
    }
    if (auto v = object.optional("frame")) behaviour.frame = readRect(*v);
    if (auto v = object.optional("subrole")) behaviour.subrole = v->string();
    if (auto v = object.optional("id")) {
      behaviour.name = v->name();
      // The future window shares one set of names with the windows and elements already listed, so
      // its id may not repeat theirs.
      claimName(*behaviour.name, *v);
    }
    object.finish();
  }

  AppSpec readApp(const JsonValue& value, bool isReader) {
    auto object = value.object();
    AppSpec app = readAppFields(object, isReader);
    object.finish();
    return app;
  }

  // Reads the fields that the reader and the other applications share. It does not finish the
  // object, because readReader still has its own fields to ask for; each caller must do so itself.
  AppSpec readAppFields(JsonObject& object, bool isReader) {
    AppSpec app;
    app.path = object.path();
    allowComment(object);
    readAppIdentity(object, isReader, app);
    // Windows are read before the application's faults, and the ids claimed on the way are what
    // later focus checks rely on.
    readAppWindows(object, app);
    if (auto v = object.optional("accessibilityCost")) app.accessibilityCost = v->seconds();
    readAppPeriods(object, app);
    readNotifications(object, app);
    readFaults(object, app.faults);
    return app;
  }

  // "notifications": "posted" (the default), "unsupported" (it posts none),
  // or {"cannotCompleteUntil": seconds} (too busy to answer a registration
  // until then).
  void readNotifications(JsonObject& object, AppSpec& app) {
    auto v = object.optional("notifications");
    if (!v) return;
    if (v->isObject()) {
      auto period = v->object();
      allowComment(period);
      // The refusal and its end go together here. For "unsupported" below only the refusal is set,
      // with no end, and for "posted" neither is touched.
      app.notificationsRefusal = platform::kAXErrorCannotComplete;
      app.notificationsRefusedUntil = period.required("cannotCompleteUntil").seconds();
      period.finish();
      return;
    }
    const std::string mode = v->name();
    if (mode == "unsupported") {
      app.notificationsRefusal = platform::kAXErrorNotificationUnsupported;
    } else if (mode != "posted") {
      v->fail("expected \"posted\", \"unsupported\" or {\"cannotCompleteUntil\": seconds}");
    }
  }

  // Name, bundle identifier, process identifier and bundle location; the
  // reader has its own unless the scenario gives others.
  void readAppIdentity(JsonObject& object, bool isReader, AppSpec& app) {
    if (isReader) {
      app.name = "JW Library";
      app.bundleIdentifier = std::string(kReaderBundleIdentifier);
    }
    if (auto v = object.optional("name")) {
      app.name = v->name();
    } else if (!isReader) {
      // The name is known to be absent at this point; required() is called to raise the usual
      // error for a missing field.
      object.required("name");
    }
    if (auto v = object.optional("bundleIdentifier")) {
      if (v->isNull()) {
        // For another application null means that it has no bundle identifier. The reader is
        // refused this, since its identifier is copied into its configuration and must not
        // silently fall back to a default there.
        if (isReader) v->fail("the reader needs a bundle identifier");
        app.bundleIdentifier.reset();
      } else {
        app.bundleIdentifier = v->name();
      }
    }
    // For the reader the field is not even asked for, so no process identifier is taken from the
    // scenario.
    if (auto v = isReader ? std::nullopt : object.optional("pid")) {
      auto pid = v->integer();
      if (pid < 1 || pid > 99999) v->fail("expected a process identifier from 1 to 99999");
      app.pid = static_cast<std::int32_t>(pid);
      // insert() reports false for a number already in the set. The set spans all applications, so
      // the second one to use a number fails, at its own path.
      if (!pids_.insert(app.pid).second) v->fail("process identifier " + std::to_string(pid) + " is used twice");
    }
    if (auto v = object.optional("bundleURL")) {
      if (v->isNull()) {
        if (isReader) v->fail("the reader needs a bundle location");
        app.bundleURL.reset();
      } else {
        app.bundleURL = v->name();
      }
    }
  }

  // The windows, the main one and the focused element.
  void readAppWindows(JsonObject& object, AppSpec& app) {
    std::set<std::string> windowIds;
    if (auto v = object.optional("windows")) {
      for (const auto& item : v->array()) {
        app.windows.push_back(readWindow(item));
        windowIds.insert(app.windows.back().id);
      }
    }
    if (auto v = object.optional("main")) {
      app.mainWindow = v->name();
      // Only the windows of this application count: the id of a window in another one is refused.
      // Without "windows" the set is empty, so any "main" fails.
      if (!windowIds.count(app.mainWindow))
        v->fail("no window named " + quotedExcerpt(app.mainWindow) + " in this application");
    }
    if (auto v = object.optional("focus")) {
      app.focus = v->name();
      // The name is only noted, with its path for the error, because the element may not have been
      // read yet; checkApps looks it up at the end.
      focusRefs_.emplace_back(app.focus, v->path());
    }
  }

  // Periods: {"from", "until"}, and for "busy" the "cost" of each call then.
  void readAppPeriods(JsonObject& object, AppSpec& app) {
    // Shared by both kinds of period, which differ in "cost" alone. The cost is asked for only
    // when withCost is set, and otherwise add receives 0 and ignores it.
    auto readPeriods = [](const JsonValue& list, bool withCost, auto&& add) {
      for (const auto& item : list.array()) {
        auto period = item.object();
        allowComment(period);
        const double from = period.required("from").seconds();
        auto untilValue = period.required("until");
        const double until = untilValue.seconds();
        // A period must last some time: from 2 until 2 is refused, as is any end before the start.
        if (until <= from) untilValue.fail("expected a time after \"from\"");
        const double cost = withCost ? period.required("cost").seconds() : 0;
        period.finish();
        add(from, until, cost);
      }
    };
    if (auto v = object.optional("unresponsive")) {
      readPeriods(*v, false, [&app](double from, double until, double) { app.unresponsive.emplace_back(from, until); });
    }
    if (auto v = object.optional("busy")) {
      readPeriods(*v, true, [&app](double from, double until, double cost) {
        app.busy.push_back({from, until, cost});
      });
    }
  }

  WindowSpec readWindow(const JsonValue& value) {
    auto object = value.object();
    allowComment(object);
    WindowSpec window;
    window.path = object.path();
    auto id = object.required("id");
    window.id = id.name();
    // Claimed before the content is read, so if an element inside uses the same id, the error is
    // reported at the element and names the window as the first use.
    claimName(window.id, id);
    if (auto v = object.optional("title")) window.title = v->string();
    if (auto v = object.optional("subrole")) window.subrole = v->string();
    if (auto v = object.optional("fullScreen")) window.fullScreen = v->boolean();
    window.frame = readRect(object.required("frame"));
    if (auto v = object.optional("textLayout")) window.textLayout = readTextLayout(*v);
    // Reads the whole tree below the window, since groups and elements with children call
    // readElements again.
    if (auto v = object.optional("content")) window.content = readElements(*v);
    readFaults(object, window.faults);
    object.finish();
    return window;
  }

  // A window may hold a great many elements: they are read one by one into
  // a list of the right size, which is never copied as it grows.
  std::vector<ElementSpec> readElements(const JsonValue& value) {
    const std::size_t count = value.size();
    std::vector<ElementSpec> elements;
    elements.reserve(count);
    for (std::size_t i = 0; i < count; ++i) elements.push_back(readElement(value.item(i)));
    return elements;
  }

  // First finds out which kind of element this is, then reads that kind's own value, then the
  // fields common to the others. Kind decides everything after it, so it has to be settled first.
  ElementSpec readElement(const JsonValue& value) {
    auto object = value.object();
    allowComment(object);
    ElementSpec element;
    std::string kindKey = readKindKey(object, value);
    // The key came from this same table, so one row is sure to match and set the kind.
    for (const auto& kind : elementKinds())
      if (kind.key == kindKey) element.kind = kind.kind;
    auto kindValue = object.required(kindKey);

    if (auto v = object.optional("id")) {
      element.id = v->name();
      claimName(element.id, *v);
    }
    if (auto v = object.optional("frame")) element.frame = readRect(*v);

    ElementDetails details;
    // Notes leave early: they take neither the general fields nor children or faults, and have to
    // finish the object and hand over the details themselves.
    if (element.kind == ElementKind::Note) {
      readNote(object, kindValue, element, details);
      object.finish();
      element.setDetails(std::move(details));
      return element;
    }

    // The value of the kind's field is a list of elements for a group and a text for the rest.
    if (element.kind == ElementKind::Group) {
      element.children = readElements(kindValue);
    } else {
      element.text = kindValue.string();
    }
    if (element.kind == ElementKind::Link) {
      if (auto v = object.optional("text")) details.linkText = v->string();
      // The text of a link gets a name derived from the link's id, such as a.text for a link a.
      // Claiming it keeps another element from taking it; a link without an id or a text has no
      // such name.
      if (!element.id.empty() && !details.linkText.empty()) claimName(element.id + ".text", object.required("id"));
    }
    readElementFields(object, element, details);
    readFaults(object, details.faults);
    object.finish();
    // Done last, because the details are moved away and must be complete by then.
    element.setDetails(std::move(details));
    return element;
  }

  // The one field that gives the element's kind.
  std::string readKindKey(JsonObject& object, const JsonValue& value) {
    std::vector<std::string> kindKeys;
    for (const auto& kind : elementKinds()) kindKeys.push_back(std::string(kind.key));
    // exactlyOneOf fails when no kind is given, which is also what a misspelt kind looks like. The
    // handler therefore searches the fields for a near miss: "grop" is one edit away from "group",
    // within the limit of 2, and gets a hint instead of a list of kinds.
    try {
      return object.exactlyOneOf(kindKeys);
    } catch (const ScenarioError& e) {
      // Before naming the kinds, catch a misspelt field that was meant as one.
      for (auto it = value.json().begin(); it != value.json().end(); ++it) {
        for (const auto& key : kindKeys)
          if (it.key() != key && editDistance(it.key(), key) <= 2)
            throw ScenarioError(joinPath(object.path(), it.key()),
                                "unknown field (did you mean " + quotedExcerpt(key) + "?)");
      }
      // No field came close, so the first error goes on unchanged.
      throw;
    }
  }

  // A note's title is the value of "note"; the desktop makes its parts,
  // named after the note.
  void readNote(JsonObject& object, const JsonValue& title, ElementSpec& element, ElementDetails& details) {
    element.text = title.string();
    if (auto v = object.optional("body")) details.noteBody = v->string();
    if (auto v = object.optional("editing")) details.editing = readEditMode(*v);
    if (auto v = object.optional("focusRoot")) {
      details.focusRoot = v->name();
      focusRefs_.emplace_back(details.focusRoot, v->path());
    }
    if (auto v = object.optional("language")) details.language = v->string();
    readNoteBehaviour(object, details.behaviour);
    // The names of the parts are claimed here, whichever of them the note ends up showing. With a
    // note n, another element called n.body is then an error. Without an id the parts cannot be
    // named.
    if (!element.id.empty()) {
      for (const char* part : {".more", ".title", ".body", ".editor", ".tag", ".edit"})
        claimName(element.id + part, object.required("id"));
    }
  }

  // The attributes and children any element but a note may have.
  void readElementFields(JsonObject& object, ElementSpec& element, ElementDetails& details) {
    if (auto v = object.optional("description")) details.description = v->string();
    if (auto v = object.optional("value")) details.value = v->string();
    if (auto v = object.optional("title")) details.title = v->string();
    if (auto v = object.optional("language")) details.language = v->string();
    if (auto v = object.optional("subrole")) details.subrole = v->string();
    if (auto v = object.optional("url")) details.url = v->string();
    if (auto v = object.optional("focused")) details.focused = v->boolean();
    if (auto v = object.optional("selectedRange")) {
      auto n = v->numbers(2);
      // The numbers may have fractions, and the casts below would cut them off without a word: 1.5
      // is refused, 3.0 passes. A length of 0 is allowed.
      if (n[0] < 0 || n[1] < 0 || n[0] != std::floor(n[0]) || n[1] != std::floor(n[1]))
        v->fail("expected [location, length] as whole numbers that are not negative");
      details.selectedRange = platform::CFRange{static_cast<std::int64_t>(n[0]), static_cast<std::int64_t>(n[1])};
    }
    if (auto v = object.optional("textLayout")) details.textLayout = readTextLayout(*v);
    if (auto v = object.optional("children")) {
      // The children of a group are already in place from its kind's value, and this field would
      // overwrite them.
      if (element.kind == ElementKind::Group) v->fail("a group lists its children in \"group\"");
      element.children = readElements(*v);
    }
  }

  GlobalFaults readGlobalFaults(const JsonValue& value) {
    auto object = value.object();
    allowComment(object);
    GlobalFaults faults;
    if (auto v = object.optional("hitTest")) faults.hitTest = readError(*v);
    if (auto v = object.optional("readErrors")) {
      auto errors = v->object();
      for (auto& [name, item] : errors.entries()) faults.readErrors[name] = readError(item);
    }
    if (auto v = object.optional("eventTap")) {
      // A text means the tap is refused for good; an object gives the time until which it is
      // refused. The two are stored in separate fields.
      if (v->isString()) {
        v->oneOf({"refused"});
        faults.tapRefused = true;
      } else {
        auto tap = v->object();
        allowComment(tap);
        faults.tapRefusedUntil = tap.required("refusedUntil").seconds();
        tap.finish();
      }
    }
    if (auto v = object.optional("loginItem")) {
      auto login = v->object();
      allowComment(login);
      if (auto e = login.optional("register")) faults.loginRegisterError = e->name();
      if (auto e = login.optional("unregister")) faults.loginUnregisterError = e->name();
      login.finish();
    }
    if (auto v = object.optional("browser")) {
      v->oneOf({"fails"});
      faults.workspaceOpenFails = true;
    }
    // The field says whether the button is there and the fault says that it is missing, hence the
    // negation; true is accepted and means no fault. The same holds for
    // "accessibilityNotification" below.
    if (auto v = object.optional("statusItemButton")) faults.statusItemWithoutButton = !v->boolean();
    if (auto v = object.optional("statusItem")) {
      v->oneOf({"hidden"});
      faults.statusItemHidden = true;
    }
    if (auto v = object.optional("accessibilityNotification")) faults.noAccessibilityNotification = !v->boolean();
    if (auto v = object.optional("elements")) {
      faults.elementsPath = v->path();
      auto elements = v->object();
      for (auto& [name, item] : elements.entries()) {
        auto fields = item.object();
        allowComment(fields);
        ElementFaults element;
        readFaults(fields, element);
        fields.finish();
        // Kept as pairs in a list, with the name not looked up in names_ here; the path of the
        // whole field is stored as well, for a later error.
        faults.elements.emplace_back(name, std::move(element));
      }
    }
    object.finish();
    return faults;
  }

  std::vector<Step> readScript(const JsonValue& value, const Scenario& scenario) {
    const std::size_t count = value.size();
    std::vector<Step> steps;
    steps.reserve(count);
    // Carries the absolute time from step to step, starting at 0. A step at 2, one with a wait of
    // 0.5 and one with neither come at 2, 2.5 and 2.5.
    double time = 0;
    for (std::size_t i = 0; i < count; ++i) {
      steps.push_back(readStep(value.item(i), time, scenario));
      time = steps.back().time;
    }
    return steps;
  }

  // Works out when the step happens, then lets the action's reader take the remaining fields. The
  // previous step's time is the default, so steps without a time follow at the same moment.
  Step readStep(const JsonValue& value, double previous, const Scenario& scenario) {
    auto object = value.object();
    allowComment(object);
    Step step;
    step.path = object.path();
    step.time = previous;
    auto at = object.optional("at");
    auto wait = object.optional("wait");
    if (at && wait) wait->fail("\"at\" and \"wait\" exclude each other");
    if (at) {
      step.time = at->seconds();
      // The small allowance is for rounding: waits of 0.1 and 0.2 add up to slightly more than
      // 0.3, and a following "at" of 0.3 must still pass. A step can therefore lie up to a
      // billionth of a second before the previous one.
      if (step.time + 1e-9 < previous)
        at->fail("time " + fmt(step.time) + " is before the previous step's time " + fmt(previous));
    }
    if (wait) {
      step.time = previous + wait->seconds();
      // Waits add up over the script, so the sum has to be tested, not just the single wait.
      if (step.time > kMaxSeconds) wait->fail("the step would come after 1000000 seconds");
    }

    auto doField = object.optional("do");
    if (!doField) {
      // A step without an action is useful only for letting time pass, so it must have one of the
      // two time fields; it returns without an action set.
      if (!at && !wait) object.fail("a step needs \"do\", or \"at\" or \"wait\" to let time pass");
      object.finish();
      return step;
    }
    std::vector<std::string> names;
    for (const auto& action : scenarioActions()) names.push_back(std::string(action.name));
    auto name = doField->oneOf(names);
    for (const auto& action : scenarioActions())
      if (action.name == name) step.action = &action;
    step.action->read(object, step, scenario);
    object.finish();
    return step;
  }

  // Keeps names unique over the whole document, across windows and applications. emplace leaves an
  // existing entry as it is, so the message gives the place of the first use while the error
  // stands at the second.
  void claimName(const std::string& name, const JsonValue& where) {
    auto [it, inserted] = names_.emplace(name, where.path());
    if (!inserted) where.fail("the name " + quotedExcerpt(name) + " is already used at " + it->second);
  }

  // Checks what takes the whole scenario to judge: that applications can be told apart and that
  // each focus leads somewhere.
  void checkApps(const Scenario& scenario) {
    std::set<std::string> appNames;
    std::set<std::string> bundles;
    auto check = [&](const AppSpec& app) {
      if (!appNames.insert(app.name).second)
        throw ScenarioError(joinPath(app.path, "name"), "two applications are named " + quotedExcerpt(app.name));
      // Applications without a bundle identifier are left out, so several may lack one.
      if (app.bundleIdentifier && !bundles.insert(*app.bundleIdentifier).second)
        throw ScenarioError(joinPath(app.path, "bundleIdentifier"),
                            "two applications have the bundle identifier " + quotedExcerpt(*app.bundleIdentifier));
    };
    // The reader goes first, so if an application shares its name or identifier, the error is
    // reported at the application.
    if (scenario.reader) check(scenario.reader->app);
    for (const auto& app : scenario.applications) check(app);
    // A focus names an element of the scenario's own (or one the desktop
    // makes for a note); the others are checked when the desktop is built.
    for (const auto& [name, path] : focusRefs_) {
      if (names_.count(name)) continue;
      bool generated = false;
      for (const auto& [known, where] : names_)
        if (name.rfind(known + ".", 0) == 0) generated = true;
      if (!generated) throw ScenarioError(path, "no element named " + quotedExcerpt(name));
    }
  }

  // A stream writes 2.5 as "2.5", where std::to_string would give "2.500000".
  static std::string fmt(double seconds) {
    std::ostringstream out;
    out << seconds;
    return out.str();
  }

  std::filesystem::path file_;
  // Each claimed name with the path where it was first used.
  std::map<std::string, std::string> names_;
  // The process identifiers given so far.
  std::set<std::int32_t> pids_;
  // Names of focused elements with the paths that gave them, waiting for checkApps.
  std::vector<std::pair<std::string, std::string>> focusRefs_;
};

// Turns a byte position counted from 1 into line:column, also from 1, by walking the bytes before
// it. For an open brace, a line break, a space and an x, byte 4 gives 2:2. Positions 0 and 1 both
// give 1:1, and one past the end stops at the end of the text. Columns count bytes, so a letter of
// two bytes counts twice.
std::string lineColumn(const std::string& text, std::size_t byte) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < text.size() && i + 1 < byte; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

// The path is empty for an error about the document as a whole, and is then left out with its
// colon.
std::string located(const std::filesystem::path& name, const ScenarioError& error) {
  if (error.path().empty()) return name.string() + ": " + error.what();
  return name.string() + ": " + error.path() + ": " + error.what();
}

}  // namespace

// No error of the reading goes out as an exception: a syntax error is given by line and column, a
// wrong field by its path. The name serves the messages and also as the base for relative paths,
// so no file has to exist under it.
std::variant<Scenario, LoadError> parseScenario(const std::string& text, const std::filesystem::path& name) {
  json document;
  try {
    document = parseJson(text);
  } catch (const JsonSyntaxError& e) {
    return LoadError{name.string() + ":" + lineColumn(text, e.byte()) + ": invalid JSON: " + e.what()};
  } catch (const ScenarioError& e) {
    return LoadError{located(name, e)};
  }
  try {
    return Loader(name).read(document);
  } catch (const ScenarioError& e) {
    // The JSON library can throw on its own while values are being read; the next handler turns
    // that into a LoadError too, though without a path.
    return LoadError{located(name, e)};
  } catch (const json::exception& e) {
    return LoadError{name.string() + ": " + e.what()};
  }
}

std::variant<Scenario, LoadError> loadScenario(const std::filesystem::path& file) {
  std::error_code ec;
  // Asked first to give a clear message, because some systems open a folder like a file and fail
  // only at the read. With ec the call does not throw; a file that is missing simply goes on to
  // the open below, which reports it.
  if (std::filesystem::is_directory(file, ec)) return LoadError{file.string() + ": is a folder, not a scenario file"};
  std::ifstream in(file, std::ios::binary);
  if (!in) return LoadError{file.string() + ": cannot open: " + std::strerror(errno)};
  // Read up to one byte past the limit: a device that never ends (a
  // terminal, /dev/zero) or a huge file is refused, not read forever.
  std::string text;
  char chunk[1 << 16];
  // Tests the count and not the stream, since the last, shorter chunk already marks the stream as
  // failed and would otherwise be lost. Each chunk has at most 65536 bytes, so the text can pass
  // the limit by no more than that.
  while (text.size() <= kMaxScenarioBytes && in.read(chunk, sizeof chunk).gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end sets other flags than bad(), so this catches only a real read error, which
  // would leave the text cut short.
  if (in.bad()) return LoadError{file.string() + ": cannot read"};
  if (text.size() > kMaxScenarioBytes) {
    // Shifting by 20 bits divides by 1048576, which turns bytes into MiB.
    return LoadError{file.string() + ": larger than " + std::to_string(kMaxScenarioBytes >> 20) +
                     " MiB, not a scenario file"};
  }
  return parseScenario(text, file);
}

}  // namespace orsolin::scenario
