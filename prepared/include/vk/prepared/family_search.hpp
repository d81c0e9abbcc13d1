// The search of one text by every engine family of a prepared search.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/diagnostics.hpp>
#include <vk/errors/core_error.hpp>
#include <vk/prepared/engine_group.hpp>
#include <vk/prepared/prepared_search.hpp>

namespace vk::prepared {

// The three match lists of one text. Pattern indexes are global (the
// family's slice start added); offsets are bytes of the caller's text.
struct FamilySearchResult {
  SearchMatches regex_matches;         // regex, legal_forms and triggers families, merged
  SearchMatches custom_regex_matches;  // custom_regex family
  SearchMatches literal_matches;       // literals family
  // The caller's text's facts when the search found them (with the case
  // fold its searches found), for later searches of the same text; null
  // otherwise.
  std::shared_ptr<const vk::regex_set::TextFacts> text_facts;
};

// The text the legal_forms and literals families search: no-break and figure
// spaces become ' ', en and em dashes '-', curly double quotes '"'. The
// replacements are listed only when a character changed; they map offsets
// of the normalized text back (caller_offset): a normalized offset maps to
// the caller's offset of the character starting there (kInsideCharacter
// inside a character), the normalized length to the caller's text length.
// Every other character is copied as it is, so between two replacements
// the offsets differ by a constant: a list of the replaced characters
// instead of one entry per byte.
inline constexpr std::uint32_t kInsideCharacter = 0xFFFFFFFFu;
struct NormalizedSearchText {
  struct Replacement {
    std::uint32_t at;     // normalized offset of the one replacing byte
    std::uint32_t from;   // caller's offset of the replaced character
    std::uint32_t after;  // caller's offset just past it
  };
  // The normalized text when some character changed (`replacements` set);
  // empty otherwise, where the caller's text is the normalized text.
  std::string text;
  std::optional<std::vector<Replacement>> replacements;  // in text order

  // The caller's offset of normalized offset `at` (at most text.size()),
  // given the caller's text.
  std::uint32_t caller_offset(std::uint32_t at, std::string_view caller) const noexcept;
  // The same, `next` the index of the first replacement after the offset
  // mapped last (0 to start): offsets mapped in text order, or nearly so,
  // each find theirs a step or two on instead of by a search.
  std::uint32_t caller_offset(std::uint32_t at, std::string_view caller, std::size_t& next) const noexcept;
};
std::expected<NormalizedSearchText, CoreError> normalize_search_text(std::string_view text);

// Searches `text` with every family; texts of kParallelTextBytes or more get
// one scoped thread per family that has patterns. With `diagnostics`,
// events are appended on the calling thread (also when the search fails).
std::expected<FamilySearchResult, CoreError> search_engine_families(const PreparedSearchCore& core,
                                                                    std::string_view text,
                                                                    vk::core::DiagnosticsCollector* diagnostics);

}  // namespace vk::prepared
