// Checks and offset conversion of external detection batches, below the
// JSON reader.
#include <gtest/gtest.h>

#include "vk/payloads/external_batch.hpp"

namespace vk::payloads {
namespace {

// Expected text for each refused row of the table below. The field name opens the message and the
// limit is stated in bytes.
constexpr const char* kProviderNameMessage =
    "provider.name must be non-blank, control-free, and at most 256 bytes";

// Runs one table of values through the check that provider metadata must pass. A refused value
// must give both the structured error and its exact text, so a change to either shows up here.
TEST(CheckMetadataText, Rules) {
  struct Case {
    std::string value;
    bool ok;
  };
  // The limit counts UTF-8 bytes, not characters: 253 letters plus the three-byte U+20AC make 256
  // and pass, 254 plus the same character make 257 and fail. U+3000 and U+00A0 alone count as
  // blank, yet U+00A0 between letters is accepted. U+0085 and U+009F are refused as controls, like
  // tab and DEL. The NUL row states its length of 3, as the string would otherwise end at "a" and
  // be accepted.
  const Case cases[] = {
      {"Acme NER", true},
      {std::string(256, 'x'), true},
      {std::string(257, 'x'), false},
      {std::string(253, 'a') + "\xE2\x82\xAC", true},
      {std::string(254, 'a') + "\xE2\x82\xAC", false},
      {std::string(253, 'a') + "\xC3\xA9", true},
      {"", false},
      {"    ", false},
      {"\u3000\u00A0", false},
      {" a ", true},
      {"a\tb", false},
      {"a\x7F", false},
      {"a\u0085", false},
      {"a\u009F", false},
      {"a\u00A0b", true},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    auto r = check_metadata_text("provider.name", c.value);
    EXPECT_EQ(r.has_value(), c.ok) << '"' << c.value << '"';
    // Only a refused value holds an error that may be read.
    if (!r) {
      EXPECT_EQ(r.error(), ExternalBatchError::metadata_text("provider.name", kExternalMaxMetadataBytes));
      EXPECT_EQ(r.error().message(), kProviderNameMessage);
    }
  }
}

// Entries are checked in list order, and the provider label of an entry before its entity label.
// Provider labels must be unique, while several of them may share one entity label, as PER and
// NAME do here.
TEST(BuildLabelMap, ChecksEachEntryInOrder) {
  auto ok = build_label_map({{"PER", "person"}, {"NAME", "person"}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 2u);
  EXPECT_EQ(ok->at("NAME"), "person");

  // The repeated entry is identical to the first and still refused; an equal target does not
  // excuse a repeated key.
  auto dup = build_label_map({{"PER", "person"}, {"PER", "person"}});
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(), "labelMap contains a duplicate providerLabel");

  // Both entries are faulty, the first in its entity label and the second in its provider label.
  // The error names entityLabel, so the first entry is checked completely before the second is
  // looked at.
  auto bad_provider = build_label_map({{"PER", " "}, {" ", "person"}});
  ASSERT_FALSE(bad_provider);
  EXPECT_EQ(bad_provider.error().message(),
            "labelMap.entityLabel must be non-blank, control-free, and at most 256 bytes");

  // Both sides of one entry are empty, and the provider side is reported.
  auto provider_first = build_label_map({{"", ""}});
  ASSERT_FALSE(provider_first);
  EXPECT_EQ(provider_first.error().message(),
            "labelMap.providerLabel must be non-blank, control-free, and at most 256 bytes");

  // Keys compare exactly, so labels that differ only in case are two entries.
  auto case_differs = build_label_map({{"per", "a"}, {"PER", "b"}});
  EXPECT_TRUE(case_differs);
}

// The defaults fit kMap, so a test that is about offsets needs to give only id, start and end.
// Nothing is checked here, which lets tests build empty and reversed spans.
ExternalDetection det(std::string id, std::uint32_t start, std::uint32_t end, std::string label = "PER",
                      double score = 0.9) {
  return ExternalDetection{std::move(id), start, end, std::move(label), score};
}

// Maps the single label PER. Every other label, "per" included, is unmapped unless a test passes
// its own map.
const ExternalLabelMap kMap = {{"PER", "person"}};

// Folds success and failure into one string, so that a single comparison covers both outcomes and
// a surprise shows the actual message.
std::string convert_error(std::string_view doc, ExternalOffsetUnit unit, std::vector<ExternalDetection> ds,
                          const ExternalLabelMap& map = kMap) {
  auto r = convert_external_detections(doc, unit, "prov", map, ds);
  return r ? std::string("ok") : r.error().message();
}

// The byte 0xFF cannot occur in valid UTF-8, so success here shows that an empty batch is accepted
// whatever the document holds. The empty label map is no obstacle either.
TEST(ConvertExternalDetections, EmptyListNeedsNoDocument) {
  auto r = convert_external_detections("\xFF", ExternalOffsetUnit::Utf8Byte, "p", {}, {});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

// One character is addressed in three units and must give the same span each time. The document
// literal is split before "b" because b is a hex digit and would be read as part of the escape in
// front of it.
TEST(ConvertExternalDetections, EveryUnitGivesCodePointSpans) {
  // U+0061, U+1F600, U+0062.
  const std::string doc = "a\xF0\x9F\x98\x80" "b";
  struct Case {
    ExternalOffsetUnit unit;
    std::uint32_t start, end;
  };
  // Each span starts after the letter a, at 1, and ends past the emoji, which is two UTF-16 units
  // (1 + 2 = 3), four bytes (1 + 4 = 5) or one code point (1 + 1 = 2).
  for (auto c : {Case{ExternalOffsetUnit::Utf16CodeUnit, 1, 3}, Case{ExternalOffsetUnit::Utf8Byte, 1, 5},
                 Case{ExternalOffsetUnit::UnicodeCodePoint, 1, 2}}) {
    auto r = convert_external_detections(doc, c.unit, "prov", kMap, {det("d1", c.start, c.end)});
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->size(), 1u);
    const auto& d = (*r)[0];
    EXPECT_EQ(d.code_point_start, 1u);
    EXPECT_EQ(d.code_point_end, 2u);
    EXPECT_EQ(d.byte_start, 1u);
    EXPECT_EQ(d.byte_end, 5u);
    // The provider's label PER is replaced by its target in the map; the ids and the score are
    // passed on unchanged.
    EXPECT_EQ(d.label, "person");
    EXPECT_EQ(d.provider_id, "prov");
    EXPECT_EQ(d.detection_id, "d1");
    EXPECT_EQ(d.score, 0.9);
  }
}

// Two refusals are kept apart: an offset within the text that splits a character, and an offset
// past the end. Which offsets are valid depends on the unit.
TEST(ConvertExternalDetections, BoundaryRules) {
  using U = ExternalOffsetUnit;
  const std::string e_acute = "\xC3\xA9";
  const std::string grin = "\xF0\x9F\x98\x80";
  EXPECT_EQ(convert_error(e_acute, U::Utf8Byte, {det("a", 0, 2)}), "ok");
  // Byte 1 lies between the two bytes of é. This row ends there and the next one starts there, as
  // both ends of a span must be boundaries.
  EXPECT_EQ(convert_error(e_acute, U::Utf8Byte, {det("a", 0, 1)}), "offset is not on a valid text boundary");
  EXPECT_EQ(convert_error(e_acute, U::Utf8Byte, {det("a", 1, 2)}), "offset is not on a valid text boundary");
  // Unit 1 falls between the two halves of the surrogate pair.
  EXPECT_EQ(convert_error(grin, U::Utf16CodeUnit, {det("a", 0, 1)}), "offset is not on a valid text boundary");
  EXPECT_EQ(convert_error(grin, U::Utf16CodeUnit, {det("a", 0, 2)}), "ok");
  EXPECT_EQ(convert_error(grin, U::Utf8Byte, {det("a", 0, 3)}), "offset is not on a valid text boundary");
  // Code point offsets cannot split a character, so only the length matters: this text has two
  // code points and 2 is its end, while the emoji alone ends at 1.
  EXPECT_EQ(convert_error(grin + "x", U::UnicodeCodePoint, {det("a", 0, 2)}), "ok");
  EXPECT_EQ(convert_error(grin, U::UnicodeCodePoint, {det("a", 0, 2)}),
            "offset is outside the document or not on a boundary");
  EXPECT_EQ(convert_error(grin, U::Utf16CodeUnit, {det("a", 0, 3)}),
            "offset is outside the document or not on a boundary");
  // An empty document has the single boundary 0.
  EXPECT_EQ(convert_error("", U::Utf8Byte, {det("a", 0, 1)}), "offset is outside the document or not on a boundary");
  // The largest 32-bit offset must be refused like any other offset past the end, without wrapping
  // around.
  EXPECT_EQ(convert_error("abc", U::Utf8Byte, {det("a", 0, 0xFFFFFFFF)}),
            "offset is outside the document or not on a boundary");
}

// Offsets of the whole batch are resolved, in ascending order, before any detection is checked by
// itself. Merging both steps into one loop over the detections would report the unknown label of
// the first detection instead.
TEST(ConvertExternalDetections, OffsetFailuresComeBeforeDetectionChecks) {
  using U = ExternalOffsetUnit;
  // The first detection has an unknown label, the last an offset inside é.
  EXPECT_EQ(convert_error("x\xC3\xA9", U::Utf8Byte, {det("a", 0, 1, "ORG"), det("b", 0, 2)}),
            "offset is not on a valid text boundary");
  // The smallest offending offset decides: 2 lies inside é, 9 is past the end.
  EXPECT_EQ(convert_error("x\xC3\xA9", U::Utf8Byte, {det("a", 0, 9), det("b", 0, 2)}),
            "offset is not on a valid text boundary");
}

// All offsets here lie on boundaries of the six-letter text, so the refusals come from the checks
// of single detections. The message carries the zero-based position in the batch.
TEST(ConvertExternalDetections, PerDetectionChecksInOrder) {
  using U = ExternalOffsetUnit;
  // Ids must be unique within the batch, and the later of the two is blamed.
  EXPECT_EQ(convert_error("abcdef", U::Utf8Byte, {det("a", 0, 1), det("a", 1, 2)}),
            "detections[1].id duplicates provider provenance");
  EXPECT_EQ(convert_error("abcdef", U::Utf8Byte, {det("a", 0, 1), det("b", 1, 2, "per")}),
            "detections[1].label has no labelMap entry");
  EXPECT_EQ(convert_error("abcdef", U::Utf8Byte, {det("a", 0, 1)}, {}), "detections[0].label has no labelMap entry");
  // An empty span (2 to 2) and a reversed one (3 to 2) share one refusal.
  EXPECT_EQ(convert_error("abcdef", U::Utf8Byte, {det("a", 2, 2)}), "detections[0] span start must be less than end");
  EXPECT_EQ(convert_error("abcdef", U::Utf8Byte, {det("a", 3, 2)}), "detections[0] span start must be less than end");
  // Duplicate id is checked before the label of the same detection.
  EXPECT_EQ(convert_error("abcdef", U::Utf8Byte, {det("a", 0, 1), det("a", 1, 2, "nope")}),
            "detections[1].id duplicates provider provenance");
}

// Compares structured errors instead of text, so callers can rely on kind and index without
// parsing a message. An offset failure carries no index, as the last row shows: 7 is past the six
// bytes.
TEST(ConvertExternalDetections, ErrorsCarryTheDetectionIndex) {
  using U = ExternalOffsetUnit;
  struct Case {
    std::vector<ExternalDetection> detections;
    ExternalBatchError error;
  };
  const Case cases[] = {
      {{det("a", 0, 1), det("a", 1, 2)}, ExternalBatchError::duplicate_detection_id(1)},
      {{det("a", 0, 1), det("b", 1, 2, "per")}, ExternalBatchError::unmapped_label(1)},
      {{det("a", 0, 1), det("b", 1, 2), det("c", 3, 2)}, ExternalBatchError::empty_span(2)},
      {{det("a", 0, 7)}, ExternalBatchError::of(ExternalBatchError::Kind::OffsetOutsideDocument)},
  };
  for (const Case& c : cases) {
    auto r = convert_external_detections("abcdef", U::Utf8Byte, "prov", kMap, c.detections);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error) << c.error.message();
  }
  EXPECT_EQ(std::get<ExternalBatchError::Detection>(ExternalBatchError::empty_span(2).values()).index, 2u);
}

// Builds the errors directly, which fixes the texts of kinds that no conversion in these tests
// produces, such as the digest and provider id ones.
TEST(ExternalBatchErrorText, EveryKindShowsItsReason) {
  using K = ExternalBatchError::Kind;
  const std::pair<ExternalBatchError, const char*> cases[] = {
      {ExternalBatchError::of(K::DigestFormat), "document.sha256 must be 64 lowercase hexadecimal characters"},
      {ExternalBatchError::of(K::DigestMismatch), "document.sha256 does not match input bytes"},
      {ExternalBatchError::of(K::ProviderIdLength), "provider.id has an invalid length"},
      {ExternalBatchError::of(K::ProviderIdCharacters), "provider.id has invalid characters"},
      {ExternalBatchError::metadata_text("provider.version", 256),
       "provider.version must be non-blank, control-free, and at most 256 bytes"},
      {ExternalBatchError::of(K::DuplicateProviderLabel), "labelMap contains a duplicate providerLabel"},
      {ExternalBatchError::of(K::OffsetNotOnBoundary), "offset is not on a valid text boundary"},
      {ExternalBatchError::of(K::OffsetOutsideDocument), "offset is outside the document or not on a boundary"},
      {ExternalBatchError::duplicate_detection_id(12), "detections[12].id duplicates provider provenance"},
      {ExternalBatchError::unmapped_label(0), "detections[0].label has no labelMap entry"},
      {ExternalBatchError::empty_span(3), "detections[3] span start must be less than end"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

// A hundred detections use the same two offsets, and the last must still get its span. Code points
// 1 to 3 are x and y; é before them takes two bytes, so the byte span is 2 to 4.
TEST(ConvertExternalDetections, SharedBoundariesResolveOnce) {
  std::vector<ExternalDetection> ds;
  // The number makes each id distinct; equal ids would be refused as duplicates.
  for (int i = 0; i < 100; ++i) ds.push_back(det(std::string("d").append(std::to_string(i)), 1, 3));
  auto r = convert_external_detections("\xC3\xA9xyz", ExternalOffsetUnit::UnicodeCodePoint, "p", kMap, ds);
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 100u);
  EXPECT_EQ((*r)[99].byte_start, 2u);
  EXPECT_EQ((*r)[99].byte_end, 4u);
}

// Published test values for the empty input and "abc"; the hex digits must be lowercase.
TEST(Sha256Hex, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Compares the whole text, so key order and the absence of white space are fixed along with the
// numbers.
TEST(ExternalDetectionLimits, ExactText) {
  EXPECT_EQ(external_detection_limits_json(),
            "{\"batchMaxBytes\":16777216,\"documentMaxBytes\":67108864,\"maxDetections\":100000,"
            "\"maxLabelMappings\":4096,\"maxMetadataBytes\":256,\"providerIdMaxBytes\":128}");
}

}  // namespace
}  // namespace vk::payloads
