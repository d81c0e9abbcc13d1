// Dictionaries and gazetteer inputs: lenient keys, pair lists, tags.

#include <gtest/gtest.h>

#include <string>

#include "vk/config.hpp"

namespace vk::config {
namespace {

// Gives "ok" or the error with its line and column, so these tests also pin where reading stopped.
std::string dictionaries(std::string_view text) {
  auto r = parse_dictionaries_json(text);
  return r ? std::string("ok") : r.error().to_string();
}

std::string gazetteer(std::string_view text) {
  auto r = parse_gazetteer_json(text);
  return r ? std::string("ok") : r.error().to_string();
}

// Gives the message without the position, unlike `dictionaries`, so the record rules can be
// checked apart from the layout of the text.
std::string meta(std::string_view text) {
  auto r = json::read<DictionaryMeta>(text);
  return r ? std::string("ok") : r.error().message;
}

std::string entry(std::string_view text) {
  auto r = json::read<GazetteerEntry>(text);
  return r ? std::string("ok") : r.error().message;
}

// The tail of an unknown-variant error. With eleven variants the list opens with "one of"; with
// just two, as for the gazetteer source, the message joins them with "or".
const std::string kCategories =
    "one of `Names`, `Places`, `Addresses`, `Courts`, `Financial`, `Government`, `Healthcare`, `Education`, "
    "`Political`, `Organizations`, `International`";

// A record may also be an array of its fields in order, but here all 7 elements must be present,
// even when each is null. The length error stands at the closing bracket, column 11 of
// `[null,null]`.
TEST(Dictionaries, TopLevelForms) {
  EXPECT_EQ(dictionaries("{}"), "ok");
  EXPECT_EQ(dictionaries("null"), "invalid type: null, expected struct Dictionaries at line 1 column 4");
  EXPECT_EQ(dictionaries(""), "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(dictionaries("{} {}"), "trailing characters at line 1 column 4");
  EXPECT_EQ(dictionaries("[null,null]"), "invalid length 2, expected struct Dictionaries with 7 elements at line 1 column 11");
  EXPECT_EQ(dictionaries("[null,null,null,null,null,null,null]"), "ok");
}

TEST(Dictionaries, UnknownKeysAreSkippedAtAnyDepth) {
  // The misspelt key hides 5000 nested arrays, far beyond the 127 levels allowed in values that
  // are read. Skipping must therefore get through without hitting the nesting limit.
  std::string deep = R"({"firstNamez":)" + std::string(5000, '[') + std::string(5000, ']') + R"(,"cities":["Praha"]})";
  auto d = parse_dictionaries_json(deep);
  ASSERT_TRUE(d) << d.error().to_string();
  EXPECT_EQ(d->cities, std::vector<std::string>{"Praha"});
  EXPECT_FALSE(d->first_names.has_value());
  // A skipped value must still be well-formed JSON: after `[1,` the brace in column 13 is not a
  // value.
  EXPECT_EQ(dictionaries(R"({"bogus":[1,}})"), "expected value at line 1 column 13");
}

// Keyed lists are kept as pairs in text order, not as a map, so the second "courts" becomes its
// own entry and neither replaces nor joins the first.
TEST(Dictionaries, KeyedListsKeepOrderAndRepeats) {
  auto d = parse_dictionaries_json(
      R"({"denyList":{"courts":["A"],"banks":["B"],"courts":["C"]},)"
      R"("denyListMeta":{"courts":{"label":"organization","category":"Courts"},"courts":["x","Names",null]}})");
  ASSERT_TRUE(d) << d.error().to_string();
  ASSERT_EQ(d->deny_list->entries.size(), 3u);
  EXPECT_EQ(d->deny_list->entries[0].first, "courts");
  EXPECT_EQ(d->deny_list->entries[2].second, std::vector<std::string>{"C"});
  ASSERT_EQ(d->deny_list_meta->entries.size(), 2u);
  EXPECT_EQ(d->deny_list_meta->entries[0].second.category, DictionaryCategory::Courts);
  EXPECT_EQ(d->deny_list_meta->entries[1].second.label, "x");
}

// Repeats are allowed inside a keyed list but not among the record's own keys; the error stands at
// the end of the repeated key, column 25. For a wrong bracket the position is just before it, so
// `[` in column 15 reports column 14.
TEST(Dictionaries, KeyErrors) {
  EXPECT_EQ(dictionaries(R"({"denyList":{},"denyList":{}})"), "duplicate field `denyList` at line 1 column 25");
  EXPECT_EQ(dictionaries(R"({"firstNames":[]})"), "invalid type: sequence, expected a JSON object at line 1 column 14");
  EXPECT_EQ(dictionaries(R"({"cities":{}})"), "invalid type: map, expected a sequence at line 1 column 10");
  // Columns count bytes: the accented letter takes two in UTF-8, which puts the closing quote at
  // 26 instead of 25.
  EXPECT_EQ(dictionaries(R"({"surnames":{"cs":"Novák"}})"),
            "invalid type: string \"Novák\", expected a sequence at line 1 column 26");
  EXPECT_EQ(dictionaries(R"({"denyListMeta":[]})"), "invalid type: sequence, expected a JSON object at line 1 column 16");
  EXPECT_EQ(dictionaries(R"({"firstNames":null})"), "ok");
}

TEST(DictionaryMetaRecord, Rules) {
  EXPECT_EQ(meta(R"({"label":"x","category":"Names"})"), "ok");
  EXPECT_EQ(meta(R"({"label":"x","category":"Names","Label":"skipped"})"), "ok");
  EXPECT_EQ(meta(R"({"label":"x","category":"names"})"), "unknown variant `names`, expected " + kCategories);
  // A variant may also be written as an object with the variant name as its key and null as its
  // value.
  EXPECT_EQ(meta(R"({"label":"x","category":{"Courts":null}})"), "ok");
  EXPECT_EQ(meta(R"({"label":"x","category":{"Courts":true}})"), "invalid type: boolean `true`, expected unit");
  EXPECT_EQ(meta(R"({"label":"x","category":null})"), "expected value");
  EXPECT_EQ(meta(R"({"category":"Names"})"), "missing field `label`");
  // The third element may be null but not left out, although the object form may omit its key.
  EXPECT_EQ(meta(R"(["x"])"), "invalid length 1, expected struct DictionaryMeta with 3 elements");
  EXPECT_EQ(meta(R"(["x","Places"])"), "invalid length 2, expected struct DictionaryMeta with 3 elements");
  EXPECT_EQ(meta(R"(["x","Places",null])"), "ok");
}

TEST(GazetteerEntryRecord, Rules) {
  const std::string full =
      R"({"id":"1","canonical":"ACME","label":"organization","variants":["Acme"],"workspaceId":"w","createdAt":-5,)"
      R"("source":"confirmed-from-model"})";
  EXPECT_EQ(entry(full), "ok");
  // Of several missing keys, the first in field order is the one reported.
  EXPECT_EQ(entry("{}"), "missing field `id`");
  EXPECT_EQ(entry(R"({"id":"1","canonical":"a","label":"l","variants":[],"workspaceId":"w"})"),
            "missing field `createdAt`");
  // A bad value is reported as soon as it is read, before the check for missing keys at the end of
  // the object.
  EXPECT_EQ(entry(R"({"createdAt":1.5})"), "invalid type: floating point `1.5`, expected i64");
  // This is one more than the largest signed 64-bit integer, so the type fits and the value does
  // not. A fraction such as 1.5 is a type error instead.
  EXPECT_EQ(entry(R"({"createdAt":9223372036854775808})"),
            "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(entry(R"({"source":"Manual"})"), "unknown variant `Manual`, expected `manual` or `confirmed-from-model`");
  EXPECT_EQ(entry(R"(["1","a","l",[],"w",0])"), "invalid length 6, expected struct GazetteerEntry with 7 elements");
  auto e = json::read<GazetteerEntry>(full);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->created_at, -5);
  EXPECT_EQ(e->source, GazetteerSource::ConfirmedFromModel);
  // Keys are written in field order, which is also the order in `full`, so the text comes back
  // unchanged.
  EXPECT_EQ(json::write(*e),
            R"({"id":"1","canonical":"ACME","label":"organization","variants":["Acme"],"workspaceId":"w",)"
            R"("createdAt":-5,"source":"confirmed-from-model"})");
}

// An opening brace is refused without being consumed, hence column 0, while null is read in full
// first, hence column 4.
TEST(Gazetteer, TopLevelForms) {
  EXPECT_EQ(gazetteer("[]"), "ok");
  EXPECT_EQ(gazetteer(""), "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(gazetteer("{}"), "invalid type: map, expected a sequence at line 1 column 0");
  EXPECT_EQ(gazetteer("null"), "invalid type: null, expected a sequence at line 1 column 4");
  EXPECT_EQ(gazetteer("[5]"), "invalid type: integer `5`, expected struct GazetteerEntry at line 1 column 2");
  // Array and object forms may be mixed within one list, and the unknown key in the second entry
  // is skipped.
  auto list = parse_gazetteer_json(R"([["1","a","l",[],"w",0,{"manual":null}],{"id":"2","canonical":"b","label":"l",)"
                                   R"("variants":["c"],"workspaceId":"w","createdAt":1,"source":"manual","extra":{}}])");
  ASSERT_TRUE(list) << list.error().to_string();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].variants, std::vector<std::string>{"c"});
}

}  // namespace
}  // namespace vk::config
