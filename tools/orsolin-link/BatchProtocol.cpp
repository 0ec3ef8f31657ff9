#include "BatchProtocol.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "OrsolinCore/Languages.h"
#include "OrsolinCore/LinkConverter.h"

namespace orsolin::link {

namespace {

using nlohmann::json;

// A request that cannot be answered; its text becomes the "error" of the answer.
struct RequestError {
  std::string reason;
};

// Every field an op reads. A request keeps only these (see RequestReader),
// so what it costs is what is answered from it, not what it carries besides.
constexpr std::array<std::string_view, 7> kFields{"op", "link", "language", "bible", "text", "wtlocale", "tag"};

bool isField(std::string_view name) { return std::find(kFields.begin(), kFields.end(), name) != kFields.end(); }

// At most `limit` bytes of `text`, cut at a character boundary: its
// beginning, or with `fromEnd` its end, with "..." where it was cut.
std::string excerpt(std::string_view text, bool fromEnd = false, std::size_t limit = kMaxQuotedBytes) {
  if (text.size() <= limit) return std::string(text);
  auto continuation = [text](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  if (fromEnd) {
    std::size_t start = text.size() - limit;
    while (start < text.size() && continuation(start)) ++start;
    return "..." + std::string(text.substr(start));
  }
  std::size_t end = limit;
  while (end > 0 && continuation(end)) --end;
  return std::string(text.substr(0, end)) + "...";
}

json optionalResult(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

const json& field(const json& request, const char* name) {
  if (!isField(name)) throw std::logic_error(std::string("field \"") + name + "\" is not kept from requests");
  auto found = request.find(name);
  if (found == request.end()) throw RequestError{std::string("missing field \"") + name + "\""};
  return *found;
}

const std::string& stringField(const json& request, const char* name) {
  const json& value = field(request, name);
  if (!value.is_string()) throw RequestError{std::string("field \"") + name + "\" must be a string"};
  return value.get_ref<const std::string&>();
}

// An optional string field: absent gives the default; present, it must be a string.
std::string stringField(const json& request, const char* name, std::string_view fallback) {
  if (!request.contains(name)) return std::string(fallback);
  return stringField(request, name);
}

// A code or symbol of a "convert" request: it goes into the finder URL as it
// is, so only the shape of the reader's codes is taken (as --language and
// --bible on the command line).
std::string codeField(const json& request, const char* name, std::string_view fallback) {
  std::string value = stringField(request, name, fallback);
  if (!isCodeShaped(value)) {
    throw RequestError{std::string("field \"") + name + "\" must be 1 to " + std::to_string(kMaxCodeLength) +
                       " letters and digits, got \"" + excerpt(value) + "\""};
  }
  return value;
}

// The "wtlocale" of a search: one of the seven codes, whose book names are
// searched for.
const std::string& wtlocaleField(const json& request) {
  const std::string& code = stringField(request, "wtlocale");
  if (!findLanguage(code)) {
    throw RequestError{"unknown wtlocale \"" + excerpt(code) + "\": expected one of " + validWtlocales()};
  }
  return code;
}

// The operations, named as the subcommands are; the names the protocol
// first had stay as aliases.
enum class Op { Convert, Scriptures, Marginal, TextURL, Pasted, Wtlocale, IsAppLink };
struct OpName {
  std::string_view name;
  std::string_view alias;  // empty: none
  Op op;
};
constexpr std::array<OpName, 7> kOps{{
    {"convert", "", Op::Convert},
    {"scriptures", "", Op::Scriptures},
    {"marginal", "", Op::Marginal},
    {"text-url", "textURL", Op::TextURL},
    {"pasted", "pastedLink", Op::Pasted},
    {"wtlocale", "", Op::Wtlocale},
    {"is-app-link", "isAppLink", Op::IsAppLink},
}};

std::optional<Op> findOp(std::string_view name) {
  for (const OpName& entry : kOps) {
    if (entry.name == name || (!entry.alias.empty() && entry.alias == name)) return entry.op;
  }
  return std::nullopt;
}

// The op of a request; an unknown one is answered with the valid names.
Op requestOp(const json& request) {
  const json& op = field(request, "op");
  if (!op.is_string()) throw RequestError{"field \"op\" must be a string"};
  const std::string& name = op.get_ref<const std::string&>();
  if (auto found = findOp(name)) return *found;
  std::string names;
  for (const OpName& entry : kOps) {
    if (!names.empty()) names += ", ";
    names.append(entry.name);
    if (!entry.alias.empty()) names.append(" (or ").append(entry.alias).append(")");
  }
  throw RequestError{"unknown op \"" + excerpt(name) + "\": expected one of " + names};
}

json result(const json& request, Op op) {
  switch (op) {
    case Op::Convert: {
      const LinkConverter converter{codeField(request, "language", "X"), codeField(request, "bible", "nwtsty")};
      return optionalResult(converter.convert(stringField(request, "link")));
    }
    case Op::Scriptures:
      // Answered as its references are found (writeScriptures).
      throw std::logic_error("scriptures is written, not returned");
    case Op::Marginal:
      return optionalResult(LinkConverter::marginalReference(stringField(request, "text"), wtlocaleField(request)));
    case Op::TextURL: return optionalResult(LinkConverter::textURL(stringField(request, "text")));
    case Op::Pasted: return optionalResult(LinkConverter::pastedLink(stringField(request, "text")));
    case Op::Wtlocale: {
      const json& tag = field(request, "tag");
      if (!tag.is_string() && !tag.is_null()) throw RequestError{"field \"tag\" must be a string or null"};
      return optionalResult(LinkConverter::wtlocaleForLanguage(
          tag.is_null() ? std::nullopt : std::optional<std::string>(tag.get<std::string>())));
    }
    case Op::IsAppLink: return LinkConverter::isAppLink(stringField(request, "link"));
  }
  throw std::logic_error("op without an answer");
}

// nlohmann's messages begin with an identifier in brackets that tells the
// reader nothing.
std::string_view withoutExceptionId(std::string_view message) {
  const auto end = message.find("] ");
  return message.starts_with("[json.exception.") && end != std::string_view::npos ? message.substr(end + 2) : message;
}

// Reads a request, keeping of it only what an op can use: the fields of the
// top-level object named in kFields, each a scalar or, for an object or an
// array, an empty one of its kind (an op only looks at its type). All else
// is checked and dropped as it goes by, so no request builds a document
// larger than its fields, however many values it holds or however deep
// they nest. A field given twice is refused, not settled by its last
// value; keys no op reads are not remembered, so a request of a great many
// keys costs no more than others.
class RequestReader final : public nlohmann::json_sax<json> {
 public:
  // `lineNumber`: the request's line in the input, which errors name.
  explicit RequestReader(std::size_t lineNumber) : lineNumber_(lineNumber) {}

  // The object's kept fields; null when the request is not an object.
  json request;
  // Why the text is not JSON, quoting at most a short excerpt of it.
  std::optional<std::string> error;

  bool null() override { return keep(nullptr); }
  bool boolean(bool b) override { return keep(b); }
  bool number_integer(number_integer_t n) override { return keep(n); }
  bool number_unsigned(number_unsigned_t n) override { return keep(n); }
  bool number_float(number_float_t n, const string_t&) override { return keep(n); }
  bool string(string_t& s) override {
    // The parser's buffer grows by doubling; a kept text holds only its
    // own bytes while the op runs.
    if (depth_ == 1 && keeping_) s.shrink_to_fit();
    return keep(std::move(s));
  }
  bool binary(binary_t&) override { return keep(nullptr); }  // JSON text has none
  bool start_object(std::size_t) override {
    if (depth_ == 0) request = json::object();
    keep(json::value_t::object);
    ++depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) {
      keeping_ = isField(name);
      if (keeping_ && request.contains(name)) {
        error = "duplicate key \"" + name + "\" at line " + std::to_string(lineNumber_);
        return false;
      }
      if (keeping_) key_ = name;
    }
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    keep(json::value_t::array);
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t position, const std::string& lastToken, const json::exception& e) override {
    // The message quotes the token being read, which can be most of the
    // line: only its end, where the fault is, is kept. Assembled from
    // views, as the full message is as long as the token.
    const std::string_view what = withoutExceptionId(e.what());
    const auto at = lastToken.size() > kMaxQuotedBytes ? what.find(lastToken) : std::string_view::npos;
    std::string message;
    if (at != std::string_view::npos) {
      message.append(what.substr(0, at)).append(excerpt(lastToken, true)).append(what.substr(at + lastToken.size()));
    } else {
      // The parser's own words, which quote nothing long.
      message = excerpt(what, false, 4 * kMaxQuotedBytes);
    }
    // Only syntax errors say where they are, and as the parser sees one
    // line, always on line 1: the input's line is put in its place. A
    // number out of range is placed here.
    const std::string place = "parse error at line " + std::to_string(lineNumber_) + ", column ";
    if (dynamic_cast<const json::parse_error*>(&e) == nullptr) {
      message = place + std::to_string(position) + ": " + message;
    } else if (constexpr std::string_view parsersPlace = "parse error at line 1, column ";
               message.starts_with(parsersPlace)) {
      message.replace(0, parsersPlace.size(), place);
    }
    error = "invalid JSON: " + message;
    return false;
  }

 private:
  // Keeps a value of the top-level object under the last key read, when
  // that key names a field; nothing else is built.
  template <typename Value>
  bool keep(Value&& value) {
    if (depth_ == 1 && keeping_ && request.is_object()) request[key_] = json(std::forward<Value>(value));
    return true;
  }

  std::size_t lineNumber_;
  std::size_t depth_ = 0;
  std::string key_;
  bool keeping_ = false;
};

std::string dumped(const json& answer) {
  // Answers hold valid UTF-8 only; replacing is a safeguard, never a
  // reason to drop an answer.
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A text as a JSON string, the way `dumped` writes it.
void appendQuoted(std::string& to, std::string_view text) {
  const bool plain =
      std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
  if (plain) {
    to.append(1, '"').append(text).append(1, '"');
  } else {
    to.append(dumped(json(std::string(text))));
  }
}

// The answer of a "scriptures" request, written to `out` as the references
// are found, a piece at a time: a text with a great many references is
// never held as a list, nor as one answer text. The same bytes as `dumped`
// writes for the whole answer. Absent when it was written, or as far as
// `out` took it; otherwise why it stopped part way. Throws only before it
// has written anything.
std::optional<std::string> writeScriptures(const std::string& text, const std::string& wtlocale, std::ostream& out) {
  constexpr std::size_t pieceBytes = std::size_t{64} << 10;
  std::string piece = "{\"result\":[";
  piece.reserve(2 * pieceBytes);
  bool first = true;
  bool begun = false;
  std::optional<std::string> failure;
  auto flush = [&] {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    piece.clear();
    begun = true;
  };
  // An exception may not leave the search: it stops it, and is thrown
  // again while nothing is written.
  std::exception_ptr thrown;
  LinkConverter::eachScripture(text, wtlocale, [&](const ScriptureReference& reference) {
    try {
      if (!first) piece.append(1, ',');
      first = false;
      // The fields in the order in which a JSON object of the library
      // writes them: by name.
      piece.append("{\"length\":").append(std::to_string(reference.range.length)).append(",\"link\":");
      appendQuoted(piece, reference.link);
      piece.append(",\"location\":").append(std::to_string(reference.range.location)).append(1, '}');
      if (piece.size() >= pieceBytes) flush();
      return static_cast<bool>(out);
    } catch (...) {
      thrown = std::current_exception();
      return false;
    }
  });
  try {
    if (thrown) std::rethrow_exception(thrown);
    piece.append("]}");
  } catch (const std::exception& e) {
    if (!begun) throw;
    return "internal error while answering: " + excerpt(e.what());
  }
  flush();
  return std::nullopt;
}

// Writes the answer to a request (without its line break) to `out`; `line`
// is used up (its memory is given back before the op runs). Absent when
// the answer was written, or as far as `out` took it; otherwise why the
// answer stopped part way, which leaves the line unfinished. Throws only
// before it has written anything.
std::optional<std::string> writeAnswer(std::string& line, std::size_t lineNumber, std::ostream& out) {
  auto whole = [&out](const json& answer) -> std::optional<std::string> {
    out << dumped(answer);
    return std::nullopt;
  };
  if (line.find_first_not_of(" \t\r\n") == std::string::npos) return whole({{"error", "empty line"}});
  // The parser would take a NUL byte for the end of the text and answer
  // what comes before it.
  if (const auto nul = line.find('\0'); nul != std::string::npos) {
    return whole({{"error", "invalid JSON: parse error at line " + std::to_string(lineNumber) + ", column " +
                                std::to_string(nul + 1) + ": NUL byte"}});
  }
  RequestReader reader(lineNumber);
  json::sax_parse(line.begin(), line.end(), &reader);
  std::string().swap(line);
  if (reader.error) return whole({{"error", *reader.error}});
  if (!reader.request.is_object()) return whole({{"error", "request is not a JSON object"}});
  const json& request = reader.request;
  try {
    const Op op = requestOp(request);
    if (op == Op::Scriptures) {
      const std::string& text = stringField(request, "text");
      const std::string& wtlocale = wtlocaleField(request);
      return writeScriptures(text, wtlocale, out);
    }
    return whole({{"result", result(request, op)}});
  } catch (const RequestError& e) {
    return whole({{"error", e.reason}});
  }
}

// As writeAnswer; an exception (before anything was written) is answered as
// an error of the request.
std::optional<std::string> answerLine(std::string& line, std::size_t lineNumber, std::ostream& out) {
  try {
    return writeAnswer(line, lineNumber, out);
  } catch (const std::exception& e) {
    out << dumped({{"error", "internal error: " + excerpt(e.what())}});
    return std::nullopt;
  }
}

std::string systemError(const std::string& what, int error) {
  return error == 0 ? what : what + ": " + std::generic_category().message(error);
}

// Splits the input into lines as it arrives, keeping at most `maxLineBytes`
// of a line: the rest of a longer one is read past without being kept.
class LineReader {
 public:
  enum class Status { Line, TooLong, End, Failed };

  LineReader(std::streambuf* input, std::size_t maxLineBytes) : input_(input), maxLineBytes_(maxLineBytes) {}

  // The next line, without its line feed, in `line`.
  Status next(std::string& line) {
    line.clear();
    bool begun = false;
    bool tooLong = false;
    for (;;) {
      if (begin_ == end_ && !fill()) {
        if (error_) return Status::Failed;
        if (!begun) return Status::End;
        return tooLong ? Status::TooLong : Status::Line;  // a last line without a line feed
      }
      begun = true;
      const char* start = chunk_.data() + begin_;
      const std::size_t available = end_ - begin_;
      const auto* newline = static_cast<const char*>(std::memchr(start, '\n', available));
      const std::size_t piece = newline ? static_cast<std::size_t>(newline - start) : available;
      if (!tooLong && line.size() + piece > maxLineBytes_) {
        tooLong = true;
        std::string().swap(line);
      }
      if (!tooLong) line.append(start, piece);
      begin_ += piece;
      if (newline) {
        ++begin_;
        return tooLong ? Status::TooLong : Status::Line;
      }
    }
  }

  // Why the input could not be read (an errno value, or -1 when unknown).
  int error() const { return error_; }

 private:
  // Takes what the input holds now, waiting only when it holds nothing, so
  // that a client sending one line at a time is answered at once. False at
  // the end of the input or when it cannot be read.
  bool fill() {
    using traits = std::streambuf::traits_type;
    if (!input_) return false;
    try {
      errno = 0;
      if (traits::eq_int_type(input_->sgetc(), traits::eof())) return false;
      const std::streamsize wanted =
          std::clamp<std::streamsize>(input_->in_avail(), 1, static_cast<std::streamsize>(chunk_.size()));
      const std::streamsize got = input_->sgetn(chunk_.data(), wanted);
      begin_ = 0;
      end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
      return end_ > 0;
    } catch (const std::exception&) {
      // A file stream reports a failed read by throwing.
      error_ = errno != 0 ? errno : -1;
      return false;
    }
  }

  std::streambuf* input_;
  std::size_t maxLineBytes_;
  std::vector<char> chunk_ = std::vector<char>(std::size_t{64} << 10);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  int error_ = 0;
};

}  // namespace

std::string validWtlocales() {
  std::string codes;
  for (const Language& language : languages) {
    if (!codes.empty()) codes += ", ";
    codes.append(language.code);
  }
  return codes;
}

std::string answer(std::string_view requestLine, std::size_t lineNumber) {
  std::string line(requestLine);
  std::ostringstream out;
  if (auto failure = answerLine(line, lineNumber, out)) return dumped({{"error", *failure}});
  return std::move(out).str();
}

std::optional<std::string> runBatch(std::istream& in, std::ostream& out, std::size_t maxLineBytes) {
  LineReader reader(in.rdbuf(), maxLineBytes);
  const std::string tooLong = dumped({{"error", "line longer than " + std::to_string(maxLineBytes) + " bytes"}});
  std::string line;
  for (std::size_t lineNumber = 1;; ++lineNumber) {
    const LineReader::Status status = reader.next(line);
    if (status == LineReader::Status::End) return std::nullopt;
    if (status == LineReader::Status::Failed) {
      return systemError("cannot read the input", reader.error() > 0 ? reader.error() : 0);
    }
    errno = 0;
    if (status == LineReader::Status::TooLong) {
      out << tooLong;
    } else {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (auto failure = answerLine(line, lineNumber, out)) return failure;
    }
    out << '\n' << std::flush;
    if (!out) return systemError("cannot write the output", errno);
  }
}

}  // namespace orsolin::link
