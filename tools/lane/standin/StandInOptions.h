// The stand-in reader's command line, as plain C++ (the command itself runs
// on a Mac only):
//
//   orsolin-stand-in --scenario FILE --records FILE [--quit-after SECONDS]
//
// Each option takes a value; --scenario and --records are needed, and
// --quit-after takes seconds from 0 to 86400.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orsolin::lane {

struct StandInOptions {
  std::string scenario;
  std::string records;
  std::optional<double> quitAfter;
};

// The options, or a message saying what is wrong with them.
inline std::variant<StandInOptions, std::string> parseStandInOptions(int argc, const char* const argv[]) {
  StandInOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option != "--scenario" && option != "--records" && option != "--quit-after")
      return "unknown option " + std::string(option);
    if (i + 1 >= argc) return "missing the value of " + std::string(option);
    const std::string value = argv[++i];
    if (option == "--scenario") {
      options.scenario = value;
    } else if (option == "--records") {
      options.records = value;
    } else {
      char* end = nullptr;
      const double seconds = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !(seconds >= 0 && seconds <= 86400))
        return "--quit-after: expected seconds from 0 to 86400, got " + value;
      options.quitAfter = seconds;
    }
  }
  if (options.scenario.empty() || options.records.empty()) return std::string("--scenario and --records are needed");
  return options;
}

}  // namespace orsolin::lane
