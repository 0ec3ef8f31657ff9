#include "app/ClickHandler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <map>
#include <vector>

#include "OrsolinCore/LinkConverter.h"
#include "app/Bundle.h"
#include "app/Settings.h"
#include "app/TreeWalk.h"
#include "platform/AXNames.h"

namespace orsolin {

using platform::Event;
using platform::EventType;

namespace {

// Left mouse-down, left mouse-up and key-down; nothing else enters the callback.
constexpr std::uint64_t kEventMask = platform::eventMaskBit(EventType::LeftMouseDown) |
                                     platform::eventMaskBit(EventType::LeftMouseUp) |
                                     platform::eventMaskBit(EventType::KeyDown);
static_assert(kEventMask == 0x406);

// The probe's mask: the null event, which no user input is.
constexpr std::uint64_t kProbeMask = platform::eventMaskBit(EventType::Null);

// Shift, Control, Option and Command; Caps Lock, Fn and device bits do not count.
constexpr platform::EventFlags kModifierMask = platform::kCGEventFlagMaskShift | platform::kCGEventFlagMaskControl |
                                               platform::kCGEventFlagMaskAlternate | platform::kCGEventFlagMaskCommand;
static_assert(kModifierMask == 0x1E0000);

// Links in static text are looked up by the rectangle of their characters,
// grown by this many points on every side.
constexpr double kReferenceSlop = 2;

// The reader link walk visits the hit element and up to seven ancestors: a
// link's text sits a level or two below the link, and the walk runs inside
// the tap callback at one exchange per element.
constexpr std::size_t kLinkWalkLength = 8;

// An event the callback still answers this long after it happened has
// probably been let through by the system already (it gives up on a tap
// after about a second): the program does not act on it. The callback's own
// bounds keep it far below this.
constexpr platform::EventTimestamp kWentThroughAfter = 900'000'000;  // 0.9 s

bool isReader(const std::optional<platform::RunningApplication>& app) {
  return app && app->bundleIdentifier && *app->bundleIdentifier == kReaderBundleIdentifier;
}

std::string lowercased(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The platform with its accessibility interface replaced.
platform::Platform withAccessibility(const platform::Platform& p, platform::Accessibility& ax) {
  return platform::Platform{ax,           p.eventTaps,   p.workspace, p.pasteboard, p.screens,      p.defaults,
                            p.loginItems, p.application, p.mainQueue, p.log,        p.urlFromString};
}

}  // namespace

std::shared_ptr<ClickHandler> ClickHandler::create(platform::Platform& platform) {
  return std::make_shared<ClickHandler>(Token{}, platform);
}

ClickHandler::ClickHandler(Token, platform::Platform& platform)
    : callbackAX_(std::make_unique<CallbackAccessibility>(platform.accessibility, platform.eventTaps)),
      platform_(withAccessibility(platform, *callbackAX_)),
      log_(platform.log, kBundleIdentifier, "clicks"),
      ignoredSettings_(platform.log),
      notes_(NoteEditing::create(platform_)),
      watch_(EditingWatch::create(platform_, *callbackAX_)),
      paste_(
          HeldPaste::create(platform_, watch_, [this](const std::string& url, const platform::RunningApplication& app) {
            windowManager().openHere(url, app);
          })) {}

// Built afresh for every link, so a changed setting applies at the next one.
LinkConverter ClickHandler::converterFromSettings() {
  return LinkConverter{Settings::languageOrDefault(platform_.defaults, ignoredSettings_),
                       Settings::bibleOrDefault(platform_.defaults, ignoredSettings_)};
}

WindowManager& ClickHandler::windowManager() {
  if (!windows_) windows_ = WindowManager::create(platform_, notes_);
  return *windows_;
}

bool ClickHandler::start() {
  if (tap_) return true;
  // The handler lives as long as the program, so the tap may call back into
  // it without holding it.
  auto port = platform_.eventTaps.tapCreate(
      platform::EventTapLocation::Session, platform::EventTapPlacement::HeadInsert, platform::EventTapOptions::Default,
      kEventMask, [this](EventType type, Event* event) { return tapCallback(type, event); });
  if (!port) return false;
  platform_.eventTaps.addToMainRunLoop(port);
  platform_.eventTaps.tapEnable(*port, true);
  tap_ = std::move(port);
  auto frontmost = platform_.workspace.frontmostApplication();
  if (isReader(frontmost)) watch_->follow(frontmost->processIdentifier);
  return true;
}

void ClickHandler::watchReader(std::int32_t pid) {
  if (watch_->tried(pid)) return;
  // Registering asks the reader: not in the callback.
  platform_.mainQueue.async([watch = watch_, pid] { watch->follow(pid); });
}

void ClickHandler::stop() {
  if (!tap_) return;
  // What is held goes back to the applications first, in order.
  paste_->giveBack();
  platform_.eventTaps.tapInvalidate(*tap_);
  tap_.reset();
  disables_.clear();
  swallowMouseUp_ = false;
  watch_->stop();
}

bool ClickHandler::tapIsValid() { return tap_ && platform_.eventTaps.tapIsValid(*tap_); }

bool ClickHandler::probe() {
  // The null event's bit: no input event has that type.
  auto port = platform_.eventTaps.tapCreate(platform::EventTapLocation::Session,
                                            platform::EventTapPlacement::HeadInsert, platform::EventTapOptions::Default,
                                            kProbeMask, [](EventType, Event* event) { return event; });
  if (!port) return false;
  platform_.eventTaps.tapInvalidate(*port);
  return true;
}

bool ClickHandler::enableIfOff() {
  if (!tap_ || platform_.eventTaps.tapIsEnabled(*tap_)) return false;
  platform_.eventTaps.tapEnable(*tap_, true);
  return true;
}

Event* ClickHandler::tapCallback(EventType type, Event* event) {
  switch (type) {
    case EventType::TapDisabledByTimeout:
    case EventType::TapDisabledByUserInput:
      if (type == EventType::TapDisabledByTimeout) wentThrough();
      if (!tap_) return event;
      // Without the permission an active tap in the event stream holds every
      // application's input: it is switched back on only while trusted, and
      // otherwise removed (after this callback) until the permission returns.
      if (!platform_.accessibility.isProcessTrusted()) {
        removeTap(nullptr);
      } else if (!probe()) {
        // The flag reads true, but the system no longer allows a tap.
        removeTap("event tap removed: the system refuses new event taps");
      } else if (switchedOffTooOften()) {
        // Switched on again and again, a tap the system keeps giving up on
        // would hold the user's input each time: a new one is made instead.
        removeTap("event tap switched off by the system more than 3 times in 10 s: made again");
      } else {
        platform_.eventTaps.tapEnable(*tap_, true);
      }
      return event;
    default: break;
  }
  if (!event) return event;
  // An event this program posted again passes untouched.
  if (event->sourceUserData == HeldPaste::kPostedMark) return event;
  // An event without a time stamp counts as made now.
  const platform::EventTimestamp now = platform_.eventTaps.now();
  if (event->timestamp == 0 || event->timestamp > now) event->timestamp = now;
  lastAction_.reset();
  lastSwallowed_ = false;
  lastDeferred_ = false;
  Event* answer = handle(type, event);
  if (answer || platform_.eventTaps.now() - event->timestamp < kWentThroughAfter) {
    return answer;
  }
  // So late an answer is not heard: the event goes on as it was, and what
  // the callback meant to do about it is undone.
  wentThrough();
  return event;
}

Event* ClickHandler::handle(EventType type, Event* event) {
  if (type == EventType::LeftMouseUp && swallowMouseUp_) {
    swallowMouseUp_ = false;
    return nullptr;
  }
  const bool input = type == EventType::LeftMouseDown || type == EventType::LeftMouseUp || type == EventType::KeyDown;
  if (input && paste_->undecided() && paste_->hold(*event)) return nullptr;
  // The callback's questions count from the moment the event happened.
  const platform::EventTimestamp deadline = event->timestamp + CallbackAccessibility::kCallbackTime;
  switch (type) {
    case EventType::LeftMouseDown: {
      CallbackAccessibility::Scope scope(*callbackAX_, deadline);
      return onMouseDown(*event) ? nullptr : event;
    }
    case EventType::KeyDown: {
      CallbackAccessibility::Scope scope(*callbackAX_, deadline);
      return onKeyDown(*event) ? nullptr : event;
    }
    default: return event;
  }
}

bool ClickHandler::switchedOffTooOften() {
  const platform::EventTimestamp now = platform_.eventTaps.now();
  const auto window = static_cast<platform::EventTimestamp>(kDisableWindow * 1e9);
  while (!disables_.empty() && now - disables_.front() >= window) disables_.pop_front();
  disables_.push_back(now);
  return disables_.size() > kMaxDisables;
}

void ClickHandler::removeTap(const char* message) {
  platform_.eventTaps.tapEnable(*tap_, false);
  if (message) log_.error(message);
  platform_.mainQueue.async([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self || !self->tap_) return;  // the tap watch was quicker
    self->stop();
    if (self->tapLost_) self->tapLost_();
  });
}

void ClickHandler::wentThrough() {
  if (lastAction_) *lastAction_ = true;
  lastAction_.reset();
  if (lastSwallowed_) swallowMouseUp_ = false;
  lastSwallowed_ = false;
  // The Command-V reached the reader after all.
  if (lastDeferred_) paste_->wentThrough();
  lastDeferred_ = false;
}

void ClickHandler::act(std::function<void()> action) {
  auto cancelled = std::make_shared<bool>(false);
  lastAction_ = cancelled;
  platform_.mainQueue.async([cancelled, action = std::move(action)] {
    if (!*cancelled) action();
  });
}

bool ClickHandler::onMouseDown(const Event& event) {
  auto frontmost = platform_.workspace.frontmostApplication();
  if (!isReader(frontmost)) return false;
  watchReader(frontmost->processIdentifier);
  auto app = AXUIElement::application(platform_.accessibility, frontmost->processIdentifier);

  if ((event.flags & kModifierMask) != platform::kCGEventFlagMaskAlternate) return false;

  // A lookup that ran out of questions or time ends with what the answers it
  // got show, as with any failed read: a link found is a link.
  auto link = linkAt(event.location);
  if (!link) return false;

  const LinkConverter converter = converterFromSettings();
  if (auto url = converter.convert(*link)) {
    log_.info("%{public}s -> %{public}s", {*link, *url});
    swallowMouseUp_ = true;

    // The click and its mouse-up are dropped, so the reader stays as the
    // user left it until this block: the window that had the focus and the
    // note being edited are read here, outside the tap, before the opening
    // moves the focus. A second click on the same link while the first
    // waits for the note is the same click.
    lastSwallowed_ = true;
    if (waitingURL_ == *url) return true;
    const bool resume = platform_.defaults.boolForKey(Settings::resumeEditing);
    act([weak = weak_from_this(), url = *url, frontmost = *frontmost, app, resume, clicked = event.timestamp] {
      auto self = weak.lock();
      if (!self) return;
      // The window and the focused element in one exchange.
      platform::AXError error = platform::kAXErrorSuccess;
      const auto read = app.values({ax::kFocusedWindow, ax::kFocusedUIElement}, error);
      auto elementOf = [&](std::size_t i) -> std::optional<AXUIElement> {
        const auto* element = read[i] ? read[i]->get<platform::Element>() : nullptr;
        if (!element) return std::nullopt;
        return app.other(*element);
      };
      auto source = elementOf(0);
      auto opened = std::make_shared<bool>(false);
      auto open = [weak, url, frontmost, source, opened](std::optional<NoteEditing::State> state, bool known) {
        auto self = weak.lock();
        if (!self || *opened) return;
        *opened = true;
        if (self->waitingURL_ == url) self->waitingURL_.reset();
        if (!known) self->log_.info("note being edited not known in time, the link opens without resuming it", {});
        if (state) self->log_.info("editing note %{public}s, will resume", {state->title.value_or("?")});
        self->windowManager().open(url, frontmost, source, state);
      };
      if (!resume) return open(std::nullopt, true);
      // A refused question tells nothing of the note.
      if (AXUIElement::refuses(error)) return open(std::nullopt, false);
      auto focused = elementOf(1);
      if (!focused) return open(std::nullopt, true);
      // The watch's answer, or the walk of the focused element it makes;
      // the link does not wait for it longer than kNoteWaitTime.
      self->waitingURL_ = url;
      self->watch_->request(frontmost.processIdentifier, *focused,
                            [open](EditingWatch::Answer answer, std::optional<NoteEditing::State> state) {
                              open(answer == EditingWatch::Answer::Note ? state : std::nullopt,
                                   answer != EditingWatch::Answer::Unknown);
                            });
      // Counted from the click, not from this block.
      const double since = static_cast<double>(self->platform_.eventTaps.now() - clicked) / 1e9;
      self->platform_.mainQueue.asyncAfter(std::max(0.0, kNoteWaitTime - since), [open] { open(std::nullopt, false); });
    });
    return true;
  }

  if (link->starts_with("http")) {
    log_.info("%{public}s -> browser", {*link});
    swallowMouseUp_ = true;
    lastSwallowed_ = true;
    act([workspace = &platform_.workspace, parse = platform_.urlFromString, link = *link] {
      if (auto url = parse(link)) workspace->open(*url);
    });
    return true;
  }

  log_.error("unsupported link: %{public}s", {*link});
  return false;
}

std::optional<std::string> ClickHandler::linkAt(const platform::Point& point) {
  auto& ax = platform_.accessibility;
  const auto hit = AXUIElement::systemWide(ax).elementAtPosition(point);
  if (!hit) return std::nullopt;
  const AXUIElement& element = *hit;

  if (element.string(ax::kRole) == ax::role::kStaticText) {
    std::string wtlocale;
    if (auto code = LinkConverter::wtlocaleForLanguage(element.string(ax::kLanguage))) {
      wtlocale = *code;
    } else {
      wtlocale = Settings::languageOrDefault(platform_.defaults, ignoredSettings_);
    }

    // A marginal reference is the whole text of its element: the pointer is on it.
    const auto description = element.string(ax::kDescription);
    if (description) {
      if (auto link = LinkConverter::marginalReference(*description, wtlocale)) return link;
    }

    // The value is tried after the description; when it is the same text it
    // holds the same links and references, already tried.
    const auto value = element.string(ax::kValue);
    const std::array<std::optional<std::string>, 2> texts{description, value != description ? value : std::nullopt};
    for (const auto& text : texts) {
      if (!text) continue;
      if (platform_.defaults.boolForKey(Settings::textLinks)) {
        if (auto url = LinkConverter::textURL(*text)) return url;
      }
      if (!platform_.defaults.boolForKey(Settings::textScriptures)) continue;

      const auto references = LinkConverter::scriptures(*text, wtlocale);
      bool anyRectangle = false;
      if (auto found = referenceAt(element, references, point, anyRectangle)) return references[*found].link;
      // Without any rectangle to compare, a text with a single reference can
      // only mean that one.
      if (!anyRectangle && references.size() == 1) return references.front().link;
    }
  }

  // Up the parents. A chain that comes back to an element already visited
  // (the reader naming an element its own ancestor) ends there, like a chain
  // that runs past the walk's length: no link.
  TreeWalk walk(kLinkWalkLength);
  AXUIElement current = element;
  while (walk.enter(current)) {
    // The element's URL and its parent in one exchange. A text that looks
    // like a link is not a URL value, and web links are the browser's
    // business.
    const auto read = current.values({ax::kURL, ax::kParent});
    if (const auto* url = read[0] ? read[0]->get<platform::URLValue>() : nullptr) {
      if (LinkConverter::isAppLink(url->absoluteString)) return url->absoluteString;
    }
    const auto* parent = read[1] ? read[1]->get<platform::Element>() : nullptr;
    if (!parent) return std::nullopt;
    current = AXUIElement(ax, *parent);
  }
  return std::nullopt;
}

std::optional<std::size_t> ClickHandler::referenceAt(const AXUIElement& element,
                                                     const std::vector<ScriptureReference>& references,
                                                     const platform::Point& point, bool& anyRectangle) {
  // The rectangle of each reference asked about, grown by the slop; absent
  // when the reader gives none.
  std::map<std::size_t, std::optional<platform::Rect>> rectangles;
  auto rectangle = [&](std::size_t i) -> const std::optional<platform::Rect>& {
    auto known = rectangles.find(i);
    if (known != rectangles.end()) return known->second;
    std::optional<platform::Rect> grown;
    const auto& r = references[i].range;
    if (auto bounds = element.boundsForRange(platform::CFRange{r.location, r.length})) {
      grown = platform::rectInset(*bounds, -kReferenceSlop, -kReferenceSlop);
      anyRectangle = true;
    }
    return rectangles.emplace(i, grown).first->second;
  };
  auto contains = [&](std::size_t i) {
    const auto& r = rectangle(i);
    return r && platform::rectContainsPoint(*r, point);
  };

  // References come in text order and text is laid out line after line,
  // left to right: a bisection on their rectangles finds the one under the
  // pointer with a few questions, however many the text holds.
  std::size_t low = 0;
  std::size_t high = references.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const auto& r = rectangle(middle);
    if (!r) {
      // Without its rectangle no side can be told: the rest are asked in
      // order, as far as the callback's questions go.
      for (std::size_t i = low; i < high; ++i) {
        if (contains(i)) return i;
      }
      return std::nullopt;
    }
    if (platform::rectContainsPoint(*r, point)) {
      // Grown rectangles of neighbours may overlap: the first one counts.
      std::size_t first = middle;
      while (first > 0 && contains(first - 1)) --first;
      return first;
    }
    const bool before = point.y < r->minY() || (point.y < r->maxY() && point.x < r->minX());
    if (before) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return std::nullopt;
}

bool ClickHandler::onKeyDown(const Event& event) {
  if (!platform_.defaults.boolForKey(Settings::pasteLinks)) return false;
  if ((event.flags & kModifierMask) != platform::kCGEventFlagMaskCommand) return false;
  // The character the key gives in the current layout, not the key's position.
  if (!event.characters || lowercased(*event.characters) != "v") return false;

  auto frontmost = platform_.workspace.frontmostApplication();
  if (!isReader(frontmost)) return false;
  watchReader(frontmost->processIdentifier);

  // On macOS 15.4 and later a read here may show the system's alert while
  // the user's input waits in this callback, or be refused: the Command-V is
  // then the reader's. A decision moved to the main queue reads nothing
  // more, so this holds for it too.
  if (!mayReadPasteboard()) {
    if (!pasteDeclinedLogged_) {
      log_.info("paste left to the reader: Orsolin is not allowed to paste from other apps");
      pasteDeclinedLogged_ = true;
    }
    return false;
  }
  pasteDeclinedLogged_ = false;
  auto text = platform_.pasteboard.string();
  if (!text) return false;
  auto link = LinkConverter::pastedLink(*text);
  if (!link) return false;

  // What the callback's questions settle. A question the reader did not
  // answer in time (the callback gave up) leaves the rest to a decision
  // after the callback; a question refused outright (the permission gone,
  // the focused element gone) is no answer either, and no later question
  // would fare better: the paste is the reader's at once.
  auto app = AXUIElement::application(platform_.accessibility, frontmost->processIdentifier);
  const char* unknown = nullptr;
  std::optional<AXUIElement> focusedSeen;
  bool roleRead = false;
  const auto focusedElement = app.elementIfAnswered(ax::kFocusedUIElement);
  if (!focusedElement) {
    unknown = "paste left to the reader: its focus cannot be read";
  } else if (*focusedElement) {
    const AXUIElement& focused = **focusedElement;
    focusedSeen = focused;
    const auto role = focused.valueIfAnswered<std::string>(ax::kRole);
    roleRead = role.has_value();
    const bool typing = role && HeldPaste::isTextInput(*role);
    // Absent while it cannot be told.
    std::optional<bool> editing;
    if (role && !typing) {
      // The watch's answer for this very element, when it has one; else the
      // note walk asks as many questions as the callback may.
      switch (watch_->answer(frontmost->processIdentifier, focused)) {
        case EditingWatch::Answer::Note: editing = true; break;
        case EditingWatch::Answer::NoNote: editing = false; break;
        case EditingWatch::Answer::Unknown:
          if (callbackAX_->gaveUp()) break;
          if (auto state = NoteEditing::editingStateOf(focused)) editing = state->has_value();
          break;
      }
    }
    if (typing || editing == true) {
      log_.info("paste into text field or note left alone");
      return false;
    }
    if (!editing) unknown = "paste left to the reader: cannot tell whether a note is edited";
  }

  const LinkConverter converter = converterFromSettings();
  auto url = converter.convert(*link);
  if (!url) return false;

  if (unknown && !callbackAX_->gaveUp()) {
    log_.info(unknown);
    return false;
  }
  if (unknown) {
    lastDeferred_ = true;
    paste_->begin(HeldPaste::Pending{event, *link, *url, *frontmost, focusedSeen, roleRead});
    return true;
  }

  log_.info("pasted %{public}s -> %{public}s", {*link, *url});
  act([weak = weak_from_this(), url = *url, frontmost = *frontmost] {
    if (auto self = weak.lock()) self->windowManager().openHere(url, frontmost);
  });
  return true;
}

bool ClickHandler::mayReadPasteboard() {
  using Behaviour = platform::PasteboardAccessBehavior;
  const auto behaviour = platform_.pasteboard.accessBehavior();
  // Before macOS 15.4 nothing is asked.
  if (!behaviour) return true;
  switch (*behaviour) {
    case Behaviour::AlwaysAllow: return true;
    // The program never raised an alert: released systems raise none for a
    // read unless the developer preview is on for the program.
    case Behaviour::Default: return !platform_.defaults.boolForKey(platform::kPasteboardPrivacyPreviewKey);
    case Behaviour::Ask:
    case Behaviour::AlwaysDeny: return false;
  }
  return false;
}

void ClickHandler::readPasteboardForPermission() {
  // What waits behind an undecided Command-V goes back first.
  paste_->giveBack();
  // The read may wait for the user's answer to the alert: the tap leaves the
  // events' path meanwhile, so that no one's input waits with it.
  const bool tapOn = tap_ && platform_.eventTaps.tapIsEnabled(*tap_);
  if (tapOn) platform_.eventTaps.tapEnable(*tap_, false);
  (void)platform_.pasteboard.string();
  if (tapOn && tap_) platform_.eventTaps.tapEnable(*tap_, true);
}

}  // namespace orsolin
