/*
 * Reads whole files into memory and turns them into one JSON document or one checked record per
 * line, and writes documents back. readRecords and readJson both go through readText, and a
 * failure to open or parse comes out as an InputError that names the file. Code that takes a
 * Record from here can read "t" and "kind" without testing them again.
 */
#include "tools/lane/LaneFiles.h"

#include <fstream>
#include <sstream>

namespace orsolin::lane {

namespace {

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw InputError(file.string() + ": cannot be read");
  std::ostringstream text;
  // An empty file sets the fail bit on text, not on in, so it comes back as an empty string.
  text << in.rdbuf();
  if (in.bad()) throw InputError(file.string() + ": cannot be read");
  return text.str();
}

}  // namespace

void failAt(const std::string& file, std::size_t line, const std::string& message) {
  throw InputError(file + ":" + std::to_string(line) + ": " + message);
}

std::vector<Record> parseRecords(const std::string& text, const std::string& name) {
  std::vector<Record> records;
  std::istringstream in(text);
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    // Blank lines still advance number, so messages give the line's true place in the file.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // With false the parser returns a discarded value instead of throwing, which lets failAt add
    // the line.
    nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    if (value.is_discarded()) failAt(name, number, "not a line of JSON");
    if (!value.is_object()) failAt(name, number, "expected a JSON object");
    if (!value.contains("t") || !value["t"].is_number()) failAt(name, number, "no time \"t\" in seconds");
    if (!value.contains("kind") || !value["kind"].is_string()) failAt(name, number, "no \"kind\"");
    records.push_back({number, std::move(value)});
  }
  return records;
}

std::vector<Record> readRecords(const std::filesystem::path& file) {
  return parseRecords(readText(file), file.string());
}

nlohmann::json readJson(const std::filesystem::path& file) {
  try {
    return nlohmann::json::parse(readText(file));
  } catch (const nlohmann::json::parse_error& e) {
    throw InputError(file.string() + ": invalid JSON: " + e.what());
  }
}

void writeJson(const std::filesystem::path& file, const nlohmann::json& value) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << value.dump(2) << "\n";
  // Buffered output may fail only when flushed, so the stream is tested after that; a failed open
  // shows here too.
  out.flush();
  if (!out) throw InputError(file.string() + ": cannot be written");
}

}  // namespace orsolin::lane
