#include "platform/Log.h"

namespace orsolin::platform {

std::string formatLogMessage(std::string_view format, std::initializer_list<std::string_view> args) {
  static constexpr std::string_view placeholder = "%{public}s";
  std::string out;
  out.reserve(format.size());
  auto arg = args.begin();
  std::size_t pos = 0;
  while (pos < format.size()) {
    std::size_t at = format.find(placeholder, pos);
    if (at == std::string_view::npos) {
      out.append(format.substr(pos));
      break;
    }
    out.append(format.substr(pos, at - pos));
    if (arg != args.end()) out.append(*arg++);
    pos = at + placeholder.size();
  }
  return out;
}

}  // namespace orsolin::platform
