// A simulated desktop with the reader running and the program's click handler
// on it: the stage for the tests of input handling, window management and
// note editing.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrsolinCore/LinkConverter.h"
#include "app/AXUIElement.h"
#include "app/Bundle.h"
#include "app/ClickHandler.h"
#include "app/Settings.h"
#include "platform/sim/SimDesktop.h"

namespace orsolin::testing {

namespace sim = orsolin::sim;
using platform::Point;
using platform::Rect;

inline constexpr platform::EventFlags kOption = platform::kCGEventFlagMaskAlternate;
inline constexpr platform::EventFlags kCommand = platform::kCGEventFlagMaskCommand;
inline constexpr platform::EventFlags kShift = platform::kCGEventFlagMaskShift;
inline constexpr platform::EventFlags kControl = platform::kCGEventFlagMaskControl;
inline constexpr platform::EventFlags kCapsLock = platform::kCGEventFlagMaskAlphaShift;
inline constexpr platform::EventFlags kFn = platform::kCGEventFlagMaskSecondaryFn;

// Reader links of the kinds the reader's pages carry, and what they become
// with the registered settings (language "X", Bible "nwtsty").
inline constexpr const char* kVerseLink = "jwpub://b/NWTR/43:3:16";
inline constexpr const char* kParagraphLink = "jwpub://p/E:1102023301/5";

inline std::string finderURL(const std::string& link, const std::string& language = "X",
                             const std::string& bible = "nwtsty") {
  auto url = LinkConverter{language, bible}.convert(link);
  EXPECT_TRUE(url) << "not convertible: " << link;
  return url.value_or("");
}

inline Point centre(const sim::SimNode& node) {
  const Rect& f = node.frame().value();
  return {f.midX(), f.midY()};
}

inline Point centre(const Rect& f) { return {f.midX(), f.midY()}; }

inline double seconds(const sim::Record& record) { return record.seconds(); }

// Virtual times are whole microseconds: compare them as such.
inline bool at(const sim::Record& record, double time) { return record.time == sim::toMicros(time); }

struct Stage {
  Stage() { Settings::registerDefaults(desk.platform().defaults); }
  explicit Stage(bool registerDefaults) {
    if (registerDefaults) Settings::registerDefaults(desk.platform().defaults);
  }

  sim::SimReader& addReader(sim::ReaderConfig config = {}) {
    reader = &desk.addReader(std::move(config));
    return *reader;
  }

  // The handler as the application delegate keeps it, with its tap running.
  // Installs the tap and lets the program settle: the editing watch has
  // walked the reader's focus, as it has when the user's event comes.
  ClickHandler& startClicks() {
    clicks = ClickHandler::create(desk.platform());
    EXPECT_TRUE(clicks->start());
    desk.runUntilIdle();
    return *clicks;
  }

  std::vector<std::string> messages(std::string_view category) { return desk.recorder().logMessages(category); }
  std::vector<sim::Record> logs(std::string_view category) const {
    std::vector<sim::Record> out;
    for (const auto& r : desk.records("log")) {
      if (r.fields.value("category", "") == category) out.push_back(r);
    }
    return out;
  }
  // The first log record with this message, or null.
  const sim::Record* logLine(const std::string& message) {
    for (const auto& r : desk.recorder().all()) {
      if (r.kind == "log" && r.fields.value("message", "") == message) return &r;
    }
    return nullptr;
  }
  // Records of a kind whose field `field` is `value`.
  std::vector<sim::Record> recordsWhere(std::string_view kind, const std::string& field,
                                        const nlohmann::json& value) const {
    std::vector<sim::Record> out;
    for (const auto& r : desk.records(kind)) {
      if (r.fields.contains(field) && r.fields.at(field) == value) out.push_back(r);
    }
    return out;
  }
  // "ax.action" records of one action on one element.
  std::vector<sim::Record> actions(const std::string& element, const std::string& action) const {
    std::vector<sim::Record> out;
    for (const auto& r : desk.records("ax.action")) {
      if (r.fields.value("element", "") == element && r.fields.value("action", "") == action) out.push_back(r);
    }
    return out;
  }
  // The events the program posted again, as "keyDown v", "keyUp v",
  // "leftMouseDown"...
  std::vector<std::string> posted() const {
    std::vector<std::string> out;
    for (const auto& r : desk.records("event")) {
      if (!r.fields.value("posted", false)) continue;
      std::string e = r.fields.value("type", "");
      if (r.fields.contains("characters") && r.fields["characters"].is_string()) {
        e += " " + r.fields["characters"].get<std::string>();
      }
      out.push_back(e);
    }
    return out;
  }
  std::vector<std::string> openedURLs() {
    std::vector<std::string> out;
    for (const auto& r : desk.records("openURLs")) {
      for (const auto& u : r.fields.at("urls")) out.push_back(u.get<std::string>());
    }
    return out;
  }

  AXUIElement ax(sim::SimNode& node) { return AXUIElement(desk.platform().accessibility, node.element()); }
  AXUIElement appElement() { return AXUIElement(desk.platform().accessibility, reader->element()); }

  sim::SimDesktop desk;
  sim::SimReader* reader = nullptr;
  std::shared_ptr<ClickHandler> clicks;
};

// The gtest fixture over one stage.
class StageTest : public ::testing::Test, public Stage {};

}  // namespace orsolin::testing
