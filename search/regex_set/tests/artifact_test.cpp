// Prepared regex containers: round trips against plain compilation, the
// exact reader and load messages, the strict retry, oversize DFAs and
// damaged bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vk/search/regex_artifact.hpp"

namespace vk::regex_set {
namespace {

using Texts = std::vector<std::string>;

// Builds regex containers from pattern lists, loads them back and compares the loaded sets with
// sets compiled directly from the same patterns, searching the fixed texts below with both.
// Containers are also taken apart with parse_regex_artifacts, changed and written again, or
// assembled byte by byte, to reach single refusals of the reader and the loader. The byte edits
// rely on a 13-byte header (8 magic, 1 version, 4 count) and a 17-byte head before each entry's
// DFA bytes. At the end, cut and bit-flipped containers may be refused, but whatever loads must
// still give well-formed matches.
const std::vector<std::string> kTexts = {
    "Call 0301 555 1234 or 2024-05-17; IBAN DE44 5001 0517 5407 3249 31.",
    "foobar foo bar_foo Foo 12ab ab12 abab aa", "straße STRASSE café über x1y2 1999 19999", "", "a"};

std::vector<PackedSearchResult> results(const CompiledRegexSet& set) {
  std::vector<PackedSearchResult> out;
  for (const std::string& t : kTexts) {
    auto r = regex_set_find(set, t);
    EXPECT_TRUE(r.has_value());
    // A failed search still adds an empty result, so that index i of the returned list stays the
    // answer for kTexts[i].
    out.push_back(r ? *r : PackedSearchResult{});
  }
  return out;
}

// A failed build is recorded as a test failure and gives an empty string, which the reader refuses
// as truncated, so the calling test goes on without a container.
std::string container(const Texts& patterns, bool whole_words = false, bool unicode = true) {
  auto bytes = build_regex_set_with_artifact(patterns, whole_words, unicode);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().message());
  return bytes ? *bytes : std::string();
}

// Reduces a load to one string: "loaded" on success, the error message otherwise. The Unicode flag
// is fixed to true here, whatever flag the container was built with.
std::string error_of(const Texts& patterns, std::string_view bytes, bool whole_words = false) {
  auto r = load_regex_set(patterns, whole_words, true, bytes);
  return r ? "loaded" : r.error().message();
}

struct Shape {
  const char* name;
  Texts patterns;
  bool whole_words;
  bool unicode;
  std::size_t entries;  // sets written
};

TEST(RegexArtifacts, LoadedSetsFindWhatCompiledSetsFind) {
  // The entry count is one of sets, not of patterns: the four patterns of "plain" share one entry,
  // while the four of "edges" need two.
  const std::vector<Shape> shapes = {
      {"plain", {"\\d{4}", "foo", "(?i)strasse", "b[a-z]r"}, false, true, 1},
      {"edges", {"\\bfoo\\b", "\\Bbar", "(?<!\\d)\\d{4}(?!\\d)", "ab"}, false, true, 2},
      {"conditioned only", {"(?<![a-z])ab"}, false, true, 1},
      {"fallback and plain", {"(a)\\1", "x\\dy", "(?<=foo)bar"}, false, true, 2},
      {"whole words, unicode", {"foo", "café", "\\d+"}, true, true, 1},
      {"whole words, ascii", {"foo", "ab\\d+"}, true, false, 1},
      {"iban", {"\\b[A-Z]{2}\\d{2}(?: ?[A-Z0-9]{4}){3,7}(?: ?[A-Z0-9]{1,3})?\\b"}, false, true, 1},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    const std::string bytes = container(s.patterns, s.whole_words, s.unicode);
    auto entries = parse_regex_artifacts(bytes);
    // ASSERT rather than EXPECT, because the lines below dereference entries, which holds nothing
    // after a failed parse.
    ASSERT_TRUE(entries.has_value()) << entries.error().message();
    EXPECT_EQ(entries->size(), s.entries);
    for (const PreparedRegexEntry& e : *entries) EXPECT_TRUE(e.dfas.has_value());
    auto compiled = compile_regex_set(s.patterns, s.whole_words, s.unicode);
    ASSERT_TRUE(compiled.has_value());
    auto loaded = load_regex_set(s.patterns, s.whole_words, s.unicode, bytes);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    // The dumps compare the structure of the two sets, the results their behaviour on kTexts; a
    // difference that none of the texts brings out can still show in the dump.
    EXPECT_EQ(loaded->dump(), compiled->dump());
    EXPECT_EQ(results(*loaded), results(*compiled));
    // Written again from a collect compilation, the container is the same.
    EXPECT_EQ(container(s.patterns, s.whole_words, s.unicode), bytes);
  }
}

TEST(RegexArtifacts, FingerprintOfFinalTexts) {
  // FNV-1a 64 of 01 and a zero u64 count.
  EXPECT_EQ(regex_set_fingerprint({}), 0x529a2cdc8ff533acULL);
  // All three lists hold two texts. ab and ba differ in order only; ab and joined both concatenate
  // to "ab", so only a hash that takes in where each text ends tells them apart.
  const Texts ab{"a", "b"}, ba{"b", "a"}, joined{"ab", ""};
  EXPECT_NE(regex_set_fingerprint(ab), regex_set_fingerprint(ba));
  EXPECT_NE(regex_set_fingerprint(ab), regex_set_fingerprint(joined));
  auto entries = parse_regex_artifacts(container({"\\bfoo\\b"}));
  ASSERT_TRUE(entries && entries->size() == 1);
  // The edge assertions are flags; the set's text is the core.
  EXPECT_EQ((*entries)[0].fingerprint, regex_set_fingerprint(Texts{"foo"}));
}

TEST(RegexArtifacts, EmptyPatternListGivesTheHeaderAlone) {
  const std::string bytes = container({});
  // The length 13 is given because the literal holds zero bytes, at which a plain conversion from
  // a C string would stop after "vk-rx01".
  EXPECT_EQ(bytes, std::string("vk-rx01\0\x01\0\0\0\0", 13));
  EXPECT_EQ(error_of({}, bytes), "loaded");
  // The same header is complete for no patterns but lacks the one set that "a" needs: the reader
  // accepts the bytes and the loader refuses them.
  EXPECT_EQ(error_of({"a"}, bytes), "Missing prepared regex artifact");
}

TEST(RegexArtifacts, LoadFailuresAfterTheStrictRetry) {
  const std::string plain = container({"foo", "bar"});
  EXPECT_EQ(error_of({"foo", "baz"}, plain), "Prepared regex artifact mismatch");
  // Two sets written, one needed.
  const std::string two = container({"foo", "\\Bbar"});
  // A surplus entry is an error of its own, even though the container holds the set that "foo"
  // needs.
  EXPECT_EQ(error_of({"foo"}, two), "Unused prepared regex artifacts");
  // Same texts, other flags: whole words change the set's texts (ASCII rule)
  // or only the conditions (Unicode rule, fingerprint unchanged).
  EXPECT_EQ(error_of({"foo"}, container({"foo"}, false, false)), "loaded");
}

TEST(RegexArtifacts, PatternTheEngineRefusesAloneLoadsThroughTheStrictRetry) {
  // Parses, but its program exceeds the linear-time engine's size limit:
  // written as a fallback; the non-strict load takes it for plain.
  const Texts patterns = {"[a-z]{1000}{1000}", "foo"};
  auto compiled = compile_regex_set(patterns, false, true);
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message();
  // Guards the premise of the test: if the engine took the large pattern as plain, the first
  // reading below would succeed and the retry would go untested.
  ASSERT_EQ(compiled->fallbacks.size(), 1u);
  const std::string bytes = container(patterns);
  // The last argument turns strict reading off. This reading expects the large pattern's text in
  // the plain set, so its fingerprint cannot equal that of the entry written without it.
  auto first = read_regex_artifacts(patterns, false, true, bytes, false);
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error(), RegexSetError::artifact(RegexSetError::Kind::ArtifactMismatch));
  EXPECT_EQ(first.error().message(), "Prepared regex artifact mismatch");
  auto loaded = load_regex_set(patterns, false, true, bytes);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_EQ(results(*loaded), results(*compiled));
}

// Overwrites four bytes in place, in the host's byte order, and returns the changed copy. The
// string must already hold at least at + 4 bytes, since memcpy does not extend it.
std::string put_u32(std::string s, std::size_t at, std::uint32_t v) {
  std::memcpy(s.data() + at, &v, 4);
  return s;
}

TEST(RegexArtifacts, ReaderMessages) {
  const std::string head("vk-rx01\0\x01", 9);
  // Builds the 17-byte entry head alone: 8 fingerprint bytes, the kind, then the forward and
  // reverse lengths f and r. The DFA bytes those lengths announce are left to the case, so a head
  // can promise more than follows.
  auto entry = [](std::uint8_t kind, std::uint32_t f, std::uint32_t r) {
    std::string e(8, '\x11');
    e.push_back(static_cast<char>(kind));
    e += put_u32(std::string(4, '\0'), 0, f);
    e += put_u32(std::string(4, '\0'), 0, r);
    return e;
  };
  auto with_count = [&](std::uint32_t n) { return head + put_u32(std::string(4, '\0'), 0, n); };
  const std::string valid = container({"foo"});
  struct FormatCase {
    std::string bytes;
    RegexSetError::Kind kind;
    const char* message;
  };
  using K = RegexSetError::Kind;
  // The rows also fix the order of the checks. A count of 3 with nothing behind it is too large,
  // while a count of 1 is truncated, so the count is judged before any entry is read. Likewise a
  // length of 1048577 (2^20 + 1) is refused as too large although no DFA bytes follow. The row
  // with lengths 4 and 4 supplies 7 of its 8 bytes.
  const std::vector<FormatCase> cases = {
      {"", K::ArtifactTruncated, "Truncated prepared regex artifact"},
      {"vk-rx01", K::ArtifactTruncated, "Truncated prepared regex artifact"},
      {std::string("vk-rx02\0\x01", 9), K::ArtifactMagic, "Invalid prepared regex artifact"},
      {head.substr(0, 8), K::ArtifactTruncated, "Truncated prepared regex artifact"},
      {std::string("vk-rx01\0\x02\0\0\0\0", 13), K::ArtifactVersion, "Unsupported prepared regex artifact"},
      {head + std::string(3, '\0'), K::ArtifactTruncated, "Truncated prepared regex artifact"},
      {with_count(3), K::ArtifactCount, "Prepared regex artifact count is too large"},
      {with_count(1), K::ArtifactTruncated, "Truncated prepared regex artifact"},
      {with_count(1) + entry(0, 0, 0).substr(0, 16), K::ArtifactTruncated, "Truncated prepared regex artifact"},
      {with_count(1) + entry(2, 0, 0), K::ArtifactEntryKind, "Unknown prepared regex artifact kind"},
      {with_count(1) + entry(0, 5, 0), K::ArtifactMetaEntry, "Invalid prepared regex meta artifact"},
      {with_count(1) + entry(0, 0, 1), K::ArtifactMetaEntry, "Invalid prepared regex meta artifact"},
      {with_count(1) + entry(1, 1048577, 0), K::ArtifactTooLarge, "Prepared regex artifact is too large"},
      {with_count(1) + entry(1, 0, 1048577), K::ArtifactTooLarge, "Prepared regex artifact is too large"},
      {with_count(1) + entry(1, 4, 4) + "abcdabc", K::ArtifactTruncated, "Truncated prepared regex artifact"},
      {with_count(0) + "x", K::ArtifactTrailing, "Trailing prepared regex artifact bytes"},
      {valid + "x", K::ArtifactTrailing, "Trailing prepared regex artifact bytes"},
  };
  for (const auto& [bytes, kind, message] : cases) {
    SCOPED_TRACE(message);
    auto r = parse_regex_artifacts(bytes);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), RegexSetError::artifact(kind));
    EXPECT_EQ(r.error().message(), message);
    // The loader must pass the reader's message on unchanged, also where its strict retry reads
    // the same bytes again.
    EXPECT_EQ(error_of({"foo"}, bytes), message);
  }
  // The largest DFA length is accepted by the reader.
  const std::string big = with_count(1) + entry(1, 1048576, 0) + std::string(1048576, '\0');
  // Zero bytes are no DFA, yet the parse succeeds: the reader checks lengths only and leaves the
  // content to the engine at load time.
  auto parsed = parse_regex_artifacts(big);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  EXPECT_EQ((*parsed)[0].dfas->forward.size(), 1048576u);
}

TEST(RegexArtifacts, RefusedDfaBytesEndTheLoadWithoutRetry) {
  std::string bytes = container({"foo"});
  // The forward DFA starts after the 13-byte header and the 17-byte entry head.
  bytes[13 + 17] = 'X';
  const std::string e = error_of({"foo"}, bytes);
  EXPECT_TRUE(e.starts_with("Invalid prepared regex: ")) << e;
  // Forward and reverse swapped: the engine refuses the pair.
  auto entries = *parse_regex_artifacts(container({"foo"}));
  // Each DFA stays intact and the fingerprint still fits, so only the engine's own check of the
  // pair can refuse this container.
  std::swap(entries[0].dfas->forward, entries[0].dfas->reverse);
  const std::string swapped = *write_regex_artifacts(entries);
  EXPECT_TRUE(error_of({"foo"}, swapped).starts_with("Invalid prepared regex: "));
  // DFAs of another pattern count under the right fingerprint.
  auto other = *parse_regex_artifacts(container({"foo", "bar"}));
  // The swap above left the fingerprint of "foo" in entries[0]. With it the two-pattern entry
  // passes the fingerprint comparison, and the pattern count is what gives the mismatch.
  other[0].fingerprint = entries[0].fingerprint;
  EXPECT_EQ(error_of({"foo"}, *write_regex_artifacts(other)), "Prepared regex artifact mismatch");
}

TEST(RegexArtifacts, EntryWithoutDfasBuildsTheSetFromItsTexts) {
  const Texts patterns = {"foo", "\\d{4}"};
  auto entries = *parse_regex_artifacts(container(patterns));
  // Only the fingerprint remains to tie the entry to its set; the loader has to compile the DFAs'
  // replacement from the patterns it is given.
  entries[0].dfas.reset();
  const std::string bytes = *write_regex_artifacts(entries);
  EXPECT_EQ(bytes.size(), 13u + 17u);
  auto loaded = load_regex_set(patterns, false, true, bytes);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_EQ(results(*loaded), results(*compile_regex_set(patterns, false, true)));
}

TEST(RegexArtifacts, OversizeDfaIsWrittenAsAnEntryWithoutDfas) {
  // A DFA whose bytes exceed the reader's limit would make the container
  // unreadable; the entry keeps its fingerprint and drops the DFAs.
  const Texts patterns = {"foo"};
  auto entries = *parse_regex_artifacts(container(patterns));
  const std::uint64_t fp = entries[0].fingerprint;
  const PreparedRegexEntry oversize =
      prepared_regex_entry(fp, std::string(kMaxPreparedDfaBytes + 1, 'x'), entries[0].dfas->reverse);
  // One side over the limit drops both, although the reverse DFA passed in is of a valid size.
  EXPECT_FALSE(oversize.dfas.has_value());
  EXPECT_EQ(oversize.fingerprint, fp);
  // The limit is inclusive, and an empty reverse side does not count as missing.
  EXPECT_TRUE(prepared_regex_entry(fp, std::string(kMaxPreparedDfaBytes, 'x'), "").dfas.has_value());
  const std::string bytes = *write_regex_artifacts(std::vector<PreparedRegexEntry>{oversize});
  auto loaded = load_regex_set(patterns, false, true, bytes);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_EQ(results(*loaded), results(*compile_regex_set(patterns, false, true)));
}

TEST(RegexArtifacts, SetBeyondTheDfaLimitIsCollectedWithoutDfas) {
  // The n-th symbol from the end: the dense DFA needs 2^n states and
  // outgrows its limits, while the set itself builds.
  const Texts patterns = {"[ab]*a[ab]{18}"};
  // The a is followed by 18 symbols, so n is 19 and the DFA would need 2^19 = 524288 states. The
  // build must still succeed and write the entry without DFAs.
  const std::string bytes = container(patterns);
  auto entries = parse_regex_artifacts(bytes);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_FALSE((*entries)[0].dfas.has_value());
  EXPECT_EQ(error_of(patterns, bytes), "loaded");
}

// ---------------------------------------------------------------- damage

void probe(const Texts& patterns, const std::string& bytes) {
  auto set = load_regex_set(patterns, false, true, bytes);
  // A refusal is a good outcome for damaged bytes. The checks below apply to sets that load, and
  // they test the form of the matches, not their values, which a flipped DFA bit may change.
  if (!set) return;
  for (const std::string& t : kTexts) {
    auto r = regex_set_find(*set, t);
    ASSERT_TRUE(r.has_value());
    // Matches are flat triples of pattern index, start and end, the offsets in bytes of the text.
    ASSERT_EQ(r->size() % 3, 0u);
    for (std::size_t i = 0; i < r->size(); i += 3) {
      ASSERT_LT((*r)[i], patterns.size());
      ASSERT_LE((*r)[i + 1], (*r)[i + 2]);
      ASSERT_LE((*r)[i + 2], t.size());
    }
  }
}

TEST(RegexArtifacts, TruncatedOrFlippedBytesNeverCrash) {
  const Texts patterns = {"\\d{2,4}", "fo+", "\\Bab"};
  const std::string bytes = container(patterns);
  // The 13-byte header and the first 17-byte entry head lie within the first 64 lengths, which are
  // tried one by one; beyond them every seventh length keeps the test short.
  for (std::size_t n = 0; n < bytes.size(); n += (n < 64 ? 1 : 7)) probe(patterns, bytes.substr(0, n));
  // Every byte of the headers, then a sample of the DFA bytes.
  for (std::size_t i = 0; i < bytes.size(); i += (i < 64 ? 1 : 5))
    for (unsigned char x : {0x01, 0x80}) {
      std::string c = bytes;
      // Flips the lowest or the highest bit of one byte: the version byte 1 at offset 8 becomes 0
      // or 129. The cast keeps a negative char from being sign-extended before the XOR.
      c[i] = static_cast<char>(static_cast<unsigned char>(c[i]) ^ x);
      probe(patterns, c);
    }
}

}  // namespace
}  // namespace vk::regex_set
