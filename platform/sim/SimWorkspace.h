// The simulated workspace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Desktop.h"

namespace orsolin::sim {

class SimContext;

// frontmostApplication is the desktop's frontmost application. open(url)
// records "open" and answers whether the text is a URL (urlFromString).
// openURLs hands valid URLs to the running application with that bundle
// URL and records "openURLs".
class SimWorkspace final : public platform::Workspace {
 public:
  explicit SimWorkspace(SimContext& context) : context_(context) {}
  std::optional<platform::RunningApplication> frontmostApplication() override;
  bool open(const std::string& url) override;
  void openURLs(const std::vector<std::string>& urls, const std::string& applicationURL,
                const platform::OpenConfiguration& configuration) override;

  // Fault: open answers false without recording an opening (recorded with
  // valid false).
  void failOpen(bool fail = true) { failOpen_ = fail; }

 private:
  SimContext& context_;
  bool failOpen_ = false;
};

}  // namespace orsolin::sim
