#include "vk/payloads/results.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string_view>

#include "../src/schema.hpp"

#include "vk/payloads/docx.hpp"
#include "vk/payloads/pdf.hpp"
#include "vk/payloads/session_inputs.hpp"

namespace vk::payloads {
namespace {

OutputEntity regex_entity() {
  return OutputEntity{0, 4, "person", "Anna", 0.85, "regex", std::nullopt, std::nullopt, std::nullopt};
}

OutputEntity caller_entity() {
  return OutputEntity{5, 9, "id", "1234", 1.0, "caller", "custom-regex", "prov", "d1"};
}

PublicDiagnosticsEvent event(std::string phase, std::string scope, std::string stage, std::string kind) {
  PublicDiagnosticsEvent e;
  e.phase = std::move(phase);
  e.scope = std::move(scope);
  e.stage = std::move(stage);
  e.kind = std::move(kind);
  return e;
}

// The text of one object whose members `fill` writes.
template <class F>
std::string object_text(F fill) {
  std::string out;
  json::Writer w(out);
  json::ObjectWriter object(w);
  fill(object);
  object.close();
  return out;
}

OutputRedaction sample_redaction() {
  return OutputRedaction{"<PERSON_1> 1234", {{"<PERSON_1>", "Anna"}}, {{"<PERSON_1>", "replace"}}, 1};
}

TEST(StaticResultJson, NothingToRedact) {
  StaticRedactionOutput out{{}, {"plain text", {}, {}, 0}};
  EXPECT_EQ(static_result_json(out),
            R"({"resolved_entities":[],"redaction":{"redacted_text":"plain text","redaction_map":[],)"
            R"("operator_map":[],"entity_count":0}})");
}

TEST(StaticResultJson, EntityKeysInOrderWithAbsentKeysLeftOut) {
  StaticRedactionOutput out{{regex_entity(), caller_entity()}, sample_redaction()};
  EXPECT_EQ(static_result_json(out),
            R"({"resolved_entities":[)"
            R"({"start":0,"end":4,"label":"person","text":"Anna","score":0.85,"source":"regex","source_detail":null},)"
            R"({"start":5,"end":9,"label":"id","text":"1234","score":1.0,"source":"caller",)"
            R"("source_detail":"custom-regex","provider_id":"prov","detection_id":"d1"}],)"
            R"("redaction":{"redacted_text":"<PERSON_1> 1234","redaction_map":[{"placeholder":"<PERSON_1>",)"
            R"("original":"Anna"}],"operator_map":[{"placeholder":"<PERSON_1>","operator":"replace"}],)"
            R"("entity_count":1}})");
}

TEST(StaticResultJson, ScoresAndEscapes) {
  auto e = regex_entity();
  e.score = std::numeric_limits<double>::quiet_NaN();
  e.label = "a\"b\\c\td\x1F\x7F\xC3\xA9";
  e.text = "\b\f\n\r";
  StaticRedactionOutput out{{e}, {"", {}, {}, 0}};
  EXPECT_EQ(static_result_json(out),
            "{\"resolved_entities\":[{\"start\":0,\"end\":4,\"label\":\"a\\\"b\\\\c\\td\\u001f\x7F\xC3\xA9\","
            "\"text\":\"\\b\\f\\n\\r\",\"score\":null,\"source\":\"regex\",\"source_detail\":null}],"
            "\"redaction\":{\"redacted_text\":\"\",\"redaction_map\":[],\"operator_map\":[],\"entity_count\":0}}");
}

TEST(StaticResultJson, FloatForms) {
  struct Case {
    double score;
    const char* text;
  };
  const Case cases[] = {{1.0, "1.0"},         {0.0, "0.0"},           {-0.0, "-0.0"},  {0.5, "0.5"},
                        {1e-5, "0.00001"}, {9.9e-6, "9.9e-6"}, {1.5e-7, "1.5e-7"},     {1e16, "1e+16"}, {123456789012345.0, "123456789012345.0"},
                        {0.1 + 0.2, "0.30000000000000004"}, {std::numeric_limits<double>::infinity(), "null"}};
  for (const auto& c : cases) {
    auto e = regex_entity();
    e.score = c.score;
    auto text = static_result_json({{e}, {"", {}, {}, 0}});
    std::string expected = std::string("\"score\":") + c.text + ",";
    EXPECT_NE(text.find(expected), std::string::npos) << c.text << " in " << text;
  }
}

// The static result of `entities` and an empty redaction, each entity written
// by the schema's record writer.
std::string record_writer_json(const std::vector<OutputEntity>& entities) {
  std::string expected = "{\"resolved_entities\":[";
  for (std::size_t i = 0; i < entities.size(); ++i) {
    if (i > 0) expected += ',';
    json::Writer w(expected);
    json::write_value(w, entities[i]);
  }
  expected += "],\"redaction\":{\"redacted_text\":\"\",\"redaction_map\":[],\"operator_map\":[],\"entity_count\":0}}";
  return expected;
}

// The entity writer writes each entity as the schema's record writer does,
// whatever its optional fields, escapes and score, and a score seen before
// (the writer keeps the forms of recent scores) as when it was first seen:
// more distinct scores than it keeps, repeated after they were dropped,
// zero and minus zero (equal, written apart), the non-finite ones as null.
TEST(StaticResultJson, EntitiesAsTheRecordWriterWritesThem) {
  const double scores[] = {0.85, 0.9,  -0.0, 0.0,   1e16, 0.1 + 0.2, 1.5e-7, std::nan(""), 0.95,  1.0,
                           0.5,  0.85, 0.0,  -0.0,  0.9,  std::numeric_limits<double>::infinity(),
                           1e-5, 0.7,  0.85, 0.1 + 0.2};
  std::vector<OutputEntity> entities;
  for (std::size_t i = 0; i < 3 * std::size(scores); ++i) {
    OutputEntity e = i % 2 ? caller_entity() : regex_entity();
    e.score = scores[(i * 7) % std::size(scores)];
    e.start = static_cast<std::uint32_t>(i * 1000003 % 4294967291u);
    if (i % 3 == 0) e.text = "q\"\\\n\x01\xC3\xA9 long enough for blocks of eight \x1f";
    if (i % 4 == 1) e.provider_id.reset();
    if (i % 5 == 2) e.source_detail.reset();
    // The longest offsets; a text long enough that its room is counted, of
    // nothing but six-byte escapes; empty and non-BMP strings.
    if (i % 6 == 4) e.end = 4294967295u;
    if (i % 7 == 3) e.text = std::string(1500, '\x02') + "\xF0\x9F\x98\x80";
    if (i % 8 == 5) e.label.clear();
    if (i % 9 == 1 && e.detection_id) *e.detection_id = "\xF0\x9F\x98\x80\"\xE2\x82\xAC";
    entities.push_back(std::move(e));
  }
  // Records at their longest: both offsets of ten digits, the longest form of
  // a score, every string of six-byte escapes, every id present; then the
  // same with the detail absent.
  OutputEntity longest{4294967295u, 4294967295u, "\x01", "\x02\x03", -2.2250738585072014e-308,
                       "\x04", "\x05",         "\x06",     "\x07"};
  entities.push_back(longest);
  longest.source_detail.reset();
  longest.score = -1.2345678901234567e-5;
  entities.push_back(longest);
  EXPECT_EQ(static_result_json({entities, {"", {}, {}, 0}}), record_writer_json(entities));
}

// Offsets at every edge of a count of digits (each power of ten and the one
// before it, zero, the largest offset), and offsets whose groups of four
// digits from the end begin with zeros or are all zeros, as start and as
// end: written as the record writer writes them.
TEST(StaticResultJson, OffsetsOfEveryDigitCountAsTheRecordWriterWritesThem) {
  std::vector<std::uint32_t> offsets = {0,         1,         4294967295u, 4294967294u, 10007,      10070,
                                        100000007, 99990000,  100010000,   123400056,   1000000001, 4200000099u,
                                        20000,     300000000, 1000000000};
  for (std::uint64_t power = 10; power <= 1000000000u; power *= 10)
    for (const std::uint64_t offset : {power - 1, power, power + 1, 2 * power - 1, 5 * power + 3})
      if (offset <= 4294967295u) offsets.push_back(static_cast<std::uint32_t>(offset));
  std::vector<OutputEntity> entities;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    OutputEntity e = regex_entity();
    e.start = offsets[i];
    e.end = offsets[(i * 7 + 3) % offsets.size()];
    entities.push_back(std::move(e));
  }
  EXPECT_EQ(static_result_json({entities, {"", {}, {}, 0}}), record_writer_json(entities));
}

// The writer keeps the label's and the score-source-detail part of recent
// records and copies them: more labels and more such triples than it keeps,
// each seen again after others took its place, labels that differ only in
// length or in an escaped byte, a detail that is empty beside one that is
// absent, sources that share a first byte and a length.
TEST(StaticResultJson, RepeatedPartsAsTheRecordWriterWritesThem) {
  std::vector<OutputEntity> entities;
  for (std::size_t i = 0; i < 1200; ++i) {
    OutputEntity e = regex_entity();
    e.start = static_cast<std::uint32_t>(i);
    e.end = static_cast<std::uint32_t>(i + 1);
    e.label = "label " + std::to_string((i * 13) % 70);
    if (i % 11 == 0) e.label = "la\"bel";
    if (i % 11 == 1) e.label = "la\\bel";
    if (i % 11 == 2) e.label = "label";
    e.score = 0.5 + static_cast<double>((i * 7) % 149) / 1000.0;
    e.source = i % 3 == 0 ? "regex" : i % 3 == 1 ? "rules" : "deny-list";
    if (i % 4 == 0) e.source_detail.reset();
    else e.source_detail = i % 4 == 1 ? "" : i % 4 == 2 ? "address" : "adjacent";
    entities.push_back(std::move(e));
  }
  EXPECT_EQ(static_result_json({entities, {"", {}, {}, 0}}), record_writer_json(entities));
}

// Labels, sources and details long and many enough that the writer's
// stores of them fill up and are emptied again and again, each value seen
// again after that: written as the record writer writes them.
TEST(StaticResultJson, PartsPastTheWritersStoresAsTheRecordWriterWritesThem) {
  std::vector<OutputEntity> entities;
  for (std::size_t i = 0; i < 3000; ++i) {
    OutputEntity e = regex_entity();
    e.start = static_cast<std::uint32_t>(i);
    e.label = std::string(90 + i % 40, static_cast<char>('a' + i % 26)) + std::to_string((i * 17) % 400);
    e.source = std::string(60 + i % 30, 's') + std::to_string(i % 90);
    if (i % 3 == 0) e.source_detail = "\"" + std::string(50 + i % 70, 'd');
    else e.source_detail.reset();
    e.score = static_cast<double>(i % 7) / 8.0;
    entities.push_back(std::move(e));
  }
  EXPECT_EQ(static_result_json({entities, {"", {}, {}, 0}}), record_writer_json(entities));
}

// Labels, sources and details that the writer's stores put in one slot
// (one size, one first and one last byte), differing only inside, taking
// turns: each record has its own, never its slot-mate's.
TEST(StaticResultJson, PartsOfOneSlotAsTheRecordWriterWritesThem) {
  struct Case {
    std::string_view label;
    std::string_view source;
    std::optional<std::string_view> detail;
  };
  const Case cases[] = {
      {"lAl", "sAs", "dAd"},
      {"lBl", "sAs", "dAd"},  // another label
      {"lBl", "sBs", "dAd"},  // another source
      {"lBl", "sBs", "dBd"},  // another detail
      {"lAl", "sAs", std::nullopt},
      {"lAl", "sAs", "dBd"},
      {"l\"l", "s\"s", "d\"d"},  // escaped inside
      {"lAl", "sAs", "dAd"},
  };
  std::vector<OutputEntity> entities;
  for (std::size_t round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      OutputEntity e = regex_entity();
      e.label = std::string(c.label);
      e.source = std::string(c.source);
      if (c.detail) e.source_detail = std::string(*c.detail);
      entities.push_back(std::move(e));
    }
  }
  EXPECT_EQ(static_result_json({entities, {"", {}, {}, 0}}), record_writer_json(entities));
}

// Short values that begin one another ("x", "xy", "xyz") among values long
// enough that the stores fill up and are emptied: a value seen before the
// emptying and again after it, once its old place holds another value's
// bytes, is written anew, not read from that place.
TEST(StaticResultJson, PartsAcrossTheStoresEmptyingAsTheRecordWriterWritesThem) {
  const std::string shorts[] = {"x", "xy", "xyz", "y", "yx", "\"", "\"x"};
  std::mt19937 random(48);
  for (int round = 0; round < 300; ++round) {
    std::vector<OutputEntity> entities;
    const std::size_t count = 4 + random() % 40;
    for (std::size_t i = 0; i < count; ++i) {
      OutputEntity e = regex_entity();
      const bool long_label = random() % 4 == 0;
      const bool long_tail = random() % 4 == 0;
      e.label = long_label ? std::string(2000 + random() % 3000, static_cast<char>('a' + random() % 26))
                           : shorts[random() % std::size(shorts)];
      e.source = long_tail ? std::string(2000 + random() % 3000, static_cast<char>('a' + random() % 26))
                           : shorts[random() % std::size(shorts)];
      if (random() % 3 == 0) e.source_detail = shorts[random() % std::size(shorts)];
      e.score = random() % 2 == 0 ? 0.5 : 1.0;
      entities.push_back(std::move(e));
    }
    ASSERT_EQ(static_result_json({entities, {"", {}, {}, 0}}), record_writer_json(entities)) << round;
  }
}

// Short strings (an entity's text and ids, a map's placeholders, originals
// and operators) are written as the record writer writes them whatever
// their bytes: every byte value at every place of strings of every length
// up to and past one block of 16 bytes, and generated strings of bytes that
// need escapes, quotes, backslashes, DEL, multibyte and astral characters
// and bytes that are no UTF-8 at all.
TEST(StaticResultJson, ShortStringsOfEveryByteAsTheRecordWriterWritesThem) {
  std::vector<std::string> strings = {""};
  for (const std::size_t length : {1, 2, 7, 8, 15, 16, 17, 18})
    for (std::size_t at = 0; at < length; at += (length > 8 ? 5 : 1))
      for (unsigned b = 0; b < 256; ++b) {
        std::string s(length, 'x');
        s[at] = static_cast<char>(b);
        strings.push_back(std::move(s));
      }
  const std::string_view pieces[] = {"a", "Z", " ", "\"", "\\", "\x7f", "\x1f", "\n", "\x00",
                                     "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xFF"};
  std::mt19937 random(1812);
  for (int i = 0; i < 3000; ++i) {
    std::string s;
    const std::size_t length = random() % 20;
    while (s.size() < length) s += pieces[random() % std::size(pieces)];
    strings.push_back(std::move(s));
  }
  std::vector<OutputEntity> entities;
  OutputRedaction redaction{"", {}, {}, 0};
  for (std::size_t i = 0; i < strings.size(); ++i) {
    OutputEntity e = i % 2 ? caller_entity() : regex_entity();
    e.text = strings[i];
    if (e.provider_id) *e.provider_id = strings[(i * 7 + 1) % strings.size()];
    if (e.detection_id) *e.detection_id = strings[(i * 13 + 5) % strings.size()];
    entities.push_back(std::move(e));
    redaction.redaction_map.push_back({strings[i], strings[(i * 3 + 2) % strings.size()]});
    redaction.operator_map.push_back({strings[(i * 5 + 3) % strings.size()], strings[i]});
  }
  EXPECT_EQ(static_result_json({entities, {"", {}, {}, 0}}), record_writer_json(entities));
  const std::string expected = static_result_json({{}, redaction});
  std::string written;
  ASSERT_TRUE(write_static_result_json(0, 0, [](std::size_t, EntityRecordView&) {}, redaction, written));
  EXPECT_EQ(written, expected);
}

// The redaction maps' entries, written from the parts as they are released,
// as the record writer writes them: escapes of every kind, empty strings,
// strings long enough that their room is counted, characters of every width.
TEST(StaticResultJson, MapEntriesAsTheRecordWriterWritesThem) {
  const std::string values[] = {"",
                                "Anna",
                                "[PERSON_1]",
                                "q\"\\\n\x01\x7f\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                                std::string(1500, '\x02') + "\"",
                                std::string(1100, 'x') + "\\",
                                "replace"};
  OutputRedaction redaction{"[PERSON_1] \"\t", {}, {}, 9};
  for (std::size_t i = 0; i < 3 * std::size(values); ++i) {
    const std::string& a = values[i % std::size(values)];
    const std::string& b = values[(i * 5 + 1) % std::size(values)];
    redaction.redaction_map.push_back({a, b});
    if (i % 2 == 0) redaction.operator_map.push_back({b, a});
  }
  const std::string expected = static_result_json({{}, redaction});
  std::string written;
  ASSERT_TRUE(write_static_result_json(0, 0, [](std::size_t, EntityRecordView&) {}, redaction, written));
  EXPECT_EQ(written, expected);
}

TEST(ResultEvents, ThreeForms) {
  std::vector<OutputEntity> entities = {regex_entity()};
  EXPECT_EQ(detected_entities_event_json(entities),
            R"({"type":"detected_entities","entities":[{"start":0,"end":4,"label":"person","text":"Anna",)"
            R"("score":0.85,"source":"regex","source_detail":null}]})");
  EXPECT_EQ(resolved_entities_event_json({}), R"({"type":"resolved_entities","entities":[]})");
  EXPECT_EQ(redacted_event_json(sample_redaction()),
            R"({"type":"redacted","redaction":{"redacted_text":"<PERSON_1> 1234","redaction_map":[)"
            R"({"placeholder":"<PERSON_1>","original":"Anna"}],"operator_map":[{"placeholder":"<PERSON_1>",)"
            R"("operator":"replace"}],"entity_count":1}})");
}

TEST(DiagnosticsJson, OnlyPresentMembersInOrder) {
  auto count_only = event("search", "total", "find.regex", "stage-summary");
  count_only.count = 3;
  auto full = event("detect", "detail", "entity.trigger", "entity");
  full.count = 1;
  full.slot = 2;
  full.subslot = 3;
  full.pattern_count = 4;
  full.engine = "regex";
  full.pattern = 5;
  full.source = "caller";
  full.source_detail = "custom-regex";
  full.provider_id = "p";
  full.detection_id = "d";
  full.label = "person";
  full.start = 6;
  full.end = 7;
  full.text = "x";
  full.score = std::numeric_limits<double>::infinity();
  full.span_valid = false;
  full.elapsed_us = 8;
  full.input_bytes = 9;
  full.artifact_count = 10;
  full.artifact_bytes = 11;
  full.reason = "why";
  std::vector<PublicDiagnosticsEvent> events = {count_only, full};
  EXPECT_EQ(diagnostics_events_json(events),
            R"({"events":[{"phase":"search","scope":"total","stage":"find.regex","kind":"stage-summary","count":3},)"
            R"({"phase":"detect","scope":"detail","stage":"entity.trigger","kind":"entity","count":1,"slot":2,)"
            R"("subslot":3,"pattern_count":4,"engine":"regex","pattern":5,"source":"caller",)"
            R"("source_detail":"custom-regex","provider_id":"p","detection_id":"d","label":"person","start":6,)"
            R"("end":7,"text":"x","score":null,"span_valid":false,"elapsed_us":8,"input_bytes":9,)"
            R"("artifact_count":10,"artifact_bytes":11,"reason":"why"}]})");
  EXPECT_EQ(diagnostics_events_json({}), R"({"events":[]})");
}

TEST(DiagnosticsJson, EnvelopeEmbedsBothTextsUnchanged) {
  StaticRedactionOutput out{{caller_entity()}, sample_redaction()};
  auto e = event("redact", "step", "redaction", "stage-summary");
  e.elapsed_us = 12;
  std::vector<PublicDiagnosticsEvent> events = {e};
  EXPECT_EQ(write_result_with_diagnostics_json(out, events),
            "{\"result\":" + static_result_json(out) + ",\"diagnostics\":" + diagnostics_events_json(events) + "}");
}

TEST(SessionPlanResultsJson, Forms) {
  EXPECT_EQ(write_session_plan_results_json({}), "[]");
  std::vector<SessionPlanInputResult> results = {
      {{{3, 7, "<PERSON_1>"}, {8, 9, "\"q\""}}, 2, 1},
      {{}, 0, 0},
  };
  EXPECT_EQ(write_session_plan_results_json(results),
            R"([{"replacements":[{"start":3,"end":7,"replacement":"<PERSON_1>"},)"
            R"({"start":8,"end":9,"replacement":"\"q\""}],"entity_count":2,"caller_entity_count":1},)"
            R"({"replacements":[],"entity_count":0,"caller_entity_count":0}])");
}

TEST(DocxLocationJson, VariantsWriteTagFirstThenFields) {
  DocxBlockLocation para;
  para.part = {DocxPartKind::MainDocument, "word/document.xml"};
  para.block_index = 3;
  para.xml_path = {1, 0};
  EXPECT_EQ(object_text([&](auto& o) { write_docx_block_location(o, para); }),
            R"({"location":{"type":"paragraph","part":{"type":"main-document","path":"word/document.xml"},)"
            R"("blockIndex":3,"xmlPath":[1,0]}})");

  DocxBlockLocation cell;
  cell.kind = DocxBlockKind::TableCellParagraph;
  cell.part = {DocxPartKind::Header, "word/header1.xml"};
  cell.block_index = 18446744073709551615ull;
  cell.table_path = {2};
  cell.cell_path = {0, 1};
  EXPECT_EQ(object_text([&](auto& o) {
              o.field("a", 1);
              write_docx_block_location(o, cell);
            }),
            R"({"a":1,"location":{"type":"table-cell-paragraph","part":{"type":"header",)"
            R"("path":"word/header1.xml"},"blockIndex":18446744073709551615,"xmlPath":[],"tablePath":[2],)"
            R"("rowPath":[],"cellPath":[0,1]}})");

  DocxBlockLocation box;
  box.kind = DocxBlockKind::TextBoxParagraph;
  box.part = {DocxPartKind::Footnotes, "a\"\x01\xC3\xA9"};
  box.xml_path = {5};
  box.text_box_path = {7};
  EXPECT_EQ(object_text([&](auto& o) { write_docx_block_location(o, box); }),
            "{\"location\":{\"type\":\"text-box-paragraph\",\"part\":{\"type\":\"footnotes\","
            "\"path\":\"a\\\"\\u0001\xC3\xA9\"},\"blockIndex\":0,\"xmlPath\":[5],\"textBoxPath\":[7]}}");
}

TEST(DocxLocationJson, PartFieldAndContractVersion) {
  EXPECT_EQ(object_text([](auto& o) {
              write_docx_part_field(o, {DocxPartKind::Comments, "word/comments.xml"});
              write_contract_version_field(o, 1);
            }),
            R"({"part":{"type":"comments","path":"word/comments.xml"},"contractVersion":1})");
  EXPECT_EQ(object_text([](auto& o) { write_contract_version_field(o, 255); }), R"({"contractVersion":255})");
}

}  // namespace
}  // namespace vk::payloads
