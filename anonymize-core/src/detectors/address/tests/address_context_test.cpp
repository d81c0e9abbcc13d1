// Address-context refinement tests: slash numbers with their street walk and
// scores, bare numbers on an address's line, orphan street lines in the
// head, the head limit and the offset errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <vk/core/address_context.hpp>
#include <vk/core/address_seed.hpp>
#include <vk/core/utf16_windows.hpp>
#include <vk/unicode.hpp>

#include "../address_chars.hpp"
#include "../context_queries.hpp"
#include "../../sorted_runs.hpp"
#include "screened_search.hpp"

namespace vk::core {
namespace {

const AddressContextData& data() {
  static const auto part = [] {
    config::BindingAddressContextData section;
    section.address_prepositions = {"am", "an", "in", "na"};
    section.temporal_prepositions = {"am", "seit"};
    section.street_abbreviations = {"ul.", "str."};
    section.bare_house_stopwords = {"seite", "kapitel"};
    auto built = build_address_context_data(std::move(section));
    EXPECT_TRUE(built.has_value());
    return *built;
  }();
  return *part.data;
}

Finding make(std::string_view text, std::string_view covered, std::string label,
             std::optional<SourceDetail> detail = std::nullopt) {
  const auto at = text.find(covered);
  EXPECT_NE(at, std::string_view::npos) << covered;
  Finding f;
  f.label = std::move(label);
  f.text = std::string(covered);
  f.start = static_cast<std::uint32_t>(at);
  f.end = static_cast<std::uint32_t>(at + covered.size());
  f.source = FindingSource::DenyList;
  f.source_detail = detail;
  f.score = 1.0;
  return f;
}

// A tail of lower-case words that none of the patterns reads, so that the
// head (15 % of the text) covers the first line.
const std::string kFiller = "\n" + [] {
  std::string s;
  for (int i = 0; i < 60; ++i) s += "lorem ipsum ";
  return s;
}();

struct Row {
  const char* name;
  std::string text;
  std::vector<std::pair<std::string, std::string>> findings;  // (covered, label)
  std::string expected;                                       // empty: nothing
  double score;
};

TEST(AddressContext, SlashBareAndOrphanFindings) {
  const std::string far(2000, 'x');
  const std::vector<Row> rows = {
      {"colon before the street", "Adresse: Nádražní 1234/5" + kFiller, {}, "Nádražní 1234/5", 0.95},
      {"abbreviation in the head", "ul. Nádražní 1234/5" + kFiller, {}, "ul. Nádražní 1234/5", 0.85},
      {"beyond the head, far from addresses", far + " ul. Nádražní 1234/5 " + far, {}, "", 0},
      {"beyond the head, near an address", far + " ul. Nádražní 1234/5, 110 00 Praha " + far,
       {{"110 00 Praha", "address"}}, "ul. Nádražní 1234/5", 0.8},
      {"temporal preposition", "am 1234/5" + kFiller, {}, "", 0},
      {"lower-case word ends the walk", "seit 1234/5" + kFiller, {}, "", 0},
      {"semicolon ends the street", "Praha; Nádražní 1234/5" + kFiller, {}, "Nádražní 1234/5", 0.85},
      {"comma ends the street", "Praha, Nádražní 1234/5" + kFiller, {}, "Nádražní 1234/5", 0.85},
      {"words before the street", "Praha Nádražní 1234/5" + kFiller, {}, "Praha Nádražní 1234/5", 0.85},
      {"five words at most", "Stará Horní Dlouhá Nová Malá Ulice 1234/5" + kFiller + kFiller + kFiller, {},
       "Horní Dlouhá Nová Malá Ulice 1234/5", 0.85},
      {"no slash house number", "Praha 12/3" + kFiller, {}, "", 0},
      {"inside an existing finding", "Nádražní 1234/5" + kFiller, {{"Nádražní 1234/5", "address"}}, "", 0},
      {"bare number beside an address", far + " Hauptstraße 12, 10115 Berlin " + far, {{"10115 Berlin", "address"}},
       "Hauptstraße 12", 0.75},
      {"bare-house stopword", far + " Seite 12, 10115 Berlin " + far, {{"10115 Berlin", "address"}}, "", 0},
      {"bare number on the next line", far + " Hauptstraße 12\n10115 Berlin " + far, {{"10115 Berlin", "address"}},
       "", 0},
      {"custom address is no anchor", far + " Hauptstraße 12, 10115 Berlin " + far,
       {{"10115 Berlin", "custom"}}, "", 0},
      {"orphan street line near a person", "Hauptstraße 12\nMax Mustermann" + kFiller,
       {{"Max Mustermann", "person"}}, "Hauptstraße 12", 0.85},
      {"orphan street line alone", "Hauptstraße 12\n" + kFiller + kFiller, {}, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Findings input;
    for (const auto& [covered, label] : row.findings) {
      if (label == "custom") {
        input.push_back(make(row.text, covered, "address", SourceDetail::CustomDenyList));
      } else {
        input.push_back(make(row.text, covered, label));
      }
    }
    auto out = refine_address_context(data(), row.text, input);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    if (row.expected.empty()) {
      EXPECT_TRUE(out->empty()) << out->front().text;
      continue;
    }
    ASSERT_EQ(out->size(), 1u);
    const Finding& f = out->front();
    EXPECT_EQ(f.text, row.expected);
    EXPECT_EQ(f.text, row.text.substr(f.start, f.end - f.start));
    EXPECT_DOUBLE_EQ(f.score, row.score);
    EXPECT_EQ(f.label, "address");
    EXPECT_EQ(f.source_detail, SourceDetail::AddressContext);
    EXPECT_EQ(f.source, FindingSource::Regex);
  }
}

// Street lines alone in the head, each on a line of its own: every line
// that starts in the head is read (the first, later ones, one after a
// carriage return, one opened by white space), but a value that only starts
// past the head, a line past the head and a line an input finding holds.
struct OrphanRow {
  const char* name;
  std::string text;
  std::vector<std::pair<std::string, std::string>> findings;  // (covered, label)
  std::vector<std::string> expected;
};

TEST(AddressContext, OrphanStreetLinesOfEachLineOfTheHead) {
  const std::string person = "Max Mustermann";
  const std::vector<OrphanRow> rows = {
      {"first and second line", "Hauptstraße 12\nLindenweg 17a\n" + person + kFiller, {{person, "person"}},
       {"Hauptstraße 12", "Lindenweg 17a"}},
      {"after a line of other words", "Dear Sir\n   Hauptstraße 12  \n" + person + kFiller, {{person, "person"}},
       {"Hauptstraße 12"}},
      {"before a carriage return", "Hauptstraße 12\r\n" + person + kFiller, {{person, "person"}},
       {"Hauptstraße 12"}},
      {"between lines that are none", "Dear Sir,\nHauptstraße 12\nyours,\n" + person + kFiller,
       {{person, "person"}}, {"Hauptstraße 12"}},
      {"value past the head", "x\n" + std::string(200, ' ') + "Hauptstraße 12\n" + person + kFiller,
       {{person, "person"}}, {}},
      {"line past the head", kFiller + kFiller + "\n" + person + "\nHauptstraße 12\n" + kFiller,
       {{person, "person"}}, {}},
      {"held by an input finding", "Hauptstraße 12\nLindenweg 17a\n" + person + kFiller,
       {{person, "person"}, {"Hauptstraße 12", "organization"}}, {"Lindenweg 17a"}},
      {"no finding near", "Hauptstraße 12\nLindenweg 17a\n" + kFiller + kFiller, {}, {}},
  };
  for (const OrphanRow& row : rows) {
    SCOPED_TRACE(row.name);
    Findings input;
    for (const auto& [covered, label] : row.findings) input.push_back(make(row.text, covered, label));
    auto out = refine_address_context(data(), row.text, input);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    std::vector<std::string> got;
    for (const Finding& f : *out) {
      EXPECT_DOUBLE_EQ(f.score, 0.85);
      EXPECT_EQ(f.text, row.text.substr(f.start, f.end - f.start));
      got.push_back(f.text);
    }
    EXPECT_EQ(got, row.expected);
  }
}

TEST(AddressContext, HeadLimit) {
  EXPECT_EQ(address_context_head_limit(""), 0u);
  EXPECT_EQ(address_context_head_limit(std::string(100, 'a')), 15u);
  // 200 line feeds end the head early.
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "abcdefghi\n";
  EXPECT_EQ(address_context_head_limit(lines), 450u);  // 15 % of 3,000
  std::string short_lines;
  for (int i = 0; i < 300; ++i) short_lines += "\n";
  EXPECT_EQ(address_context_head_limit(short_lines), 45u);
  std::string many;
  for (int i = 0; i < 250; ++i) many += "a\n";
  many += std::string(100'000, 'b');
  EXPECT_EQ(address_context_head_limit(many), 400u);  // through the 200th line feed
  // A character above U+FFFF that straddles the count is included.
  std::string emoji;
  for (int i = 0; i < 10; ++i) emoji += "😀";  // 20 units: 15 % is 3
  EXPECT_EQ(address_context_head_limit(emoji), 8u);
  EXPECT_EQ(address_context_head_limit(std::string(300'000, 'a')), 32'768u);
}

// The head limit read one character at a time: the count the faster walks
// (line feeds found by search, ASCII in blocks of eight) must give.
std::size_t plain_head_limit(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const address_chars::Char c = address_chars::char_at(text, i);
    units += address_chars::utf16_units(c.cp);
    i += c.len;
  }
  std::size_t target = std::min<std::size_t>(units * 15 / 100, 32'768);
  std::size_t passed = 0, feeds = 0;
  for (std::size_t i = 0; i < text.size() && feeds < 200;) {
    const address_chars::Char c = address_chars::char_at(text, i);
    passed += address_chars::utf16_units(c.cp);
    i += c.len;
    if (c.cp == '\n' && ++feeds == 200) target = std::min(target, passed);
  }
  std::size_t pos = 0;
  passed = 0;
  while (pos < text.size() && passed < target) {
    const address_chars::Char c = address_chars::char_at(text, pos);
    passed += address_chars::utf16_units(c.cp);
    pos += c.len;
  }
  return pos;
}

TEST(AddressContext, HeadLimitAgreesWithPlainWalk) {
  auto repeat = [](std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::vector<std::string> texts = {
      repeat("a", 7),
      repeat("abcdefg😀", 40),                       // pairs at every offset against the target
      repeat("😀", 41) + repeat("a", 300),
      repeat("ab\n", 199) + repeat("x", 5'000),     // one feed short of the line count
      repeat("ab\n", 200) + repeat("x", 5'000),
      repeat("äöü\n", 201) + repeat("😀", 3'000),   // the 200th feed after multi-byte lines
      repeat("a😀\r\n", 250),
      repeat("😀\n", 230) + repeat("y", 3'000),     // the 200th feed after pairs on every line
      repeat("\xff\xfe\n", 260) + repeat("\xe2\x82", 3'000),  // ill-formed bytes count one unit each
      repeat("\x80", 9) + "\n" + repeat("z", 200'000),
      repeat("abcdefgh", 40'000) + "😀",
      // Three bytes a unit, on both sides of the length from which 15 % of
      // the fewest units a text can have reaches the cap uncounted.
      repeat("€", 218'453),
      repeat("€", 218'454),
      repeat("€", 218'400) + repeat("😀", 40),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 24));
    const std::size_t plain = plain_head_limit(text);
    EXPECT_EQ(address_context_head_limit(text), plain);
    // Read from the unit counts of a well-formed text, when given.
    if (vk::unicode::is_valid_utf8(text)) {
      const Utf16Counts counts(text);
      EXPECT_EQ(address_context_head_limit(text, &counts), plain);
    }
  }
}

TEST(AddressContext, OffsetsInMultilingualText) {
  for (const std::string prefix : {"Ünïcödé ", "東京都 ", "😀🎉 "}) {
    const std::string text = prefix + "Adresse: Nádražní 1234/5" + kFiller;
    SCOPED_TRACE(prefix);
    auto out = refine_address_context(data(), text, {});
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), 1u);
    EXPECT_EQ(out->front().start, prefix.size() + 9);
    EXPECT_EQ(out->front().text, "Nádražní 1234/5");
  }
}

TEST(AddressContext, FindingOffTheTextFails) {
  const std::string text = "Nádražní 1234/5";
  Finding outside;
  outside.label = "address";
  outside.start = 0;
  outside.end = 100;
  auto out = refine_address_context(data(), text, std::vector{outside});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind(), CoreErrorKind::ByteOffsetOutOfBounds);
  Finding inside = outside;
  inside.start = 2;  // inside "á"
  inside.end = 4;
  out = refine_address_context(data(), text, std::vector{inside});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind(), CoreErrorKind::ByteOffsetNotCharBoundary);
}

// The slow twin of the indexed finding questions: every question a scan over
// all input and new findings, as the refinement asked them before it had
// indexes.
class ScanQueries final : public ContextFindingQueries {
 public:
  ScanQueries(std::string_view text, std::span<const Finding> findings)
      : text_(text), all_(findings.begin(), findings.end()), inputs_(findings.size()) {}

  void add_found(const Finding& f) override { all_.push_back(f); }
  bool input_contains(std::size_t s, std::size_t e) const override {
    return std::any_of(all_.begin(), all_.begin() + static_cast<std::ptrdiff_t>(inputs_),
                       [&](const Finding& f) { return f.start <= s && e <= f.end; });
  }
  bool any_contains(std::size_t s, std::size_t e) const override {
    return std::any_of(all_.begin(), all_.end(), [&](const Finding& f) { return f.start <= s && e <= f.end; });
  }
  bool any_overlaps(std::size_t s, std::size_t e) const override {
    return std::any_of(all_.begin(), all_.end(), [&](const Finding& f) { return f.start < e && s < f.end; });
  }
  bool has_partner(std::size_t vs, std::size_t ve) const override {
    return std::any_of(all_.begin(), all_.end(), [&](const Finding& f) { return partnered(f, vs, ve); });
  }

 private:
  bool partnered(const Finding& f, std::size_t vs, std::size_t ve) const {
    const bool anchor = f.label == "address" && f.source_detail != SourceDetail::CustomDenyList &&
                        f.source_detail != SourceDetail::CustomRegex;
    if (!anchor || f.end > text_.size()) return false;
    if (f.start > ve + 150 || f.end + 150 < vs) return false;
    const std::size_t lo = std::min<std::size_t>(f.start, vs), hi = std::max<std::size_t>(f.end, ve);
    if (text_.substr(lo, hi - lo).find('\n') != std::string_view::npos) return false;
    if (f.start < ve && vs < f.end) return true;
    const std::size_t a = f.end <= vs ? f.end : ve, b = f.end <= vs ? vs : f.start;
    if (a > b || !address_chars::is_boundary(text_, a) || !address_chars::is_boundary(text_, b)) return false;
    return address_chars::count_utf16(text_.substr(a, b - a)) <= 50;
  }
  std::string_view text_;
  Findings all_;
  std::size_t inputs_;
};

// The indexed run and the scanning twin give the same findings in the same
// order, or the same error.
Findings expect_same_as_scans(std::string_view text, const Findings& input) {
  auto fast = refine_address_context(data(), text, input);
  ScanQueries scans(text, input);
  auto slow = refine_address_context_with(data(), text, input, scans);
  EXPECT_EQ(fast.has_value(), slow.has_value());
  if (!fast || !slow) {
    if (!fast && !slow) {
      EXPECT_EQ(fast.error().message(), slow.error().message());
    }
    return {};
  }
  EXPECT_EQ(*fast, *slow);
  return *fast;
}

Finding spanning(std::size_t start, std::size_t end, std::string label, std::optional<SourceDetail> detail) {
  Finding f;
  f.label = std::move(label);
  f.start = static_cast<std::uint32_t>(start);
  f.end = static_cast<std::uint32_t>(end);
  f.source = FindingSource::DenyList;
  f.source_detail = detail;
  return f;
}

// The UTF-16 count and walks skip ASCII eight bytes at a time; a plain
// character loop is their twin, on texts of long ASCII runs broken by two-,
// three- and four-byte characters and a stray continuation byte, from every
// position and for unit limits on both sides of a block.
TEST(AddressChars, UnitWalksAgreeWithACharacterLoop) {
  using namespace address_chars;
  const auto plain_count = [](std::string_view s) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
      const Char c = char_at(s, i);
      units += utf16_units(c.cp);
      i += c.len;
    }
    return units;
  };
  const auto plain_back = [](std::string_view t, std::size_t pos, std::size_t units) {
    std::size_t passed = 0;
    while (pos > 0) {
      const Char c = char_before(t, pos);
      if (passed + utf16_units(c.cp) > units) break;
      passed += utf16_units(c.cp);
      pos -= c.len;
    }
    return pos;
  };
  const auto plain_forward = [](std::string_view t, std::size_t pos, std::size_t units) {
    std::size_t passed = 0;
    while (pos < t.size()) {
      const Char c = char_at(t, pos);
      if (passed + utf16_units(c.cp) > units) break;
      passed += utf16_units(c.cp);
      pos += c.len;
    }
    return pos;
  };
  const std::vector<std::string> pieces = {"abcdefghijk", "\u00e9", "\u20ac", "\U0001F600", "\x80", " ", "0123456789"};
  std::mt19937 rng(7);
  for (int round = 0; round < 120; ++round) {
    std::string text;
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
    SCOPED_TRACE(text);
    const bool well_formed = vk::unicode::is_valid_utf8(text);
    EXPECT_EQ(count_utf16(text), plain_count(text));
    for (std::size_t pos = 0; pos <= text.size(); ++pos) {
      // Below, at and above a word of eight and a block of sixteen ASCII bytes.
      for (std::size_t units : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 31u, 32u, 33u, 200u}) {
        // A capped count answers every comparison with the cap as the full one.
        const std::size_t capped = count_utf16(std::string_view(text).substr(pos), units);
        const std::size_t full = plain_count(std::string_view(text).substr(pos));
        EXPECT_EQ(capped <= units, full <= units) << pos << " " << units;
        if (full <= units) {
          EXPECT_EQ(capped, full) << pos << " " << units;
        }
        EXPECT_EQ(walk_units_back(text, pos, units), plain_back(text, pos, units)) << pos << " " << units;
        EXPECT_EQ(walk_units_forward(text, pos, units), plain_forward(text, pos, units)) << pos << " " << units;
        // Over well-formed text, from a character boundary, the walks that
        // count lead bytes, and the distance test on them.
        if (well_formed && is_boundary(text, pos)) {
          EXPECT_EQ(walk_well_formed_units_back(text, pos, units), plain_back(text, pos, units)) << pos << " " << units;
          EXPECT_EQ(walk_well_formed_units_forward(text, pos, units), plain_forward(text, pos, units))
              << pos << " " << units;
          for (std::size_t to = pos; to <= text.size(); ++to) {
            if (!is_boundary(text, to)) continue;
            EXPECT_EQ(address_text::within_utf16_distance(text, pos, to, units, true),
                      address_text::within_utf16_distance(text, pos, to, units))
                << pos << " " << to << " " << units;
          }
        }
      }
    }
  }
}

// The walks over well-formed text take sixteen bytes at a time whatever the
// bytes, counting the units of the characters led in each block; a
// character walk is their twin on long texts where blocks hold leads of two,
// three and four bytes, continuation bytes of a character led in the block
// before, and only ASCII, for limits that end a walk inside such a block,
// on either side of it, and on a block edge.
TEST(AddressChars, WellFormedWalksOfMixedBlocksAgreeWithACharacterLoop) {
  using namespace address_chars;
  const auto plain_back = [](std::string_view t, std::size_t pos, std::size_t units) {
    std::size_t passed = 0;
    while (pos > 0) {
      const Char c = char_before(t, pos);
      if (passed + utf16_units(c.cp) > units) break;
      passed += utf16_units(c.cp);
      pos -= c.len;
    }
    return pos;
  };
  const auto plain_forward = [](std::string_view t, std::size_t pos, std::size_t units) {
    std::size_t passed = 0;
    while (pos < t.size()) {
      const Char c = char_at(t, pos);
      if (passed + utf16_units(c.cp) > units) break;
      passed += utf16_units(c.cp);
      pos += c.len;
    }
    return pos;
  };
  const std::vector<std::string> pieces = {"a", "abcdefghijklmnopq", " ", "\u00e9", "\u00e9\u00e9\u00e9",
                                           "\u20ac", "\u4e2d\u6587", "\U0001F600", "\U0001D7CE\U0001F600",
                                           "\u07ff", "\uffff", "\U0010FFFF"};
  std::mt19937 rng(1648);
  for (int round = 0; round < 150; ++round) {
    std::string text;
    const int n = 10 + static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
    ASSERT_TRUE(vk::unicode::is_valid_utf8(text));
    SCOPED_TRACE(text);
    for (std::size_t pos = 0; pos <= text.size(); ++pos) {
      if (!is_boundary(text, pos)) continue;
      for (std::size_t units : {0u, 1u, 2u, 15u, 16u, 17u, 31u, 33u, 50u, 199u, 200u, 201u, 512u}) {
        EXPECT_EQ(walk_well_formed_units_back(text, pos, units), plain_back(text, pos, units)) << pos << " " << units;
        EXPECT_EQ(walk_well_formed_units_forward(text, pos, units), plain_forward(text, pos, units))
            << pos << " " << units;
      }
    }
  }
}

// The windows read from the text's unit counts are the walks' windows: from
// every position of texts of ASCII runs and two-, three- and four-byte
// characters, for windows inside a block and across several, with the
// walks' errors off a character boundary or off the text. A text with a
// stray continuation byte, and one with few windows for its length, walk.
// The refinement's windows, which count the units of well-formed text by
// lead bytes, are the same windows with the same errors.
TEST(AddressChars, Utf16WindowsAgreeWithTheWalks) {
  using namespace address_chars;
  const std::vector<std::string> pieces = {"abcdefghijk", "\u00e9", "\u20ac", "\U0001F600", " ", "0123456789",
                                           std::string(70, 'x')};
  const auto message = [](const auto& r) { return r ? std::string() : r.error().message(); };
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    std::string text;
    const int n = 1 + static_cast<int>(rng() % 14);
    for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
    if (round % 10 == 9) text.insert(rng() % (text.size() + 1), "\x80");
    SCOPED_TRACE(text);
    const Utf16Windows counted(text, text.size());
    const Utf16Windows walked(text, 0);
    const ContextWindows context(text, text.size());
    const ContextWindows context_walked(text, 0);
    EXPECT_EQ(context.text_is_utf8(), vk::unicode::is_valid_utf8(text));
    EXPECT_FALSE(context_walked.text_is_utf8());
    EXPECT_EQ(counted.counted(), vk::unicode::is_valid_utf8(text));
    EXPECT_FALSE(walked.counted());
    for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
      const bool on_char = pos <= text.size() && is_boundary(text, pos);
      for (std::uint32_t units : {0u, 1u, 2u, 7u, 50u, 63u, 64u, 65u, 200u, 512u}) {
        const auto walked_forward = advance_utf16_units(text, static_cast<std::uint32_t>(pos), units);
        const auto check = [&](const auto& windows) {
          const auto b = windows.start_before(pos, units);
          ASSERT_EQ(b.has_value(), on_char) << pos << " " << units;
          if (b) {
            EXPECT_EQ(*b, walk_units_back(text, pos, units)) << pos << " " << units;
          } else {
            EXPECT_EQ(b.error().message(), message(walked.start_before(pos, units)));
          }
          const auto f = windows.end_after(static_cast<std::uint32_t>(pos), units);
          ASSERT_EQ(f.has_value(), walked_forward.has_value()) << pos << " " << units;
          if (f) {
            EXPECT_EQ(*f, *walked_forward) << pos << " " << units;
          } else {
            EXPECT_EQ(f.error().message(), walked_forward.error().message());
          }
        };
        check(counted);
        check(walked);
        check(context);
        check(context_walked);
      }
    }
  }
}

// The character tests with an ASCII shortcut give the Unicode properties
// they stand for, on every ASCII character and a few others.
TEST(AddressChars, AsciiShortcutsAgreeWithTheProperties) {
  using namespace address_chars;
  std::vector<char32_t> chars = {0x85, 0xA0, 0x1680, 0x2000, 0x200B, 0x2028, 0x3000, 0x0663, 0xFF15, 0x1D7CF, 0xB2};
  for (char32_t c = 0; c < 0x80; ++c) chars.push_back(c);
  for (char32_t c : chars) {
    EXPECT_EQ(is_space(c), vk::unicode::is_white_space(c)) << std::hex << std::uint32_t{c};
    EXPECT_EQ(is_decimal_digit(c), vk::unicode::is_decimal_digit(c)) << std::hex << std::uint32_t{c};
  }
}

// The block skip of the seed scans stops at exactly the byte a byte loop
// stops at, or where fewer than eight bytes are left: every byte value at
// every lane, for the ranges at the ends of ASCII and with or without the
// UTF-8 bytes.
TEST(AddressChars, BlockSkipAgreesWithAByteLoop) {
  using namespace address_chars;
  struct Range {
    unsigned char lo, hi;
    bool utf8_too;
  };
  const std::vector<Range> ranges = {{'A', 'Z', true}, {'0', '9', false}, {0, 0, false}, {0x7F, 0x7F, true},
                                     {0, 0x7F, false}, {'a', 'a', false}};
  const auto plain = [](std::string_view t, std::size_t p, Range r) {
    for (; p + 8 <= t.size(); p += 8) {
      for (std::size_t i = p; i < p + 8; ++i) {
        const auto b = static_cast<unsigned char>(t[i]);
        if ((b < 0x80 && b >= r.lo && b <= r.hi) || (r.utf8_too && b >= 0x80)) return i;
      }
    }
    return p;
  };
  for (const Range& r : ranges) {
    for (int value = 0; value < 256; ++value) {
      // Every lane of a sixteen-byte block and of an eight-byte word.
      for (std::size_t lane = 0; lane < 16; ++lane) {
        // Filler bytes in no range above, then the byte under test.
        std::string text(40, '.');
        text[16 + lane] = static_cast<char>(value);
        for (std::size_t from : {0u, 3u, 8u, 16u, 17u, 24u, 25u, 33u}) {
          EXPECT_EQ(skip_blocks_without(text, from, r.lo, r.hi, r.utf8_too), plain(text, from, r))
              << value << " lane " << lane << " from " << from << " range " << int{r.lo} << "-" << int{r.hi};
        }
      }
    }
  }
}

// The scan for digits after white space stops where a loop over the bytes
// with may_open_digit_after_space stops: every pair of byte values (the byte
// before and the byte under test) at every lane of a sixteen-byte block, the
// pair split across two blocks too, from every start up to the pair.
TEST(AddressChars, DigitAfterSpaceScanAgreesWithAByteLoop) {
  using namespace address_chars;
  const auto plain = [](std::string_view t, std::size_t p) {
    for (p = std::max<std::size_t>(p, 1); p < t.size(); ++p) {
      if (may_open_digit_after_space(t, p)) return p;
    }
    return t.size();
  };
  // The bytes that decide: digits and their neighbours, the ASCII White_Space
  // and its neighbours, and the UTF-8 bytes around 0x80, 0xC0 and 0xD9.
  const std::vector<int> values = {'/', '0', '5', '9', ':', 0x08, 0x09, 0x0B, 0x0D, 0x0E, 0x1F, ' ',
                                   '!', 'a', 0x7F, 0x80, 0xA0, 0xBF, 0xC2, 0xD8, 0xD9, 0xE0, 0xF4, 0xFF};
  for (int before : values) {
    for (int value : values) {
      for (std::size_t lane = 0; lane < 16; ++lane) {
        // Filler that opens nothing, then the pair with the byte under test
        // at `lane` of the block from 16 (so lane 0 has its byte before in
        // the block before).
        std::string text(48, 'x');
        text[15 + lane] = static_cast<char>(before);
        text[16 + lane] = static_cast<char>(value);
        for (std::size_t from = 0; from <= 16 + lane; ++from) {
          ASSERT_EQ(next_digit_after_space(text, from), plain(text, from))
              << before << " " << value << " lane " << lane << " from " << from;
        }
      }
    }
  }
}

// The key sort orders as std::stable_sort does: elements of one key keep
// their order, on lists below and above the radix threshold, in random
// order, already in order, or made of a few rows each in order (merged
// up to kMaxKeyMergedRuns of them, radix sorted past it), with few keys or
// keys of every width up to 64 bits.
TEST(AddressContextIndexes, KeySortIsTheStableSort) {
  using Item = std::pair<std::uint64_t, std::size_t>;  // (key, position before the sort)
  const auto by_key = [](const Item& a, const Item& b) { return a.first < b.first; };
  std::mt19937_64 rng(48);
  const std::uint64_t kKeyRanges[] = {3, 1'000, std::uint64_t{1} << 20, std::uint64_t{1} << 33, ~std::uint64_t{0}};
  // 0: random order; otherwise that many rows, each sorted on its own.
  const std::size_t kRows[] = {0, 1, 2, 3, kMaxKeyMergedRuns, kMaxKeyMergedRuns + 1};
  for (std::size_t size : {0u, 1u, 2u, 63u, 64u, 65u, 1'000u, 20'000u}) {
    for (std::uint64_t range : kKeyRanges) {
      for (std::size_t rows : kRows) {
        std::vector<Item> items(size);
        for (std::size_t i = 0; i < size; ++i) items[i] = {range == ~std::uint64_t{0} ? rng() : rng() % range, i};
        for (std::size_t r = 0; r < rows; ++r) {
          std::sort(items.begin() + static_cast<std::ptrdiff_t>(size * r / rows),
                    items.begin() + static_cast<std::ptrdiff_t>(size * (r + 1) / rows), by_key);
        }
        std::vector<Item> expected = items;
        std::stable_sort(expected.begin(), expected.end(), by_key);
        stable_sort_by_key(items, [](const Item& item) { return item.first; });
        EXPECT_EQ(items, expected) << "size " << size << " range " << range << " rows " << rows;
      }
    }
  }
}

// The line lookups agree with a scan to the line feed before and after
// every offset (and past the text end): texts of no line feed, of lines
// shorter and longer than a bucket, feeds at a bucket's first and last
// byte, at the text start and end, CR LF pairs and lone CRs (only the line
// feed ends a line).
TEST(AddressContextIndexes, LineLookupsAgreeWithAScan) {
  const std::size_t B = LineFeeds::kBucketBytes;
  std::vector<std::string> texts = {"", "\n", "\n\n", "abc", "abc\n", "\nabc", "a\r\nb\rc\n\r",
                                    std::string(3 * B, 'x'), std::string(B, '\n')};
  for (std::size_t at : {B - 1, B, B + 1, 2 * B - 1}) {
    std::string t(3 * B, 'y');
    t[at] = '\n';
    texts.push_back(t);
  }
  std::mt19937 rng(1009);
  for (std::size_t line : {1u, 7u, 40u, 300u, 2000u}) {
    std::string t;
    while (t.size() < 4 * B + 17) t += std::string(rng() % (2 * line) + 1, 'z') + (rng() % 3 == 0 ? "\r\n" : "\n");
    texts.push_back(t);
  }
  for (const std::string& text : texts) {
    const LineFeeds feeds(text);
    for (std::size_t pos = 0; pos <= text.size() + 2; ++pos) {
      const std::size_t before = pos == 0 ? std::string::npos : text.rfind('\n', std::min(pos, text.size()) - 1);
      const std::size_t after = text.find('\n', pos);
      EXPECT_EQ(feeds.line_start(pos), before == std::string::npos || pos == 0 ? 0 : before + 1)
          << "size " << text.size() << " pos " << pos;
      EXPECT_EQ(feeds.line_end(pos), after == std::string::npos ? text.size() : after)
          << "size " << text.size() << " pos " << pos;
    }
  }
}

TEST(AddressContextIndexes, AgreeWithScansOnRandomTexts) {
  static const std::vector<std::string> kPieces = {
      "Hauptstraße", "Nádražní", "Lindenhof", "Berlin",  "Praha", "Seite", "Stará", "Ulice", "ul.",  "str.",
      "am",          "in",       "seit",      "lorem",   "12",    "7",     "123",   "4a",    "1234/5", "12/3a",
      "13/2024",     "12/2024",  "10115",     "😀",      "東京",  " ",     " ",     "  ",    "\n",   "\n",
      ", ",          "; ",       ": ",        "Adresse:", ".",    "\t",
      " Hauptstraße 12 ", " Nádražní 7", " Ulice 123 ", " Seite 12 ", " Lindenhof 1234/5a "};
  static const std::vector<std::string> kLabels = {"address", "address", "address", "person", "date"};
  static const std::vector<std::optional<SourceDetail>> kDetails = {
      std::nullopt, std::nullopt, SourceDetail::GazetteerExtension, SourceDetail::AddressContext,
      SourceDetail::CustomDenyList, SourceDetail::CustomRegex};
  std::mt19937 rng(20261214);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::size_t bare = 0, other = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    std::vector<std::size_t> cuts = {0};  // piece boundaries: character boundaries
    const std::size_t pieces = pick(round % 10 == 0 ? 400 : 80);
    for (std::size_t i = 0; i < pieces; ++i) {
      text += kPieces[pick(kPieces.size())];
      cuts.push_back(text.size());
    }
    Findings input;
    const std::size_t count = pick(round % 7 == 0 ? 60 : 12);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t first = pick(cuts.size());
      const std::size_t last = std::min(cuts.size() - 1, first + pick(5));  // often empty, nested or overlapping
      std::size_t start = cuts[first], end = cuts[last];
      const std::string& label = kLabels[pick(kLabels.size())];
      const auto detail = kDetails[pick(kDetails.size())];
      switch (pick(20)) {
        case 0: std::swap(start, end); break;           // inverted
        case 1: end = text.size() + 1 + pick(30); break;  // past the text
        case 2: start = text.size() + pick(5); end = start + pick(5); break;
        case 3: if (label != "address") ++end; break;    // maybe inside a character
        default: break;
      }
      input.push_back(spanning(start, end, label, detail));
    }
    SCOPED_TRACE(testing::Message() << "round " << round << " text \"" << text << "\"");
    for (const Finding& f : expect_same_as_scans(text, input)) ++(f.score == 0.75 ? bare : other);
    if (HasFailure()) return;
  }
  // The rounds reach the bare-number partners and the other rules, not only
  // empty results.
  EXPECT_GT(bare, 200u);
  EXPECT_GT(other, 200u);
}

// A caller that has found whether the text is well-formed hands that over
// instead of the refinement checking the text itself: the findings (or the
// error) must be those of the refinement that checks, on well-formed texts
// and on texts with stray lead, continuation and invalid bytes (whose unit
// windows differ from the well-formed walks'), with windows few and many
// for the text's length.
TEST(AddressContext, TextCheckedByTheCallerAnswersAsTheOwnCheck) {
  static const std::vector<std::string> kPieces = {
      "Hauptstraße", "Nádražní", "Berlin", "Ulice", "ul.", "12", "7", "1234/5", "12/3a", "10115", "😀", " ", " ",
      "\n", ", ", "Adresse:", " Hauptstraße 12 ", " Lindenhof 1234/5a ", std::string(90, 'x'),
      std::string(40, '\x80'), "\xff", "\xc3", "\xe2\x82"};
  std::mt19937 rng(20261218);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::size_t found = 0, ill_formed = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    std::vector<std::size_t> cuts = {0};
    // Most rounds well-formed; every third one may take the stray bytes.
    const std::size_t choices = round % 3 == 0 ? kPieces.size() : kPieces.size() - 4;
    for (std::size_t i = pick(round % 10 == 0 ? 300 : 60); i > 0; --i) {
      text += kPieces[pick(choices)];
      cuts.push_back(text.size());
    }
    Findings input;
    for (std::size_t i = pick(round % 5 == 0 ? 40 : 6); i > 0; --i) {
      const std::size_t first = pick(cuts.size());
      const std::size_t last = std::min(cuts.size() - 1, first + pick(4));
      input.push_back(spanning(cuts[first], cuts[last], i % 4 == 0 ? "person" : "address", std::nullopt));
    }
    const bool utf8 = vk::unicode::is_valid_utf8(text);
    ill_formed += utf8 ? 0 : 1;
    SCOPED_TRACE(testing::Message() << "round " << round << " text \"" << text << "\"");
    auto own = refine_address_context(data(), text, input);
    auto told = refine_address_context(data(), text, input, utf8);
    ASSERT_EQ(own.has_value(), told.has_value());
    if (!own) {
      EXPECT_EQ(own.error().message(), told.error().message());
      continue;
    }
    ASSERT_EQ(*own, *told);
    found += own->size();
  }
  EXPECT_GT(found, 300u);
  EXPECT_GT(ill_formed, 500u);
}

TEST(AddressContextIndexes, ManyAnchorsOnLongLines) {
  // Every "Berlin" an address: bare numbers partner with the nearest anchor
  // on the same line, before or after them, never across a line feed, and a
  // value overlapping an anchor is no new finding.
  const std::vector<std::pair<std::string, std::size_t>> units = {
      {"Berlin 12 ", 0}, {"Hauptstraße 12 Berlin ", 400}, {"Berlin\nHauptstraße 12 ", 399},
      {"Lindenhof 7 😀 Berlin ", 400}};
  for (const auto& [unit, expected] : units) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += unit;
    Findings input;
    for (auto at = text.find("Berlin"); at != std::string::npos; at = text.find("Berlin", at + 1)) {
      input.push_back(spanning(at, at + 6, "address", std::nullopt));
    }
    SCOPED_TRACE(unit);
    EXPECT_EQ(expect_same_as_scans(text, input).size(), expected);
  }
}

// The slash-number search that looks only around each "/" gives find_iter's
// matches: digits of other scripts, runs of slashes, dates, long digit
// runs, matches ending on the slice edge, and random slices of those pieces.
TEST(AddressContextSearch, SlashMatchesAreTheWholeSliceMatches) {
  testing_screened::expect_same_matches(
      data().slash_house_number, slash_number_matches, {
          "", "no slash here", "/", "//", "12/05/2024", "am 12/05/2024 in Haus 12/3a",
          "Hauptstr. 12/3a, 1234/56 und 15/123", "1/2/3/4/5a", "abc12345/67 x", "9999/1a", "13/123", "12/123",
          "1/" + std::string(100, '9') + "b",
          "\xd9\xa3\xd9\xa4\xd9\xa5/\xd9\xa6\xd9\xa7 x",  // Arabic-Indic digits
          "12/\xef\xbc\x93\xef\xbc\x94" "a",                    // full-width digits
          "Haus \xf0\x9d\x9f\x8f\xf0\x9d\x9f\x90\xf0\x9d\x9f\x91\xf0\x9d\x9f\x92/5a",  // four 4-byte digits
          "\xc3\xa9" "12/3b\xc3\xa9", "x 13/1234 y 9999/1a z 5/5", "12/3a4/5b", "Nr. 7/12b/3",
          [] {  // slashes far apart, then many close together
            std::string s = std::string(300, 'x') + " 12/3a " + std::string(300, 'y') + " 1234/56 ";
            for (int i = 0; i < 40; ++i) s += "1/2/34/5a 13/123 ";
            return s;
          }(),
      },
      {"1", "2", "9", "/", "a", "B", " ", "\xd9\xa3", "\xf0\x9d\x9f\x8f", "\xc3\xa9", "-", "\n", "12/"}, 24, 150);
}

// The bare-number matches read from the digits after white space are
// find_iter's: words of other scripts and cases (a title-case or modifier
// letter breaks the word), white space and digits of more than one byte,
// four-digit runs, a word character after the digits, the slice edges,
// ill-formed bytes (left to find_iter), and random texts of those pieces.
TEST(AddressContextSearch, BareMatchesAreTheWholeSliceMatches) {
  testing_screened::expect_same_matches(
      data().bare_house_number,
      [](const CompiledRegex& regex, std::string_view slice) {
        return bare_number_matches(regex, slice, vk::unicode::is_valid_utf8(slice));
      },
      {
          "", "Hauptstrasse 12", "Hauptstrasse 1234", "Hauptstrasse 12a", "Hauptstrasse 12_", "Hauptstrasse 12-3",
          " Rosenweg  44\n", "\tMain 5\nFoo Bar 123, Lindenweg 7", "Ab 1", "Abc 1 Def 2 Ghi 3", "ABc 1", "aBc 1",
          "xHauptweg 12", "-Hauptweg 12", "Weg\xe2\x80\x83Gasse 7 und\xe2\x80\x83Gasse 8", "\xc3\x84\x62\x63 9",
          " \xc3\x84\xc3\xb6\xc3\xbc 7", "\xc2\x85Weg 9", "Weg\xc2\xa0\xd9\xa3\xd9\xa4", "Weg 1\xd9\xa3\xd9\xa4\xd9\xa5",
          "Weg 12\xc2\xb2", "Weg 12\xcc\x81", "Ab\xc7\x85" "c 5", "Abc\xca\xb0 5", "Am 3. Mai, Rosenweg 44 und 1 2 3",
          "Hauptstrasse 12\xff", "\xffHauptstrasse 12 Weg 3",
      },
      {"A", "b", "C", "de", "\xc3\x84", "\xc3\xb6", "\xc7\x85", "\xca\xb0", " ", "  ", "\t", "\n", "\xc2\xa0",
       "\xe2\x80\x83", "1", "23", "\xd9\xa3", "\xc2\xb2", "_", "-", ",", ".", " Weg ", " Rosenweg ", "\n\xc3\x84" "bc  ",
       " Weg 7", "Weg 1234 ", "xxxxxxxxxxxxxxx", "Lindenweg\t", "Gasse 12 und 123456789 17"},
      12, 300);
}

// A bare-number match of a slice of whole lines is the match the search of
// the full text from its start finds exactly when the shortcut says so:
// slices opened by a line that a capitalised word begins (the slice's "^"
// holds there, the text's does not) or by white space, the text's first
// line, CRLF and blank lines, letters and white space of more than one
// byte, and ill-formed bytes.
TEST(AddressContextSearch, BareMatchOfLinesOpensInTextAsTheSearchSays) {
  const CompiledRegex& regex = data().bare_house_number;
  static const std::vector<std::string> kPieces = {
      "Rosenweg", "\xc3\x84u\xc3\x9f" "ere", "Gasse", "am", " ", "  ", "\t", "\xe2\x80\x83", "\xc2\xa0", "12", "7",
      "1234",     "a",                       ",",     ".",  "\n", "\n", "\r\n", "\n\n", "\xff", " Gasse 7", "Weg 12"};
  std::mt19937 rng(4848);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::size_t opens = 0, refused = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const std::size_t pieces = 1 + pick(40);
    for (std::size_t i = 0; i < pieces; ++i) text += kPieces[pick(kPieces.size())];
    std::vector<std::size_t> starts = {0}, ends;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\n') continue;
      ends.push_back(i);
      starts.push_back(i + 1);
    }
    ends.push_back(text.size());
    const std::size_t first = pick(starts.size());
    const std::size_t last = first + pick(starts.size() - first);
    const std::size_t from = starts[first], to = ends[last];
    const std::string_view slice = std::string_view(text).substr(from, to - from);
    for (const vk::regex::Match& m : bare_number_matches(regex, slice, vk::unicode::is_valid_utf8(slice))) {
      const std::size_t s = from + m.start, e = from + m.end;
      const auto full = regex.search(vk::regex::Input(text, s, text.size(), vk::regex::Anchored::Yes));
      const bool expected = full && full->start == s && full->end == e;
      EXPECT_EQ(bare_number_opens_in_text(text, s), expected) << "text \"" << text << "\" match at " << s;
      ++(expected ? opens : refused);
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(opens, 200u);
  EXPECT_GT(refused, 50u);
}

// The bare-number value taken from the match span is the one the capture
// search gives, for matches opened by the text start or by a white-space
// character of one to three bytes.
TEST(AddressContextSearch, BareNumberValueIsTheCapturedGroup) {
  const CompiledRegex& regex = data().bare_house_number;
  const auto group = regex.group_index(0, "value");
  ASSERT_TRUE(group.has_value());
  const std::vector<std::string> texts = {
      "Hauptstrasse 12", " Hauptstrasse 12", "\tMain 5\nFoo Bar 123, Lindenweg 7", "x\xc2\xa0" "Berlin 10",
      "Weg\xe2\x80\x83Gasse 7 und\xe2\x80\x83Gasse 8", "\xc3\x84\x62\x63 9", " \xc3\x84\xc3\xb6\xc3\xbc 7",
      "Am 3. Mai, Rosenweg  44\n\nRosenweg 1234", "\xc2\x85Weg 9",
  };
  std::size_t checked = 0;
  for (const std::string& text : texts) {
    auto it = regex.find_iter(vk::regex::Input(text));
    while (auto m = it.next()) {
      auto caps = regex.captures(vk::regex::Input(text, m->start, text.size(), vk::regex::Anchored::Yes));
      ASSERT_TRUE(caps && caps->groups[*group]) << text;
      const auto value = bare_number_value(regex, *group, text, m->start, m->end);
      ASSERT_TRUE(value.has_value()) << text;
      EXPECT_EQ(value->first, caps->groups[*group]->start) << text;
      EXPECT_EQ(value->second, caps->groups[*group]->end) << text;
      ++checked;
    }
  }
  EXPECT_GE(checked, texts.size());
}

}  // namespace
}  // namespace vk::core
