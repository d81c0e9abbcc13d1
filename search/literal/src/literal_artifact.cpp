// Writer and checked reader of literal matcher artifacts.
#include <vk/search/literal_artifact.hpp>

#include <vk/search/artifact_bytes.hpp>

#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace vk::search {
namespace {

// Each automaton's byte length is stored in a u32 field, so a serialized automaton must stay
// strictly below this value.
constexpr std::uint64_t kU32Limit = std::uint64_t{1} << 32;
// Bytes of one state and of one output record.
constexpr std::size_t kRecordBytes = 12;
// Match kind byte and num_states after the outputs.
constexpr std::size_t kAutomatonTailBytes = 5;

void put_u32(std::string& out, std::uint32_t v) { append_uint_le(out, v, 4); }

// The caller must have checked that four bytes are present at `at`: the cursor's result is
// dereferenced without a test.
std::uint32_t get_u32(std::string_view in, std::size_t at) {
  return static_cast<std::uint32_t>(*ByteCursor(in.substr(at, 4)).uint_le(4));
}

LiteralMatcherError invalid(std::string text) {
  return LiteralMatcherError(LiteralMatcherError::Kind::InvalidPreparedAutomaton, std::move(text));
}

// Bytes other than 1 and 2 read as Standard, so a caller that must refuse unknown kinds has to
// test the byte first, as the header reader does.
LiteralMatchKind kind_from_byte(std::uint8_t b) noexcept {
  switch (b) {
    case 1:
      return LiteralMatchKind::LeftmostLongest;
    case 2:
      return LiteralMatchKind::LeftmostFirst;
    default:
      return LiteralMatchKind::Standard;
  }
}

// Sequential reader over the artifact bytes; `take` fails with the message
// of the field when the bytes end early and with "offset overflow" when the
// position plus the length leaves the machine word.
class Reader {
 public:
  explicit Reader(std::string_view in) : c_(in) {}
  std::size_t left() const noexcept { return c_.left(); }

  std::expected<std::string_view, LiteralMatcherError> take(std::uint64_t n, const char* missing) {
    // Subtracting from the maximum keeps the test itself from wrapping, which `pos + n > max`
    // would not.
    if (n > std::numeric_limits<std::size_t>::max() - c_.pos()) return std::unexpected(invalid("offset overflow"));
    auto s = c_.take(n);
    if (!s) return std::unexpected(invalid(missing));
    return *s;
  }

 private:
  ByteCursor c_;
};

// An absent automaton passes, since it reports no values; with a count of 0, a single output is
// enough to fail.
bool automaton_values_below(const std::optional<LiteralAutomaton>& a, std::uint32_t count) {
  if (!a) return true;
  for (const AutomatonOutput& o : a->outputs())
    if (o.value >= count) return false;
  return true;
}

}  // namespace

// Hashes the options and then the patterns in list order, so reordering the list changes the
// result. Changing the order or width of what is fed here changes the fingerprints of unchanged
// lists.
std::uint64_t literal_fingerprint(std::span<const std::string> patterns, const LiteralOptions& options) {
  Fnv1a64 f;
  f.byte(1);
  f.byte(options.normalize ? 1 : 0);
  f.byte(options.whole_word ? 1 : 0);
  f.byte(options.unicode_word_chars ? 1 : 0);
  f.u64_le(patterns.size());
  for (const std::string& p : patterns) {
    // The length goes in before the bytes, so that {"ab", "c"} and {"a", "bc"}, whose joined bytes
    // are equal, feed different input to the hash.
    f.u64_le(p.size());
    f.bytes(p);
  }
  return f.value;
}

// Layout: state count, states, output count, outputs, kind byte, num_states, with integers as
// little-endian u32. Three states and two outputs take 12 * 5 + 8 + 5 = 73 bytes. A null automaton
// gives an empty string, which deserialize_literal_automaton reads back as no automaton.
std::string serialize_literal_automaton(const LiteralAutomaton* a) {
  std::string out;
  if (a == nullptr) return out;
  const auto states = a->states();
  const auto outputs = a->outputs();
  // The 8 covers the two u32 counts.
  out.reserve(kRecordBytes * (states.size() + outputs.size()) + 8 + kAutomatonTailBytes);
  put_u32(out, static_cast<std::uint32_t>(states.size()));
  for (const AutomatonState& s : states) {
    put_u32(out, s.base);
    put_u32(out, s.fail);
    put_u32(out, s.check_output);
  }
  put_u32(out, static_cast<std::uint32_t>(outputs.size()));
  for (const AutomatonOutput& o : outputs) {
    put_u32(out, o.value);
    put_u32(out, o.length);
    put_u32(out, o.parent);
  }
  // The enumerator's numeric value is the stored form: LeftmostLongest must be 1 and LeftmostFirst
  // 2 for kind_from_byte to give back what was written.
  out.push_back(static_cast<char>(a->match_kind()));
  put_u32(out, a->num_states());
  return out;
}

// Empty input succeeds with an empty optional, the form of a pattern list without keys; damaged
// input gives an error instead. `pos` moves past each part only after the bytes of that part are
// known to be there.
std::expected<std::optional<LiteralAutomaton>, LiteralMatcherError> deserialize_literal_automaton(
    std::string_view bytes) {
  if (bytes.empty()) return std::optional<LiteralAutomaton>{};
  const auto refused = [] { return std::unexpected(invalid("invalid serialized automaton")); };
  // Counts are checked against the bytes present before anything is allocated.
  std::size_t pos = 0;
  if (bytes.size() < 4) return refused();
  const std::uint32_t n = get_u32(bytes, 0);
  pos = 4;
  // Dividing the bytes left, rather than multiplying the count, cannot overflow: 100 bytes left
  // hold at most 8 records, so a count of 9 is refused here before the vector is sized from it.
  if ((bytes.size() - pos) / kRecordBytes < n) return refused();
  // Both record kinds are three u32 fields in declaration order; on a
  // little-endian machine their stored form is their memory form.
  const auto read_records = [&](auto& records) {
    using Record = std::remove_reference_t<decltype(records[0])>;
    // The whole-block copy needs a matching byte order, no padding and a trivially copyable
    // record. Where one of these fails, the loop below decodes field by field with the same
    // result.
    if constexpr (std::endian::native == std::endian::little && sizeof(Record) == kRecordBytes &&
                  std::is_trivially_copyable_v<Record>) {
      // An empty vector may have a null data pointer, which memcpy must not be given even for zero
      // bytes.
      if (!records.empty()) std::memcpy(records.data(), bytes.data() + pos, records.size() * kRecordBytes);
      pos += records.size() * kRecordBytes;
      return;
    }
    for (auto& rec : records) {
      // The binding takes the members in declaration order, so that order must match the order in
      // which serialize_literal_automaton writes them. A record with a fourth member would not
      // compile here.
      auto& [a, b, c] = rec;
      a = get_u32(bytes, pos);
      b = get_u32(bytes, pos + 4);
      c = get_u32(bytes, pos + 8);
      pos += kRecordBytes;
    }
  };
  std::vector<AutomatonState> states(n);
  read_records(states);
  if (bytes.size() - pos < 4) return refused();
  const std::uint32_t k = get_u32(bytes, pos);
  pos += 4;
  if ((bytes.size() - pos) / kRecordBytes < k) return refused();
  std::vector<AutomatonOutput> outputs(k);
  read_records(outputs);
  // Only a short tail is refused at this point; surplus bytes are reported after from_parts, so an
  // error in the automaton itself comes first.
  if (bytes.size() - pos < kAutomatonTailBytes) return refused();
  const LiteralMatchKind kind = kind_from_byte(static_cast<std::uint8_t>(bytes[pos]));
  const std::uint32_t num_states = get_u32(bytes, pos + 1);
  auto a = LiteralAutomaton::from_parts(std::move(states), std::move(outputs), kind, num_states);
  if (!a) return std::unexpected(invalid(a.error().message()));
  // `pos` still stands at the kind byte, so exactly kAutomatonTailBytes must remain.
  if (bytes.size() - pos > kAutomatonTailBytes) return std::unexpected(invalid("trailing automaton bytes"));
  return std::optional<LiteralAutomaton>(std::move(*a));
}

// Serializes both automata before the header, because the header holds their lengths. For a
// matcher that searches overlaps with its main automaton, the overlap part stays empty and its
// length is 0. A failure to build the overlap automaton is returned from here.
std::expected<std::string, LiteralMatcherError> write_literal_artifact(const LiteralMatcher& m) {
  const std::string main = serialize_literal_automaton(m.main_automaton() ? &*m.main_automaton() : nullptr);
  std::string overlap;
  if (!std::holds_alternative<LiteralMatcher::OverlapMain>(m.overlap_source())) {
    auto a = m.overlap_automaton();  // fills a lazy cell now
    if (!a) return std::unexpected(std::move(a.error()));
    overlap = serialize_literal_automaton(*a);
  }
  // These checks must come before the lengths are cast to u32 below, where a larger size would be
  // silently cut.
  if (main.size() >= kU32Limit) return std::unexpected(invalid("main automaton too large"));
  if (overlap.size() >= kU32Limit) return std::unexpected(invalid("overlap automaton too large"));

  std::string out;
  out.reserve(kLiteralArtifactHeaderBytes + main.size() + overlap.size());
  out.append(kLiteralArtifactMagic);
  put_u32(out, kLiteralArtifactVersion);
  put_u32(out, m.pattern_count());
  out.push_back(static_cast<char>(m.match_kind()));
  // One bit per option, so the byte is at most 7: normalize and whole_word under the Unicode word
  // rule give 1 + 2 = 3. The reader tests the same bits.
  const std::uint8_t flags = (m.normalize() ? 1 : 0) | (m.whole_word() ? 2 : 0) | (m.ascii_word_chars() ? 4 : 0);
  out.push_back(static_cast<char>(flags));
  out.append(2, '\0');
  put_u32(out, static_cast<std::uint32_t>(main.size()));
  put_u32(out, static_cast<std::uint32_t>(overlap.size()));
  out += main;
  out += overlap;
  return out;
}

// Checks the header and both lengths against the bytes present, then decodes the automata, then
// checks them against the header. Fields are taken in the order write_literal_artifact appends
// them: 8 + 4 + 4 + 1 + 1 + 2 + 4 + 4 = 28 bytes before the automata.
std::expected<LiteralMatcher, LiteralMatcherError> read_literal_artifact_bytes(std::string_view bytes) {
  Reader r(bytes);
  auto magic = r.take(8, "missing magic");
  if (!magic) return std::unexpected(std::move(magic.error()));
  if (*magic != kLiteralArtifactMagic) return std::unexpected(invalid("magic mismatch"));
  auto version = r.take(4, "missing version");
  if (!version) return std::unexpected(std::move(version.error()));
  if (get_u32(*version, 0) != kLiteralArtifactVersion) return std::unexpected(invalid("unsupported version"));
  auto count = r.take(4, "missing pattern count");
  if (!count) return std::unexpected(std::move(count.error()));
  const std::uint32_t pattern_count = get_u32(*count, 0);
  auto kind = r.take(1, "missing match kind");
  if (!kind) return std::unexpected(std::move(kind.error()));
  const auto kind_byte = static_cast<std::uint8_t>((*kind)[0]);
  // Has to precede kind_from_byte, which would turn an unknown byte into Standard.
  if (kind_byte > 2) return std::unexpected(invalid("unknown match kind"));
  const LiteralMatchKind match_kind = kind_from_byte(kind_byte);
  auto flags_field = r.take(1, "missing flags");
  if (!flags_field) return std::unexpected(std::move(flags_field.error()));
  const auto flags = static_cast<std::uint8_t>((*flags_field)[0]);
  if (flags >= 8) return std::unexpected(invalid("unknown flags"));
  auto reserved = r.take(2, "missing reserved bytes");
  if (!reserved) return std::unexpected(std::move(reserved.error()));
  if ((*reserved)[0] != 0 || (*reserved)[1] != 0) return std::unexpected(invalid("reserved bytes must be zero"));
  auto main_len = r.take(4, "missing main length");
  if (!main_len) return std::unexpected(std::move(main_len.error()));
  auto overlap_len = r.take(4, "missing overlap length");
  if (!overlap_len) return std::unexpected(std::move(overlap_len.error()));
  const std::uint32_t m_len = get_u32(*main_len, 0);
  const std::uint32_t v_len = get_u32(*overlap_len, 0);
  auto main_bytes = r.take(m_len, "missing main bytes");
  if (!main_bytes) return std::unexpected(std::move(main_bytes.error()));
  auto overlap_bytes = r.take(v_len, "missing overlap bytes");
  if (!overlap_bytes) return std::unexpected(std::move(overlap_bytes.error()));
  if (r.left() != 0) return std::unexpected(invalid("trailing bytes"));
  // A list without patterns has neither automaton, whatever its match kind.
  if (match_kind != LiteralMatchKind::Standard && v_len == 0 && m_len != 0)
    return std::unexpected(invalid("non-standard automaton is missing overlap bytes"));
  // A Standard matcher uses its main automaton for overlaps, and restore would drop a second one
  // unread.
  if (match_kind == LiteralMatchKind::Standard && v_len != 0)
    return std::unexpected(invalid("standard automaton includes overlap bytes"));
  if (m_len == 0 && v_len != 0) return std::unexpected(invalid("overlap automaton without main automaton"));

  auto main = deserialize_literal_automaton(*main_bytes);
  if (!main) return std::unexpected(std::move(main.error()));
  auto overlap = deserialize_literal_automaton(*overlap_bytes);
  if (!overlap) return std::unexpected(std::move(overlap.error()));
  // The searches take the header's kind from the matcher and the automaton's
  // own kind from the automaton: both must agree.
  if (*main && (*main)->match_kind() != match_kind)
    return std::unexpected(invalid("main automaton match kind differs from the header"));
  if (*overlap && (*overlap)->match_kind() != LiteralMatchKind::Standard)
    return std::unexpected(invalid("overlap automaton is not of the standard kind"));
  // Every reported value is a pattern index of the list the artifact was built from.
  if (!automaton_values_below(*main, pattern_count) || !automaton_values_below(*overlap, pattern_count))
    return std::unexpected(invalid("automaton value out of range"));

  // The word-end filter is not part of the artifact; restore builds it again from the main
  // automaton of a whole-word matcher whose automaton spells its keys.
  return LiteralMatcher::restore(match_kind, (flags & 1) != 0, std::move(*main), std::move(*overlap), pattern_count,
                                 (flags & 2) != 0, (flags & 4) != 0);
}

// Must choose as build_literal_matcher does, or literal_artifact_has_options would turn away
// artifacts of freshly built matchers.
LiteralMatchKind literal_match_kind_for(const LiteralOptions& options) noexcept {
  return options.whole_word ? LiteralMatchKind::Standard : LiteralMatchKind::LeftmostFirst;
}

// The stored word rule is the inverse of the requested one, hence the negation. Patterns are not
// compared here, and a LeftmostLongest artifact fits no options, since literal_match_kind_for
// never returns that kind.
bool literal_artifact_has_options(const LiteralMatcher& restored, const LiteralOptions& requested) noexcept {
  return restored.normalize() == requested.normalize && restored.whole_word() == requested.whole_word &&
         restored.ascii_word_chars() == !requested.unicode_word_chars &&
         restored.match_kind() == literal_match_kind_for(requested);
}

}  // namespace vk::search
