#include "OrsolinCore/ScripturePrefilter.h"

#include <algorithm>
#include <map>
#include <memory>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace orsolin::detail {

NameElements nameElements(const icu::UnicodeString& name) {
  NameElements elements;
  for (int32_t i = 0; i < name.length();) {
    const UChar32 c = name.char32At(i);
    i += U16_LENGTH(c);
    elements.push_back(c == u' ' ? whiteSpaceRun : c == u'.' ? optionalStop : c);
  }
  return elements;
}

// ASCII, most of any text, is answered without the property tables.
bool isPatternWhiteSpace(UChar32 c) {
  if (c < 0x80) return c == u' ' || (c >= u'\t' && c <= u'\r');
  return u_isUWhiteSpace(c) != 0;
}

bool isPatternDigit(UChar32 c) {
  if (c < 0x80) return c >= u'0' && c <= u'9';
  return u_isdigit(c) != 0;
}

namespace {

// The trie while it is built: children by element, in element order.
struct BuildNode {
  std::map<NameElement, std::unique_ptr<BuildNode>> children;
  bool endsName = false;
};

// The elements the trie reads for a name: literal characters as UTF-16
// units. A literal white-space character becomes a white-space run, which
// admits it and more, and runs next to each other become one run ("\s*\s*"
// admits what "\s*" does): within the trie a run is then never followed by
// anything that could read white space.
std::vector<NameElement> trieElements(const NameElements& name) {
  std::vector<NameElement> units;
  for (NameElement element : name) {
    if (element >= 0 && isPatternWhiteSpace(element)) element = whiteSpaceRun;
    if (element == whiteSpaceRun) {
      if (units.empty() || units.back() != whiteSpaceRun) units.push_back(whiteSpaceRun);
    } else if (element == optionalStop) {
      units.push_back(optionalStop);
    } else if (U_IS_BMP(element)) {
      units.push_back(element);
    } else {
      units.push_back(U16_LEAD(element));
      units.push_back(U16_TRAIL(element));
    }
  }
  return units;
}

// Reads the code point at `i` of a well-formed or ill-formed UTF-16 text.
UChar32 codePointAt(const char16_t* text, int32_t length, int32_t i) {
  UChar32 c;
  U16_NEXT(text, i, length, c);
  return c;
}

int32_t skipWhiteSpace(const char16_t* text, int32_t length, int32_t i) {
  // Every White_Space character is in the BMP.
  while (i < length && isPatternWhiteSpace(text[i])) ++i;
  return i;
}

// Whether the start of the pattern's reference numbers, "\.?\s*\d", can
// follow a name that ends at `i`.
bool numberFollows(const char16_t* text, int32_t length, int32_t i) {
  if (i < length && text[i] == u'.') ++i;
  i = skipWhiteSpace(text, length, i);
  return i < length && isPatternDigit(codePointAt(text, length, i));
}

}  // namespace

ScripturePrefilter::ScripturePrefilter(const std::vector<NameElements>& names)
    : narrowRoot_(narrowUnits, none), mayBegin_(narrowUnits, 0), pairs_(narrowUnits * narrowUnits / 64, 0) {
  BuildNode root;
  for (const NameElements& name : names) {
    const std::vector<NameElement> units = trieElements(name);
    // The names of the tables begin with a letter or a digit. A name
    // that began with a space or a full stop (or were empty) could match
    // where it has no first unit to look for: every place is then a
    // candidate.
    if (units.empty() || units.front() < 0) {
      everyPlace_ = true;
      continue;
    }
    BuildNode* node = &root;
    for (NameElement element : units) {
      auto& child = node->children[element];
      if (!child) child = std::make_unique<BuildNode>();
      node = child.get();
    }
    node->endsName = true;
  }

  // Breadth-first into flat arrays: each node's edges are contiguous.
  std::vector<const BuildNode*> order{&root};
  nodes_.push_back({});
  for (std::size_t n = 0; n < order.size(); ++n) {
    const BuildNode* node = order[n];
    nodes_[n].firstEdge = static_cast<uint32_t>(edges_.size());
    nodes_[n].edgeCount = static_cast<uint32_t>(node->children.size());
    nodes_[n].endsName = node->endsName;
    for (const auto& [element, child] : node->children) {
      edges_.push_back({element, static_cast<int32_t>(order.size())});
      order.push_back(child.get());
      nodes_.push_back({});
    }
  }
  const Node& top = nodes_.front();
  for (uint32_t e = top.firstEdge; e < top.firstEdge + top.edgeCount; ++e) {
    const Edge& edge = edges_[e];
    if (edge.element < narrowUnits)
      narrowRoot_[static_cast<std::size_t>(edge.element)] = edge.child;
    else
      wideRoot_.push_back(edge);
  }
  nodes_.shrink_to_fit();
  edges_.shrink_to_fit();
  wideRoot_.shrink_to_fit();
  for (int32_t unit = 0; unit < narrowUnits; ++unit) {
    mayBegin_[static_cast<std::size_t>(unit)] = narrowRoot_[static_cast<std::size_t>(unit)] != none;
  }
  if (!wideRoot_.empty()) mayBegin_[narrowUnits - 1] = 1;

  // The units that may follow each narrow first unit. After a name's first
  // character that may end a name or continue with white space or a full
  // stop, any unit may follow.
  for (int32_t first = 0; first < narrowUnits; ++first) {
    const int32_t child = narrowRoot_[static_cast<std::size_t>(first)];
    if (child == none) continue;
    const Node& node = nodes_[static_cast<std::size_t>(child)];
    auto allow = [&](int32_t second) {
      pairs_[static_cast<std::size_t>(first * narrowUnits + second) / 64] |= std::uint64_t{1} << (second % 64);
    };
    for (uint32_t e = node.firstEdge; e < node.firstEdge + node.edgeCount; ++e) {
      const NameElement element = edges_[e].element;
      if (element < 0 || node.endsName) {
        for (int32_t second = 0; second < narrowUnits; ++second) allow(second);
      } else {
        allow(std::min<int32_t>(element, narrowUnits - 1));
      }
    }
    if (node.endsName) {
      for (int32_t second = 0; second < narrowUnits; ++second) allow(second);
    }
  }
}

int32_t ScripturePrefilter::wideRootChild(char16_t unit) const {
  auto found = std::lower_bound(wideRoot_.begin(), wideRoot_.end(), static_cast<NameElement>(unit),
                                [](const Edge& edge, NameElement element) { return edge.element < element; });
  return found != wideRoot_.end() && found->element == unit ? found->child : none;
}

bool ScripturePrefilter::admitsFrom(int32_t node, const char16_t* text, int32_t length, int32_t i) const {
  // A node's edges are ordered by element: the white-space run and the
  // full stop (negative) first, then the literal units in ascending order.
  // At most one literal edge goes on; it is followed in this loop, the
  // others by recursion.
  while (node != none) {
    const Node& here = nodes_[static_cast<std::size_t>(node)];
    if (here.endsName && numberFollows(text, length, i)) return true;
    const Edge* edge = edges_.data() + here.firstEdge;
    const Edge* const last = edge + here.edgeCount;
    for (; edge != last && edge->element < 0; ++edge) {
      if (edge->element == whiteSpaceRun) {
        if (admitsFrom(edge->child, text, length, skipWhiteSpace(text, length, i))) return true;
      } else {
        if (admitsFrom(edge->child, text, length, i)) return true;
        if (i < length && text[i] == u'.' && admitsFrom(edge->child, text, length, i + 1)) return true;
      }
    }
    if (i >= length) return false;
    const char16_t unit = text[i];
    while (edge != last && edge->element < unit) ++edge;
    node = edge != last && edge->element == unit ? edge->child : none;
    ++i;
  }
  return false;
}

int32_t ScripturePrefilter::nextCandidate(const char16_t* text, int32_t length, int32_t from) const {
  auto insidePair = [text](int32_t i) { return U16_IS_TRAIL(text[i]) && i > 0 && U16_IS_LEAD(text[i - 1]); };
  if (everyPlace_) {
    for (int32_t i = from; i < length; ++i) {
      if (!insidePair(i)) return i;
    }
    return length;
  }
  const int32_t* narrowRoot = narrowRoot_.data();
  const bool wideFirstUnits = !wideRoot_.empty();
  const unsigned char* mayBegin = mayBegin_.data();
  const std::uint64_t* pairs = pairs_.data();
  for (int32_t i = from; i < length; ++i) {
    // Most units begin no name: four at a time, one table look-up each
    // (every unit from U+0100 on shares the last entry).
    auto entry = [&](int32_t k) { return mayBegin[std::min<char16_t>(text[k], narrowUnits - 1)]; };
    while (i + 4 <= length && (entry(i) | entry(i + 1) | entry(i + 2) | entry(i + 3)) == 0) i += 4;
    if (i == length) break;
    const char16_t unit = text[i];
    int32_t child;
    if (unit < narrowUnits) {
      child = narrowRoot[unit];
      if (child == none) continue;
      if (i + 1 < length) {
        const auto pair =
            static_cast<std::size_t>(unit * narrowUnits + std::min<char16_t>(text[i + 1], narrowUnits - 1));
        if ((pairs[pair / 64] >> (pair % 64) & 1) == 0) continue;
      }
    } else {
      if (!wideFirstUnits) continue;
      child = wideRootChild(unit);
      if (child == none || insidePair(i)) continue;
    }
    if (admitsFrom(child, text, length, i + 1)) return i;
  }
  return length;
}

std::size_t ScripturePrefilter::memoryBytes() const {
  return sizeof(*this) + nodes_.capacity() * sizeof(Node) + edges_.capacity() * sizeof(Edge) +
         narrowRoot_.capacity() * sizeof(int32_t) + mayBegin_.capacity() + pairs_.capacity() * sizeof(std::uint64_t) +
         wideRoot_.capacity() * sizeof(Edge);
}

}  // namespace orsolin::detail
