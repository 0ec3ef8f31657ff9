#pragma once

// The JSON-lines protocol of `orsolin-link batch`: one request object per
// line in, one answer object per line out, in order.

#include <iosfwd>
#include <string>

namespace orsolin::link {

// The answer line (without its line break) to one request line. Never throws.
std::string answer(const std::string& requestLine);

// Answers every line of `in` on `out`, flushing after each answer.
void runBatch(std::istream& in, std::ostream& out);

}  // namespace orsolin::link
