#pragma once

// The two host names that complete the web-link patterns of the link
// converter. They are configuration of the core module and live only here.

#include <string_view>

namespace orsolin::hosts {

// The publisher site: finder addresses and the web links found in free text.
inline constexpr std::string_view publisherSiteDomain = "jw.org";

// The online library: document and Bible-chapter addresses.
inline constexpr std::string_view onlineLibraryHost = "wol.jw.org";

}  // namespace orsolin::hosts
