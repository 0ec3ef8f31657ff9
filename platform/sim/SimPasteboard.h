// The simulated general pasteboard.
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

class SimPasteboard final : public platform::Pasteboard {
 public:
  std::optional<std::string> string() override {
    ++reads_;
    return text_;
  }
  // What it holds, for the desktop's own display: not a read of the program.
  const std::optional<std::string>& peek() const { return text_; }
  // Absent: the pasteboard holds no text.
  void setString(std::optional<std::string> text) { text_ = std::move(text); }
  // How often the program read it. On recent macOS a read of the general
  // pasteboard can show the user a privacy alert, so the program reads it
  // only for a Command-V it handles.
  std::size_t reads() const { return reads_; }

 private:
  std::optional<std::string> text_;
  std::size_t reads_ = 0;
};

}  // namespace orsolin::sim
