// Reading the lane's files: JSON documents and files of JSON lines (the
// records of the stand-in and the runner). A file that cannot be read or a
// line that is not a JSON object is the caller's bad input, reported with
// the file and the line.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace orsolin::lane {

// Bad input: a missing file, a malformed line, a plan without the scenario
// asked for. The message names the file (and the line) it is about.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One record of a file of JSON lines, with the line it came from.
struct Record {
  std::size_t line = 0;
  nlohmann::json value;
};

// The records of a file of JSON lines; blank lines are skipped. Every
// other line must be a JSON object with a number "t" and a text "kind".
std::vector<Record> readRecords(const std::filesystem::path& file);
// The same from a text; `name` stands for the file in messages.
std::vector<Record> parseRecords(const std::string& text, const std::string& name);

// A whole JSON document.
nlohmann::json readJson(const std::filesystem::path& file);
// Writes a JSON document (indented, ending with a newline); a file that
// cannot be written is an InputError.
void writeJson(const std::filesystem::path& file, const nlohmann::json& value);

// "file:line: message" for a record's mistake.
[[noreturn]] void failAt(const std::string& file, std::size_t line, const std::string& message);

}  // namespace orsolin::lane
