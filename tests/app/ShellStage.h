// The program launched on a simulated desktop, as the user meets it: the
// stage for the tests of settings, start-up, the status menu and the login
// item.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/Main.h"
#include "platform/sim/SimDesktop.h"

namespace orsolin::testing {

namespace sim = orsolin::sim;

struct ShellStage {
  explicit ShellStage(sim::SimOptions options = {}) : desk(std::make_unique<sim::SimDesktop>(std::move(options))) {}

  AppDelegate& launch(const LaunchOptions& options = {}) {
    app = launchApplication(desk->platform(), options);
    return *app;
  }

  // The user quits and starts the program again on the same account: the
  // registration layer is gone, the persistent domain stays.
  AppDelegate& relaunch() {
    app.reset();
    desk->defaults().relaunch();
    return launch();
  }

  // The status menu as it is after the user opened it.
  const platform::Menu& openMenu() {
    desk->openStatusMenu();
    auto* item = desk->application().statusItem();
    EXPECT_NE(item, nullptr);
    EXPECT_NE(item->menu(), nullptr);
    return *item->menu();
  }

  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& item : openMenu().items) out.push_back(item.isSeparator ? "---" : item.title);
    return out;
  }

  // The item with this title in the freshly opened menu (a submenu item with
  // a path of two titles).
  const platform::MenuItem& item(const std::string& title) {
    const auto& menu = openMenu();
    for (const auto& it : menu.items) {
      if (!it.isSeparator && it.title == title) return it;
    }
    ADD_FAILURE() << "no menu item " << title;
    static const platform::MenuItem none;
    return none;
  }

  bool checked(const std::string& title) { return item(title).state; }

  void choose(const std::vector<std::string>& path) {
    std::string error;
    EXPECT_TRUE(desk->chooseMenuItem(path, &error)) << error;
  }

  // The titles of the checked items of the Bible-language submenu.
  std::vector<std::string> checkedLanguages() {
    std::vector<std::string> out;
    const auto& language = item("Bible language");
    if (!language.submenu) return out;
    for (const auto& it : language.submenu->items) {
      if (it.state) out.push_back(it.title);
    }
    return out;
  }

  std::unique_ptr<sim::SimDesktop> desk;
  std::shared_ptr<AppDelegate> app;
};

}  // namespace orsolin::testing
