// A set search's packed triples as comparable, printable hits, for the
// regex-set tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "vk/search/regex_set.hpp"

namespace vk::regex_set::test_hits {

struct Hit {
  std::uint32_t pattern;
  std::uint32_t start;
  std::uint32_t end;
  friend bool operator==(const Hit&, const Hit&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Hit& h) {
  return os << "p" << h.pattern << " " << h.start << ".." << h.end;
}

inline std::vector<Hit> unpack(const PackedSearchResult& packed) {
  std::vector<Hit> out;
  for (std::size_t i = 0; i + 2 < packed.size(); i += 3) out.push_back({packed[i], packed[i + 1], packed[i + 2]});
  return out;
}

}  // namespace vk::regex_set::test_hits
