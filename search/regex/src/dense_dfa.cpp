// Dense DFA search and the public DenseDfa.
#include "dense_dfa.hpp"

#include <vector>

#include "vk/errors/debug_check.hpp"
#include "vk/search/regex.hpp"

namespace vk::regex::detail {
namespace {

using T = DenseTables;

// kUni: rows have a Unicode word boundary half, chosen per position from the
// haystack (see determinize.hpp).
template <bool kUni>
DfaResult fwd(const T& t, std::string_view h, std::size_t start, std::size_t end, std::uint32_t mode,
              bool earliest) {
  DfaResult last;
  // Must come before the starts lookup: an absent mode may lie past the end of the vector or hold
  // kNoStart, which is no state id.
  if (!t.has_mode(mode)) return last;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(h.data());
  const std::uint32_t* trans = t.trans.data();
  const ByteClasses& bc = t.bytes;
  std::size_t at = start;
  // The start state depends on the byte before start, so assertions see the real context when a
  // search begins inside the haystack. -1 stands for the haystack's beginning.
  std::uint32_t sid = t.starts[std::size_t{mode} * kStartKinds +
                               static_cast<std::size_t>(start_kind_of(at == 0 ? -1 : bytes[at - 1]))];
  ForwardBoundary wb(h, kUni ? at : 0);
  while (at < end) {
    std::uint32_t column = bc.classes[bytes[at]];
    if constexpr (kUni) {
      // The second half of a row repeats the byte classes with the boundary bit set.
      if (wb.next(h, at)) column += bc.half;
    }
    // Ids are premultiplied, so masking off the tags gives the row's offset. With stride 8, state
    // 3 has id 24, and column 5 reads entry 29.
    const std::uint32_t next = column_base(trans, column)[sid & T::kIdMask];
    // Both tags lie above the id bits, so one comparison keeps ordinary transitions on the short
    // path.
    if (next >= T::kTagMatch) {
      if (next & T::kTagMatch) {
        // Matches show up one unit late: the byte at `at` leads into the match state, but the
        // match ended before it. For "ab" in "abc", reading c at offset 2 reports end 2. A later
        // match overwrites this one unless earliest is set.
        last = {DfaOutcome::Match, t.match_pattern[t.index_of(next)], at};
        if (earliest) return last;
      }
      if (next & T::kTagDead) return last;
    }
    sid = next;
    ++at;
  }
  // One last step reveals a match that ends at end. It uses the real following byte when there is
  // one, so assertions look past the searched range, but that byte is not part of the match.
  std::uint32_t unit = end < h.size() ? bytes[end] : kEoi;
  if constexpr (kUni) unit |= unicode_boundary_bit(h, end);
  const std::uint32_t next = trans[(sid & T::kIdMask) + bc.column_of(unit)];
  if (next & T::kTagMatch) last = {DfaOutcome::Match, t.match_pattern[t.index_of(next)], end};
  return last;
}

template <bool kUni>
DfaResult rev(const T& t, std::string_view h, std::size_t start, std::size_t end) {
  DfaResult last;
  if (!t.has_mode(kModeAnchored)) return last;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(h.data());
  const std::uint32_t* trans = t.trans.data();
  const ByteClasses& bc = t.bytes;
  // Scanning backwards, the context of the start state is the byte at end, or -1 at the haystack's
  // end.
  std::uint32_t sid = t.starts[std::size_t{kModeAnchored} * kStartKinds +
                               static_cast<std::size_t>(start_kind_of(end >= h.size() ? -1 : bytes[end]))];
  std::size_t at = end;
  ReverseBoundary wb(h, at);
  while (at > start) {
    std::uint32_t column = bc.classes[bytes[at - 1]];
    if constexpr (kUni) {
      if (wb.next(h, at)) column += bc.half;
    }
    const std::uint32_t next = column_base(trans, column)[sid & T::kIdMask];
    if (next >= T::kTagMatch) {
      // The byte at at - 1 was read, yet the match begins at `at`, by the same delay of one unit
      // as in fwd. Overwriting keeps the smallest start, so there is no early return on a match.
      if (next & T::kTagMatch) last = {DfaOutcome::Match, t.match_pattern[t.index_of(next)], at};
      if (next & T::kTagDead) return last;
    }
    sid = next;
    --at;
  }
  // The closing step reads the byte before start, or kEoi at offset 0, to settle a match that
  // begins exactly at start.
  std::uint32_t unit = start > 0 ? bytes[start - 1] : kEoi;
  if constexpr (kUni) unit |= unicode_boundary_bit(h, start);
  const std::uint32_t next = trans[(sid & T::kIdMask) + bc.column_of(unit)];
  if (next & T::kTagMatch) last = {DfaOutcome::Match, t.match_pattern[t.index_of(next)], start};
  return last;
}

}  // namespace

DfaResult dense_search_fwd(const DenseTables& t, std::string_view h, std::size_t start, std::size_t end,
                           std::uint32_t mode, bool earliest) {
  VK_DEBUG_CHECK(start <= end && end <= h.size());
  // The choice is made once per search, so tables without Unicode word boundaries pay nothing per
  // byte for them.
  const DfaResult r = t.bytes.unicode_word ? fwd<true>(t, h, start, end, mode, earliest)
                                           : fwd<false>(t, h, start, end, mode, earliest);
  VK_DEBUG_CHECK(dfa_result_within(r, start, end, t.pattern_count));
  return r;
}

DfaResult dense_search_rev(const DenseTables& t, std::string_view h, std::size_t start, std::size_t end) {
  VK_DEBUG_CHECK(start <= end && end <= h.size());
  const DfaResult r = t.bytes.unicode_word ? rev<true>(t, h, start, end) : rev<false>(t, h, start, end);
  VK_DEBUG_CHECK(dfa_result_within(r, start, end, t.pattern_count));
  return r;
}

}  // namespace vk::regex::detail

namespace vk::regex {

namespace {

// Runs parsing, NFA compilation and determinization in turn and stops at the first error. out is
// assigned only on success.
std::expected<void, Error> build_impl(std::span<const std::string_view> patterns, Direction direction,
                                          const Options& options, std::shared_ptr<const detail::DenseTables>& out) {
  auto parsed = detail::parse_patterns(patterns, options, true);
  if (!parsed) return std::unexpected(parsed.error());
  std::vector<const detail::Hir*> hirs;
  // These pointers borrow from parsed, which must outlive the NFA compilation.
  for (const auto& p : *parsed) hirs.push_back(p.hir.get());
  const bool reverse = direction == Direction::Reverse;
  // The same reverse flag goes to compile_nfa and build_dense; the two must agree, because it sets
  // both the NFA's direction and the kind of start states.
  auto nfa = detail::compile_nfa(hirs, reverse, options.size_limit);
  if (!nfa) return std::unexpected(nfa.error());
  // Such assertions are refused before determinization, so no time is spent on tables that could
  // not be used.
  if (nfa->looks & detail::look_bit(detail::Look::CallerSet)) {
    Error e;
    e.kind = ErrorKind::Unsupported;
    e.message = "caller sets need the PikeVM";
    e.in_set = true;
    return std::unexpected(e);
  }
  auto tables = detail::build_dense(*nfa, reverse, options);
  if (!tables) return std::unexpected(tables.error());
  // The tables are const from here on, so holders of the pointer can share them without copying.
  out = std::make_shared<const detail::DenseTables>(std::move(*tables));
  return {};
}

}  // namespace

std::expected<DenseDfa, Error> DenseDfa::build(std::span<const std::string_view> patterns, Direction direction,
                                               const Options& options) {
  DenseDfa dfa;
  if (auto r = build_impl(patterns, direction, options, dfa.tables_); !r) return std::unexpected(r.error());
  return dfa;
}

std::expected<DenseDfa, Error> DenseDfa::build(std::span<const std::string> patterns, Direction direction,
                                               const Options& options) {
  // The views point into the caller's strings and are needed only during this call. The explicit
  // span type below selects the string_view overload.
  std::vector<std::string_view> views(patterns.begin(), patterns.end());
  return build(std::span<const std::string_view>(views), direction, options);
}

// Needs no patterns or options: direction, pattern count and start modes all come from the bytes.
std::expected<DenseDfa, Error> DenseDfa::deserialize(std::span<const std::byte> bytes) {
  auto tables = detail::deserialize_dense(bytes.data(), bytes.size());
  if (!tables) return std::unexpected(tables.error());
  DenseDfa dfa;
  dfa.tables_ = std::make_shared<const detail::DenseTables>(std::move(*tables));
  return dfa;
}

// Like the accessors below, dereferences tables_, which build and deserialize set before they
// return a DenseDfa.
std::string DenseDfa::serialize() const { return detail::serialize_dense(*tables_); }
Direction DenseDfa::direction() const noexcept { return tables_->reverse ? Direction::Reverse : Direction::Forward; }
std::size_t DenseDfa::pattern_count() const noexcept { return tables_->pattern_count; }
// Includes the dead state at index 0, and for a built DFA counts the states left after
// minimization.
std::size_t DenseDfa::state_count() const noexcept { return tables_->state_count; }
// The same measure that build_dense compares with dense_size_limit, not the memory in use.
std::size_t DenseDfa::byte_size() const noexcept { return tables_->serialized_size(); }
bool DenseDfa::has_pattern_starts() const noexcept { return tables_->pattern_starts; }
std::string DenseDfa::dump() const { return detail::dump_dense(*tables_); }

}  // namespace vk::regex
