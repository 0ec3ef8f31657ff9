#pragma once

// The JSON-lines protocol of `orsolin-link batch`: one request object per
// line in, one answer object per line out, in order.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace orsolin::link {

// The longest request line answered, by default: 16 MiB, not counting the
// line break. A longer line is answered with an error without being parsed,
// and without being kept in memory.
constexpr std::size_t kDefaultMaxLineBytes = std::size_t{16} << 20;
// An error answer quotes at most this many bytes of its request.
constexpr std::size_t kMaxQuotedBytes = 64;

// The answer line (without its line break) to one request line, the
// `lineNumber`th of the input (1 for the first), which a JSON error names.
// Never throws.
std::string answer(std::string_view requestLine, std::size_t lineNumber = 1);

// The wtlocale codes the program knows, as listed in messages: "E, X, F, I,
// S, T, O".
std::string validWtlocales();

// Answers every line of `in` on `out`, flushing after each answer, until the
// end of `in`. The answer to "scriptures" is written as its references are
// found, so that a line with a great many of them costs memory in
// proportion to the line, not to the answer. Answers nothing more once `out` fails, and answers nothing
// for input that cannot be read; either way it answers why (e.g. "cannot
// write the output: Broken pipe"). Absent when the whole input was answered.
std::optional<std::string> runBatch(std::istream& in, std::ostream& out,
                                    std::size_t maxLineBytes = kDefaultMaxLineBytes);

}  // namespace orsolin::link
