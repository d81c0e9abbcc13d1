/*
 * Pins down the exact texts of the binding errors and the pairing of each kind with its values.
 * One table-driven test walks the BindingError kinds in enum order, which also guards the order of
 * the template table. The others check access to the stored values and equality, the position
 * suffix of JSON errors, and BindingSessionError both as a wrapper and with its own kinds. The
 * expected texts are written out in full, so a change of wording in a template has to be repeated
 * here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vk/errors/binding_errors.hpp"

namespace vk::binding {
namespace {

// One row of the table test: the error a factory made, then the kind and the full text expected of
// it.
struct BindingCase {
  BindingError error;
  BindingErrorKind kind;
  std::string text;
};

// Rows must stand in enum order, because the loop compares each row's position with its kind's
// numeric value. A new kind needs a row here at its own position.
TEST(BindingError, EveryKindDisplaysItsTemplate) {
  const std::vector<BindingCase> cases = {
      {BindingError::caller_detection_invalid(
           0, "Binding offset is not on a character boundary: 12"),
       BindingErrorKind::CallerDetectionInvalid,
       "Caller detection 0 is invalid: Binding offset is not on a character boundary: 12"},
      {BindingError::external_detection_batch_invalid("batch exceeds byte limit"),
       BindingErrorKind::ExternalDetectionBatchInvalid,
       "External detection batch is invalid: batch exceeds byte limit"},
      {BindingError::compact_string_index_out_of_range("deny_list.label_indices", 7),
       BindingErrorKind::CompactStringIndexOutOfRange,
       "Compact string index out of range in deny_list.label_indices: 7"},
      {BindingError::fuzzy_distance_out_of_range(256), BindingErrorKind::FuzzyDistanceOutOfRange,
       "Fuzzy distance exceeds u8 range: 256"},
      {BindingError::compact_string_groups_invalid("group 3 is empty", "deny_list.source_indices"),
       BindingErrorKind::CompactStringGroupsInvalid,
       "Compact string groups are invalid in deny_list.source_indices: group 3 is empty"},
      {BindingError::offset_not_on_char_boundary(12), BindingErrorKind::OffsetNotOnCharBoundary,
       "Binding offset is not on a character boundary: 12"},
      {BindingError::prepared_package_invalid("UTF-16 offset exceeds u32 range"),
       BindingErrorKind::PreparedPackageInvalid,
       "Prepared search package is invalid: UTF-16 offset exceeds u32 range"},
      {BindingError::deny_list_data_required(), BindingErrorKind::DenyListDataRequired,
       "Deny-list data is required when literal patterns are derived from it"},
      {BindingError::unsupported_operator("hash"), BindingErrorKind::UnsupportedOperator,
       "Unsupported anonymization operator: hash"},
      {BindingError::invalid_operator_config("it's: \"x\"", "Invalid mask operator configuration: "
                                                            "direction must be 'start' or 'end'"),
       BindingErrorKind::InvalidOperatorConfig,
       "Invalid operator config for 'it's: \"x\"': Invalid mask operator configuration: "
       "direction must be 'start' or 'end'"},
      {BindingError::unsupported_pattern_kind("glob"), BindingErrorKind::UnsupportedPatternKind,
       "Unsupported search pattern kind: glob"},
      {BindingError::unsupported_source_detail("ner"), BindingErrorKind::UnsupportedSourceDetail,
       "Unsupported source detail: ner"},
      {BindingError::unsupported_caller_detection_version(1),
       BindingErrorKind::UnsupportedCallerDetectionVersion,
       "Unsupported caller detection contract version: 1"},
  };
  // Fails when a kind has been added without a case. Together with the position check in the loop,
  // it shows that every value from 0 up to the count is covered once.
  ASSERT_EQ(cases.size(), kBindingErrorKindCount);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Adds the row number to a failure report, since all rows share the same three expectations.
    SCOPED_TRACE(i);
    // Checks the test's own table: a misplaced row is reported here even if its error and text are
    // right.
    EXPECT_EQ(static_cast<std::size_t>(cases[i].kind), i);
    EXPECT_EQ(cases[i].error.kind(), cases[i].kind);
    EXPECT_EQ(cases[i].error.message(), cases[i].text);
  }
}

// Reads values back through std::get, which throws if the factory stored a different struct. This
// catches a wrong struct even in builds where the constructor's debug checks are compiled out.
TEST(BindingError, ValuesAreNamedFieldsOfTheKindsStruct) {
  const BindingError config = BindingError::invalid_operator_config("PERSON", "bad mask");
  const auto& fields = std::get<BindingError::OperatorConfig>(config.values());
  EXPECT_EQ(fields.label, "PERSON");
  EXPECT_EQ(fields.text, "bad mask");
  const BindingError index = BindingError::compact_string_index_out_of_range("deny_list.label_indices", 7);
  EXPECT_EQ(std::get<BindingError::FieldIndex>(index.values()),
            (BindingError::FieldIndex{"deny_list.label_indices", 7}));
  // Both errors hold the same Text, "hash", so they differ only in kind; equality must take the
  // kind into account.
  EXPECT_NE(BindingError::unsupported_operator("hash"), BindingError::unsupported_pattern_kind("hash"));
}

TEST(JsonReadError, PositionSuffixOnlyWithALine) {
  EXPECT_EQ((JsonReadError{"EOF while parsing a value", 1, 0}).to_string(),
            "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ((JsonReadError{"missing field `version`", 3, 17}).to_string(),
            "missing field `version` at line 3 column 17");
  EXPECT_EQ((JsonReadError{"recursion limit exceeded", 0, 9}).to_string(),
            "recursion limit exceeded");
}

// Named errors are passed here, so each wrapper works on a copy and the original stays usable for
// comparison.
TEST(BindingSessionError, WrappedErrorsKeepTheirTexts) {
  CoreError core = CoreError::session_deleted();
  EXPECT_EQ(BindingSessionError(core).message(), core.message());
  EXPECT_EQ(BindingSessionError(core).kind(), BindingSessionErrorKind::CoreFailed);
  // Must be fatal: the next expectations dereference the pointer, and a null one would crash the
  // test program instead of failing the test.
  ASSERT_NE(BindingSessionError(core).core_error(), nullptr);
  // The pointer refers into the temporary wrapper, which lives until the comparison is done;
  // keeping the pointer for a later statement would not work.
  EXPECT_EQ(*BindingSessionError(core).core_error(), core);

  BindingError binding = BindingError::unsupported_caller_detection_version(3);
  EXPECT_EQ(BindingSessionError(binding).message(),
            "Unsupported caller detection contract version: 3");
  EXPECT_EQ(BindingSessionError(binding).kind(), BindingSessionErrorKind::BindingFailed);
  // core_error() yields null when the wrapped error is of another type, so callers have to test
  // the result before using it.
  EXPECT_EQ(BindingSessionError(binding).core_error(), nullptr);

  EmbeddedDataError embedded = EmbeddedDataError::missing_file("x.json");
  EXPECT_EQ(BindingSessionError(embedded).message(), "missing embedded data file: x.json");
  EXPECT_EQ(BindingSessionError(embedded).kind(), BindingSessionErrorKind::EmbeddedDataFailed);

  JsonReadError json{"trailing characters", 1, 5};
  EXPECT_EQ(BindingSessionError(json).message(), "trailing characters at line 1 column 5");
  EXPECT_EQ(BindingSessionError(json).kind(), BindingSessionErrorKind::JsonFailed);
}

// Covers the kinds that wrap no other error and whose texts BindingSessionError builds itself.
TEST(BindingSessionError, OwnKinds) {
  EXPECT_EQ(BindingSessionError::archive_key_length(32).message(),
            "Redaction session archive key must contain exactly 32 bytes");
  EXPECT_EQ(BindingSessionError::archive_byte_limit().message(),
            "Redaction session archive exceeds byte limit");
  EXPECT_EQ(BindingSessionError::plan_session_changed().message(),
            "Redaction session changed after the plan was created");
  EXPECT_EQ(BindingSessionError::plan_already_committed().message(),
            "Redaction session plan has already been committed");
  // The count comes before the maximum. The pair is one apart, so swapped arguments would show in
  // the text.
  EXPECT_EQ(BindingSessionError::item_limit("Caller detections", 1000001, 1000000).message(),
            "Caller detections contains 1000001 items; the maximum is 1000000");
  // The maximum is 64 * 1024 * 1024 = 67108864, and the count is one byte above it.
  EXPECT_EQ(BindingSessionError::byte_limit("Caller detection text", 67108865, 67108864).message(),
            "Caller detection text contains 67108865 bytes; the maximum is 67108864");
  // Identical arguments to both factories, so only the kind can tell the two results apart.
  EXPECT_EQ(BindingSessionError::item_limit("x", 1, 0).kind(), BindingSessionErrorKind::ItemLimit);
  EXPECT_EQ(BindingSessionError::byte_limit("x", 1, 0).kind(), BindingSessionErrorKind::ByteLimit);
}

}  // namespace
}  // namespace vk::binding
