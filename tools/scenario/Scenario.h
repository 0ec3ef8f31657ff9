// A scenario: the desktop to build (screens, settings, permission, running
// applications, the reader's windows and their content, faults) and the
// script of the user's timed actions. docs/simulator.md describes the file
// format; loadScenario reads and checks it. The model is plain data: the
// simulator builds its desktop from it, and anything else that plays a
// scenario (a reader standing in for the real one) reads the same model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/AXNames.h"
#include "platform/Accessibility.h"
#include "platform/Desktop.h"
#include "platform/Events.h"
#include "platform/Shell.h"
#include "platform/TextLayout.h"

namespace orsolin::scenario {

using platform::Point;
using platform::Rect;
using platform::TextLayout;

inline constexpr std::string_view kReaderBundleIdentifier = "org.jw.jwlibrary";

// Faults and raw values of one element. Every map keeps the JSON path of
// its entry for errors found while the desktop is built.
struct ElementFaults {
  // Reads that fail with the error (kAXErrorSuccess: succeed without a value).
  std::map<std::string, platform::AXError> readErrors;
  // Writes that are refused with the error and change nothing.
  std::map<std::string, platform::AXError> refusedWrites;
  // Actions that fail with the error and do nothing.
  std::map<std::string, platform::AXError> failedActions;
  // Stored values answered as they are, whatever their type (the forms of
  // attributeValueFromJson, AttributeValues.h), with their paths.
  std::vector<std::tuple<std::string, nlohmann::json, std::string>> attributes;
  // Every call on the element fails as if its process were gone.
  bool dead = false;

  bool empty() const {
    return readErrors.empty() && refusedWrites.empty() && failedActions.empty() && attributes.empty() && !dead;
  }
};

enum class ElementKind { Node, StaticText, Link, Button, CheckBox, TextArea, TextField, ComboBox, Group, Note };

// How a note is edited: the field that is focused while it is.
enum class EditMode {
  TextArea,   // a focused AXTextArea after the note's text
  TextField,  // a focused AXTextField
  TagBox,     // an "Add Tag" check box, no focused field
};

// How the reader's notes behave (docs/simulator.md, "notes").
struct NoteBehaviour {
  // Pressing More shows the Edit button.
  bool moreShowsEdit = true;
  // Seconds from the More press to the Edit button.
  double editDelay = 0;
  // Presses of Edit until editing resumes and the button goes away; absent:
  // the button never goes away.
  std::optional<int> editPressesToResume = 1;
};

// Partial note behaviour: what a note sets over the reader's default.
struct NoteBehaviourSpec {
  std::optional<bool> moreShowsEdit;
  std::optional<double> editDelay;
  // Present and empty: the Edit button never goes away.
  std::optional<std::optional<int>> editPressesToResume;
};

// What an element may have beyond its kind, name, text, frame and
// children. Few elements have any of it, and a scenario may list a great
// many elements, held for the whole run: it is kept apart, only where
// something is set.
struct ElementDetails {
  std::string linkText;             // ElementKind::Link
  std::string noteBody;             // ElementKind::Note
  std::optional<EditMode> editing;  // ElementKind::Note: edited at the start
  std::string focusRoot;            // ElementKind::Note: the editing focus root's name
  NoteBehaviourSpec behaviour;      // ElementKind::Note

  std::optional<std::string> description, value, title, language, subrole, url;
  std::optional<bool> focused;
  std::optional<platform::CFRange> selectedRange;
  std::optional<TextLayout> textLayout;
  ElementFaults faults;

  bool empty() const {
    return linkText.empty() && noteBody.empty() && !editing && focusRoot.empty() && !behaviour.moreShowsEdit &&
           !behaviour.editDelay && !behaviour.editPressesToResume && !description && !value && !title && !language &&
           !subrole && !url && !focused && !selectedRange && !textLayout && faults.empty();
  }
};

// An element keeps no JSON path of its own: a deep tree of many elements
// would hold a long one for each. Its path is its window's "content", then
// each list of children down to it (childrenPath, ElementKinds.h).
struct ElementSpec {
  ElementKind kind = ElementKind::Node;
  std::string id;  // empty: a name is made up
  // The kind's own text: the static text, the link's URL, the button's or
  // check box's description, the field's value, the note's title, the role
  // of an element given by "role".
  std::string text;
  std::optional<Rect> frame;
  std::vector<ElementSpec> children;

  // The element's details; empty ones when it has none.
  const ElementDetails& details() const {
    static const ElementDetails none;
    return more_ ? *more_ : none;
  }
  // Keeps the details, unless they are empty.
  void setDetails(ElementDetails details) {
    if (details.empty())
      more_.reset();
    else
      more_ = std::make_shared<const ElementDetails>(std::move(details));
  }

 private:
  std::shared_ptr<const ElementDetails> more_;  // absent: none
};

struct WindowSpec {
  std::string path;
  std::string id;
  std::string title;
  std::string subrole{ax::subrole::kStandardWindow};  // empty: no subrole
  Rect frame;
  std::optional<TextLayout> textLayout;
  bool fullScreen = false;  // "AXFullScreen": keeps its place and size
  ElementFaults faults;
  std::vector<ElementSpec> content;
};

struct AppSpec {
  std::string path;
  std::string name;
  std::optional<std::string> bundleIdentifier;
  std::int32_t pid = 0;  // 0: chosen by the desktop
  std::optional<std::string> bundleURL;
  // Front to back; the first is the main and focused window unless `main`
  // names another.
  std::vector<WindowSpec> windows;
  std::string mainWindow;
  std::string focus;     // the application's focused element, by name
  ElementFaults faults;  // of the application element
  // Seconds each accessibility call to it takes, and the periods (from,
  // until) in which it answers none.
  double accessibilityCost = 0;
  std::vector<std::pair<double, double>> unresponsive;
  struct Busy {
    double from = 0;
    double until = 0;
    double cost = 0;
  };
  std::vector<Busy> busy;  // periods with another cost per call
  // Registrations for its notifications: answered with this error, always
  // or until `notificationsRefusedUntil`.
  std::optional<std::int32_t> notificationsRefusal;
  std::optional<double> notificationsRefusedUntil;
};

// What pressing New Window in the reader's menu bar does.
struct NewWindowBehaviour {
  // Seconds from the press to the new window; absent: it never appears.
  std::optional<double> delay = 0.25;
  // Absent: the front window's frame moved by (30, 30), or (200, 100, 800,
  // 600) when there is no window.
  std::optional<Rect> frame;
  std::string subrole{ax::subrole::kStandardWindow};
  // Absent: "win<n>".
  std::optional<std::string> name;
};

// The reader's own behaviour; the defaults are those of the reader the
// simulator shows when a scenario says nothing.
struct ReaderConfig {
  std::string bundleIdentifier{kReaderBundleIdentifier};
  std::string name = "JW Library";
  std::string bundleURL = "file:///Applications/JW%20Library.app/";
  // The standard menu bar with New Window ⌘N.
  bool menuBar = true;
  // Seconds between a URL handed over and the main window showing it.
  double openDelay = 0;
  // Editing a note ends when another of the reader's windows becomes main.
  bool endEditingOnWindowChange = true;
  NewWindowBehaviour newWindow;
  NoteBehaviour notes;
};

struct ReaderSpec {
  AppSpec app;
  ReaderConfig config;
};

// Faults that belong to no element of the scenario's own.
struct GlobalFaults {
  std::optional<platform::AXError> hitTest;
  // Reads of these attributes fail on every element, elements made later
  // included (an application that does not answer them at all).
  std::map<std::string, platform::AXError> readErrors;
  // The event tap is refused: always, or until a time.
  bool tapRefused = false;
  std::optional<double> tapRefusedUntil;
  std::optional<std::string> loginRegisterError;
  std::optional<std::string> loginUnregisterError;
  bool workspaceOpenFails = false;
  bool statusItemWithoutButton = false;
  bool statusItemHidden = false;  // out of the user's reach: the menu cannot be opened
  // The system posts no "com.apple.accessibility.api" notification.
  bool noAccessibilityNotification = false;
  // Faults of elements the desktop makes (menu items, note buttons, the
  // reader's menu bar...), by name, applied once the desktop is built.
  std::vector<std::pair<std::string, ElementFaults>> elements;
  std::string elementsPath;
};

// Where the user points: a point, or an element (its centre, or the centre
// of the first occurrence of a text in it).
struct Location {
  std::string path;
  std::optional<Point> point;
  std::string element;
  std::optional<std::string> text;
};

// One of the actions a step can take (ScenarioActions.h).
struct ActionEntry;

// What a step may have beyond its place, time, action, location, keys and
// target: only a few kinds of step use any of it, and a script may hold a
// great many steps, so it is kept apart, only where something is set.
struct StepDetails {
  std::optional<std::string> text;    // clipboard text (absent: empty pasteboard)
  bool setsClipboard = false;         // a paste that sets the clipboard first
  std::vector<std::string> menuPath;  // empty: just open the menu
  std::string menuKey;                // a key equivalent typed while the menu is open
  bool inWindow = false;              // the item is a control of the program's window
  std::string attribute;              // Read
  std::string key;                    // Defaults
  nlohmann::json value;               // Defaults
  EditMode editMode = EditMode::TextArea;
  std::string focusRoot;             // EditNote
  std::string destination;           // Move: the new parent
  std::optional<std::size_t> index;  // Move: the place among its children (absent: the end)
  bool rebuildsNote = false;         // Move: the moved More button's note gets a new one in its place
  bool invalidatesTap = false;       // Sleep
};

struct Step {
  std::string path;
  double time = 0;                      // absolute, from "at" or "wait"
  const ActionEntry* action = nullptr;  // none: the step only lets time pass
  Location location;
  platform::EventFlags flags = 0;
  std::optional<std::string> characters;
  std::string target;  // window, element, note or application name

  // The step's details; the defaults when it has none.
  const StepDetails& details() const {
    static const StepDetails none;
    return more_ ? *more_ : none;
  }
  // The step's own details to fill in, made when first asked for (a copy
  // of a step shares them until either is changed).
  StepDetails& editDetails() {
    if (!more_)
      more_ = std::make_shared<StepDetails>();
    else if (more_.use_count() > 1)
      more_ = std::make_shared<StepDetails>(*more_);
    return *more_;
  }

 private:
  std::shared_ptr<StepDetails> more_;  // absent: none
};

struct SettingsSpec {
  std::optional<std::filesystem::path> file;  // resolved against the scenario's folder
  std::vector<std::pair<std::string, nlohmann::json>> values;
};

// The privacy of the general pasteboard (macOS 15.4 and later).
struct PasteboardSpec {
  std::optional<platform::PasteboardAccessBehavior> accessBehavior;  // absent: an older macOS
  double answerAfter = 5.0;                                          // the user answers an alert
  bool allow = true;
};

// Secure event input, held by an application from `from` until `until`.
struct SecureInputSpec {
  std::optional<std::string> application;  // absent: the session names none
  double from = 0;
  std::optional<double> until;
};

struct Scenario {
  std::filesystem::path file;
  std::string description;
  std::optional<std::vector<platform::Screen>> screens;
  std::optional<std::optional<std::size_t>> mainScreen;  // present and empty: no main screen
  std::optional<TextLayout> textLayout;
  // Absent: granted from the start. Present and empty: never.
  std::optional<std::optional<double>> permissionFrom;
  SettingsSpec settings;
  std::optional<platform::LoginItemStatus> loginItemStatus;
  // The system's preferred languages, most preferred first; empty: none.
  std::vector<std::string> preferredLanguages;
  std::optional<std::optional<std::string>> clipboard;
  std::optional<PasteboardSpec> pasteboard;
  std::optional<SecureInputSpec> secureInput;
  std::vector<AppSpec> applications;
  std::optional<ReaderSpec> reader;
  // False: the reader is not installed either (Launch Services knows no
  // application by its bundle identifier). Only without a running reader.
  bool readerInstalled = true;
  // Absent: the reader (or the first application); present and empty: none.
  std::optional<std::string> frontmost;
  bool frontmostNone = false;
  GlobalFaults faults;
  std::vector<Step> script;
};

// A mistake in the scenario file, for the user: "file: path: message".
struct LoadError {
  std::string message;
};

// The largest scenario file read: 64 MiB.
inline constexpr std::size_t kMaxScenarioBytes = std::size_t{64} << 20;

std::variant<Scenario, LoadError> loadScenario(const std::filesystem::path& file);
// The same from a text (for tests); `name` stands for the file in messages.
std::variant<Scenario, LoadError> parseScenario(const std::string& text, const std::filesystem::path& name);

}  // namespace orsolin::scenario
