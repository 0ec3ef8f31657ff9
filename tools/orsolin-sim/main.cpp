// orsolin-sim: runs the program on the simulated desktop, driven by a
// scenario file, and prints what happened on the virtual clock.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>

#include "app/BuildInfo.h"
#include "tools/orsolin-sim/Runner.h"
#include "tools/orsolin-sim/ScenarioModel.h"

namespace {

// Standard output for the timeline, written with write(2) so that the first
// failure (a full disk, a pipe its reader closed) is kept with its reason.
// After a failure nothing more is written, and the stream using it goes bad.
class StandardOutput : public std::streambuf {
 public:
  StandardOutput() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // The errno of the first failed write; 0 while none failed.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const char* next = pbase();
    while (error_ == 0 && next < pptr()) {
      ssize_t written = ::write(STDOUT_FILENO, next, static_cast<std::size_t>(pptr() - next));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error_ = written < 0 ? errno : EIO;
        break;
      }
      next += written;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
  }

  std::array<char, 1 << 16> buffer_{};
  int error_ = 0;
};

// --until takes only a finite number: the range check alone lets "nan"
// through, since no comparison with it is true.
std::string finiteNumber(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') return {};  // not a number: the conversion says so
  if (!std::isfinite(value)) return "expected a finite number of seconds, got " + text;
  return {};
}

// Help and the version go to std::cout; a failure to write them is one too.
// The range of --until, named when a value is outside it.
constexpr double kLatestUntil = 1.0e6;
std::string untilInRange(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) return {};  // said by the checks before
  if (value >= 0.0 && value <= kLatestUntil) return {};
  return "expected a number of seconds from 0 to 1000000, got " + text;
}

int printed(int code) {
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "orsolin-sim: cannot write to standard output\n";
    return orsolin::simtool::kExitFailure;
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orsolin::simtool;

  CLI::App cli{
      "Runs Orsolin on a simulated desktop, driven by a scenario file (see docs/simulator.md),\n"
      "and prints the timeline of what happened."};
  cli.set_version_flag("--version", orsolin::versionLine("orsolin-sim"),
                       "Print the version and the source revision, then exit");
  std::string file;
  RunOptions options;
  std::string svgDir;
  std::optional<double> until;
  cli.add_option("scenario", file, "The scenario file (JSON)")->required();
  cli.add_flag("--json", options.json, "Print the timeline as JSON lines, every record of the desktop");
  cli.add_option("--svg", svgDir, "Also draw the screens and the reader's windows as SVG pictures in DIR")
      ->type_name("DIR");
  cli.add_option("--until", until, "Stop at this virtual time instead of when the script is done")
      ->type_name("SECONDS")
      ->check(CLI::Validator(finiteNumber, "", "FINITE"))
      ->check(CLI::Validator(untilInRange, "0..1000000", "RANGE"));
  cli.add_flag("-v,--verbose", options.verbose, "Show every record in the text timeline");
  cli.add_flag("--trace-ax", options.traceAccessibility, "Record every accessibility call of the program");

  // A reader that closed the pipe is a failed write, reported like any
  // other, rather than a silent death.
  std::signal(SIGPIPE, SIG_IGN);

  try {
    cli.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return printed(cli.exit(e));
  } catch (const CLI::ParseError& e) {
    cli.exit(e);
    return kExitScenario;
  }
  if (!svgDir.empty()) options.svgDir = svgDir;
  options.until = until;

  auto loaded = loadScenario(file);
  if (const auto* error = std::get_if<LoadError>(&loaded)) {
    std::cerr << "orsolin-sim: " << error->message << "\n";
    return kExitScenario;
  }
  StandardOutput output;
  std::ostream out(&output);
  // What goes to standard error meanwhile (a settings file that cannot be
  // read) comes after the timeline lines written before it.
  std::cerr.tie(&out);
  int code = runScenario(std::get<Scenario>(loaded), options, out, std::cerr);
  out.flush();
  std::cerr.tie(&std::cout);
  if (output.error() != 0 || !out) {
    std::cerr << "orsolin-sim: cannot write the timeline: "
              << (output.error() != 0 ? std::strerror(output.error()) : "output error") << "\n";
    return kExitFailure;
  }
  return code;
}
