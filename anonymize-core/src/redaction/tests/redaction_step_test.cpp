// The redaction step: operators, overlaps, masks, placeholders and the
// session branch against a simple in-memory store.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

#include "../internal.hpp"

namespace vk::core {
namespace {

// The entity views `text`, `label` and `canonical`, which outlive it.
RedactionEntity ent(std::string_view text, std::string_view label, std::uint32_t start, std::uint32_t end,
                    std::optional<std::string_view> canonical = std::nullopt) {
  // Offsets are bytes and `end` is exclusive, so the entity's text is a view of `end - start`
  // bytes straight out of `text`. Passing a temporary string as `text` would leave that view
  // dangling after the statement.
  return RedactionEntity{label, text.substr(start, end - start), canonical, start, end};
}

// `n` counts grapheme clusters, not bytes, and each masked cluster is replaced by one copy of
// `ch`, which may itself be several bytes long. With `from_end` the count runs backwards from the
// last cluster of the entity.
RedactionOperator mask(std::string ch, std::uint32_t n, bool from_end) {
  return RedactionOperator{OperatorKind::Mask, MaskOperator{std::move(ch), n, from_end}};
}
// The mask settings stay at their defaults, since the kinds built through here (Replace, Redact,
// Keep) do not mask.
RedactionOperator kind(OperatorKind k) { return RedactionOperator{k, {}}; }

// For runs that should succeed. A failure is recorded with its message and an empty output is
// returned, so the calling test goes on and its own comparisons fail as well instead of
// dereferencing an error. Tests that expect an error call `redact_resolved_entities` directly.
RedactionOutput run(std::string_view text, const std::vector<RedactionEntity>& entities,
                    const OperatorConfig& ops = {}, SessionPlaceholderStore* store = nullptr) {
  auto out = redact_resolved_entities(text, entities, ops, store);
  EXPECT_TRUE(out) << (out ? "" : out.error().message());
  return out ? *out : RedactionOutput{};
}

// An entity views its finding's label and texts: one is made from a finding
// that stays, never from one about to go.
template <class F>
concept MakesEntity = requires(F&& f) { redaction_entity(std::forward<F>(f)); };
// `std::forward` turns these two into lvalues, const and non-const, and both must be accepted.
static_assert(MakesEntity<const Finding&> && MakesEntity<Finding&>);
// `Finding` and `Finding&&` both forward as an rvalue. Should an overload start to accept one, the
// entity's views would point into a destroyed finding, and this assertion stops the build first.
static_assert(!MakesEntity<Finding> && !MakesEntity<Finding&&>);

TEST(RedactionStep, NoEntitiesLeavesTextUnchanged) {
  RedactionOutput out = run("hello [X_1]", {});
  // Without a session store, a token already present in the input is no error and is copied
  // through. With no entities both maps and the replacement list stay empty.
  EXPECT_EQ(out, (RedactionOutput{"hello [X_1]", {}, {}, {}, 0}));
}

TEST(RedactionStep, OperatorTable) {
  const std::string text = "Mail bob@x.org now";
  struct Case {
    const char* name;
    std::optional<RedactionOperator> op;
    std::string redacted;
    std::vector<RedactionMapEntry> map;
    OperatorKind kind;
  };
  const Case cases[] = {
      {"no entry", std::nullopt, "Mail [EMAIL_ADDRESS_1] now", {{"[EMAIL_ADDRESS_1]", "bob@x.org"}}, OperatorKind::Replace},
      {"replace", kind(OperatorKind::Replace), "Mail [EMAIL_ADDRESS_1] now", {{"[EMAIL_ADDRESS_1]", "bob@x.org"}}, OperatorKind::Replace},
      {"redact", kind(OperatorKind::Redact), "Mail <gone> now", {}, OperatorKind::Redact},
      {"keep", kind(OperatorKind::Keep), "Mail bob@x.org now", {}, OperatorKind::Keep},
      {"mask first 3", mask("*", 3, false), "Mail ***@x.org now", {}, OperatorKind::Mask},
      {"mask last 3", mask("#", 3, true), "Mail bob@x.### now", {}, OperatorKind::Mask},
      {"mask more than length", mask("*", 100, false), "Mail ********* now", {}, OperatorKind::Mask},
      {"mask with a cluster", mask("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1, false), "Mail \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDob@x.org now", {}, OperatorKind::Mask},
  };
  for (const Case& c : cases) {
    OperatorConfig ops;
    ops.redact_string = "<gone>";
    // The "no entry" case leaves the operator table empty, which must give the same result as an
    // explicit Replace. The table is keyed by the label as written, not by the EMAIL_ADDRESS key
    // derived from it.
    if (c.op) ops.operators.emplace("email address", *c.op);
    RedactionOutput out = run(text, {ent(text, "email address", 5, 14)}, ops);
    EXPECT_EQ(out.redacted_text, c.redacted) << c.name;
    // The map from placeholder back to original is filled for Replace alone. The other kinds write
    // no placeholder into the text, so there is nothing to map back.
    EXPECT_EQ(out.redaction_map, c.map) << c.name;
    ASSERT_EQ(out.operator_map.size(), 1u) << c.name;
    EXPECT_EQ(out.operator_map[0].kind, c.kind) << c.name;
    // A number is given out whatever the operator, so even a kept or masked entity is listed under
    // the placeholder it would have had.
    EXPECT_EQ(out.operator_map[0].placeholder, "[EMAIL_ADDRESS_1]") << c.name;
    EXPECT_EQ(out.entity_count, 1u) << c.name;
  }
}

TEST(RedactionStep, LabelLookupIsExact) {
  const std::string text = "a@b";
  OperatorConfig ops;
  ops.operators.emplace("Email", kind(OperatorKind::Keep));
  // "Email" and "email" lead to the same key, EMAIL, but the operator table compares the labels
  // themselves. The Keep entry is therefore not found and the default Replace applies.
  EXPECT_EQ(run(text, {ent(text, "email", 0, 3)}, ops).redacted_text, "[EMAIL_1]");
}

TEST(RedactionStep, ReplacementsListEverySubstitution) {
  const std::string text = "x a@b y a@b z";
  // The entities come in reverse order, yet the replacements must come out sorted by start. Both
  // hold the same value and share one placeholder, so each map has one entry, while the
  // replacement list and `entity_count` count the two occurrences.
  RedactionOutput out = run(text, {ent(text, "email", 8, 11), ent(text, "email", 2, 5)});
  EXPECT_EQ(out.redacted_text, "x [EMAIL_1] y [EMAIL_1] z");
  EXPECT_EQ(out.redaction_map, (std::vector<RedactionMapEntry>{{"[EMAIL_1]", "a@b"}}));
  EXPECT_EQ(out.replacements,
            (std::vector<TextReplacement>{{"[EMAIL_1]", 2, 5}, {"[EMAIL_1]", 8, 11}}));
  EXPECT_EQ(out.operator_map.size(), 1u);
  EXPECT_EQ(out.entity_count, 2u);
}

TEST(RedactionStep, DroppedOverlapsStillConsumeNumbers) {
  const std::string text = "abcdefghij.........bbbbbbb";
  // Numbers are given before overlaps are resolved. The spans get 1, 2 and 3 in start order; then
  // 3..10 is dropped because it starts before the first one ends at 7. The last entity keeps
  // number 3, leaving a gap at 2.
  RedactionOutput out = run(text, {ent(text, "email", 0, 7), ent(text, "email", 3, 10),
                                   ent(text, "email", 19, 26)});
  EXPECT_EQ(out.redacted_text, "[EMAIL_1]hij.........[EMAIL_3]");
  EXPECT_EQ(out.entity_count, 2u);
}

TEST(RedactionStep, OverlapRulePerGroup) {
  const std::string text = "0123456789";
  // Touching spans are both kept; of equal starts the first wins.
  RedactionOutput out = run(text, {ent(text, "a", 0, 3), ent(text, "b", 3, 5), ent(text, "c", 3, 9)});
  EXPECT_EQ(out.redacted_text, "[A_1][B_1]56789");
  EXPECT_EQ(out.entity_count, 2u);
}

TEST(RedactionStep, KeepAndReplaceOverTheSameSpan) {
  const std::string text = "call 5551234";
  OperatorConfig ops;
  ops.operators.emplace("number", kind(OperatorKind::Keep));
  // Overlaps are resolved separately for Keep and for Replace, so neither entity pushes the other
  // out and both are counted. In the text the replacement prevails, since keeping contributes no
  // change of its own.
  RedactionOutput out = run(text, {ent(text, "number", 5, 12), ent(text, "phone", 5, 12)}, ops);
  EXPECT_EQ(out.redacted_text, "call [PHONE_1]");
  EXPECT_EQ(out.entity_count, 2u);
  EXPECT_EQ(out.operator_map, (std::vector<OperatorMapEntry>{{"[NUMBER_1]", OperatorKind::Keep},
                                                             {"[PHONE_1]", OperatorKind::Replace}}));
}

TEST(RedactionStep, MaskPiecesInsideReplacedRangeDisappear) {
  const std::string text = "abcdefghij";
  OperatorConfig ops;
  ops.operators.emplace("m", mask("*", 10, false));
  // The mask yields six one-character pieces for 0..6, its count of 10 being cut to the span. The
  // replacement covers 3..8 and removes the pieces at 3, 4 and 5. Three stars and one placeholder
  // remain, hence the four replacements checked below.
  RedactionOutput out = run(text, {ent(text, "m", 0, 6), ent(text, "r", 3, 8)}, ops);
  EXPECT_EQ(out.redacted_text, "***[R_1]ij");
  EXPECT_EQ(out.entity_count, 2u);
  EXPECT_EQ(out.replacements.size(), 4u);

  // A mask wholly under a replacement still counts and is listed.
  RedactionOutput hidden = run(text, {ent(text, "m", 4, 6), ent(text, "r", 3, 8)}, ops);
  EXPECT_EQ(hidden.redacted_text, "abc[R_1]ij");
  EXPECT_EQ(hidden.entity_count, 2u);
  EXPECT_EQ(hidden.operator_map.size(), 2u);
}

TEST(RedactionStep, MasksCountGraphemeClusters) {
  // "Žluťouč" written with combining marks: seven clusters, two of them
  // accented letters of two code points each.
  const std::string word = "Z\xCC\x8Clut\xCC\x8Couc";
  const std::string text = word + "!";
  struct Case {
    std::uint32_t n;
    bool from_end;
    std::string expected;
  };
  const Case cases[] = {
      {3, true, "Z\xCC\x8Clut\xCC\x8C***!"},
      {2, false, "**ut\xCC\x8Couc!"},
      {5, true, "Z\xCC\x8Cl*****!"},
      {7, false, "*******!"},
      {99, true, "*******!"},
  };
  for (const Case& c : cases) {
    OperatorConfig ops;
    ops.operators.emplace("word", mask("*", c.n, c.from_end));
    // The word is 11 bytes but seven clusters, so a mask that counted bytes or code points would
    // split the accented letters. For example, the last five clusters are "u", the accented "t",
    // "o", "u" and "c", leaving the accented "Z" and the "l".
    RedactionOutput out = run(text, {ent(text, "word", 0, static_cast<std::uint32_t>(word.size()))}, ops);
    EXPECT_EQ(out.redacted_text, c.expected) << c.n << c.from_end;
    // A mask lists one replacement for each masked cluster, so a count of 99 gives seven entries
    // here.
    EXPECT_EQ(out.replacements.size(), std::min<std::size_t>(c.n, 7));
  }
}

TEST(RedactionStep, RedactUsesTheRedactString) {
  const std::string text = "ab";
  OperatorConfig ops;
  ops.operators.emplace("x", kind(OperatorKind::Redact));
  RedactionOutput out = run(text, {ent(text, "x", 0, 1)}, ops);
  // "[REDACTED]" is the default text when the configuration sets none. It is the same for
  // different values, so it gets no entry in the redaction map.
  EXPECT_EQ(out.redacted_text, "[REDACTED]b");
  EXPECT_TRUE(out.redaction_map.empty());
  EXPECT_EQ(out.replacements, (std::vector<TextReplacement>{{"[REDACTED]", 0, 1}}));
}

TEST(RedactionStep, CanonicalTextIsTheRecordedOriginal) {
  const std::string text = "John Smith met him";
  // The second entity covers "him" but carries the canonical text "John Smith". That text decides
  // its identity, so it shares number 1, and the map records the name instead of the pronoun.
  RedactionOutput out = run(text, {ent(text, "person", 0, 10), ent(text, "person", 15, 18, "John Smith")});
  EXPECT_EQ(out.redacted_text, "[PERSON_1] met [PERSON_1]");
  EXPECT_EQ(out.redaction_map, (std::vector<RedactionMapEntry>{{"[PERSON_1]", "John Smith"}}));
}

TEST(RedactionStep, SpanErrors) {
  const std::string text = "a\xC3\xA9z";  // "aéz": byte 2 is inside "é"
  struct Case {
    std::uint32_t start, end;
    std::string message;
  };
  const Case cases[] = {
      {1, 1, "Invalid entity span: 1..1"},
      {3, 1, "Invalid entity span: 3..1"},
      {5, 6, "Byte offset is out of bounds: 5"},
      {2, 3, "Byte offset is not a UTF-8 boundary: 2"},
      {0, 5, "Byte offset is out of bounds: 5"},
      {0, 2, "Byte offset is not a UTF-8 boundary: 2"},
  };
  for (const Case& c : cases) {
    // Built by hand because `ent` cuts its text with `substr`, which throws when the start lies
    // past the end, as 5 does in this four-byte text.
    std::vector<RedactionEntity> e{{"x", "x", std::nullopt, c.start, c.end}};
    auto out = redact_resolved_entities(text, e, {});
    ASSERT_FALSE(out);
    // The expected messages fix the order of the checks. An empty or reversed span is refused
    // first, even where both offsets are valid; then the start is checked, then the end. So 5..6
    // reports 5, while 0..5 passes the start and reports its end.
    EXPECT_EQ(out.error().message(), c.message);
  }
  EXPECT_EQ(run(text, {ent(text, "x", 1, 4)}).redacted_text, "a[X_1]");  // ends at the text end
}

// Many overlapping and touching entities of every operator, in a shuffled
// order: the redacted text is the text with the replacement list applied
// (sorted, disjoint), each group keeps the entities that start at or after
// the end of its last kept one, every kept entity is counted once, and the
// unlisted form differs only by the missing list.
TEST(RedactionStep, ManyMixedEntitiesMatchTheReplacementList) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "w\xC3\xA9rd" + std::to_string(i % 10) + " ";
  OperatorConfig ops;
  ops.redact_string = "<R>";
  ops.operators.emplace("k", kind(OperatorKind::Keep));
  ops.operators.emplace("m", mask("*", 2, true));
  ops.operators.emplace("d", kind(OperatorKind::Redact));
  const char* labels[] = {"k", "m", "d", "r", "s"};
  std::vector<RedactionEntity> entities;
  std::uint32_t seed = 7;
  // A fixed generator gives the same entities on every run and platform. Unsigned overflow wraps
  // by definition, and the division drops the low 16 bits, which repeat with short periods in a
  // generator of this kind.
  auto next = [&seed](std::uint32_t n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
  const std::uint32_t words = 400;  // each "w\xC3\xA9rdN " is 7 bytes, the last a space
  for (int i = 0; i < 600; ++i) {
    // Each entity spans one to three words, clipped at the last word. Words begin at multiples of
    // 7, and adding 6 stops just before the space, so both ends fall on character boundaries.
    // Words 2 to 3, for example, give 14..27.
    const std::uint32_t first = next(words), last = std::min(words - 1, first + next(3));
    entities.push_back(ent(text, labels[next(5)], first * 7, last * 7 + 6));
  }
  RedactionOutput out = run(text, entities, ops);

  std::string applied;
  std::uint32_t position = 0;
  for (const TextReplacement& r : out.replacements) {
    // Checks that the list is sorted and disjoint. It must come before the next line, where the
    // unsigned `r.start - position` would wrap around if a replacement began too early.
    ASSERT_LE(position, r.start);
    applied.append(text, position, r.start - position);
    applied += r.replacement;
    position = r.end;
  }
  // Copies what follows the last replacement, or the whole text if there was none.
  applied.append(text, position);
  EXPECT_EQ(out.redacted_text, applied);

  // The kept count, group by group, the simple way.
  std::vector<std::size_t> order(entities.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The sort must be stable: of entities with equal starts, the one given first wins, so their
  // given order has to survive.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return entities[a].start < entities[b].start; });
  std::map<std::string, std::uint32_t> group_end;  // keep, mask, or replace-and-redact
  std::uint64_t kept = 0;
  for (std::size_t i : order) {
    const std::string_view label = entities[i].label;
    // "d", "r" and "s" compete with each other for space because redacting and replacing form one
    // group. Keep and mask each have their own.
    std::string group = label == "k" || label == "m" ? std::string(label) : "replace";
    // A group seen for the first time has end 0, so its first entity is kept wherever it starts. A
    // dropped entity leaves the end as it was and cannot block later ones.
    if (entities[i].start >= group_end[group]) {
      ++kept;
      group_end[group] = entities[i].end;
    }
  }
  EXPECT_EQ(out.entity_count, kept);

  // The unlisted form is the same output without the list.
  auto unlisted = redact_resolved_entities_unlisted(text, entities, ops);
  ASSERT_TRUE(unlisted);
  RedactionOutput listed = out;
  listed.replacements.clear();
  EXPECT_EQ(*unlisted, listed);
}

TEST(RedactionStep, OperatorMapKindFollowsLastEntity) {
  // Two labels with the same key and value share a placeholder; the later
  // entity's operator decides its kind in the operator map.
  const std::string text = "ab ab";
  OperatorConfig ops;
  ops.operators.emplace("x", kind(OperatorKind::Keep));
  // Keep is registered for "x" alone, so "X" falls back to Replace. The first "ab" stays in the
  // text and the second becomes [X_1], under the one operator map entry they share.
  RedactionOutput out = run(text, {ent(text, "x", 0, 2), ent(text, "X", 3, 5)}, ops);
  EXPECT_EQ(out.redacted_text, "ab [X_1]");
  EXPECT_EQ(out.operator_map, (std::vector<OperatorMapEntry>{{"[X_1]", OperatorKind::Replace}}));
}

// ---------------------------------------------------------------- session branch

class MapStore final : public SessionPlaceholderStore {
 public:
  std::string id = "s_1";
  // `std::less<>` allows lookups by `string_view` without building a temporary string.
  std::map<std::string, std::uint32_t, std::less<>> counters;
  std::map<EntityIdentity, std::string> by_identity;
  std::map<std::string, std::string, std::less<>> originals;
  // The running size of the serialized state. A run starts from this value and hands back the new
  // total through `commit`.
  std::uint64_t len = 66;
  // Lets the tests tell that a failed run did not write to the store.
  int commits = 0;

  std::string_view session_id() const override { return id; }
  // The returned view points into the map's own string. Inserting other entries leaves it valid,
  // but overwriting or erasing this entry does not.
  std::optional<std::string_view> placeholder_for(const EntityIdentity& i) const override {
    if (auto it = by_identity.find(i); it != by_identity.end()) return it->second;
    return {};
  }
  std::optional<std::string_view> original_of(std::string_view p) const override {
    if (auto it = originals.find(p); it != originals.end()) return it->second;
    return {};
  }
  std::optional<std::uint32_t> counter(std::string_view k) const override {
    if (auto it = counters.find(k); it != counters.end()) return it->second;
    return {};
  }
  std::size_t counter_count() const override { return counters.size(); }
  std::size_t mapping_count() const override { return by_identity.size(); }
  std::uint64_t serialized_len() const override { return len; }
  // Counters and length arrive as new totals, so they replace the old values and are not added to
  // them. Each mapping goes into both maps, which keeps lookup by identity and lookup by
  // placeholder in agreement.
  void commit(SessionRunChanges c) override {
    ++commits;
    for (auto& [k, v] : c.counters) counters[k] = v;
    for (auto& m : c.mappings) {
      by_identity[{m.label_key, m.normalized_text}] = m.placeholder;
      originals[m.placeholder] = m.original;
    }
    len = c.serialized_len;
  }
};

TEST(SessionRedaction, AllocatesAndReusesSessionPlaceholders) {
  MapStore store;
  // The underscore in the id is written as %5F inside placeholders, so it cannot be mistaken for
  // the separators around the id.
  store.id = "case_42";
  const std::string text = "a@x.org b@x.org A@X.ORG";
  RedactionOutput out = run(text, {ent(text, "email address", 0, 7), ent(text, "email address", 8, 15),
                                   ent(text, "Email Address", 16, 23)}, {}, &store);
  EXPECT_EQ(out.redacted_text,
            "[EMAIL_ADDRESS_case%5F42_1] [EMAIL_ADDRESS_case%5F42_2] [EMAIL_ADDRESS_case%5F42_1]");
  EXPECT_EQ(store.by_identity.size(), 2u);
  EXPECT_EQ(store.counters.at("EMAIL_ADDRESS"), 2u);

  const std::string again = "mail A@x.org";
  // The second run finds the identity in the store, because e-mail text is compared without regard
  // to case. It reuses number 1 and adds no mapping.
  RedactionOutput second = run(again, {ent(again, "email address", 5, 12)}, {}, &store);
  EXPECT_EQ(second.redacted_text, "mail [EMAIL_ADDRESS_case%5F42_1]");
  // The stored original wins over this run's spelling.
  EXPECT_EQ(second.redaction_map,
            (std::vector<RedactionMapEntry>{{"[EMAIL_ADDRESS_case%5F42_1]", "a@x.org"}}));
  EXPECT_EQ(store.by_identity.size(), 2u);
}

TEST(SessionRedaction, SerializedLengthGrowsByCountersAndMappings) {
  MapStore store;  // the empty state of "s_1" is 67 bytes
  store.len = 67;
  const std::string text = "Ann";
  run(text, {ent(text, "person", 0, 3)}, {}, &store);
  std::string mapping;
  write_session_mapping(mapping, {"PERSON", "ann", "[PERSON_s%5F1_1]", "Ann"});
  // "PERSON":1 adds 10 bytes; the first mapping adds its object alone.
  EXPECT_EQ(store.len, 67u + 10u + mapping.size());

  const std::string more = "Bob Eve";
  std::uint64_t before = store.len;
  run(more, {ent(more, "person", 0, 3), ent(more, "person", 4, 7)}, {}, &store);
  std::string m2, m3;
  write_session_mapping(m2, {"PERSON", "bob", "[PERSON_s%5F1_2]", "Bob"});
  write_session_mapping(m3, {"PERSON", "eve", "[PERSON_s%5F1_3]", "Eve"});
  // The counter entry for PERSON exists already and goes from 1 to 3, still one digit, so it adds
  // nothing. Each new mapping adds its object and one byte for the comma before it.
  EXPECT_EQ(store.len, before + m2.size() + 1 + m3.size() + 1);
}

TEST(SessionRedaction, RunLocalPlaceholdersForKeepMaskAndRedact) {
  MapStore store;
  const std::string text = "Ann Ann Ann";
  run(text, {ent(text, "person", 0, 3)}, {}, &store);
  OperatorConfig ops;
  ops.operators.emplace("name", kind(OperatorKind::Keep));
  ops.operators.emplace("who", kind(OperatorKind::Redact));
  ops.operators.emplace("m", mask("*", 1, false));
  // These three entities use labels whose operators write no placeholder. They get plain numbers
  // without the session id, and the store keeps just the one mapping made by the first run.
  RedactionOutput out = run(text, {ent(text, "name", 0, 3), ent(text, "who", 4, 7), ent(text, "m", 8, 11)},
                            ops, &store);
  EXPECT_EQ(out.redacted_text, "Ann [REDACTED] *nn");
  EXPECT_EQ(out.operator_map, (std::vector<OperatorMapEntry>{{"[NAME_1]", OperatorKind::Keep},
                                                             {"[WHO_1]", OperatorKind::Redact},
                                                             {"[M_1]", OperatorKind::Mask}}));
  EXPECT_EQ(store.by_identity.size(), 1u);
}

TEST(SessionRedaction, FailuresLeaveTheStoreUntouched) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<RedactionEntity> entities;
    OperatorConfig ops;
    std::string message;
  };
  OperatorConfig redact_ops;
  redact_ops.operators.emplace("x", kind(OperatorKind::Redact));
  // The redact string itself has the form of one of this session's placeholders. Writing it into
  // the output would make it look like a mapped value, so the run is refused although the text
  // holds no token.
  redact_ops.redact_string = "[GONE_s%5F1_1]";
  // The entities below view these strings and `long_label`, so they are named variables that
  // outlive the table of cases.
  const std::string reserved = "see [PERSON_s%5F1_9] Ann";
  const std::string plain = "Ann";
  const std::string phone = "call me";
  const std::string spaced = "a b";
  // One byte over the 128 allowed for a placeholder component.
  const std::string long_label(129, 'k');
  Case cases[] = {
      {"placeholder in the text", reserved, {ent(reserved, "person", 21, 24)}, {},
       "Input contains a placeholder reserved by this redaction session: [PERSON_s%5F1_9]"},
      {"placeholder in the redact string", plain, {ent(plain, "x", 0, 3)}, redact_ops,
       "Input contains a placeholder reserved by this redaction session: [GONE_s%5F1_1]"},
      {"empty normalized text", phone, {ent(phone, "phone", 0, 7)}, {},
       "Invalid redaction session state: normalized_text is empty or exceeds the maximum byte length"},
      {"label key with a bracket", plain, {ent(plain, "a[b", 0, 3)}, {},
       "Invalid redaction session state: label_key is not a valid placeholder component"},
      {"original holds a session placeholder", plain,
       {ent(plain, "person", 0, 3, "[P_s%5F1_1]")}, {},
       "Input contains a placeholder reserved by this redaction session: [P_s%5F1_1]"},
      {"label key over 128 bytes", spaced, {ent(spaced, long_label, 0, 3)}, {},
       "Invalid redaction session state: label_key is not a valid placeholder component"},
  };
  for (Case& c : cases) {
    // A fresh store for each case, so the commit count belongs to that case alone.
    MapStore store;
    auto out = redact_resolved_entities(c.text, c.entities, c.ops, &store);
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error().message(), c.message) << c.name;
    EXPECT_EQ(store.commits, 0) << c.name;
  }
  // Without entities only the text is checked.
  MapStore store;
  auto none = redact_resolved_entities(reserved, {}, {}, &store);
  ASSERT_FALSE(none);
  EXPECT_EQ(store.commits, 0);
}

TEST(SessionRedaction, MappingLimit) {
  MapStore store;
  // Fills the store to its limit. Value "v0" gets number 1, "v1" number 2 and so on, so "v7"
  // belongs to number 8. `len` keeps its small starting value, so the limit on the count is
  // reached and not the one on size.
  for (std::size_t i = 0; i < kMaxSessionMappings; ++i) {
    std::string v = "v";
    v.append(std::to_string(i));
    std::string placeholder = "[X_s%5F1_";
    placeholder.append(std::to_string(i + 1)).push_back(']');
    store.by_identity[{"X", v}] = std::move(placeholder);
  }
  store.counters["X"] = static_cast<std::uint32_t>(kMaxSessionMappings);
  const std::string text = "v7 new";
  // "v7" is mapped already, but "new" would need one mapping more than allowed, and that fails the
  // whole run.
  auto out = redact_resolved_entities(text, std::vector{ent(text, "x", 0, 2), ent(text, "x", 3, 6)},
                                      {}, &store);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "Invalid redaction session state: session contains too many mappings");
  // A value already mapped is still replaced.
  RedactionOutput ok = run(text, {ent(text, "x", 0, 2)}, {}, &store);
  EXPECT_EQ(ok.redacted_text, "[X_s%5F1_8] new");
}

TEST(SessionRedaction, StateSizeLimit) {
  MapStore store;
  // Leaves 20 bytes. The new counter entry takes 10 of them, and the mapping object needs far more
  // than the other 10.
  store.len = kMaxSessionStateBytes - 20;
  const std::string text = "Ann";
  auto out = redact_resolved_entities(text, std::vector{ent(text, "person", 0, 3)}, {}, &store);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(),
            "Invalid redaction session state: session state exceeds the maximum serialized byte length");
  EXPECT_EQ(store.commits, 0);
}

TEST(SessionRedaction, JoinedPlaceholderFailsIntegrityCheck) {
  // No token in the input, but a masked "]" completes one of the session's
  // placeholders that no replace entity wrote.
  MapStore store;
  const std::string text = "[A_s%5F1_1x";
  OperatorConfig ops;
  ops.operators.emplace("m", mask("]", 1, false));
  // The mask turns the "x" at byte 10 into "]", and the output then reads as a complete
  // placeholder of session "s_1". The input has no closing bracket, so a check of the input alone
  // would miss this; the resulting text has to be checked before anything is committed.
  auto out = redact_resolved_entities(text, std::vector{ent(text, "m", 10, 11)}, ops, &store);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(),
            "Input contains a placeholder reserved by this redaction session: [A_s%5F1_1]");
  EXPECT_EQ(store.commits, 0);
  // Without a session the same run succeeds.
  EXPECT_EQ(run(text, {ent(text, "m", 10, 11)}, ops).redacted_text, "[A_s%5F1_1]");
}

}  // namespace
}  // namespace vk::core
