// orsolin-link: the core link logic on the command line. See
// docs/orsolin-link.md.
//
// Exit status: 0 when something was found, 1 when nothing was, 2 on a usage
// error, 3 when the output could not be written or the input could not be
// read (the last two with a message on standard error).

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstddef>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#include "BatchProtocol.h"
#include "OrsolinCore/Languages.h"
#include "OrsolinCore/LinkConverter.h"
#include "app/BuildInfo.h"

namespace {

using orsolin::LinkConverter;

constexpr int found = 0;
constexpr int nothingFound = 1;
constexpr int usageError = 2;
constexpr int inputOutputError = 3;

int fail(const std::string& what, int error) {
  std::cerr << "orsolin-link: " << what;
  if (error != 0) std::cerr << ": " << std::generic_category().message(error);
  std::cerr << '\n';
  return inputOutputError;
}

// A text argument of "-" stands for all of standard input, read verbatim.
// Absent when standard input cannot be read.
std::optional<std::string> textArgument(const std::string& argument) {
  if (argument != "-") return argument;
  std::string text;
  char buffer[65536];
  try {
    errno = 0;
    for (std::streamsize n; (n = std::cin.rdbuf()->sgetn(buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
  } catch (const std::exception&) {
    // A file stream reports a failed read by throwing.
    fail("cannot read the input", errno);
    return std::nullopt;
  }
  return text;
}

// Everything printed reaches standard output, or the run fails: a full disk
// or a closed pipe is an error, not a silent loss.
int flushed(int status) {
  if (status == inputOutputError) return status;  // reported already
  // A write that failed earlier left its reason in errno, as nothing after
  // it wrote again.
  if (std::cout) {
    errno = 0;
    std::cout.flush();
  }
  if (!std::cout) return fail("cannot write the output", errno);
  return status;
}

// The range of --max-line-bytes: at least one byte, and no longer than the
// longest text the link logic searches, so that no line is let in only to
// be answered as if it held nothing.
constexpr std::size_t kLeastLineBytes = 1;
constexpr std::size_t kMostLineBytes = INT32_MAX;

// --max-line-bytes in decimal digits, within its range: anything else is
// refused with the range named, never clamped or read in another base.
std::optional<std::size_t> lineBytes(const std::string& text) {
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  if (value < kLeastLineBytes || value > kMostLineBytes) return std::nullopt;
  return value;
}

std::string lineBytesError(const std::string& text) {
  if (lineBytes(text)) return {};
  return "expected a whole number of bytes from " + std::to_string(kLeastLineBytes) + " to " +
         std::to_string(kMostLineBytes) + ", got " + text;
}

// "E English, X German, ...": the seven codes the help names.
std::string languageList() {
  std::string list;
  for (const auto& language : orsolin::languages) {
    if (!list.empty()) list += ", ";
    list.append(language.code).append(" ").append(language.name);
  }
  return list;
}

// --language and --bible go into the finder URL as they are: only the shape
// of the reader's codes and symbols is taken, so that no value can add or
// change the URL's other items.
std::string codeShapeError(const std::string& text) {
  if (orsolin::isCodeShaped(text)) return {};
  return "expected 1 to " + std::to_string(orsolin::kMaxCodeLength) + " letters and digits, got \"" + text + "\"";
}

// --wtlocale chooses the book names searched for: one of the seven.
std::string wtlocaleError(const std::string& text) {
  if (orsolin::findLanguage(text)) return {};
  return "expected one of " + orsolin::link::validWtlocales() + ", got \"" + text + "\"";
}

int print(const std::optional<std::string>& result) {
  if (!result) return nothingFound;
  std::cout << *result << '\n';
  return found;
}

int run(int argc, char** argv) {
  CLI::App app{
      "Converts reader and publisher links into finder URLs and finds links and scripture "
      "references in text.\nA TEXT, LINK or TAG of - is read from standard input.\n"
      "Exit status: 0 found, 1 nothing found, 2 usage error, 3 output not written or input not read."};
  app.require_subcommand(1);
  app.footer("The Bible languages the program knows (wtlocale codes): " + languageList() + ".");
  app.set_version_flag("--version", orsolin::versionLine("orsolin-link"),
                       "Print the version and the source revision, then exit");

  std::string language = "X";
  std::string bible = "nwtsty";
  std::string wtlocale;
  std::string text;

  auto* convert = app.add_subcommand("convert", "Print the finder URL of a link");
  const std::string codeShape = "1 to " + std::to_string(orsolin::kMaxCodeLength) + " letters and digits";
  convert
      ->add_option(
          "--language", language,
          "wtlocale code for links that name no language (" + codeShape + "; the program knows " + languageList() + ")")
      ->capture_default_str()
      ->check(CLI::Validator(codeShapeError, "", "CODE"));
  convert->add_option("--bible", bible, "Bible symbol for links that name no Bible (" + codeShape + ")")
      ->capture_default_str()
      ->check(CLI::Validator(codeShapeError, "", "SYMBOL"));
  convert->add_option("LINK", text, "the link")->required();

  auto* scriptures = app.add_subcommand("scriptures", "Print every scripture reference: location, length, link");
  const std::string wtlocaleHelp = "Bible language of the text: " + languageList();
  scriptures->add_option("--wtlocale", wtlocale, wtlocaleHelp)
      ->required()
      ->check(CLI::Validator(wtlocaleError, "", "CODE"));
  scriptures->add_option("TEXT", text, "the text")->required();

  auto* marginal = app.add_subcommand("marginal", "Print the link of a marginal reference");
  marginal->add_option("--wtlocale", wtlocale, wtlocaleHelp)
      ->required()
      ->check(CLI::Validator(wtlocaleError, "", "CODE"));
  marginal->add_option("TEXT", text, "the text")->required();

  auto* textURL = app.add_subcommand("text-url", "Print the first publisher web link in a text");
  textURL->add_option("TEXT", text, "the text")->required();

  auto* pasted = app.add_subcommand("pasted", "Print the link that a pasted text stands for");
  pasted->add_option("TEXT", text, "the pasted text")->required();

  auto* wtlocaleOf = app.add_subcommand("wtlocale", "Print the wtlocale code of a language tag");
  wtlocaleOf->add_option("TAG", text, "the language tag, e.g. en-US")->required();

  auto* isAppLink = app.add_subcommand("is-app-link", "Print whether a link is a reader link");
  isAppLink->add_option("LINK", text, "the link")->required();

  auto* batch = app.add_subcommand("batch", "Answer JSON requests, one per line, on standard input");
  // Taken as text and read here: the library's own reading clamps a value
  // beyond 64 bits and takes "010" for octal.
  std::string maxLineBytes = std::to_string(orsolin::link::kDefaultMaxLineBytes);
  batch->add_option("--max-line-bytes", maxLineBytes, "longest request line answered; longer ones get an error")
      ->capture_default_str()
      ->type_name("BYTES")
      ->check(CLI::Validator(lineBytesError, "1.." + std::to_string(kMostLineBytes), "BYTES"));

  // A word where the subcommand goes that names none: CLI11 would answer
  // only that a subcommand is required.
  if (argc > 1 && argv[1][0] != '-') {
    std::string names;
    bool known = false;
    for (const CLI::App* subcommand : app.get_subcommands({})) {
      known = known || subcommand->get_name() == argv[1];
      names += (names.empty() ? "" : ", ") + subcommand->get_name();
    }
    if (!known) {
      std::cerr << "orsolin-link: unknown subcommand \"" << argv[1] << "\"; the subcommands are " << names
                << "\nRun with --help for more information.\n";
      return usageError;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e, std::cout, std::cerr);
    return status == 0 ? 0 : usageError;
  }

  if (batch->parsed()) {
    if (auto failure = orsolin::link::runBatch(std::cin, std::cout, *lineBytes(maxLineBytes))) {
      std::cerr << "orsolin-link: " << *failure << '\n';
      return inputOutputError;
    }
    return found;
  }
  const std::optional<std::string> argument = textArgument(text);
  if (!argument) return inputOutputError;
  const std::string& input = *argument;
  if (convert->parsed()) return print(LinkConverter{language, bible}.convert(input));
  if (scriptures->parsed()) {
    const auto references = LinkConverter::scriptures(input, wtlocale);
    for (const auto& reference : references) {
      std::cout << reference.range.location << '\t' << reference.range.length << '\t' << reference.link << '\n';
    }
    return references.empty() ? nothingFound : found;
  }
  if (marginal->parsed()) return print(LinkConverter::marginalReference(input, wtlocale));
  if (textURL->parsed()) return print(LinkConverter::textURL(input));
  if (pasted->parsed()) return print(LinkConverter::pastedLink(input));
  if (wtlocaleOf->parsed()) return print(LinkConverter::wtlocaleForLanguage(input));
  if (isAppLink->parsed()) {
    const bool appLink = LinkConverter::isAppLink(input);
    std::cout << (appLink ? "true" : "false") << '\n';
    return appLink ? found : nothingFound;
  }
  return usageError;
}

}  // namespace

int main(int argc, char** argv) {
  // Writing to a closed pipe fails with EPIPE (and exit status 3) instead
  // of ending the process by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  return flushed(run(argc, argv));
}
