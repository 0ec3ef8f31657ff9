#pragma once

// The link converter's own regular expressions: each compiled once and
// matched by every thread. Module-private: included by the converter's
// sources only (tests reach the same matching through groups() of
// LinkConverterDetail.h).

#include <memory>
#include <optional>
#include <vector>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace orsolin::detail {

// A fixed pattern compiled once, on first use, and then shared read-only by
// every thread (each search has a matcher of its own). Compiling is far
// dearer than matching a link, and conversion runs while an input event
// waits for its answer.
class FixedPattern {
 public:
  explicit FixedPattern(const icu::UnicodeString& source);
  const icu::RegexPattern& operator*() const { return *compiled_; }

 private:
  std::unique_ptr<icu::RegexPattern> compiled_;
};

// The texts of the first match of `pattern` in `text`, as groups() of a
// pattern text gives them (see LinkConverterDetail.h).
std::optional<std::vector<icu::UnicodeString>> groups(const FixedPattern& pattern, const icu::UnicodeString& text);

}  // namespace orsolin::detail
