// Web links written in text, and what a pasted text stands for.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "OrsolinCore/LinkConverter.h"

namespace orsolin {
namespace {

// Checks how LinkConverter finds a link, using two tables of texts with the link expected from
// each. textURL looks for a web link anywhere in a text, while pastedLink takes a reader link only
// when it is the whole trimmed text and otherwise gives the first web link. Both tables share this
// row type, in which an empty optional stands for no link.
struct LinkCase {
  const char* name;
  std::string text;
  std::optional<std::string> link;
};

TEST(TextURL, FindsTheFirstPublisherLinkWithoutSentencePunctuation) {
  const LinkCase cases[] = {
      {"alone", "https://www.jw.org/finder?docid=1", "https://www.jw.org/finder?docid=1"},
      {"inside a sentence", "See https://www.jw.org/en/ for more", "https://www.jw.org/en/"},
      {"full stop", "Read https://jw.org/finder?docid=1.", "https://jw.org/finder?docid=1"},
      {"parenthesis and full stop", "(see https://jw.org/x).", "https://jw.org/x"},
      {"question and exclamation marks", "Seen https://jw.org/x?!", "https://jw.org/x"},
      {"every trailing punctuation character", "https://jw.org/x.,;:!?)", "https://jw.org/x"},
      {"inner punctuation stays", "https://jw.org/a.b?c=d;e", "https://jw.org/a.b?c=d;e"},
      {"closing quotation mark stays", "\"https://jw.org/x\"", "https://jw.org/x\""},
      {"closing bracket stays", "[https://jw.org/x]", "https://jw.org/x]"},
      {"first of two", "https://jw.org/one and https://jw.org/two", "https://jw.org/one"},
      {"online library", "at https://wol.jw.org/en/wol/d/r1/lp-e/1 now", "https://wol.jw.org/en/wol/d/r1/lp-e/1"},
      {"http", "http://jw.org", "http://jw.org"},
      {"host that merely ends in the domain", "https://notjw.org/x", "https://notjw.org/x"},
      {"host that continues after the domain", "https://jw.org.example.com/x", "https://jw.org.example.com/x"},
      {"ends at a line break", "https://jw.org/x\nnext line", "https://jw.org/x"},
      {"punctuation only after the domain", "https://jw.org.", "https://jw.org"},
      {"other domain", "https://example.com/finder?docid=1", std::nullopt},
      {"upper-case scheme", "HTTPS://jw.org/x", std::nullopt},
      {"upper-case domain", "https://JW.ORG/x", std::nullopt},
      {"dot not taken as any character", "https://jwxorg/x", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message; EXPECT_EQ lets the remaining rows run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LinkConverter::textURL(c.text), c.link);
  }
}

// A word after a reader link, even past a line break or a no-break space, leaves only the web link
// search, which gives nothing unless a web link is there too. Trimming covers Unicode spaces such
// as U+3000, not just ASCII ones.
TEST(PastedLink, TakesAWholeReaderLinkOrTheFirstWebLink) {
  const LinkCase cases[] = {
      {"reader link", "jwpub://b/NWTR/43:3:16", "jwpub://b/NWTR/43:3:16"},
      {"reader link trimmed", "  jwlibrary:///finder?docid=1 \n", "jwlibrary:///finder?docid=1"},
      {"trimmed of tabs, no-break and ideographic spaces", "\t\u00a0jwpub://p/E:1/2\u3000\r\n", "jwpub://p/E:1/2"},
      {"reader link with another word", "jwpub://b/NWTR/43:3:16 please", std::nullopt},
      {"reader link with a line break inside", "jwpub://b/NWTR/43:3:16\nx", std::nullopt},
      {"reader link with a no-break space inside", "jwpub://b/NWTR/43:3:16\u00a0x", std::nullopt},
      {"reader link with words and a web link", "jwpub://b/NWTR/43:3:16 or https://jw.org/x.", "https://jw.org/x"},
      {"upper-case reader scheme", "JWPUB://b/NWTR/43:3:16", std::nullopt},
      {"web link in words", "look: https://www.jw.org/finder?docid=1&par=2!",
       "https://www.jw.org/finder?docid=1&par=2"},
      {"web link trimmed", "\n https://wol.jw.org/en/wol/d/r1/lp-e/1 \n", "https://wol.jw.org/en/wol/d/r1/lp-e/1"},
      {"other domain", "https://example.com/x", std::nullopt},
      {"empty", "", std::nullopt},
      {"white space only", " \n\t\u2028 ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LinkConverter::pastedLink(c.text), c.link);
  }
}

}  // namespace
}  // namespace orsolin
