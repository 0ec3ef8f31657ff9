// Everything the program asks of the operating system, in one bundle of
// references. The simulated desktop and the macOS adapter each fill one.
#pragma once

#include "platform/Accessibility.h"
#include "platform/Desktop.h"
#include "platform/Events.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Shell.h"

namespace orsolin::platform {

struct Platform {
  Accessibility& accessibility;
  EventTaps& eventTaps;
  Workspace& workspace;
  Pasteboard& pasteboard;
  Screens& screens;
  UserDefaults& defaults;
  LoginItemService& loginItems;
  Application& application;
  MainQueue& mainQueue;
  LogSink& log;
};

// Builds a URL from a text the way the platform does (URL(string:)): the
// text when it is a valid URL reference, absent otherwise.
std::optional<std::string> urlFromString(std::string_view text);

}  // namespace orsolin::platform
