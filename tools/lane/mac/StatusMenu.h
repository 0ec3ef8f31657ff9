// Choosing an item of Orsolin's status menu as a person does, through the
// accessibility interface: the application's menu bar of status items, its
// item pressed, then the menu's items by title. Objective-C++ only.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orsolin::lane::mac {

// Presses the status item of process `pid` and then the items of `path`
// (a submenu's title, then an item of it). False, with `why`, when an
// element is missing or refuses; a menu left open is closed.
bool chooseStatusMenuItem(pid_t pid, const std::vector<std::string>& path, std::string& why);

}  // namespace orsolin::lane::mac
