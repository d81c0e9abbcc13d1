/*
 * Checks that an error keeps its kind, payload and rendered message in agreement, and that the
 * template filler copes with too many or too few values. A table pairs one error per kind with the
 * kind and full text expected of it, and a single test walks it by index. The other tests cover
 * what the table cannot show: the raw templates, the accessors and variant alternatives behind a
 * payload, equality, the embedded-data errors and the helper functions. The tests share no mutable
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "vk/errors/core_error.hpp"
#include "vk/errors/message.hpp"

namespace vk::core {
namespace {

// Holds an error built by its factory beside a message written out by hand, so the expected text
// does not come from the template code being tested.
struct Case {
  CoreError error;
  CoreErrorKind kind;
  std::string text;
};

// One row per kind, in tag order, each with its payload in place.
std::vector<Case> all_kinds() {
  // Row position matters: the walking test compares each index with the numeric value of the row's
  // kind, so a new kind needs its row at its enum position. Several payloads sit at a limit:
  // 4294967295 is the largest 32-bit unsigned value, 4294967296 is one past it and needs a wider
  // type, and 67108865 is one more than the maximum printed next to it. The span 7..3 runs
  // backwards and must still be printed as given.
  return {
      {CoreError::caller_detection_field("detection_id", "duplicate provider_id/detection_id pair"),
       CoreErrorKind::CallerDetectionField,
       "Caller detection field 'detection_id' is invalid: duplicate provider_id/detection_id pair"},
      {CoreError::invalid_entity_span(7, 3), CoreErrorKind::InvalidEntitySpan,
       "Invalid entity span: 7..3"},
      {CoreError::invalid_mask_operator_config("characters_to_mask must be greater than zero"),
       CoreErrorKind::InvalidMaskOperatorConfig,
       "Invalid mask operator configuration: characters_to_mask must be greater than zero"},
      {CoreError::invalid_session_id("session id must not be empty"),
       CoreErrorKind::InvalidSessionId, "Invalid redaction session id: session id must not be empty"},
      {CoreError::invalid_session_state("bad"), CoreErrorKind::InvalidSessionState,
       "Invalid redaction session state: bad"},
      {CoreError::unsupported_session_version(4294967295u), CoreErrorKind::UnsupportedSessionVersion,
       "Unsupported redaction session version: 4294967295"},
      {CoreError::reserved_placeholder_in_input("[PERSON_1]"),
       CoreErrorKind::ReservedPlaceholderInInput,
       "Input contains a placeholder reserved by this redaction session: [PERSON_1]"},
      {CoreError::placeholder_counter_exhausted("PERSON"),
       CoreErrorKind::PlaceholderCounterExhausted,
       "Redaction session placeholder counter is exhausted for label: PERSON"},
      {CoreError::session_serialize("x"), CoreErrorKind::SessionSerialize,
       "Could not serialize redaction session: x"},
      {CoreError::session_restore_text("placeholder span is invalid"),
       CoreErrorKind::SessionRestoreText,
       "Could not restore redaction session text: placeholder span is invalid"},
      {CoreError::invalid_archive("archive header is truncated"), CoreErrorKind::InvalidArchive,
       "Invalid encrypted session archive: archive header is truncated"},
      {CoreError::unsupported_archive_version(2), CoreErrorKind::UnsupportedArchiveVersion,
       "Unsupported encrypted session archive version: 2"},
      {CoreError::unsupported_archive_algorithm(255), CoreErrorKind::UnsupportedArchiveAlgorithm,
       "Unsupported encrypted session archive algorithm: 255"},
      {CoreError::archive_randomness(), CoreErrorKind::ArchiveRandomness,
       "Could not obtain secure randomness for the encrypted session archive"},
      {CoreError::archive_encrypt(), CoreErrorKind::ArchiveEncrypt,
       "Could not encrypt the redaction session archive"},
      {CoreError::archive_authentication(), CoreErrorKind::ArchiveAuthentication,
       "Encrypted session archive authentication failed"},
      {CoreError::observation_time_required(), CoreErrorKind::ObservationTimeRequired,
       "A caller-supplied observation time is required for this redaction session"},
      {CoreError::session_not_yet_active(), CoreErrorKind::SessionNotYetActive,
       "Redaction session is not yet active"},
      {CoreError::session_expired(), CoreErrorKind::SessionExpired, "Redaction session has expired"},
      {CoreError::session_deleted(), CoreErrorKind::SessionDeleted,
       "Redaction session has been deleted"},
      {CoreError::byte_offset_out_of_bounds(12), CoreErrorKind::ByteOffsetOutOfBounds,
       "Byte offset is out of bounds: 12"},
      {CoreError::byte_offset_not_char_boundary(1), CoreErrorKind::ByteOffsetNotCharBoundary,
       "Byte offset is not a UTF-8 boundary: 1"},
      {CoreError::search_failed(SearchKind::Fuzzy, "Empty pattern"), CoreErrorKind::SearchFailed,
       "fuzzy search failed: Empty pattern"},
      {CoreError::malformed_packed_matches(SearchKind::TextSearch, 19),
       CoreErrorKind::MalformedPackedMatches,
       "text-search search returned malformed packed matches of length 19"},
      {CoreError::pattern_index_exceeds_u32(4294967296ull), CoreErrorKind::PatternIndexExceedsU32,
       "Search pattern index exceeds u32 range: 4294967296"},
      {CoreError::pattern_index_not_addressable(9), CoreErrorKind::PatternIndexNotAddressable,
       "Search pattern index is not addressable: 9"},
      {CoreError::regex_validation_unavailable(3), CoreErrorKind::RegexValidationUnavailable,
       "Regex pattern 3 requires validation that is not available in core"},
      {CoreError::static_slice_unsupported("slices.anchored"), CoreErrorKind::StaticSliceUnsupported,
       "Static slice 'slices.anchored' is configured but not supported by native core"},
      {CoreError::deny_list_source_unsupported("ner"), CoreErrorKind::DenyListSourceUnsupported,
       "Deny-list source 'ner' is not supported by native core"},
      {CoreError::static_data_field_required("hotword_data"), CoreErrorKind::StaticDataFieldRequired,
       "Static data field 'hotword_data' is required"},
      {CoreError::static_data_field_invalid("result.observer", "ValueError: boom"),
       CoreErrorKind::StaticDataFieldInvalid,
       "Static data field 'result.observer' is invalid: ValueError: boom"},
      {CoreError::static_data_field_count("deny_list.labels", 2, 5),
       CoreErrorKind::StaticDataFieldCount,
       "Static data field 'deny_list.labels' has 2 item(s), expected 5"},
      {CoreError::text_too_long(67108865, 67108864), CoreErrorKind::TextTooLong,
       "Text contains 67108865 bytes; the maximum is 67108864"},
  };
}

TEST(CoreError, EveryKindDisplaysItsTemplateWithPayloadInOrder) {
  std::vector<Case> cases = all_kinds();
  // Stops the test on a count mismatch, because one missing row would shift all rows after it and
  // bury the cause under index failures.
  ASSERT_EQ(cases.size(), kCoreErrorKindCount);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Adds the row index to failure output; the expectations below are the same for each row and
    // would not tell which one failed.
    SCOPED_TRACE(i);
    // Row 0 must hold the kind with value 0, row 1 the kind with value 1, and so on. With the
    // count checked above, no kind can be repeated or left out.
    EXPECT_EQ(static_cast<std::size_t>(cases[i].kind), i);
    EXPECT_EQ(cases[i].error.kind(), cases[i].kind);
    // Comparing the full text also catches swapped payloads: the count row would then read "has 5
    // item(s), expected 2".
    EXPECT_EQ(cases[i].error.message(), cases[i].text);
  }
}

// Looks at templates before filling, for kinds with two and three holes, since a rendered message
// no longer shows where its holes were.
TEST(CoreError, TemplatesAreTheFixedTexts) {
  EXPECT_EQ(core_error_template(CoreErrorKind::CallerDetectionField),
            "Caller detection field '{}' is invalid: {}");
  EXPECT_EQ(core_error_template(CoreErrorKind::StaticDataFieldCount),
            "Static data field '{}' has {} item(s), expected {}");
  EXPECT_EQ(core_error_template(CoreErrorKind::TextTooLong),
            "Text contains {} bytes; the maximum is {}");
}

TEST(CoreError, PayloadTextsAreInsertedVerbatim) {
  // Braces, quotes and non-ASCII text in a payload are not templates.
  CoreError e = CoreError::static_data_field_invalid("zone.header.end", "{} 'ü' {}");
  // A filler that scanned its own output again would take the inserted braces for further holes
  // and lose them or put other values there.
  EXPECT_EQ(e.message(), "Static data field 'zone.header.end' is invalid: {} 'ü' {}");
  EXPECT_EQ(e.field(), "zone.header.end");
  EXPECT_EQ(e.text(), "{} 'ü' {}");
}

TEST(CoreError, ValuesAreNamedFieldsOfTheKindsStruct) {
  const CoreError count = CoreError::static_data_field_count("deny_list.labels", 2, 5);
  // std::get throws when the variant holds another alternative, so a factory that stores the wrong
  // struct fails the test here.
  const auto& fields = std::get<CoreError::FieldCount>(count.values());
  EXPECT_EQ(fields.field, "deny_list.labels");
  // The two numbers differ so that an exchange of actual and expected shows up.
  EXPECT_EQ(fields.actual, 2u);
  EXPECT_EQ(fields.expected, 5u);
  EXPECT_EQ(count.field(), "deny_list.labels");
  // The accessor can be called on a kind without free text and answers with an empty string.
  EXPECT_EQ(count.text(), "");

  const CoreError span = CoreError::invalid_entity_span(7, 3);
  // The reversed bounds are stored as passed, neither reordered nor refused.
  EXPECT_EQ(std::get<CoreError::Span>(span.values()), (CoreError::Span{7, 3}));
  const CoreError failed = CoreError::search_failed(SearchKind::Fuzzy, "Empty pattern");
  EXPECT_EQ(std::get<CoreError::SearchText>(failed.values()).search, SearchKind::Fuzzy);
  EXPECT_EQ(failed.text(), "Empty pattern");
  // The converse of the count case: this kind has free text but no field name.
  EXPECT_EQ(failed.field(), "");
  EXPECT_TRUE(std::holds_alternative<CoreError::None>(CoreError::session_expired().values()));
  // Equal kinds with different values differ.
  EXPECT_NE(CoreError::byte_offset_out_of_bounds(1), CoreError::byte_offset_out_of_bounds(2));
  // Both sides carry the number 1, so equality must take more than the number into account.
  EXPECT_NE(CoreError::byte_offset_out_of_bounds(1), CoreError::byte_offset_not_char_boundary(1));

  // The embedded-data errors follow the same pattern, with a struct of named fields per payload
  // shape.
  const auto dictionary = EmbeddedDataError::invalid_dictionary("denyList", "empty word");
  EXPECT_EQ(std::get<EmbeddedDataError::Dictionary>(dictionary.values()).dictionary, "denyList");
  EXPECT_EQ(dictionary.kind(), EmbeddedDataErrorKind::InvalidDictionary);
}

TEST(CoreError, SearchKindNames) {
  EXPECT_EQ(search_kind_name(SearchKind::Literal), "literal");
  EXPECT_EQ(search_kind_name(SearchKind::Regex), "regex");
  EXPECT_EQ(search_kind_name(SearchKind::Fuzzy), "fuzzy");
  // The hyphenated spelling matters because the name appears as it is in search error messages.
  EXPECT_EQ(search_kind_name(SearchKind::TextSearch), "text-search");
  // The kind's name fills the first hole and the reason the second.
  EXPECT_EQ(CoreError::search_failed(SearchKind::Regex, "Compiled regex exceeds size limit of 10 bytes.")
                .message(),
            "regex search failed: Compiled regex exceeds size limit of 10 bytes.");
}

// Equality goes by value: a copy equals its source, while the same kind with another text does
// not.
TEST(CoreError, CopiesCompareEqual) {
  CoreError a = CoreError::invalid_archive("archive magic does not match");
  CoreError b = a;
  EXPECT_EQ(a, b);
  EXPECT_NE(a, CoreError::invalid_archive("other"));
}

// Covers each embedded-data template once, then reads back one kind, since the messages alone do
// not prove the stored kind.
TEST(EmbeddedDataError, FourKindsDisplayTheirTemplates) {
  EXPECT_EQ(EmbeddedDataError::missing_file("names/en.json").message(),
            "missing embedded data file: names/en.json");
  EXPECT_EQ(EmbeddedDataError::parse_failure("zones.json", "expected value at line 1 column 1")
                .message(),
            "failed to parse data file zones.json: expected value at line 1 column 1");
  EXPECT_EQ(EmbeddedDataError::unsupported_regex_validator("iban").message(),
            "native static config does not support regex validator iban");
  EXPECT_EQ(EmbeddedDataError::invalid_dictionary("denyList", "empty word").message(),
            "invalid dictionary data for denyList: empty word");
  EXPECT_EQ(EmbeddedDataError::missing_file("a").kind(), EmbeddedDataErrorKind::MissingFile);
}

TEST(FillTemplate, HolesAndValues) {
  const std::string_view three[] = {"a", "b", "c"};
  // The span covers two of the three elements, so the filler must respect its length and leave "c"
  // alone.
  EXPECT_EQ(fill_template("{}-{}", std::span<const std::string_view>(three, 2)), "a-b");
  EXPECT_EQ(fill_template("{} and {}", {"a", "b"}), "a and b");
  // A value without a hole is dropped, not appended.
  EXPECT_EQ(fill_template("no holes", {"a"}), "no holes");
  // A hole without a value becomes empty text: the first takes "x" and the second leaves nothing
  // behind.
  EXPECT_EQ(fill_template("{}{}", {"x"}), "x");
  EXPECT_EQ(fill_template("", {}), "");
  // A lone opening brace is ordinary text, even at the very end and with a value waiting.
  EXPECT_EQ(fill_template("{", {"x"}), "{");
  EXPECT_EQ(decimal(0), "0");
  // The largest 64-bit unsigned value, 20 digits long, guards against a signed conversion or a
  // buffer that is too short.
  EXPECT_EQ(decimal(18446744073709551615ull), "18446744073709551615");
}

}  // namespace
}  // namespace vk::core
