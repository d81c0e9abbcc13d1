// The byte form of a dense DFA (layout in regex.hpp, DenseDfa). Every value
// is read little-endian with a bounds check and validated before the tables
// are built, so no byte string can make a later search read out of bounds.
#include <cstdint>
#include <cstring>
#include <string>

#include "dense_dfa.hpp"
#include "vk/errors/debug_check.hpp"

namespace vk::regex::detail {
namespace {

// Turns DFA tables into a flat byte string and back, checks their invariants and prints them as
// text. In memory a state is named by a tagged id, its row's offset plus tag bits, while the bytes
// hold its plain index, so writing goes through index_of and reading through tagged. The size
// formula, the writer and the reader each spell out the same layout, so a change to one needs the
// same change in the other two.
constexpr char kMagic[8] = {'v', 'k', 'r', 'x', 'd', 'f', 'a', '\0'};
constexpr std::uint32_t kVersion = 1;
// Header: magic, then version, flags, pattern count, state count, class count.
constexpr std::size_t kHeaderBytes = 8 + 5 * 4;
constexpr std::size_t kClassBytes = 256;

// Flag bits.
constexpr std::uint32_t kFlagReverse = 1;          // a reverse (all-matches) DFA
constexpr std::uint32_t kFlagUnicodeWord = 2;      // rows have a Unicode word boundary half
constexpr std::uint32_t kFlagUnanchored = 4;       // unanchored start states present
constexpr std::uint32_t kFlagPatternStarts = 8;    // a start mode per pattern present
constexpr std::uint32_t kKnownFlags = 15;

// Transitions are stored in 2 bytes when every state index fits.
constexpr std::uint32_t kMaxNarrowStates = 65536;
// The largest index is one less than the count, so 65536 states still fit in two bytes (0 to
// 65535).
std::size_t transition_bytes(std::uint32_t states) { return states <= kMaxNarrowStates ? 2 : 4; }
// Rounds up to a multiple of 4: 6 gives 8, and 8 stays 8.
std::size_t pad4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Largest pattern count a DFA may declare (as for compiled regexes).
constexpr std::uint32_t kMaxPatterns = 0xFFFFFFF0u;

// Start modes in the byte form, in order.
std::size_t stored_modes(bool unanchored, bool pattern_starts, std::uint32_t patterns) {
  // The leading 1 is the anchored mode, which is stored whatever the flags say. With unanchored
  // starts and 3 pattern starts this gives 1 + 1 + 3 = 5 modes.
  return 1 + (unanchored ? 1 : 0) + (pattern_starts ? patterns : 0);
}

// The casts keep the low byte of each shifted value, so 0x01020304 is written as 04 03 02 01 on a
// host of either byte order.
void put32(std::string& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  out.append(b, 4);
}

// The caller must have checked that four bytes are readable at `p`. Each byte is widened to 32
// bits before its shift, so the top byte cannot run into a sign bit.
std::uint32_t get32(const std::byte* p) {
  return std::to_integer<std::uint32_t>(p[0]) | std::to_integer<std::uint32_t>(p[1]) << 8 |
         std::to_integer<std::uint32_t>(p[2]) << 16 | std::to_integer<std::uint32_t>(p[3]) << 24;
}

Error invalid(std::string message) {
  Error e;
  e.kind = ErrorKind::InvalidDfa;
  e.message = std::move(message);
  return e;
}

}  // namespace

std::size_t DenseTables::serialized_size() const {
  const std::size_t modes = stored_modes(unanchored_starts, pattern_starts, pattern_count);
  // For example, 2 states, stride 3 and only anchored starts take 28 + 256 + 20 + 8 + 12 = 324
  // bytes.
  return kHeaderBytes + kClassBytes + modes * kStartKinds * 4 + std::size_t{state_count} * 4 +
         pad4(std::size_t{state_count} * bytes.stride * transition_bytes(state_count));
}

std::string serialize_dense(const DenseTables& t) {
  std::string out;
  out.reserve(t.serialized_size());
  out.append(kMagic, 8);
  put32(out, kVersion);
  put32(out, (t.reverse ? kFlagReverse : 0) | (t.bytes.unicode_word ? kFlagUnicodeWord : 0) |
                 (t.unanchored_starts ? kFlagUnanchored : 0) | (t.pattern_starts ? kFlagPatternStarts : 0));
  put32(out, t.pattern_count);
  put32(out, t.state_count);
  // The class count is the only column figure written; the reader derives half and stride from it
  // and the Unicode word flag.
  put32(out, t.bytes.eoi_class);
  for (std::uint8_t c : t.bytes.classes) out.push_back(static_cast<char>(c));
  // Writes one start state per start kind. The calls below fix the stored order, anchored first,
  // which differs from the mode numbers, where unanchored is 0.
  auto put_mode = [&](std::uint32_t mode) {
    for (int k = 0; k < kStartKinds; ++k) put32(out, t.index_of(t.starts[std::size_t{mode} * kStartKinds + k]));
  };
  put_mode(kModeAnchored);
  if (t.unanchored_starts) put_mode(kModeUnanchored);
  if (t.pattern_starts)
    for (std::uint32_t p = 0; p < t.pattern_count; ++p) put_mode(2 + p);
  // Shifted by one so that 0 can mean no match: pattern 0 is stored as 1.
  for (std::uint32_t m : t.match_pattern) put32(out, m == DenseTables::kNoMatch ? 0 : m + 1);
  if (transition_bytes(t.state_count) == 4) {
    for (std::uint32_t id : t.trans) put32(out, t.index_of(id));
  } else {
    for (std::uint32_t id : t.trans) {
      const std::uint32_t v = t.index_of(id);
      out.push_back(static_cast<char>(v));
      out.push_back(static_cast<char>(v >> 8));
    }
    // Everything before the transitions is a multiple of 4 long, so padding the whole string pads
    // the transitions alone, by 0 or 2 bytes.
    out.resize(pad4(out.size()), '\0');
  }
  return out;
}

// Checks run from the fixed header to the exact total length before any table is sized, then value
// by value as the tables fill. The first failure returns an InvalidDfa error and the partly built
// tables are dropped.
std::expected<DenseTables, Error> deserialize_dense(const std::byte* data, std::size_t size) {
  if (reinterpret_cast<std::uintptr_t>(data) % 4 != 0) return std::unexpected(invalid("dense DFA bytes are not 4-byte aligned"));
  // Must come before the magic is compared, which reads 8 bytes.
  if (size < 8) return std::unexpected(invalid("dense DFA is truncated"));
  if (std::memcmp(data, kMagic, 8) != 0) return std::unexpected(invalid("not a dense DFA (bad magic)"));
  // Covers the reads at fixed offsets below and the whole class map.
  if (size < kHeaderBytes + kClassBytes) return std::unexpected(invalid("dense DFA is truncated"));
  if (size % 4 != 0) return std::unexpected(invalid("dense DFA length is not a multiple of 4"));
  const std::uint32_t version = get32(data + 8);
  if (version != kVersion)
    return std::unexpected(invalid("unsupported dense DFA version " + std::to_string(version)));
  const std::uint32_t flags = get32(data + 12);
  if (flags & ~kKnownFlags) return std::unexpected(invalid("unknown dense DFA flags"));
  DenseTables t;
  t.reverse = flags & kFlagReverse;
  t.unanchored_starts = flags & kFlagUnanchored;
  t.pattern_starts = flags & kFlagPatternStarts;
  t.pattern_count = get32(data + 16);
  t.state_count = get32(data + 20);
  const std::uint32_t classes = get32(data + 24);
  if (t.pattern_count > kMaxPatterns) return std::unexpected(invalid("dense DFA pattern count is too large"));
  // At least one class is needed because byte 0 must belong to one, and 256 is the case where each
  // byte has its own.
  if (classes == 0 || classes > 256) return std::unexpected(invalid("dense DFA byte class count is out of range"));
  if (t.state_count == 0) return std::unexpected(invalid("dense DFA has no states"));
  ByteClasses& bc = t.bytes;
  bc.unicode_word = flags & kFlagUnicodeWord;
  bc.eoi_class = classes;
  bc.half = classes + 1;
  bc.stride = bc.unicode_word ? 2 * bc.half : bc.half;
  const std::byte* p = data + kHeaderBytes;
  for (std::size_t b = 0; b < 256; ++b) {
    const auto c = std::to_integer<std::uint8_t>(p[b]);
    if (c >= classes) return std::unexpected(invalid("dense DFA byte class is out of range"));
    bc.classes[b] = c;
  }
  p += kClassBytes;
  // Sizes in 64 bits: every factor is below 2^32.
  const std::uint64_t row_words = std::uint64_t{t.state_count} * bc.stride;
  // Ids are row offsets held in the bits of kIdMask, so the table may have at most kIdMask + 1
  // entries.
  if (row_words > std::uint64_t{DenseTables::kIdMask} + 1)
    return std::unexpected(invalid("dense DFA has too many states"));
  const std::uint64_t start_words =
      std::uint64_t{stored_modes(t.unanchored_starts, t.pattern_starts, t.pattern_count)} * kStartKinds;
  const std::size_t width = transition_bytes(t.state_count);
  const std::uint64_t row_bytes = row_words * width;
  const std::uint64_t need = kHeaderBytes + kClassBytes + 4 * (start_words + t.state_count) + ((row_bytes + 3) & ~3ull);
  // Requiring the exact size here keeps the reads below in bounds, and counts too large for the
  // input are refused before anything is allocated for them.
  if (size < need) return std::unexpected(invalid("dense DFA is truncated"));
  if (size > need) return std::unexpected(invalid("dense DFA has trailing bytes"));

  // Starts are checked now and tagged once the match table is known.
  std::vector<std::uint32_t> stored_starts(static_cast<std::size_t>(start_words));
  for (std::uint32_t& s : stored_starts) {
    s = get32(p);
    p += 4;
    if (s >= t.state_count) return std::unexpected(invalid("dense DFA start state is out of range"));
  }
  t.match_pattern.resize(t.state_count);
  for (std::uint32_t& m : t.match_pattern) {
    const std::uint32_t v = get32(p);
    p += 4;
    // The bound is inclusive because of the shift by one: with 3 patterns, 3 means pattern 2 and 4
    // is refused.
    if (v > t.pattern_count) return std::unexpected(invalid("dense DFA match pattern is out of range"));
    m = v == 0 ? DenseTables::kNoMatch : v - 1;
  }
  if (t.match_pattern[0] != DenseTables::kNoMatch) return std::unexpected(invalid("dense DFA state 0 is not dead"));
  t.trans.resize(static_cast<std::size_t>(row_words));
  for (std::size_t i = 0; i < t.trans.size(); ++i) {
    std::uint32_t v;
    if (width == 4) {
      v = get32(p);
    } else {
      v = std::to_integer<std::uint32_t>(p[0]) | std::to_integer<std::uint32_t>(p[1]) << 8;
    }
    p += width;
    if (v >= t.state_count) return std::unexpected(invalid("dense DFA transition is out of range"));
    // The first stride entries are row 0, the dead state, which may lead only to itself.
    if (i < bc.stride && v != 0) return std::unexpected(invalid("dense DFA state 0 is not dead"));
    // Needs the stride and the match table, so both are set before this loop.
    t.trans[i] = t.tagged(v);
  }
  for (const std::byte* end = data + size; p < end; ++p)
    if (*p != std::byte{0}) return std::unexpected(invalid("dense DFA padding is not zero"));
  // Slots for both general modes exist even when unanchored starts were not stored; those then
  // keep kNoStart.
  const std::size_t modes = 2 + (t.pattern_starts ? std::size_t{t.pattern_count} : 0);
  t.starts.assign(modes * kStartKinds, DenseTables::kNoStart);
  std::size_t next = 0;
  // Consumes stored_starts in sequence, so the calls must follow the writer's order. With
  // unanchored starts, words 0 to 4 land in slots 5 to 9 and words 5 to 9 in slots 0 to 4.
  auto take_mode = [&](std::uint32_t mode) {
    for (int k = 0; k < kStartKinds; ++k) t.starts[std::size_t{mode} * kStartKinds + k] = t.tagged(stored_starts[next++]);
  };
  take_mode(kModeAnchored);
  if (t.unanchored_starts) take_mode(kModeUnanchored);
  if (t.pattern_starts)
    for (std::uint32_t m = 0; m < t.pattern_count; ++m) take_mode(2 + m);
  VK_DEBUG_CHECK(dense_tables_hold(t));
  return t;
}

bool dense_tables_hold(const DenseTables& t) {
  const std::uint32_t stride = t.bytes.stride;
  // Zero counts are refused first, since later checks divide by the stride and read entry 0 of the
  // match table.
  if (t.state_count == 0 || stride == 0 || std::uint64_t{t.state_count} * stride > DenseTables::kIdMask + 1ull)
    return false;
  if (t.trans.size() != std::size_t{t.state_count} * stride || t.match_pattern.size() != t.state_count) return false;
  if (t.starts.size() % kStartKinds != 0 || t.match_pattern[0] != DenseTables::kNoMatch) return false;
  for (std::uint32_t m : t.match_pattern)
    if (m != DenseTables::kNoMatch && m >= t.pattern_count) return false;
  // A tagged id names the start of a row, and its tags are those of the row.
  const auto names_a_state = [&](std::uint32_t id) {
    // With stride 4 and 3 states, offsets 0, 4 and 8 pass, 6 falls inside a row and 12 is past the
    // last one. Comparing with a freshly tagged id also catches tags that disagree with the
    // tables.
    const std::uint32_t offset = id & DenseTables::kIdMask;
    return offset % stride == 0 && offset / stride < t.state_count && id == t.tagged(offset / stride);
  };
  for (std::size_t i = 0; i < t.trans.size(); ++i) {
    if (!names_a_state(t.trans[i])) return false;
    if (i < stride && t.index_of(t.trans[i]) != 0) return false;  // the dead state only leads to itself
  }
  for (std::uint32_t s : t.starts)
    if (s != DenseTables::kNoStart && !names_a_state(s)) return false;
  return true;
}

std::string dump_dense(const DenseTables& t) {
  std::string out = std::string(t.reverse ? "reverse" : "forward") + " dense DFA: " +
                    std::to_string(t.pattern_count) + " patterns, " + std::to_string(t.state_count) + " states, " +
                    std::to_string(t.bytes.eoi_class) + " byte classes" +
                    (t.bytes.unicode_word ? ", Unicode word halves" : "") + "\n";
  out += "classes:";
  // Prints a class only where it differs from the previous byte's: "0=0 97=1 123=0" means bytes 97
  // to 122 are class 1 and the rest class 0.
  for (unsigned b = 0; b < 256; ++b)
    if (b == 0 || t.bytes.classes[b] != t.bytes.classes[b - 1]) out += " " + std::to_string(b) + "=" + std::to_string(t.bytes.classes[b]);
  out += "\n";
  // Indexed by the in-memory mode number, not by the stored order.
  static const char* kModes[] = {"unanchored", "anchored"};
  for (std::size_t m = 0; m < t.starts.size() / kStartKinds; ++m) {
    // The first kind stands for the whole mode, as the reader fills all kinds of a mode or none.
    if (t.starts[m * kStartKinds] == DenseTables::kNoStart) continue;
    out += "start " + (m < 2 ? std::string(kModes[m]) : "pattern " + std::to_string(m - 2)) + ":";
    for (int k = 0; k < kStartKinds; ++k) out += " " + std::to_string(t.index_of(t.starts[m * kStartKinds + k]));
    out += "\n";
  }
  for (std::uint32_t s = 0; s < t.state_count; ++s) {
    out += std::to_string(s);
    if (t.match_pattern[s] != DenseTables::kNoMatch) out += " match " + std::to_string(t.match_pattern[s]);
    out += ":";
    // Columns run over the full stride: with 3 classes, column 3 is the end of input and, with
    // Unicode word halves, column 5 is class 1 at a boundary.
    for (std::uint32_t c = 0; c < t.bytes.stride; ++c) {
      const std::uint32_t to = t.index_of(t.trans[std::size_t{s} * t.bytes.stride + c]);
      // Transitions to the dead state are left out, so a column not listed leads to state 0.
      if (to != 0) out += " " + std::to_string(c) + "->" + std::to_string(to);
    }
    out += "\n";
  }
  return out;
}

}  // namespace vk::regex::detail
