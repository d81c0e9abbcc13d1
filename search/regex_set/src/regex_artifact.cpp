// Prepared regex containers: fingerprint, entries, writer, reader and the
// load with its one strict retry.
#include "vk/search/regex_artifact.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "prepared_set.hpp"
#include "vk/search/artifact_bytes.hpp"

namespace vk::regex_set {
namespace {

namespace rx = vk::regex;

// Counts and lengths take 4 bytes in the container, so the writer refuses a larger value instead
// of letting it be cut to its low 32 bits.
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

using Kind = RegexSetError::Kind;
// The failures that the strict retry of a load may cure: the non-strict
// attempt classified some pattern differently from the build that wrote
// the container.
constexpr Kind kRetried[] = {Kind::ArtifactMismatch, Kind::ArtifactMissing, Kind::ArtifactUnused};

// The values are written as the kind byte of each entry and compared on reading, so renumbering
// them changes how existing containers are read.
enum class EntryKind : std::uint8_t {
  NoDfas = 0,  // build the set from its texts
  Dfas = 1,    // forward and reverse dense DFA bytes follow
};

using vk::search::append_uint_le;
using vk::search::ByteCursor;

std::unexpected<RegexSetError> fail(Kind kind) { return std::unexpected(RegexSetError::artifact(kind)); }

// Deserializes DFA bytes, which the engine reads from a 4-byte aligned
// address: the entry's own buffer when it is aligned (as heap strings are),
// else an aligned copy.
std::expected<rx::DenseDfa, RegexSetError> deserialize_dfa(std::string_view bytes) {
  // Declared outside the branch because `at` may point into it until deserialization has returned.
  std::vector<std::uint32_t> aligned;
  const char* at = bytes.data();
  if (reinterpret_cast<std::uintptr_t>(at) % alignof(std::uint32_t) != 0) {
    // Rounds up to whole 32-bit words: 5 bytes give (5 + 3) / 4 = 2 words. The span below still
    // carries the true byte count, so the padding is not passed on.
    aligned.resize((bytes.size() + 3) / 4);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    at = reinterpret_cast<const char*>(aligned.data());
  }
  auto dfa = rx::DenseDfa::deserialize(std::span<const std::byte>(reinterpret_cast<const std::byte*>(at), bytes.size()));
  if (!dfa) return std::unexpected(RegexSetError::invalid_prepared_regex(dfa.error().to_string()));
  return std::move(*dfa);
}

std::expected<rx::Regex, RegexSetError> compile_texts(std::span<const std::string> texts) {
  auto built = rx::Regex::compile_many(texts);
  if (!built) return std::unexpected(RegexSetError::set_compile(built.error().to_string()));
  return std::move(*built);
}

// The dense DFAs of a set, or none when either cannot be built within the limits.
std::optional<PreparedRegexEntry::Dfas> build_dense_pair(std::span<const std::string> texts) {
  // Going over a limit in either direction is not an error here. The caller then records an entry
  // without DFAs, and a load compiles that set from its texts.
  rx::Options o;
  o.dense_size_limit = kPreparedDfaSizeLimit;
  o.determinize_size_limit = kPreparedDeterminizeSizeLimit;
  auto forward = rx::DenseDfa::build(texts, rx::Direction::Forward, o);
  if (!forward) return std::nullopt;
  auto reverse = rx::DenseDfa::build(texts, rx::Direction::Reverse, o);
  if (!reverse) return std::nullopt;
  return PreparedRegexEntry::Dfas{forward->serialize(), reverse->serialize()};
}

}  // namespace

namespace detail {

std::expected<std::optional<rx::Regex>, RegexSetError> load_prepared_dfa(std::span<const std::string> texts,
                                                                         RegexArtifactSlot* slot) {
  if (texts.empty()) return std::optional<rx::Regex>{};
  // A null slot becomes mode None, which returns inside the switch, so the code that dereferences
  // `slot` runs only when there is one.
  const RegexArtifactSlot::Mode mode = slot ? slot->mode : RegexArtifactSlot::Mode::None;
  const std::uint64_t fingerprint = regex_set_fingerprint(texts);
  switch (mode) {
    case RegexArtifactSlot::Mode::None: {
      auto built = compile_texts(texts);
      if (!built) return std::unexpected(std::move(built.error()));
      return std::optional<rx::Regex>(std::move(*built));
    }
    case RegexArtifactSlot::Mode::Collect: {
      // Compiling comes first so that a set that does not compile returns its error with the
      // slot's entries unchanged.
      auto built = compile_texts(texts);
      if (!built) return std::unexpected(std::move(built.error()));
      auto dfas = build_dense_pair(texts);
      // One entry is added for each non-empty list, even without DFAs, because a load pairs
      // entries with lists purely by position. Skipping one would shift all that follow.
      slot->entries.push_back(dfas ? prepared_regex_entry(fingerprint, std::move(dfas->forward),
                                                          std::move(dfas->reverse))
                                   : PreparedRegexEntry{fingerprint, std::nullopt});
      return std::optional<rx::Regex>(std::move(*built));
    }
    case RegexArtifactSlot::Mode::Load:
      break;
  }
  // Load consumes entries in the order in which Collect added them, so the compilation must ask
  // for its sets in the same order both times.
  if (slot->next >= slot->entries.size()) return fail(Kind::ArtifactMissing);
  const PreparedRegexEntry& entry = slot->entries[slot->next];
  // Tested before the cursor moves and before any DFA is decoded: an entry made from other texts
  // is refused, even if its bytes are well formed.
  if (entry.fingerprint != fingerprint) return fail(Kind::ArtifactMismatch);
  ++slot->next;
  if (!entry.dfas) {
    auto built = compile_texts(texts);
    if (!built) return std::unexpected(std::move(built.error()));
    return std::optional<rx::Regex>(std::move(*built));
  }
  auto forward = deserialize_dfa(entry.dfas->forward);
  if (!forward) return std::unexpected(std::move(forward.error()));
  auto reverse = deserialize_dfa(entry.dfas->reverse);
  if (!reverse) return std::unexpected(std::move(reverse.error()));
  // The fingerprint covers the texts, not the DFA bytes, so the two are tied together here: for 3
  // texts, both directions must report 3 patterns.
  if (forward->pattern_count() != texts.size() || reverse->pattern_count() != texts.size()) return fail(Kind::ArtifactMismatch);
  auto set = rx::Regex::from_dense(std::move(*forward), std::move(*reverse));
  if (!set) return std::unexpected(RegexSetError::invalid_prepared_regex(set.error().to_string()));
  return std::optional<rx::Regex>(std::move(*set));
}

}  // namespace detail

// The count and each length are hashed along with the text, so {"ab", "c"} and {"a", "bc"} feed
// different bytes although both join to "abc". The order of the texts matters too. Any change to
// this sequence makes the fingerprints in existing containers stop matching.
std::uint64_t regex_set_fingerprint(std::span<const std::string> texts) {
  vk::search::Fnv1a64 f;
  f.byte(1);
  f.u64_le(texts.size());
  for (const std::string& t : texts) {
    f.u64_le(t.size());
    f.bytes(t);
  }
  return f.value;
}

PreparedRegexEntry prepared_regex_entry(std::uint64_t fingerprint, std::string forward, std::string reverse) {
  // The DFAs are kept or dropped as a pair: one that is too large discards both. The parser
  // applies the same limit and would reject the whole container over such an entry.
  if (forward.size() > kMaxPreparedDfaBytes || reverse.size() > kMaxPreparedDfaBytes) return {fingerprint, std::nullopt};
  return {fingerprint, PreparedRegexEntry::Dfas{std::move(forward), std::move(reverse)}};
}

std::expected<std::string, RegexSetError> finish_regex_artifacts(const RegexArtifactSlot& slot) {
  switch (slot.mode) {
    case RegexArtifactSlot::Mode::None:
      return std::string();
    case RegexArtifactSlot::Mode::Collect:
      return write_regex_artifacts(slot.entries);
    case RegexArtifactSlot::Mode::Load:
      // A load must use up the container: with 3 entries and a cursor at 2, the compilation asked
      // for fewer sets than were recorded, and the load fails.
      if (slot.next != slot.entries.size()) return fail(Kind::ArtifactUnused);
      return std::string();
  }
  return std::string();
}

// Layout: magic, 1 version byte, 4-byte entry count, then the entries. Each entry has an 8-byte
// fingerprint, 1 kind byte and two 4-byte lengths, 17 bytes in all, followed by the forward and
// then the reverse DFA bytes. parse_regex_artifacts reads the same order, so the two must change
// together.
std::expected<std::string, RegexSetError> write_regex_artifacts(std::span<const PreparedRegexEntry> entries) {
  if (entries.size() > kU32Max) return std::unexpected(RegexSetError::u32_range("Prepared regex artifact count", entries.size()));
  std::string out(kRegexArtifactMagic);
  out.push_back(static_cast<char>(kRegexArtifactVersion));
  append_uint_le(out, entries.size(), 4);
  for (const PreparedRegexEntry& e : entries) {
    append_uint_le(out, e.fingerprint, 8);
    if (!e.dfas) {
      out.push_back(static_cast<char>(EntryKind::NoDfas));
      // These 8 zero bytes fill both 4-byte length fields, which the parser reads for either kind
      // and requires to be zero here.
      append_uint_le(out, 0, 8);
      continue;
    }
    if (e.dfas->forward.size() > kU32Max)
      return std::unexpected(RegexSetError::u32_range("Prepared regex forward byte length", e.dfas->forward.size()));
    if (e.dfas->reverse.size() > kU32Max)
      return std::unexpected(RegexSetError::u32_range("Prepared regex reverse byte length", e.dfas->reverse.size()));
    out.push_back(static_cast<char>(EntryKind::Dfas));
    append_uint_le(out, e.dfas->forward.size(), 4);
    append_uint_le(out, e.dfas->reverse.size(), 4);
    out += e.dfas->forward;
    out += e.dfas->reverse;
  }
  return out;
}

std::expected<std::vector<PreparedRegexEntry>, RegexSetError> parse_regex_artifacts(std::string_view bytes) {
  ByteCursor c(bytes);
  auto magic = c.take(kRegexArtifactMagic.size());
  if (!magic) return fail(Kind::ArtifactTruncated);
  if (*magic != kRegexArtifactMagic) return fail(Kind::ArtifactMagic);
  auto version = c.uint_le(1);
  if (!version) return fail(Kind::ArtifactTruncated);
  if (*version != kRegexArtifactVersion) return fail(Kind::ArtifactVersion);
  auto count = c.uint_le(4);
  if (!count) return fail(Kind::ArtifactTruncated);
  // Checked before the reserve below, whose size comes straight from the input.
  if (*count > kMaxRegexArtifactEntries) return fail(Kind::ArtifactCount);
  std::vector<PreparedRegexEntry> entries;
  entries.reserve(static_cast<std::size_t>(*count));
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto fingerprint = c.uint_le(8);
    // Each read depends on the one before, so a short read leaves all later values empty. The
    // single test of `reverse_len` therefore covers all four fields and allows the dereferences
    // below.
    auto kind = fingerprint ? c.uint_le(1) : std::nullopt;
    auto forward_len = kind ? c.uint_le(4) : std::nullopt;
    auto reverse_len = forward_len ? c.uint_le(4) : std::nullopt;
    if (!reverse_len) return fail(Kind::ArtifactTruncated);
    PreparedRegexEntry e{*fingerprint, std::nullopt};
    if (*kind == static_cast<std::uint8_t>(EntryKind::NoDfas)) {
      if (*forward_len != 0 || *reverse_len != 0) return fail(Kind::ArtifactMetaEntry);
    } else {
      if (*kind != static_cast<std::uint8_t>(EntryKind::Dfas)) return fail(Kind::ArtifactEntryKind);
      // The limits are tested before the bytes are taken, so an oversized length is reported as
      // too large even when the input is also too short.
      if (*forward_len > kMaxPreparedDfaBytes || *reverse_len > kMaxPreparedDfaBytes)
        return fail(Kind::ArtifactTooLarge);
      auto forward = c.take(*forward_len);
      auto reverse = forward ? c.take(*reverse_len) : std::nullopt;
      if (!reverse) return fail(Kind::ArtifactTruncated);
      // Copies the bytes, so the entries do not depend on the lifetime of the input.
      e.dfas = PreparedRegexEntry::Dfas{std::string(*forward), std::string(*reverse)};
    }
    entries.push_back(std::move(e));
  }
  if (c.left() != 0) return fail(Kind::ArtifactTrailing);
  return entries;
}

std::expected<CompiledRegexSet, RegexSetError> read_regex_artifacts(std::span<const std::string> patterns,
                                                                    bool whole_words, bool unicode_word_boundaries,
                                                                    std::string_view bytes, bool strict) {
  auto entries = parse_regex_artifacts(bytes);
  if (!entries) return std::unexpected(std::move(entries.error()));
  RegexArtifactSlot slot;
  slot.mode = RegexArtifactSlot::Mode::Load;
  slot.entries = std::move(*entries);
  slot.strict = strict;
  auto set = compile_regex_set(patterns, whole_words, unicode_word_boundaries, &slot);
  if (!set) return std::unexpected(std::move(set.error()));
  // In Load mode the returned string is empty; the call matters for its error when entries are
  // left over.
  auto finished = finish_regex_artifacts(slot);
  if (!finished) return std::unexpected(std::move(finished.error()));
  return std::move(*set);
}

// The retry parses `bytes` again into a new slot, because the first attempt may have advanced its
// cursor. Errors outside kRetried are returned at once; after a retry, the caller sees the second
// result, not the first error.
std::expected<CompiledRegexSet, RegexSetError> load_regex_set(std::span<const std::string> patterns, bool whole_words,
                                                              bool unicode_word_boundaries, std::string_view bytes) {
  auto first = read_regex_artifacts(patterns, whole_words, unicode_word_boundaries, bytes, false);
  if (first) return first;
  bool retry = false;
  for (Kind r : kRetried) retry = retry || first.error().kind() == r;
  if (!retry) return first;
  return read_regex_artifacts(patterns, whole_words, unicode_word_boundaries, bytes, true);
}

std::expected<std::string, RegexSetError> build_regex_set_with_artifact(std::span<const std::string> patterns,
                                                                        bool whole_words,
                                                                        bool unicode_word_boundaries) {
  RegexArtifactSlot slot;
  slot.mode = RegexArtifactSlot::Mode::Collect;
  // The compiled set is only checked for success and then dropped; the result is what the
  // compilation left in the slot.
  auto set = compile_regex_set(patterns, whole_words, unicode_word_boundaries, &slot);
  if (!set) return std::unexpected(std::move(set.error()));
  return finish_regex_artifacts(slot);
}

}  // namespace vk::regex_set
