// Placeholder tokens, session placeholder rules, plain numbering and
// allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <span>
#include <string_view>

#include "../internal.hpp"

namespace vk::core {
namespace {

std::vector<std::string> tokens_of(std::string_view text) {
  std::vector<std::string> out;
  PlaceholderScan scan;
  while (auto span = next_placeholder_token(text, scan))
    out.emplace_back(text.substr(span->start, span->end - span->start));
  return out;
}

// The obvious reading of the token rule, used to cross-check the scanner.
std::vector<std::string> tokens_reference(std::string_view text) {
  std::vector<std::string> out;
  bool has_open = false;
  std::size_t open = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') {
      open = i;
      has_open = true;
    } else if (text[i] == ']') {
      if (has_open) {
        std::string inner(text.substr(open + 1, i - open - 1));
        bool ok = !inner.empty() && inner.find_first_of(" \t\n") == std::string::npos;
        auto u = inner.rfind('_');
        ok = ok && u != std::string::npos && u > 0 && u + 1 < inner.size() && inner[u + 1] != '0';
        for (std::size_t k = u + 1; ok && k < inner.size(); ++k) ok = inner[k] >= '0' && inner[k] <= '9';
        if (ok) out.push_back("[" + inner + "]");
      }
      has_open = false;
    }
  }
  return out;
}

TEST(PlaceholderTokens, ShapeTable) {
  const std::pair<std::string, bool> cases[] = {
      {"[PERSON_1]", true},       {"[x_7]", true},          {"[A_B_s%5F1_12]", true},
      {"[PERSON_01]", false},     {"[PERSON_]", false},     {"[_7]", false},
      {"[PERSON 1_2]", false},    {"[]", false},            {"[PERSON]", false},
      {"[P\xC2\xA0X_1]", false},  {"[Pé_10]", true},        {"[P_1a]", false},
      {"[P_0]", false},           {"[__1]", true},          {"[P\xE2\x80\xA8X_1]", false},
  };
  for (const auto& [text, token] : cases) {
    auto found = tokens_of(text);
    EXPECT_EQ(found.size(), token ? 1u : 0u) << text;
  }
}

TEST(PlaceholderTokens, LaterOpenBracketWinsAndScanResumes) {
  EXPECT_EQ(tokens_of("[[NAME_1]"), std::vector<std::string>{"[NAME_1]"});
  EXPECT_EQ(tokens_of("[A_1] x [B_2]]"), (std::vector<std::string>{"[A_1]", "[B_2]"}));
  EXPECT_EQ(tokens_of("[A [B_2]"), std::vector<std::string>{"[B_2]"});
  EXPECT_EQ(tokens_of("[A_1 ] [B_3]"), std::vector<std::string>{"[B_3]"});
  EXPECT_TRUE(tokens_of("A_1] [").empty());
}

// Texts of fewer than `max_pieces` pieces drawn from `pieces` by a fixed
// generator, each scanned as the reference scanner does.
void expect_scanner_agrees(std::span<const std::string_view> pieces, int max_pieces, int rounds,
                           std::uint32_t seed) {
  for (int round = 0; round < rounds; ++round) {
    std::string text;
    for (int i = 0; i < round % max_pieces; ++i) {
      seed = seed * 1103515245u + 12345u;
      text.append(pieces[(seed >> 16) % pieces.size()]);
    }
    ASSERT_EQ(tokens_of(text), tokens_reference(text)) << text;
  }
}

TEST(PlaceholderTokens, ScannerAgreesWithReferenceOnGeneratedTexts) {
  const std::string_view alphabet[] = {"[", "]", "_", "1", "0", "A", " ", "9"};
  expect_scanner_agrees(alphabet, 17, 3000, 12345);
}

// Longer texts, mostly without brackets, so that the scan passes whole
// eight-byte blocks; a backslash (between the two brackets in ASCII) and
// non-ASCII bytes must not count as brackets (the lead byte of U+06DB, DB,
// is "[" with the high bit set).
TEST(PlaceholderTokens, ScannerAgreesWithReferenceAcrossEightByteBlocks) {
  const std::string_view pieces[] = {"[",        "]",    "_1",   "A",    " ", "\\", "\xC3\xA9", "\xDB\x9B",
                                     "wordword", "x_12", "[B_3]"};
  expect_scanner_agrees(pieces, 23, 2000, 777);
}

TEST(PlaceholderTokens, SetsAndCounts) {
  std::string text = "[B_1] [A_1] [B_1] [B_1x]";
  EXPECT_EQ(collect_placeholder_tokens(text), (TokenSet{"[A_1]", "[B_1]"}));
  EXPECT_EQ(count_placeholder_tokens(text), (TokenCounts{{"[A_1]", 1}, {"[B_1]", 2}}));
}

TEST(SessionRules, PlaceholderComponent) {
  const std::pair<std::string, bool> cases[] = {
      {"EMAIL", true},           {std::string(128, 'A'), true}, {std::string(129, 'A'), false},
      {"", false},               {"A B", false},                {"A[", false},
      {"]", false},              {"A\xC2\xA0" "B", false},      {"É_X", true},
  };
  for (const auto& [value, ok] : cases) {
    auto r = validate_placeholder_component("label_key", value);
    EXPECT_EQ(r.has_value(), ok) << value;
    if (!r) {
      EXPECT_EQ(r.error().message(),
                "Invalid redaction session state: label_key is not a valid placeholder component");
    }
  }
  EXPECT_EQ(validate_placeholder_component("counter label", "").error().message(),
            "Invalid redaction session state: counter label is not a valid placeholder component");
}

TEST(SessionRules, FragmentAndSessionPlaceholder) {
  EXPECT_EQ(session_placeholder_fragment("x_y_z"), "x%5Fy%5Fz");
  EXPECT_EQ(session_placeholder_fragment("abc"), "abc");
  const std::pair<std::string, bool> cases[] = {
      {"[X_s%5F1_4]", true},      {"[X_s_1_4]", false},      {"[_s%5F1_4]", false},
      {"[A_B_s%5F1_x]", true},    {"[X_s%5F1]", false},      {"X_s%5F1_4", false},
      {"[X_s%5F1_]", true},       {"[X_s%5F12_4]", false},   {"[", false},
  };
  for (const auto& [token, yes] : cases) EXPECT_EQ(is_session_placeholder("s_1", token), yes) << token;
  EXPECT_TRUE(is_session_placeholder("abc", "[EMAIL_ADDRESS_abc_3]"));
}

TEST(SessionRules, ReservedPlaceholders) {
  auto r = check_text_for_reserved_placeholders("s_1", "see [B_s%5F1_2] and [A_s%5F1_1] [P_1]");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "Input contains a placeholder reserved by this redaction session: [A_s%5F1_1]");
  EXPECT_TRUE(check_text_for_reserved_placeholders("s_1", "[P_1] [X_other_1]"));
}

TEST(SessionRules, MappingWriter) {
  std::string out;
  write_session_mapping(out, {"K", "n\"t", "[K_s_1]", "a\nb"});
  EXPECT_EQ(out,
            R"({"label_key":"K","normalized_text":"n\"t","placeholder":"[K_s_1]","original":"a\nb"})");
}

// Views `label` and `text`, which outlive the entity.
RedactionEntity entity(std::string_view label, std::string_view text, std::uint32_t start) {
  return RedactionEntity{label, text, std::nullopt, start,
                         start + static_cast<std::uint32_t>(text.size())};
}

TEST(PlainNumbering, PlaceholderForm) {
  struct Case {
    std::string_view key;
    std::uint64_t number;
    std::string_view placeholder;
  };
  const Case cases[] = {
      {"PERSON", 1, "[PERSON_1]"},
      {"EMAIL_ADDRESS", 10, "[EMAIL_ADDRESS_10]"},
      {"", 7, "[_7]"},
      {"STRA\xC3\x9F" "E", 42, "[STRA\xC3\x9F" "E_42]"},
      {"X", std::numeric_limits<std::uint64_t>::max(), "[X_18446744073709551615]"},
  };
  for (const Case& c : cases) EXPECT_EQ(redaction::plain_placeholder(c.key, c.number), c.placeholder) << c.key;
}

TEST(PlainNumbering, SkipsInputTokensAndSharesIdentities) {
  std::string text = "[EMAIL_ADDRESS_3] a@x b@x A@X c@x d@x";
  std::vector<RedactionEntity> entities = {
      entity("email address", "b@x", 22),  // given out of order
      entity("email address", "a@x", 18),
      entity("Email Address", "A@X", 26),
      entity("email address", "c@x", 30),
      entity("email address", "d@x", 34),
  };
  auto a = redaction::number_plain_placeholders(entities, text);
  auto ph = [&](std::size_t i) { return a.placeholders[a.placeholder_of[i]]; };
  EXPECT_EQ(ph(1), "[EMAIL_ADDRESS_1]");
  EXPECT_EQ(ph(0), "[EMAIL_ADDRESS_2]");
  EXPECT_EQ(ph(2), "[EMAIL_ADDRESS_1]");  // same key, same value
  EXPECT_EQ(ph(3), "[EMAIL_ADDRESS_4]");  // 3 is in the text
  EXPECT_EQ(ph(4), "[EMAIL_ADDRESS_5]");
  EXPECT_EQ(a.placeholders.size(), 4u);
}

TEST(PlainNumbering, CanonicalTextDecidesIdentity) {
  std::vector<RedactionEntity> entities = {
      {"person", "John Smith", std::nullopt, 0, 10},
      {"person", "he", std::string_view("John  SMITH"), 20, 22},
      {"person", "he", std::nullopt, 30, 32},
  };
  auto a = redaction::number_plain_placeholders(entities, std::string(40, 'x'));
  ASSERT_EQ(a.placeholders.size(), 2u);
  EXPECT_EQ(a.placeholders[a.placeholder_of[0]], "[PERSON_1]");
  EXPECT_EQ(a.placeholders[a.placeholder_of[1]], "[PERSON_1]");
  EXPECT_EQ(a.placeholders[a.placeholder_of[2]], "[PERSON_2]");
}

// Identities are grouped by a hash of their text first: two texts of one key
// with the same hash are still two identities. The pair collides under the
// 64-bit std::hash of libstdc++; elsewhere the test still checks the numbers.
TEST(PlainNumbering, TextsOfEqualHashStayApart) {
  const std::string a = "collisiontexta01";
  const std::string b = "rmwxoybseqF*eLse";
  std::vector<RedactionEntity> entities = {
      entity("widget", b, 17), entity("widget", a, 0), entity("widget", a, 34), entity("widget", b, 51)};
  auto n = redaction::number_plain_placeholders(entities, std::string(67, 'x'));
  auto ph = [&](std::size_t i) { return n.placeholders[n.placeholder_of[i]]; };
  EXPECT_EQ(ph(1), "[WIDGET_1]");
  EXPECT_EQ(ph(0), "[WIDGET_2]");
  EXPECT_EQ(ph(2), "[WIDGET_1]");
  EXPECT_EQ(ph(3), "[WIDGET_2]");
  EXPECT_EQ(n.placeholders.size(), 2u);
}

// The obvious numbering: walk the entities in start order, give each new
// (key, normalized text) the next free number of its key.
void expect_numbering_in_start_order(const std::vector<RedactionEntity>& entities,
                                     const std::string& text, int round) {
  auto a = redaction::number_plain_placeholders(entities, text);
  std::vector<std::size_t> order(entities.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return entities[x].start < entities[y].start; });
  std::map<EntityIdentity, std::string> given;
  std::map<std::string, std::uint64_t> counters;
  std::set<std::string> reserved;
  for (const std::string& token : collect_placeholder_tokens(text)) reserved.insert(token);
  for (std::size_t i : order) {
    const RedactionEntity& e = entities[i];
    const std::string key = placeholder_label_key(e.label);
    EntityIdentity identity{key, normalize_entity_text(e.label, e.canonical_text.value_or(e.text))};
    auto [it, fresh] = given.try_emplace(identity);
    if (fresh) {
      do it->second = "[" + key + "_" + std::to_string(++counters[key]) + "]";
      while (reserved.contains(it->second));
    }
    ASSERT_EQ(a.placeholders[a.placeholder_of[i]], it->second) << round << " " << i;
  }
  ASSERT_EQ(a.placeholders.size(), given.size()) << round;
}

// Many entities share few texts, labels that share a key among them, so
// identities repeat far apart and out of order.
TEST(PlainNumbering, AgreesWithNumberingInStartOrder) {
  std::mt19937 rng(5);
  const char* labels[] = {"person", "Person", "email address", "phone number"};
  const char* texts[] = {"Ann", "ann", "Bob", "A n n", "[PERSON_2]", "x@y", "X@Y", "555"};
  for (int round = 0; round < 200; ++round) {
    std::string text = round % 3 == 0 ? "[PERSON_2] [EMAIL_ADDRESS_1]" : "";
    std::vector<RedactionEntity> entities;
    for (std::size_t k = rng() % 60; k > 0; --k) {
      std::optional<std::string_view> canonical;
      if (rng() % 5 == 0) canonical = texts[rng() % std::size(texts)];
      std::uint32_t start = static_cast<std::uint32_t>(rng() % 30);
      entities.push_back({labels[rng() % std::size(labels)], texts[rng() % std::size(texts)], canonical,
                          start, start + 1});
    }
    expect_numbering_in_start_order(entities, text, round);
  }
}

// Labels taking turns, among them labels of one length and last byte ("ab",
// "cb") and others that the numbering's table of recent labels also puts
// in one place ("a", "xZ"), and labels of one key ("person", "Person"):
// each label keeps its own key whatever label came before it.
TEST(PlainNumbering, LabelsTakingTurnsKeepTheirKeys) {
  std::mt19937 rng(11);
  const char* labels[] = {"ab", "cb", "a", "xZ", "person", "Person", "date", "monetary amount"};
  const char* texts[] = {"Ann", "ann", "5 EUR", "3 May 2020", "x"};
  for (int round = 0; round < 300; ++round) {
    std::vector<RedactionEntity> entities;
    // Two or three labels in turn, as a text of amounts and dates gives,
    // or any label at each entity.
    const std::size_t turns = 2 + rng() % 2;
    const bool any = round % 4 == 0;
    std::size_t first = rng() % std::size(labels);
    for (std::size_t k = 0, count = rng() % 40; k < count; ++k) {
      const char* label = any ? labels[rng() % std::size(labels)] : labels[(first + k % turns * 3) % std::size(labels)];
      const auto start = static_cast<std::uint32_t>(k);
      entities.push_back(entity(label, texts[rng() % std::size(texts)], start));
    }
    expect_numbering_in_start_order(entities, "", round);
  }
}

// The empty label (its key is empty too) against the numbering's table of
// recent labels, whose unused places also hold an empty label: first of
// all, after a label of its place ("I"), between other labels, alone.
TEST(PlainNumbering, EmptyLabelKeepsItsKey) {
  const std::vector<std::vector<const char*>> runs = {
      {""},
      {"", ""},
      {"", "person", ""},
      {"person", "", "Person", ""},
      {"I", "", "I", ""},
      {"", "I", "", "date", "I"},
      {"date", "monetary amount", "", "date", "", "monetary amount"},
  };
  const char* texts[] = {"Ann", "ann", "5 EUR"};
  int round = 0;
  for (const auto& labels : runs) {
    std::vector<RedactionEntity> entities;
    for (std::size_t k = 0; k < labels.size(); ++k)
      entities.push_back(entity(labels[k], texts[k % std::size(texts)], static_cast<std::uint32_t>(k)));
    expect_numbering_in_start_order(entities, "", round++);
  }
}

// Hundreds to thousands of identities, given in start order or shuffled,
// with texts that differ in case or spacing only: the lookup table grows
// several times while earlier identities recur.
TEST(PlainNumbering, AgreesWithNumberingInStartOrderWithManyIdentities) {
  std::mt19937 rng(11);
  const char* labels[] = {"person", "PERSON", "organization", "email address"};
  for (int round = 0; round < 12; ++round) {
    const std::size_t pool = 50u << (round % 6);  // 50 .. 1600 distinct texts
    std::string text = round % 2 == 0 ? "[PERSON_7] [ORGANIZATION_1] [PERSON_40]" : "";
    std::vector<RedactionEntity> entities;
    std::deque<std::string> values;  // the entities' texts
    const std::size_t count = pool * 3;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t id = rng() % pool;
      std::string& value = values.emplace_back("Name" + std::to_string(id));
      if (rng() % 4 == 0) value = " name" + std::to_string(id) + " ";
      const auto start = static_cast<std::uint32_t>(round % 3 == 0 ? k : rng() % count);
      entities.push_back({labels[rng() % std::size(labels)], value, std::nullopt, start, start + 1});
    }
    expect_numbering_in_start_order(entities, text, round);
  }
}

// Values chosen so that their std::hash agree in the low 16 bits (a table
// indexed by those bits alone puts them all in one run of probes): repeated,
// in case and spacing variants, given shuffled, they are still numbered as in
// start order.
TEST(PlainNumbering, AgreesWithNumberingInStartOrderForHashesThatAgreeInLowBits) {
  std::hash<std::string_view> hash;
  const std::size_t low_bits = hash("v0") & 0xFFFF;
  std::vector<std::string> values;
  for (std::uint64_t i = 0; values.size() < 150; ++i) {
    std::string value = "v" + std::to_string(i);
    if ((hash(value) & 0xFFFF) == low_bits) values.push_back(std::move(value));
  }
  std::mt19937 rng(17);
  const char* labels[] = {"person", "Person", "organization"};
  for (int round = 0; round < 4; ++round) {
    std::vector<RedactionEntity> entities;
    std::deque<std::string> texts;  // the entities' texts
    const std::size_t count = values.size() * 4;
    for (std::size_t k = 0; k < count; ++k) {
      std::string& value = texts.emplace_back(values[rng() % values.size()]);
      if (rng() % 5 == 0) value = " " + value + " ";
      const auto start = static_cast<std::uint32_t>(round == 0 ? k : rng() % count);
      entities.push_back({labels[rng() % std::size(labels)], value, std::nullopt, start, start + 1});
    }
    expect_numbering_in_start_order(entities, round % 2 ? "[PERSON_3]" : "", round);
  }
}

TEST(Assignments, LookupComparesAllThreeFieldsExactly) {
  redaction::Assignments a;
  redaction::push_placeholder_assignment(a, {"ab", "c", std::nullopt, 0, 1}, "[P_1]");
  redaction::push_placeholder_assignment(a, {"a", "bc", std::nullopt, 0, 1}, "[P_2]");
  redaction::push_placeholder_assignment(a, {"a", "bc", std::string(""), 0, 1}, "[P_3]");
  redaction::push_placeholder_assignment(a, {"a", "bc", std::string("x"), 0, 1}, "[P_4]");
  struct Case {
    std::string label, text;
    std::optional<std::string> canonical;
    const char* placeholder;
  };
  const Case cases[] = {
      {"ab", "c", std::nullopt, "[P_1]"},  {"a", "bc", std::nullopt, "[P_2]"},
      {"a", "bc", "", "[P_3]"},            {"a", "bc", "x", "[P_4]"},
      {"a", "bcx", std::nullopt, nullptr}, {"A", "bc", std::nullopt, nullptr},
      {"ab", "c", "", nullptr},
  };
  for (const Case& c : cases) {
    const std::string* found = redaction::find_assigned_placeholder(a, c.label, c.text, c.canonical);
    if (c.placeholder) {
      ASSERT_NE(found, nullptr) << c.label << "|" << c.text;
      EXPECT_EQ(*found, c.placeholder);
    } else {
      EXPECT_EQ(found, nullptr) << c.label << "|" << c.text;
    }
  }
  EXPECT_EQ(a.size(), 4u);
}

class NoSession final : public SessionPlaceholderStore {
 public:
  std::set<std::string, std::less<>> placeholders;
  std::string_view session_id() const override { return "s_1"; }
  std::optional<std::string_view> placeholder_for(const EntityIdentity&) const override { return {}; }
  std::optional<std::string_view> original_of(std::string_view p) const override {
    if (placeholders.contains(p)) return std::string_view("x");
    return {};
  }
  std::optional<std::uint32_t> counter(std::string_view) const override { return {}; }
  std::size_t counter_count() const override { return 0; }
  std::size_t mapping_count() const override { return 0; }
  std::uint64_t serialized_len() const override { return 0; }
  void commit(SessionRunChanges) override {}
};

TEST(Allocation, SkipsExistingAndReservedAndReservesTheResult) {
  NoSession store;
  store.placeholders = {"[K_s%5F1_1]"};
  TokenSet reserved{"[K_s%5F1_2]"};
  auto a = redaction::allocate_session_placeholder({"K", &store, &reserved, "s_1", 0});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->placeholder, "[K_s%5F1_3]");
  EXPECT_EQ(a->number, 3u);
  EXPECT_TRUE(reserved.contains("[K_s%5F1_3]"));
  auto b = redaction::allocate_session_placeholder({"K", &store, &reserved, std::nullopt, 0});
  EXPECT_EQ(b->placeholder, "[K_1]");

  auto last = redaction::allocate_session_placeholder({"K", &store, &reserved, "s_1", 4294967294u});
  EXPECT_EQ(last->placeholder, "[K_s%5F1_4294967295]");
  auto none = redaction::allocate_session_placeholder({"K", &store, &reserved, "s_1", 4294967295u});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "Redaction session placeholder counter is exhausted for label: K");
  reserved.insert("[K_s%5F1_4294967295]");
  auto taken = redaction::allocate_session_placeholder({"K", &store, &reserved, "s_1", 4294967294u});
  EXPECT_FALSE(taken);
}

}  // namespace
}  // namespace vk::core
