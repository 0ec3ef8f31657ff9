// The kinds of the records of the timeline, one table (see SimRecorder.h for
// the fields of each). Every part of the simulated desktop records under
// these names, and the recorder refuses any other: a misspelt kind in a
// question ("is there no record of it?") fails instead of answering nothing.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace orsolin::sim::kinds {

// --- the user and the program's input
inline constexpr std::string_view kEvent = "event";
inline constexpr std::string_view kTap = "tap";
// --- the program's output
inline constexpr std::string_view kLog = "log";
inline constexpr std::string_view kOpen = "open";
inline constexpr std::string_view kOpenURLs = "openURLs";
// --- the applications
inline constexpr std::string_view kShow = "show";
inline constexpr std::string_view kFrame = "frame";
inline constexpr std::string_view kWindow = "window";
inline constexpr std::string_view kFrontmost = "frontmost";
inline constexpr std::string_view kApp = "app";
inline constexpr std::string_view kReader = "reader";
// --- the accessibility interface
inline constexpr std::string_view kAxSet = "ax.set";
inline constexpr std::string_view kAxAction = "ax.action";
inline constexpr std::string_view kAxCall = "ax.call";
inline constexpr std::string_view kAxNotification = "ax.notification";
inline constexpr std::string_view kAxTimeout = "ax.timeout";
inline constexpr std::string_view kTrust = "trust";
// --- the pasteboard and secure event input
inline constexpr std::string_view kPasteboard = "pasteboard";
inline constexpr std::string_view kSecureInput = "secureInput";

// a system notification the program may observe (the Accessibility list
// changed, the Mac woke)
inline constexpr std::string_view kSystem = "system";
// --- the application object, status item and menu
inline constexpr std::string_view kMenu = "menu";
inline constexpr std::string_view kMenuChoose = "menu.choose";
inline constexpr std::string_view kStatusItem = "statusItem";
inline constexpr std::string_view kActivationPolicy = "activationPolicy";
inline constexpr std::string_view kSendAction = "sendAction";
inline constexpr std::string_view kQuit = "quit";
// --- defaults and login item
inline constexpr std::string_view kDefaultsRegister = "defaults.register";
inline constexpr std::string_view kDefaultsSet = "defaults.set";
inline constexpr std::string_view kDefaultsError = "defaults.error";
inline constexpr std::string_view kLoginItem = "loginItem";
// --- the main queue
inline constexpr std::string_view kTimer = "timer";
inline constexpr std::string_view kRunaway = "runaway";
// --- the scenario runner (tools/orsolin-sim): the scenario's own course and
// what its user does
inline constexpr std::string_view kScenario = "scenario";
inline constexpr std::string_view kUser = "user";

inline constexpr std::array kAll{
    kEvent,       kTap,           kLog,
    kOpen,        kOpenURLs,      kShow,
    kFrame,       kWindow,        kFrontmost,
    kApp,         kReader,        kAxSet,
    kAxAction,    kAxCall,        kAxNotification,
    kAxTimeout,   kTrust,         kMenu,
    kMenuChoose,  kStatusItem,    kActivationPolicy,
    kSendAction,  kQuit,          kDefaultsRegister,
    kDefaultsSet, kDefaultsError, kLoginItem,
    kTimer,       kRunaway,       kScenario,
    kUser,        kPasteboard,    kSecureInput,
    kSystem,
};

inline bool known(std::string_view kind) { return std::find(kAll.begin(), kAll.end(), kind) != kAll.end(); }

}  // namespace orsolin::sim::kinds
