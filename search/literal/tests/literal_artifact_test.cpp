// Literal matcher artifacts: round trips of every automaton shape, the exact
// reader messages, the options check, and damaged bytes.
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <vk/search/literal_artifact.hpp>

namespace vk::search {
namespace {

using Patterns = std::vector<std::string>;

// The options are handed over in the order normalize, whole_word, unicode_word_chars, which is
// also how to read the brace lists in the tests: {true, false, true} folds case, matches inside
// words and uses Unicode word characters.
LiteralMatcher build(const Patterns& patterns, const LiteralOptions& o) {
  auto m = build_literal_matcher(patterns, o.normalize, o.whole_word, o.unicode_word_chars);
  EXPECT_TRUE(m.has_value());
  return std::move(*m);
}

// A failed write is recorded as a test failure with its message and gives an empty string; ASSERT
// macros need a void function, so they can't be used here.
std::string artifact(const Patterns& patterns, const LiteralOptions& o) {
  auto bytes = write_literal_artifact(build(patterns, o));
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().message());
  return bytes ? *bytes : std::string();
}

// Goes through memcpy because the offset need not be aligned for a 32-bit load. The value is read
// in the host's byte order, and the caller must make sure that four bytes exist at the offset.
std::uint32_t u32_at(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
void set_u32(std::string& s, std::size_t at, std::uint32_t v) { std::memcpy(s.data() + at, &v, 4); }

// Every literal_find result and the non-overlapping matches, over a few texts.
std::vector<std::string> behaviour(const LiteralMatcher& m, const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts) {
    // An error becomes part of the line instead of ending the test, so two matchers agree only if
    // they also fail on the same texts with the same message.
    auto r = literal_find(m, t);
    std::string line = r ? "" : "error " + r.error().message();
    if (r)
      for (std::uint32_t v : *r) line += std::to_string(v) + ",";
    line += "|";
    // literal_find gets the raw text, but find_non_overlapping gets text that is already folded.
    // For a folding matcher the offsets printed below therefore count bytes of the folded text.
    const FoldedText folded = m.normalize() ? fold_case_with_map(t) : FoldedText{t, std::nullopt};
    for (const LiteralMatch& x : find_non_overlapping(m, folded.text))
      line += std::to_string(x.value) + ":" + std::to_string(x.start) + "-" + std::to_string(x.end) + ",";
    auto hit = literal_is_match(m, t);
    // An error and a plain miss both read as "none" here; the error text from literal_find above
    // is what tells them apart.
    line += hit && *hit ? "|hit" : "|none";
    out.push_back(std::move(line));
  }
  return out;
}

// The seed is fixed and the generator starts afresh on each call, so a shorter set is a prefix of
// a longer one. Words have 2 to 9 letters (2 + 0..7) and may repeat.
Patterns large_set(std::size_t n) {
  std::mt19937 rng(7);
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  Patterns p;
  for (std::size_t i = 0; i < n; ++i) {
    std::string w;
    const std::size_t len = 2 + rng() % 8;
    for (std::size_t k = 0; k < len; ++k) w += letters[rng() % 26];
    p.push_back(w);
  }
  return p;
}

TEST(LiteralFingerprint, KnownValuesAndPatternOrder) {
  // These constants pin the hash itself. A change in how options, counts or bytes are hashed fails
  // here even if writer and reader still agree with each other.
  EXPECT_EQ(literal_fingerprint({}, {false, false, false}), 0x5f242d39c2422be4ULL);
  const Patterns abc{"abc"};
  EXPECT_EQ(literal_fingerprint(abc, {true, true, true}), 0xb2a9d0c5584af525ULL);
  const Patterns ab{"a", "b"}, ba{"b", "a"};
  EXPECT_NE(literal_fingerprint(ab, {}), literal_fingerprint(ba, {}));
  EXPECT_NE(literal_fingerprint(ab, {true, false, true}), literal_fingerprint(ab, {false, false, true}));
  // Lengths are hashed, so the split between patterns counts.
  const Patterns joined{"ab", ""}, split{"a", "b"};
  // Both lists hold two patterns whose bytes join to "ab"; only the lengths, 2 and 0 against 1 and
  // 1, can separate them.
  EXPECT_NE(literal_fingerprint(joined, {}), literal_fingerprint(split, {}));
}

struct Shape {
  const char* name;
  Patterns patterns;
  LiteralOptions options;
};

TEST(LiteralArtifact, EveryShapeRestoresAndSearchesLikeTheBuild) {
  const std::vector<Shape> shapes = {
      {"empty list", {}, {false, false, true}},
      {"empty list, whole words", {}, {false, true, true}},
      {"only empty patterns", {"", ""}, {true, false, true}},
      {"plain", {"he", "she", "his", "hers"}, {false, false, true}},
      {"duplicates and empties", {"ab", "", "ab", "b"}, {false, false, true}},
      {"case folding", {"Straße", "ÉCOLE", "İstanbul", "abc"}, {true, false, true}},
      {"whole words, unicode", {"café", "acme corp", "x"}, {false, true, true}},
      {"whole words, ascii", {"café", "acme", "x"}, {true, true, false}},
      {"large set", large_set(5000), {false, false, true}},
      {"large set, whole words, folded", large_set(5000), {true, true, true}},
  };
  // The last text is made of words that are also patterns: large_set(300) is a prefix of
  // large_set(5000), so its words 0, 17 and 299 sit at the same positions in the large shapes.
  const std::vector<std::string> texts = {"ushers and his hers", "STRASSE straße École istanbul İSTANBUL abc",
                                          "a café, acme corp. x", "xacme acme_ cafés", "", large_set(300)[0] + " " +
                                          large_set(300)[17] + " " + large_set(300)[299]};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    const LiteralMatcher built = build(s.patterns, s.options);
    const std::string bytes = artifact(s.patterns, s.options);
    ASSERT_GE(bytes.size(), kLiteralArtifactHeaderBytes);
    // The length 8 is passed explicitly because the magic ends in two zero bytes, which a plain C
    // string would drop.
    EXPECT_EQ(bytes.substr(0, 8), std::string("VLKRHO\0\0", 8));
    EXPECT_EQ(u32_at(bytes, 12), s.patterns.size());
    // Byte 16 is the match kind: 0 (standard) for whole words, 2 (leftmost-first) otherwise.
    // Changing either number makes existing artifacts unreadable or misread.
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[16]), s.options.whole_word ? 0 : 2);
    const bool has_main = built.main_automaton().has_value();
    // The overlap automaton is written exactly for a non-whole-word matcher with patterns.
    EXPECT_EQ(u32_at(bytes, 24) != 0, has_main && !s.options.whole_word);

    auto restored = read_literal_artifact_bytes(bytes);
    ASSERT_TRUE(restored.has_value()) << restored.error().message();
    EXPECT_TRUE(literal_artifact_has_options(*restored, s.options));
    EXPECT_EQ(restored->pattern_count(), built.pattern_count());
    EXPECT_EQ(restored->normalize(), s.options.normalize);
    EXPECT_EQ(restored->whole_word(), s.options.whole_word);
    EXPECT_EQ(restored->ascii_word_chars(), !s.options.unicode_word_chars);
    EXPECT_EQ(behaviour(*restored, texts), behaviour(built, texts));
    // Writing the restored matcher gives the same bytes.
    auto again = write_literal_artifact(*restored);
    ASSERT_TRUE(again.has_value());
    // Equal bytes show that the reader keeps everything the writer needs, beyond what the sample
    // texts can reveal.
    EXPECT_EQ(*again, bytes);
  }
}

TEST(LiteralArtifact, EmptyListWithoutWholeWordsHasNeitherAutomaton) {
  const std::string bytes = artifact({}, {false, false, true});
  // With neither automaton both length fields are zero and nothing follows the header, yet the
  // kind byte is still written as 2.
  EXPECT_EQ(bytes.size(), kLiteralArtifactHeaderBytes);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[16]), 2);
  auto m = read_literal_artifact_bytes(bytes);
  ASSERT_TRUE(m.has_value()) << m.error().message();
  EXPECT_EQ(*literal_find(*m, "anything"), PackedSearchResult{});
}

TEST(LiteralArtifact, OptionsCheckRefusesEveryDifference) {
  const LiteralOptions built{true, false, true};
  auto m = read_literal_artifact_bytes(artifact({"abc"}, built));
  ASSERT_TRUE(m.has_value());
  EXPECT_TRUE(literal_artifact_has_options(*m, built));
  // Each of the three differs from the built options in exactly one field, so a check that ignored
  // any single field would fail here.
  for (const LiteralOptions other : {LiteralOptions{false, false, true}, LiteralOptions{true, true, true},
                                     LiteralOptions{true, false, false}})
    EXPECT_FALSE(literal_artifact_has_options(*m, other));
  // A flags byte that claims whole words on a leftmost-first automaton: the
  // flags now agree with whole-word options, the match kind does not.
  std::string forged = artifact({"abc"}, built);
  forged[17] = static_cast<char>(forged[17] | 2);
  auto f = read_literal_artifact_bytes(forged);
  // The reader accepts these bytes because the flag bit is a known one and the header's kind still
  // equals the automaton's own. Only the options check compares the kind with whole_word.
  ASSERT_TRUE(f.has_value());
  EXPECT_FALSE(literal_artifact_has_options(*f, {true, true, true}));
}

TEST(LiteralArtifact, ConcurrentWritersShareOneOverlapAutomaton) {
  // The overlap automaton of a fresh matcher is built by the first writer;
  // writers racing on it all see the same automaton.
  const LiteralMatcher m = build(large_set(2000), {false, false, true});
  // Sized before the threads start and never resized, so each thread writes its own element
  // without a lock. A failed write leaves an empty string, which the checks after the join catch.
  std::vector<std::string> written(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < written.size(); ++i)
    threads.emplace_back([&, i] { written[i] = write_literal_artifact(m).value_or(std::string()); });
  for (auto& t : threads) t.join();
  ASSERT_FALSE(written[0].empty());
  for (const std::string& w : written) EXPECT_EQ(w, written[0]);
}

// Offsets in the artifact of the patterns {"ab", "b"} without whole words.
struct Layout {
  std::string bytes;
  std::size_t main_end;  // 28 + M
};
Layout sample() {
  Layout l{artifact({"ab", "b"}, {false, false, true}), 0};
  // The field at offset 20 is M, the byte length of the main automaton; the overlap automaton
  // starts where it ends.
  l.main_end = kLiteralArtifactHeaderBytes + u32_at(l.bytes, 20);
  return l;
}

TEST(LiteralArtifact, ReaderMessagesInCheckOrder) {
  const Layout s = sample();
  const std::string& b = s.bytes;
  auto with = [&](std::size_t at, char v) {
    std::string c = b;
    c[at] = v;
    return c;
  };
  auto with_u32 = [&](std::size_t at, std::uint32_t v) {
    std::string c = b;
    set_u32(c, at, v);
    return c;
  };
  // Inputs with two faults pin the order of the checks: the match kind is judged before the flags,
  // and the flags before the reserved bytes.
  std::string both_bad = with(16, 3);
  both_bad[17] = 8;
  std::string flags_and_reserved = with(17, 8);
  flags_and_reserved[18] = 1;
  // Two bytes added inside the main automaton (M grows by two).
  std::string inner = b.substr(0, s.main_end) + std::string(2, '\0') + b.substr(s.main_end);
  set_u32(inner, 20, u32_at(b, 20) + 2);
  // A main automaton of 255 states (with its bytes shortened to match).
  std::string short_states = b.substr(0, kLiteralArtifactHeaderBytes) + b.substr(kLiteralArtifactHeaderBytes + 12);
  // The cut removed the old count and the first eight bytes of state 0. The four bytes left of
  // that record now become the count, so the records from state 1 on stay aligned.
  set_u32(short_states, kLiteralArtifactHeaderBytes, 255);
  set_u32(short_states, 20, u32_at(b, 20) - 12);
  const std::string standard_with_overlap = with(16, 0);
  std::string non_standard_without = b.substr(0, s.main_end);
  // The overlap length must become zero along with the cut; otherwise the reader would stop
  // earlier with "missing overlap bytes".
  set_u32(non_standard_without, 24, 0);
  std::string overlap_only = b.substr(0, kLiteralArtifactHeaderBytes) + b.substr(s.main_end);
  set_u32(overlap_only, 20, 0);

  // Rows follow the reader's order, front to back, then the automata. An automaton's own kind byte
  // is the fifth from its end, hence main_end - 5 and size - 5. In the last row the pattern count
  // drops to 1 while the patterns "ab" and "b" carry the values 0 and 1, so value 1 is out of
  // range.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "missing magic"},
      {b.substr(0, 7), "missing magic"},
      {with(0, 'X'), "magic mismatch"},
      {with(7, 1), "magic mismatch"},
      {b.substr(0, 8), "missing version"},
      {b.substr(0, 11), "missing version"},
      {with_u32(8, 2), "unsupported version"},
      {b.substr(0, 15), "missing pattern count"},
      {b.substr(0, 16), "missing match kind"},
      {with(16, 3), "unknown match kind"},
      {both_bad, "unknown match kind"},
      {b.substr(0, 17), "missing flags"},
      {with(17, 8), "unknown flags"},
      {flags_and_reserved, "unknown flags"},
      {b.substr(0, 18), "missing reserved bytes"},
      {b.substr(0, 19), "missing reserved bytes"},
      {with(19, 1), "reserved bytes must be zero"},
      {b.substr(0, 23), "missing main length"},
      {b.substr(0, 27), "missing overlap length"},
      {b.substr(0, s.main_end - 1), "missing main bytes"},
      {with_u32(20, 0xFFFFFFFF), "missing main bytes"},
      {b.substr(0, b.size() - 1), "missing overlap bytes"},
      {b + std::string(2, '\0'), "trailing bytes"},
      {non_standard_without, "non-standard automaton is missing overlap bytes"},
      {standard_with_overlap, "standard automaton includes overlap bytes"},
      {overlap_only, "overlap automaton without main automaton"},
      {inner, "trailing automaton bytes"},
      {short_states, "invalid serialized automaton"},
      {with(s.main_end - 5, 0), "main automaton match kind differs from the header"},
      {with(b.size() - 5, 2), "overlap automaton is not of the standard kind"},
      {with_u32(12, 1), "automaton value out of range"},
  };
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(message);
    auto r = read_literal_artifact_bytes(bytes);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), LiteralMatcherError::Kind::InvalidPreparedAutomaton);
    EXPECT_EQ(r.error().message(), "Invalid prepared automaton: " + message);
  }
}

TEST(LiteralArtifact, AutomatonChecksRefuseMalformedStructures) {
  const Layout s = sample();
  const std::string main = s.bytes.substr(kLiteralArtifactHeaderBytes, u32_at(s.bytes, 20));
  auto n = deserialize_literal_automaton(main);
  ASSERT_TRUE(n.has_value() && n->has_value());
  // Empty input is a success holding no automaton, not an error; this is how a zero length in the
  // header is represented.
  EXPECT_FALSE(deserialize_literal_automaton("").value().has_value());
  const std::size_t states = u32_at(main, 0);
  // Layout: a four-byte state count, 12 bytes per state, a four-byte output count, then the
  // outputs. Within an output the length is at byte 4 and the parent at byte 8.
  const std::size_t outputs_at = 4 + 12 * states + 4;
  auto refused = [&](std::string bytes) {
    auto r = deserialize_literal_automaton(bytes);
    return !r.has_value() && r.error().message() == "Invalid prepared automaton: invalid serialized automaton";
  };
  std::string bad = main;
  set_u32(bad, 4 + 12 * 0, static_cast<std::uint32_t>(states));  // root base past the states
  EXPECT_TRUE(refused(bad));
  bad = main;
  set_u32(bad, outputs_at + 4, 7);  // first output longer than its path
  EXPECT_TRUE(refused(bad));
  bad = main;
  // Parents count from one, with 0 for none, so parent 1 in the first output names that output and
  // would make its chain endless.
  set_u32(bad, outputs_at + 8, 1);  // first output's parent is itself
  EXPECT_TRUE(refused(bad));
  EXPECT_TRUE(refused(main.substr(0, main.size() - 1)));
  std::string huge = main;
  // 0xFFFFFF00 is a multiple of 256, so the block-size rule alone would let it through. Twelve
  // bytes per state also exceed 32 bits, so the size comparison must not wrap.
  set_u32(huge, 0, 0xFFFFFF00u);  // a count far beyond the bytes present
  EXPECT_TRUE(refused(huge));
}

// The slow, obviously right form of the structure checks of a restored
// automaton: a breadth-first walk probing all 256 bytes of every state.
bool naive_structure_ok(const std::vector<AutomatonState>& st, const std::vector<AutomatonOutput>& out) {
  const std::size_t n = st.size();
  // States come in blocks of 256. A child is at base ^ c with c below 256, which changes only the
  // low eight bits, so any base below n keeps the child below n too.
  if (n == 0 || n % 256 != 0) return false;
  for (const AutomatonState& s : st)
    if ((s.base != 0 && s.base >= n) || s.fail >= n || s.output_pos() > out.size()) return false;
  // With one-based parents, parent <= i means a strictly earlier output, so every chain ends.
  // Output 2 may name 1 or 2, which are indexes 0 and 1.
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i].parent > i) return false;
  // A child's check byte gives its label c, and its index ^ c gives the parent's base. If no two
  // states share a base, each state has one parent and the walk covers a tree.
  std::vector<bool> base_used(n, false);
  for (const AutomatonState& s : st) {
    if (s.base == 0) continue;
    if (base_used[s.base]) return false;
    base_used[s.base] = true;
  }
  const std::uint32_t kNone = UINT32_MAX;
  std::vector<std::uint32_t> depth(n, kNone);
  depth[0] = 0;
  std::vector<std::uint32_t> queue{0};
  // Walks by index because the loop appends to the queue, which may reallocate it.
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const std::uint32_t s = queue[i];
    if (st[s].base == 0) continue;
    for (unsigned c = 0; c < 256; ++c) {
      const std::uint32_t q = st[s].base ^ c;
      if (q == 0 || st[q].check() != c) continue;
      if (depth[q] != kNone) return false;
      depth[q] = depth[s] + 1;
      queue.push_back(q);
    }
  }
  if (st[0].output_pos() != 0) return false;
  for (std::uint32_t s : queue) {
    if (s == 0) continue;
    const std::uint32_t f = st[s].fail, o = st[s].output_pos();
    // The fail state must be reachable and strictly shallower, so following fail links always
    // comes to the root.
    if (depth[f] == kNone || depth[f] >= depth[s]) return false;
    // A state at depth d is reached after at least d bytes, so an output no longer than d can't
    // start before the text.
    if (o != 0 && (out[o - 1].length == 0 || out[o - 1].length > depth[s])) return false;
  }
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i].parent != 0 && out[out[i].parent - 1].length >= out[i].length) return false;
  return true;
}

TEST(LiteralArtifact, StructureChecksAgreeWithTheNaiveWalk) {
  // Built for whole words because that gives the standard kind, which from_parts is told below and
  // which find_overlapping is run on.
  auto m = build({"he", "she", "his", "hers", "a", "ab", "abc", "bc"}, {false, true, true});
  const LiteralAutomaton& a = *m.main_automaton();
  const std::vector<AutomatonState> states(a.states().begin(), a.states().end());
  const std::vector<AutomatonOutput> outputs(a.outputs().begin(), a.outputs().end());
  ASSERT_TRUE(naive_structure_ok(states, outputs));
  std::mt19937 rng(11);
  std::size_t accepted = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<AutomatonState> st = states;
    std::vector<AutomatonOutput> out = outputs;
    for (int k = 0; k < 1 + trial % 3; ++k) {
      // Mostly the used slots, where a change can matter.
      AutomatonState& s = st[rng() % 4 == 0 ? rng() % st.size() : rng() % 64];
      switch (rng() % 6) {
        case 0: s.base = rng() % 3 == 0 ? 0 : static_cast<std::uint32_t>(rng() % st.size()); break;
        case 1: s.fail = static_cast<std::uint32_t>(rng() % 40); break;
        // check_output packs two fields: the low 8 bits are the check byte, the upper 24 the
        // one-based output position. Each mutation keeps the other field intact.
        case 2: s.check_output = (s.check_output & ~0xFFu) | (rng() % 256); break;
        case 3: s.check_output = (s.check_output & 0xFFu) | static_cast<std::uint32_t>((rng() % (out.size() + 1)) << 8); break;
        case 4: out[rng() % out.size()].length = static_cast<std::uint32_t>(rng() % 5); break;
        default: out[rng() % out.size()].parent = static_cast<std::uint32_t>(rng() % (out.size() + 1)); break;
      }
    }
    const bool want = naive_structure_ok(st, out);
    auto got = LiteralAutomaton::from_parts(st, out, LiteralMatchKind::Standard, 0);
    // Compared in both directions: the real checks may neither let through what the walk refuses
    // nor refuse what it accepts.
    ASSERT_EQ(got.has_value(), want) << "trial " << trial;
    if (got) {
      ++accepted;
      std::vector<LiteralMatch> found;
      got->find_overlapping("she sells hers abc", found);
      // The text is 18 bytes long, so no match may end beyond 18.
      for (const LiteralMatch& x : found) ASSERT_LE(x.end, 18u);
    }
  }
  EXPECT_GT(accepted, 100u);  // the mutations also keep automata valid, not only break them
}

// Damaged artifacts are refused or restored; a restored one searches within the text.
void probe(const std::string& bytes) {
  auto m = read_literal_artifact_bytes(bytes);
  // Refusal is a good outcome for damaged bytes; only what the reader accepts is searched.
  if (!m) return;
  for (std::string_view t : {"ab b abab", "", "bbbbbbbbbbbbbbb", "xaby"}) {
    auto r = literal_find(*m, t);
    ASSERT_TRUE(r.has_value());
    // Results are flat triples whose second and third entries are start and end. A failed ASSERT
    // leaves only this function, so the caller goes on to its next input.
    for (std::size_t i = 0; i < r->size(); i += 3) ASSERT_LE((*r)[i + 1], (*r)[i + 2]);
    for (std::size_t i = 0; i < r->size(); i += 3) ASSERT_LE((*r)[i + 2], t.size());
    for (const LiteralMatch& x : find_non_overlapping(*m, t)) ASSERT_LE(x.end, t.size());
    (void)literal_is_match(*m, t);
  }
}

TEST(LiteralArtifact, TruncatedOrFlippedBytesNeverCrash) {
  // The first options give an artifact with both automata, the second, for whole words, one with
  // the main automaton only.
  for (const LiteralOptions o : {LiteralOptions{false, false, true}, LiteralOptions{true, true, false}}) {
    const std::string b = artifact({"ab", "b", "aba", "ß"}, o);
    for (std::size_t n = 0; n < b.size(); ++n) probe(b.substr(0, n));
    for (std::size_t i = 0; i < b.size(); ++i)
      for (unsigned char x : {0x01, 0x80, 0xFF}) {
        // XOR with a non-zero mask always changes the byte: 0x01 flips the lowest bit, 0x80 the
        // highest, 0xFF all eight.
        std::string c = b;
        c[i] = static_cast<char>(static_cast<unsigned char>(c[i]) ^ x);
        probe(c);
      }
  }
}

}  // namespace
}  // namespace vk::search
