// The static JSON result written from its parts, one entity at a time, is the
// JSON of the whole list of output records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vk/binding/passed_pages.hpp"
#include "vk/binding/results.hpp"
#include "vk/payloads/results.hpp"
#include "vk/unicode.hpp"

namespace vk::binding {
namespace {

using core::Finding;
using core::FindingSource;
using core::SourceDetail;

// A non-ASCII text (UTF-16 offsets differ from bytes, one character needs
// two units) with a run result whose entities alternate the optional
// fields, so that a record reused from one entity to the next shows any
// field it kept.
const std::string kText = "Ana \xC3\x81vila \xF0\x9F\x98\x80 met Bo at Kiel on 3 May.";

core::ExecutorResult sample_run() {
  core::ExecutorResult run;
  run.resolved_entities = {
      Finding{.label = "person", .text = "Ana \xC3\x81vila", .caller = core::CallerIdentity{"p", "d1"},
              .score = 0.9, .start = 0, .end = 10, .source = FindingSource::Caller},
      Finding{.label = "person", .text = "Bo", .score = 0.5, .start = 20, .end = 22,
              .source_detail = SourceDetail::CustomRegex, .source = FindingSource::Regex},
      Finding{.label = "address", .text = "Kiel", .score = 0.7, .start = 26, .end = 30,
              .source = FindingSource::Trigger},
      Finding{.label = "date", .text = "3 May", .caller = core::CallerIdentity{"q", "d2"}, .score = 1.0,
              .start = 34, .end = 39, .source_detail = SourceDetail::AddressContext,
              .source = FindingSource::Caller},
      // A text that is not the bytes its span covers (white space trimmed
      // and collapsed), then one that is, after it.
      Finding{.label = "organization", .text = "met\"Bo", .score = 0.6, .start = 15, .end = 22,
              .source = FindingSource::LegalForm},
      Finding{.label = "person", .text = "\xF0\x9F\x98\x80", .score = 0.9, .start = 11, .end = 15,
              .source = FindingSource::Coreference},
  };
  run.redaction.redacted_text = "[PERSON_1] \xF0\x9F\x98\x80 met [PERSON_2]";
  run.redaction.redaction_map = {{"[PERSON_1]", "Ana \xC3\x81vila"}, {"[PERSON_2]", "Bo"}};
  // Every operator kind, each written with its name; an original that needs
  // an escape.
  run.redaction.redaction_map.push_back({"[ADDRESS_1]", "Kiel\n\"Nord\""});
  run.redaction.operator_map = {{"[PERSON_1]", core::OperatorKind::Replace},
                                {"[PERSON_2]", core::OperatorKind::Mask},
                                {"[ADDRESS_1]", core::OperatorKind::Redact},
                                {"[DATE_1]", core::OperatorKind::Keep}};
  run.redaction.entity_count = 4;
  return run;
}

TEST(StaticResultParts, WrittenOneAtATimeAsTheWholeList) {
  auto whole = build_static_redaction_output(sample_run(), kText);
  ASSERT_TRUE(whole);
  auto parts = build_static_result_parts(sample_run(), kText);
  ASSERT_TRUE(parts);
  std::string streamed;
  write_static_result_parts_json(*parts, streamed);
  EXPECT_EQ(streamed, payloads::static_result_json(*whole));
  EXPECT_NE(streamed.find("\"start\":17,\"end\":19"), std::string::npos) << streamed;
  EXPECT_NE(streamed.find("\"text\":\"met\\\"Bo\""), std::string::npos) << streamed;
  for (const char* entry : {R"({"placeholder":"[ADDRESS_1]","original":"Kiel\n\"Nord\""})",
                            R"({"placeholder":"[PERSON_1]","operator":"replace"})",
                            R"({"placeholder":"[PERSON_2]","operator":"mask"})",
                            R"({"placeholder":"[ADDRESS_1]","operator":"redact"})",
                            R"({"placeholder":"[DATE_1]","operator":"keep"})"})
    EXPECT_NE(streamed.find(entry), std::string::npos) << entry << " in " << streamed;
}

// Through a drain of a few bytes the JSON comes in pieces, each starting at a
// character boundary (inside the redacted text too, whose emoji a piece of 4
// bytes must not split), that together are the whole JSON, with nothing left
// in the buffer; the findings and the redaction's parts are released once
// written. A drain that refuses a piece stops the writing.
TEST(StaticResultParts, DrainedInPiecesAtCharacterBoundaries) {
  auto whole = build_static_redaction_output(sample_run(), kText);
  ASSERT_TRUE(whole);
  const std::string expected = payloads::static_result_json(*whole);
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{5}, std::size_t{16}, std::size_t{1} << 20}) {
    auto parts = build_static_result_parts(sample_run(), kText);
    ASSERT_TRUE(parts);
    std::vector<std::string> pieces;
    // Told once the entities are freed, then once the redacted text is,
    // then once each map is: what is freed by each call, never before.
    std::vector<std::array<bool, 4>> released;
    const payloads::JsonDrain drain{.bytes = bytes,
                                    .take = [&](std::string_view piece) {
                                      pieces.emplace_back(piece);
                                      return true;
                                    },
                                    .released = [&] {
                                      released.push_back({parts->entities.empty(),
                                                          parts->redaction.redacted_text.empty(),
                                                          parts->redaction.redaction_map.empty(),
                                                          parts->redaction.operator_map.empty()});
                                    }};
    std::string buffer;
    ASSERT_TRUE(write_static_result_parts_json(*parts, buffer, &drain));
    EXPECT_TRUE(buffer.empty());
    std::string joined;
    for (const std::string& piece : pieces) {
      ASSERT_FALSE(piece.empty());
      EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80) << "piece " << piece << " of " << bytes;
      joined += piece;
    }
    EXPECT_EQ(joined, expected) << bytes;
    EXPECT_EQ(pieces.size() > 1, bytes < expected.size()) << bytes;
    EXPECT_TRUE(parts->entities.empty());
    EXPECT_TRUE(parts->redaction.redacted_text.empty());
    EXPECT_TRUE(parts->redaction.redaction_map.empty());
    EXPECT_TRUE(parts->redaction.operator_map.empty());
    EXPECT_EQ(released, (std::vector<std::array<bool, 4>>{{true, false, false, false},
                                                          {true, true, false, false},
                                                          {true, true, true, false},
                                                          {true, true, true, true}}))
        << bytes;
  }
  auto parts = build_static_result_parts(sample_run(), kText);
  ASSERT_TRUE(parts);
  int taken = 0;
  const payloads::JsonDrain refusing{.bytes = 16, .take = [&](std::string_view) { return ++taken < 3; }};
  std::string buffer;
  EXPECT_FALSE(write_static_result_parts_json(*parts, buffer, &refusing));
  EXPECT_EQ(taken, 3);
}

// A drain that frees the entities' labels, own texts and caller identities
// when told the entities are released (as the module's result does): the
// JSON is whole, so none was read after that, whatever the piece size.
TEST(StaticResultParts, EntityTablesFreedOnceTheEntitiesAreWritten) {
  auto whole = build_static_redaction_output(sample_run(), kText);
  ASSERT_TRUE(whole);
  const std::string expected = payloads::static_result_json(*whole);
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1} << 20}) {
    auto parts = build_static_result_parts(sample_run(), kText);
    ASSERT_TRUE(parts);
    ASSERT_FALSE(parts->own_texts.empty());
    ASSERT_FALSE(parts->callers.empty());
    std::string joined;
    const payloads::JsonDrain drain{.bytes = bytes,
                                    .take = [&](std::string_view piece) {
                                      joined += piece;
                                      return true;
                                    },
                                    .released = [&] { release_entity_tables(*parts); }};
    std::string buffer;
    ASSERT_TRUE(write_static_result_parts_json(*parts, buffer, &drain));
    EXPECT_EQ(joined, expected) << bytes;
    EXPECT_TRUE(parts->labels.empty() && parts->own_texts.empty() && parts->callers.empty());
  }
}

// A long redacted text of escapes, quotes, two- and four-byte characters and
// plain runs, so that escapes and characters fall at the edges of the runs
// it is written in and of the drained pieces: every drain size, and none,
// gives the JSON of the whole records.
TEST(StaticResultParts, LongRedactedTextWithEscapesAtEveryEdge) {
  const std::string_view bits[] = {"\n", "\"", "\\", "\x01", "\x1f", "\xC3\xA9", "\xF0\x9F\x98\x80", "plain text ", "\t\r"};
  std::string redacted;
  for (std::size_t i = 0; redacted.size() < 40000; ++i) redacted += bits[(i * 7 + i / 9) % std::size(bits)];
  auto run = [&] {
    core::ExecutorResult r = sample_run();
    r.redaction.redacted_text = redacted;
    return r;
  };
  auto whole = build_static_redaction_output(run(), kText);
  ASSERT_TRUE(whole);
  const std::string expected = payloads::static_result_json(*whole);
  auto undrained = build_static_result_parts(run(), kText);
  ASSERT_TRUE(undrained);
  std::string streamed;
  write_static_result_parts_json(*undrained, streamed);
  EXPECT_EQ(streamed, expected);
  for (const std::size_t bytes : {std::size_t{7}, std::size_t{4095}, std::size_t{8191}, std::size_t{8192},
                                  std::size_t{8193}, std::size_t{20000}, std::size_t{65536}}) {
    auto parts = build_static_result_parts(run(), kText);
    ASSERT_TRUE(parts);
    std::string joined;
    const payloads::JsonDrain drain{.bytes = bytes, .take = [&](std::string_view piece) {
                                      joined += piece;
                                      return true;
                                    }};
    std::string buffer;
    ASSERT_TRUE(write_static_result_parts_json(*parts, buffer, &drain));
    EXPECT_EQ(joined, expected) << bytes;
  }
}

// More labels than are compared in turn before a table is made, each
// coming back after others: every entity keeps its own label.
TEST(StaticResultParts, ManyLabelsEachKeptWithItsEntities) {
  const std::string text(200, 'x');
  auto run = [&] {
    core::ExecutorResult r;
    for (std::uint32_t i = 0; i < 100; ++i) {
      const std::string label = "label" + std::to_string(i * 7 % 40);
      r.resolved_entities.push_back(Finding{.label = label, .text = "xx", .score = 0.5, .start = 2 * i,
                                            .end = 2 * i + 2, .source = FindingSource::Regex});
    }
    r.redaction.redacted_text = text;
    return r;
  };
  auto whole = build_static_redaction_output(run(), text);
  auto parts = build_static_result_parts(run(), text);
  ASSERT_TRUE(whole);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->labels.size(), 40u);
  std::string streamed;
  write_static_result_parts_json(*parts, streamed);
  EXPECT_EQ(streamed, payloads::static_result_json(*whole));
}

// Generated runs against the records made whole: texts of characters of
// every width, entities on their boundaries close together and far apart
// (counted on from the last offset, or looked up), in start order or not;
// more labels than have their parts kept and more scores, sources and
// details than are given shared tails, each coming back after others,
// among them scores that differ only in sign or are not finite; own texts
// and caller identities here and there. Every entity's record is its own.
TEST(StaticResultParts, GeneratedRunsWrittenAsTheWholeList) {
  const std::array<std::string_view, 8> chars = {"a", "b ", "\"", "\n", "\xC3\xA9", "\xE2\x82\xAC",
                                                 "\xF0\x9F\x98\x80", "\xDF\xBF"};
  const std::array<double, 6> odd_scores = {0.0, -0.0, 1.0, std::numeric_limits<double>::infinity(),
                                            std::numeric_limits<double>::quiet_NaN(), 0.1 + 0.2};
  std::mt19937 random(4848);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    // Mostly ASCII with wide characters now and then, or wide throughout.
    const unsigned wide_every = 1 + random() % 12;
    std::string text;
    std::vector<std::uint32_t> boundaries;
    const std::size_t length = 200 + random() % 3000;
    while (text.size() < length) {
      boundaries.push_back(static_cast<std::uint32_t>(text.size()));
      text += random() % wide_every == 0 ? chars[random() % chars.size()] : chars[random() % 2];
    }
    boundaries.push_back(static_cast<std::uint32_t>(text.size()));
    const std::size_t labels = 1 + random() % 400;
    const std::size_t scores = 1 + random() % 600;
    auto run = [&](std::mt19937 r) {
      core::ExecutorResult result;
      std::size_t at = 0;
      const std::size_t count = r() % 2 == 0 ? 40 : 1500;
      for (std::size_t i = 0; i < count; ++i) {
        // Steps of a few characters, now and then a long jump or a step back.
        const unsigned step = r() % 16;
        if (step == 0) at = r() % boundaries.size();
        else if (step == 1) at = at > 60 ? at - 60 : 0;
        else at = std::min(at + r() % 20, boundaries.size() - 1);
        const std::size_t last = std::min(at + r() % 30, boundaries.size() - 1);
        const std::uint32_t start = boundaries[at];
        const std::uint32_t end = boundaries[last];
        Finding f{.label = "label " + std::to_string(r() % labels), .score = 0.0, .start = start, .end = end};
        f.text = r() % 9 == 0 ? std::string("own \xC3\xA9 text ") + std::to_string(i) : text.substr(start, end - start);
        const std::size_t score = r() % (scores + odd_scores.size());
        f.score = score < scores ? static_cast<double>(score) / 1000.0 : odd_scores[score - scores];
        f.source = static_cast<FindingSource>(r() % core::kFindingSourceCount);
        if (const unsigned detail = r() % 6; detail < 4) f.source_detail = static_cast<SourceDetail>(detail);
        if (r() % 7 == 0) f.caller = core::CallerIdentity{"p" + std::to_string(i), "d\"" + std::to_string(i)};
        result.resolved_entities.push_back(std::move(f));
      }
      result.redaction.redacted_text = "[X_1] \xE2\x82\xAC";
      result.redaction.entity_count = count;
      return result;
    };
    const std::uint32_t seed = random();
    auto whole = build_static_redaction_output(run(std::mt19937(seed)), text);
    ASSERT_TRUE(whole);
    const std::string expected = payloads::static_result_json(*whole);
    auto parts = build_static_result_parts(run(std::mt19937(seed)), text);
    ASSERT_TRUE(parts);
    EXPECT_LE(parts->tails.size(), kMaxResultTails);
    std::string streamed;
    const payloads::JsonDrain drain{.bytes = 1000, .take = [&](std::string_view piece) {
                                      streamed += piece;
                                      return true;
                                    },
                                    .released = [&] { release_entity_tables(*parts); }};
    std::string buffer;
    ASSERT_TRUE(write_static_result_parts_json(*parts, buffer, &drain));
    ASSERT_EQ(streamed, expected);
  }
}

// Byte strings of every length up to past the two-word compare, equal and
// differing in one byte at each place (by one bit, high or low, as from a
// borrow), against the library's compare.
TEST(SameBytes, AsTheLibraryCompares) {
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string a;
    for (std::size_t i = 0; i < n; ++i) a += static_cast<char>('a' + i % 26);
    const std::string b = a;
    EXPECT_TRUE(same_bytes(a, b)) << n;
    EXPECT_FALSE(same_bytes(a, a + "x")) << n;
    EXPECT_FALSE(same_bytes(a + "x", a)) << n;
    for (std::size_t at = 0; at < n; ++at) {
      for (const unsigned char flip : {0x01, 0x80}) {
        std::string c = b;
        c[at] = static_cast<char>(static_cast<unsigned char>(c[at]) ^ flip);
        EXPECT_EQ(same_bytes(a, c), a == c) << n << " " << at;
        EXPECT_FALSE(same_bytes(c, a)) << n << " " << at;
      }
    }
  }
}

// A finding whose text is as long as its span but not its bytes (one byte
// changed at each place) keeps its own text, and one whose text is its span
// is written from the span: both as the whole list writes them.
TEST(StaticResultParts, OwnTextOfTheSpansLengthAsTheWholeList) {
  std::string text;
  for (std::size_t i = 0; i < 40; ++i) text += static_cast<char>('A' + i % 26);
  text += " \xC3\xA9";
  auto run = [&] {
    core::ExecutorResult result;
    for (std::uint32_t size = 1; size <= 20; ++size) {
      for (std::uint32_t at = 0; at <= size; ++at) {
        Finding f{.label = "label", .text = text.substr(3, size), .score = 0.5, .start = 3, .end = 3 + size};
        if (at < size) f.text[at] = '_';
        result.resolved_entities.push_back(std::move(f));
      }
    }
    return result;
  };
  auto whole = build_static_redaction_output(run(), text);
  ASSERT_TRUE(whole);
  auto parts = build_static_result_parts(run(), text);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->own_texts.size(), std::size_t{20 * 21 / 2});
  std::string written;
  ASSERT_TRUE(write_static_result_parts_json(*parts, written));
  EXPECT_EQ(written, payloads::static_result_json(*whole));
}

// An offset inside a character fails both forms with the same error.
TEST(StaticResultParts, OffsetInsideACharacterFailsAsTheWholeList) {
  auto run = [] {
    core::ExecutorResult r = sample_run();
    r.resolved_entities[2].start = 5;  // inside "\xC3\x81"
    r.resolved_entities[2].end = 6;
    return r;
  };
  auto whole = build_static_redaction_output(run(), kText);
  auto parts = build_static_result_parts(run(), kText);
  ASSERT_FALSE(whole);
  ASSERT_FALSE(parts);
  EXPECT_EQ(parts.error().message(), whole.error().message());
}

// A large run written through a drain that hands back what the writing has
// passed (as the module's result does): the text's pages below the entity
// written next, the records before it and the redacted text's written part.
// The JSON is that of the whole records, so nothing is handed back before
// its last reading; and what lies behind the writing is handed back. When the
// entities' starts go back, or the text is not the writer's to drop, the
// text is left whole.
struct PassedCase {
  const char* name;
  bool text_dies;
  bool start_goes_back;  // the last entity covers the text's start
};

TEST(StaticResultParts, WhatTheWritingPassedIsHandedBackAfterItsLastReading) {
  const std::string_view sentence = "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m met Bo at Kiel on 3 May. ";
  std::string text;
  while (text.size() < (std::size_t{3} << 20) / 4) text += sentence;
  const PassedCase cases[] = {
      {"in start order", true, false},
      {"a start goes back", true, true},
      {"the text is not the writer's", false, false},
  };
  for (const PassedCase& c : cases) {
    auto run = [&] {
      core::ExecutorResult r;
      for (std::uint32_t at = 0; at + sentence.size() <= text.size(); at += sentence.size()) {
        r.resolved_entities.push_back(Finding{.label = "person", .text = text.substr(at, 14), .score = 0.9,
                                              .start = at, .end = at + 14, .source = FindingSource::Regex});
        // Every seventh sentence, a text of its own (not the bytes it covers).
        r.resolved_entities.push_back(Finding{.label = "city",
                                              .text = at % 7 == 0 ? "Kiel, DE" : text.substr(at + 28, 4),
                                              .score = 0.7, .start = at + 28, .end = at + 32,
                                              .source = FindingSource::Trigger});
      }
      if (c.start_goes_back)
        r.resolved_entities.push_back(Finding{.label = "person", .text = text.substr(0, 14), .score = 0.5,
                                              .start = 0, .end = 14, .source = FindingSource::Regex});
      r.redaction.redacted_text.reserve(text.size());
      for (std::size_t i = 0; r.redaction.redacted_text.size() < text.size() / 2; ++i)
        r.redaction.redacted_text += i % 3 ? "[PERSON_" + std::to_string(i) + "] \xE2\x82\xAC\n" : std::string(sentence);
      r.redaction.redaction_map = {{"[PERSON_1]", "Zo\xC3\xAB"}};
      r.redaction.entity_count = r.resolved_entities.size();
      return r;
    };
    auto whole = build_static_redaction_output(run(), text);
    ASSERT_TRUE(whole);
    const std::string expected = payloads::static_result_json(*whole);

    std::string own_text = text;  // the writer's copy, as the module's UTF-8 form of a str
    auto parts = build_static_result_parts(run(), own_text);
    ASSERT_TRUE(parts);
    parts->text_dies = c.text_dies;
    ASSERT_GE(parts->entities.size() * sizeof(ResultEntity), kReleaseBlockMinBytes) << c.name;
    const std::string redacted = parts->redaction.redacted_text;
    const char* const redacted_at = parts->redaction.redacted_text.data();
    PassedPages passed_redacted;
    std::size_t redacted_done = 0;
    std::string joined;
    const payloads::JsonDrain drain{.bytes = 64 * 1024,
                                    .take = [&](std::string_view piece) {
                                      joined += piece;
                                      return true;
                                    },
                                    .passed = [&](std::string_view value, std::size_t done) {
                                      EXPECT_EQ(value.data(), redacted_at);
                                      EXPECT_GE(done, redacted_done);
                                      redacted_done = done;
                                      if (passed_redacted.block() != value.data())
                                        passed_redacted = PassedPages(value.data(), value.size());
                                      passed_redacted.pass(done);
                                    }};
    std::string buffer;
    ASSERT_TRUE(write_static_result_parts_json(*parts, buffer, &drain)) << c.name;
    EXPECT_EQ(joined, expected) << c.name;
    EXPECT_EQ(redacted_done, redacted.size()) << c.name;
#if defined(__linux__)
    // Behind the last entity, a step and a page short, the text reads zero
    // where it was handed back and is whole where it was not.
    const std::size_t behind = text.size() - sentence.size() - kPassedStepBytes - 2 * 4096;
    const bool handed_back = c.text_dies && !c.start_goes_back;
    EXPECT_EQ(own_text.substr(8192, behind - 8192) == text.substr(8192, behind - 8192), !handed_back) << c.name;
    if (handed_back) {
      EXPECT_EQ(own_text.substr(8192, behind - 8192).find_first_not_of('\0'), std::string::npos) << c.name;
    }
#endif
  }
}

// The units of a piece, one character at a time: the slow twin of
// utf16_units; nothing when the piece is not well-formed UTF-8.
std::optional<std::u16string> units_one_by_one(std::string_view utf8) {
  std::u16string units;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto d = unicode::decode_utf8(utf8, i);
    if (!d) return std::nullopt;
    if (d->cp >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 | ((d->cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 | ((d->cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(d->cp));
    }
    i += d->len;
  }
  return units;
}

// Pieces made of characters of every width (a byte-order mark among them,
// the last scalar value, the edges of each length), of ASCII alone, and
// with a byte that breaks them, at every length around the blocks of 16
// and 64 bytes: the units are the twin's, an ASCII piece is left to the
// UTF-8 decoder and a broken one is reported, whatever stands before it.
TEST(Utf16Units, AsCountedCharacterByCharacter) {
  const std::array<std::string_view, 12> wide = {"a", "Z", "\t", "\"", "\xC2\x80", "\xC3\xA9", "\xDF\xBF",
                                                 "\xE0\xA0\x80", "\xE2\x82\xAC", "\xEF\xBB\xBF", "\xF0\x9F\x98\x80",
                                                 "\xF4\x8F\xBF\xBF"};
  const std::array<std::string_view, 7> broken = {"\x80", "\xC0\x80", "\xED\xA0\x80", "\xF5\x80\x80\x80",
                                                  "\xE2\x82", "\xF0\x9F\x98", "\xFF"};
  std::mt19937 random(20261217);
  std::u16string units;
  for (int round = 0; round < 4000; ++round) {
    const std::size_t length = random() % 200;
    const unsigned kind = random() % 4;  // 0: ASCII only, 1: one wide character, 2: many, 3: broken
    std::string piece;
    while (piece.size() < length) piece += wide[random() % 4];
    if (kind == 1) piece.insert(random() % (piece.size() + 1), wide[4 + random() % 8]);
    if (kind == 2)
      for (std::size_t i = 0; i < length / 4; ++i) piece.insert(random() % (piece.size() + 1), wide[random() % 12]);
    if (kind == 3) {
      // A broken sequence, at the end or before more text.
      piece.insert(random() % 2 == 0 ? piece.size() : random() % (piece.size() + 1), broken[random() % 7]);
    }
    SCOPED_TRACE(piece);
    const std::optional<std::u16string> expected = units_one_by_one(piece);
    const Utf16Piece got = utf16_units(piece, units);
    if (!expected) {
      EXPECT_EQ(got, Utf16Piece::IllFormed);
    } else if (std::all_of(piece.begin(), piece.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      EXPECT_EQ(got, Utf16Piece::Ascii);
    } else {
      ASSERT_EQ(got, Utf16Piece::Units);
      EXPECT_EQ(units, *expected);
    }
  }
}

}  // namespace
}  // namespace vk::binding
