// The session state JSON: writer, export checks and the strict reader.
#include <gtest/gtest.h>

#include <vk/core/sessions.hpp>

namespace vk::core {
namespace {

// Success gives an empty string, so accepted and refused inputs can both be checked by comparing
// one string.
std::string restore_error(std::string_view json) {
  auto r = restore_session_from_json(json);
  return r ? "" : r.error().message();
}

// Identities are pairs of label and normalized text, and each placeholder named there needs an
// entry in original_by_placeholder. The counters equal the highest number used per label: 2 for
// EMAIL, 1 for PERSON.
RedactionSessionState with_mappings() {
  RedactionSessionState s{.session_id = "s_1"};
  s.counters = {{"EMAIL", 2}, {"PERSON", 1}};
  s.placeholder_by_identity = {{{"EMAIL", "a@x"}, "[EMAIL_s%5F1_1]"},
                               {{"EMAIL", "b@x"}, "[EMAIL_s%5F1_2]"},
                               {{"PERSON", "ann \"a\""}, "[PERSON_s%5F1_1]"}};
  s.original_by_placeholder = {{"[EMAIL_s%5F1_1]", "A@x"},
                               {"[EMAIL_s%5F1_2]", "b@x"},
                               {"[PERSON_s%5F1_1]", "Ann \"A\"\n"}};
  // The length is set last because it is measured on the finished JSON. write_session_json does
  // not compare it with the output, so it can be called before the field is right;
  // serialize_session_state does compare.
  s.serialized_len = write_session_json(s)->size();
  return s;
}

TEST(SessionJson, EmptyStateForms) {
  // 66 is the exact byte length of the JSON expected below. With another value
  // serialize_session_state would return an error instead of text.
  RedactionSessionState s{.session_id = "s1", .serialized_len = 66};
  EXPECT_EQ(*serialize_session_state(s), R"({"schema_version":1,"session_id":"s1","counters":{},"mappings":[]})");
  EXPECT_EQ(serialize_session_state(s)->size(), 66u);

  // A lifecycle turns the written version from 1 to 2, and a missing expiry is left out instead of
  // written as null. From here on the stored length of 66 no longer fits, so the test uses
  // write_session_json, which does not check it.
  s.lifecycle = SessionLifecycle{10, std::nullopt};
  EXPECT_EQ(*write_session_json(s),
            R"({"schema_version":2,"session_id":"s1","lifecycle":{"created_at_epoch_seconds":10},"counters":{},"mappings":[]})");
  s.lifecycle = SessionLifecycle{10, 20};
  EXPECT_EQ(*write_session_json(s),
            R"({"schema_version":2,"session_id":"s1","lifecycle":{"created_at_epoch_seconds":10,"expires_at_epoch_seconds":20},"counters":{},"mappings":[]})");
}

// The quotes in the PERSON entry and the newline in its original must come out as \" and \n, while
// the percent signs in the placeholders stay as they are.
TEST(SessionJson, MappingsInIdentityOrderWithEscapes) {
  EXPECT_EQ(*write_session_json(with_mappings()),
            R"({"schema_version":1,"session_id":"s_1","counters":{"EMAIL":2,"PERSON":1},"mappings":[)"
            R"({"label_key":"EMAIL","normalized_text":"a@x","placeholder":"[EMAIL_s%5F1_1]","original":"A@x"},)"
            R"({"label_key":"EMAIL","normalized_text":"b@x","placeholder":"[EMAIL_s%5F1_2]","original":"b@x"},)"
            R"({"label_key":"PERSON","normalized_text":"ann \"a\"","placeholder":"[PERSON_s%5F1_1]","original":"Ann \"A\"\n"}]})");
}

TEST(SessionJson, WriterAndExportErrors) {
  RedactionSessionState s = with_mappings();
  // The identity for b@x still names this placeholder, so the writer looks up an original that is
  // gone and must fail instead of leaving the mapping out.
  s.original_by_placeholder.erase("[EMAIL_s%5F1_2]");
  EXPECT_EQ(write_session_json(s).error().message(),
            "Could not serialize redaction session: session placeholder is missing its original value");
  RedactionSessionState t = with_mappings();
  // One byte too many is enough for export to refuse the state.
  t.serialized_len += 1;
  EXPECT_EQ(serialize_session_state(t).error().message(),
            "Could not serialize redaction session: session size metadata is inconsistent");
  // The original alone is as long as the limit, so the surrounding JSON takes the total over it.
  // serialized_len keeps its default here, and the size limit is still the error reported.
  RedactionSessionState big{.session_id = "s"};
  big.original_by_placeholder["[X_s_1]"] = std::string(kMaxSessionStateBytes, 'a');
  big.placeholder_by_identity[{"X", "a"}] = "[X_s_1]";
  EXPECT_EQ(serialize_session_state(big).error().message(),
            "Could not serialize redaction session: serialized session state exceeds the maximum byte length");
}

TEST(SessionJson, RoundTripIsCanonical) {
  RedactionSessionState s = with_mappings();
  std::string json = *serialize_session_state(s);
  auto back = restore_session_from_json(json);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
  // Serializing the restored state also proves that the reader filled in serialized_len correctly,
  // since export checks it.
  EXPECT_EQ(*serialize_session_state(*back), json);

  // Key order, white space, array records and a repeated counter key are not
  // kept: writing back gives the canonical form.
  auto loose = restore_session_from_json(
      " { \"mappings\" : [ [\"EMAIL\",\"a@x\",\"[EMAIL_s%5F1_1]\",\"A@x\"] ], \"counters\": {\"EMAIL\":9,\"EMAIL\":1},"
      " \"lifecycle\": null, \"session_id\": \"s_1\", \"schema_version\": 1 } \n");
  ASSERT_TRUE(loose) << loose.error().message();
  // The array record was read by position as label key, normalized text, placeholder and original.
  // Of the two EMAIL counters the last one, 1, wins over 9, which still covers the placeholder
  // numbered 1. A null lifecycle counts as absent, so version 1 accepts it.
  EXPECT_EQ(*write_session_json(*loose),
            R"({"schema_version":1,"session_id":"s_1","counters":{"EMAIL":1},"mappings":[{"label_key":"EMAIL","normalized_text":"a@x","placeholder":"[EMAIL_s%5F1_1]","original":"A@x"}]})");
  // The reader stores the length of the canonical form, not of its input, which is longer here
  // because of the spaces. Storing the input length would make the next export fail.
  EXPECT_EQ(loose->serialized_len, write_session_json(*loose)->size());
}

TEST(SessionJson, LifecycleReading) {
  auto v2 = restore_session_from_json(
      R"({"schema_version":2,"session_id":"s","lifecycle":{"created_at_epoch_seconds":5,"expires_at_epoch_seconds":null},"counters":{},"mappings":[]})");
  ASSERT_TRUE(v2);
  // An explicit null expiry reads the same as a missing one.
  EXPECT_EQ(v2->lifecycle, (SessionLifecycle{5, std::nullopt}));
  auto v2_without = restore_session_from_json(R"({"schema_version":2,"session_id":"s","counters":{},"mappings":[]})");
  ASSERT_TRUE(v2_without);
  EXPECT_FALSE(v2_without->lifecycle);
  // The writer picks the version from the presence of a lifecycle, so a version 2 state without
  // one goes back out as version 1.
  EXPECT_EQ(*write_session_json(*v2_without), R"({"schema_version":1,"session_id":"s","counters":{},"mappings":[]})");
  // The state and its lifecycle may both be arrays, read in the order version, id, lifecycle,
  // counters, mappings; [5,9] is creation then expiry.
  auto array_form = restore_session_from_json(R"([2,"s",[5,9],{},[]])");
  ASSERT_TRUE(array_form) << array_form.error().message();
  EXPECT_EQ(array_form->lifecycle, (SessionLifecycle{5, 9}));
}

TEST(SessionJson, ReaderErrorTable) {
  const std::string state = "Invalid redaction session state: ";
  // The id is fixed to s_1, so placeholders that should match it must contain s%5F1.
  auto env = [](std::string version, std::string rest) {
    return "{\"schema_version\":" + version + ",\"session_id\":\"s_1\"," + rest + "}";
  };
  auto one = [&](std::string counters, std::string mapping) {
    return env("1", "\"counters\":" + counters + ",\"mappings\":[" + mapping + "]");
  };
  // The parts are pasted in without escaping, so callers must pass text that is valid inside a
  // JSON string.
  auto mapping = [](std::string key, std::string norm, std::string placeholder, std::string original) {
    return "{\"label_key\":\"" + key + "\",\"normalized_text\":\"" + norm + "\",\"placeholder\":\"" + placeholder +
           "\",\"original\":\"" + original + "\"}";
  };
  // Several rows would break more than one rule, so they also fix which message comes first: count
  // 4294967296, one above the u32 maximum, is reported as no valid u32 although the counter 1 is
  // too low as well. The duplicate rows use counter 2 so that the counter rule cannot fire. A
  // label with no counter is treated like one whose counter is too low. In the last rows, column
  // 72 is the closing quote of the key "extra", and column 51 is the final brace.
  const std::pair<std::string, std::string> cases[] = {
      {env("0", "\"counters\":{},\"mappings\":[]"), "Unsupported redaction session version: 0"},
      {env("3", "\"counters\":{},\"mappings\":[]"), "Unsupported redaction session version: 3"},
      {env("1", "\"lifecycle\":{\"created_at_epoch_seconds\":1},\"counters\":{},\"mappings\":[]"),
       state + "schema version 1 must not contain lifecycle metadata"},
      {env("2", "\"lifecycle\":{\"created_at_epoch_seconds\":5,\"expires_at_epoch_seconds\":5},\"counters\":{},\"mappings\":[]"),
       state + "session expiry must be later than its creation time"},
      {R"({"schema_version":1,"session_id":"a.b","counters":{},"mappings":[]})",
       "Invalid redaction session id: session id must contain only ASCII letters, digits, hyphens, or underscores"},
      {one("{\"X\":0}", ""), state + "session counters must be greater than zero"},
      {one("{\"X\":1}", mapping("X Y", "a", "[X Y_s%5F1_1]", "a")),
       state + "label_key is not a valid placeholder component"},
      {one("{\"X\":1}", mapping("X", "", "[X_s%5F1_1]", "a")),
       state + "normalized_text is empty or exceeds the maximum byte length"},
      {one("{\"X\":1}", mapping("X", "a", "[X_s%5F1_1]", "")),
       state + "original is empty or exceeds the maximum byte length"},
      {one("{\"X\":2}", mapping("X", "a", "[X_s%5F1_1]", "see [Y_s%5F1_2]")),
       "Input contains a placeholder reserved by this redaction session: [Y_s%5F1_2]"},
      {one("{\"X\":1}", mapping("X", "a", "[X_other_1]", "a")),
       state + "mapping placeholder does not match its label and session id"},
      {one("{\"X\":1}", mapping("X", "a", "[X_s%5F1_]", "a")),
       state + "mapping placeholder count must contain only ASCII digits"},
      {one("{\"X\":1}", mapping("X", "a", "[X_s%5F1_+1]", "a")),
       state + "mapping placeholder count must contain only ASCII digits"},
      {one("{\"X\":1}", mapping("X", "a", "[X_s%5F1_1a]", "a")),
       state + "mapping placeholder count must contain only ASCII digits"},
      {one("{\"X\":1}", mapping("X", "a", "[X_s%5F1_0]", "a")),
       state + "mapping placeholder count must not have a leading zero"},
      {one("{\"X\":1}", mapping("X", "a", "[X_s%5F1_01]", "a")),
       state + "mapping placeholder count must not have a leading zero"},
      {one("{\"X\":1}", mapping("X", "a", "[X_s%5F1_4294967296]", "a")),
       state + "mapping placeholder count is not a valid u32"},
      {one("{\"X\":2}", mapping("X", "a", "[X_s%5F1_1]", "a") + "," + mapping("X", "b", "[X_s%5F1_1]", "b")),
       state + "session state contains a duplicate placeholder"},
      {one("{\"X\":2}", mapping("X", "a", "[X_s%5F1_1]", "a") + "," + mapping("X", "a", "[X_s%5F1_2]", "b")),
       state + "session state contains a duplicate entity identity"},
      {one("{\"X\":4}", mapping("X", "a", "[X_s%5F1_5]", "a")),
       state + "session counter is lower than an allocated placeholder"},
      {one("{}", mapping("X", "a", "[X_s%5F1_1]", "a")),
       state + "session counter is lower than an allocated placeholder"},
      {R"({"schema_version":1,"session_id":"s","counters":{},"mappings":[],"extra":1})",
       state + "invalid JSON: unknown field `extra`, expected one of `schema_version`, `session_id`, `lifecycle`, `counters`, `mappings` at line 1 column 72"},
      {R"({"schema_version":1,"session_id":"s","counters":{}})",
       state + "invalid JSON: missing field `mappings` at line 1 column 51"},
  };
  for (const auto& [json, message] : cases) EXPECT_EQ(restore_error(json), message) << json;

  // Accepted edge values.
  EXPECT_EQ(restore_error(one("{\"X\":4294967295}", mapping("X", "a", "[X_s%5F1_4294967295]", "a"))), "");
  // A counter may be ahead of the highest placeholder in use, and a label may have a counter
  // without any mapping. Only a counter that is too low is refused.
  EXPECT_EQ(restore_error(one("{\"X\":3,\"Y\":1}", mapping("X", "a", "[X_s%5F1_1]", "a"))), "");
  // An original may contain a placeholder of another session; only those with this session's id
  // are reserved.
  EXPECT_EQ(restore_error(one("{\"X\":1}", mapping("X", "a", "[X_s%5F1_1]", "[Y_other_1]"))), "");
}

TEST(SessionJson, JsonErrorsAreInvalidJson) {
  // The inputs are empty text, a cut-off object, a repeated field, a negative version, a counter
  // above the u32 range, trailing text, and a mapping without its original. A repeated field is an
  // error here, unlike a repeated key inside the counters.
  const char* inputs[] = {
      "",
      "{",
      R"({"schema_version":1,"session_id":"s","session_id":"t","counters":{},"mappings":[]})",
      R"({"schema_version":-1,"session_id":"s","counters":{},"mappings":[]})",
      R"({"schema_version":1,"session_id":"s","counters":{"A":4294967296},"mappings":[]})",
      R"({"schema_version":1,"session_id":"s","counters":{},"mappings":[]} x)",
      R"({"schema_version":1,"session_id":"s","counters":{},"mappings":[{"label_key":"A","normalized_text":"a","placeholder":"[A_s_1]"}]})",
  };
  for (const char* json : inputs) {
    // Only the prefix and the presence of a position are checked, so the parser's own wording may
    // change without breaking this test.
    std::string message = restore_error(json);
    EXPECT_TRUE(message.starts_with("Invalid redaction session state: invalid JSON: ")) << json << " -> " << message;
    EXPECT_NE(message.find(" at line "), std::string::npos) << message;
  }
}

TEST(SessionJson, InputSizeLimit) {
  std::string json = R"({"schema_version":1,"session_id":"s","counters":{},"mappings":[]})";
  // Trailing spaces are valid JSON white space, so they bring the input to exactly the limit
  // without changing its meaning.
  json.resize(kMaxSessionStateBytes, ' ');
  EXPECT_EQ(restore_error(json), "");
  json.push_back(' ');
  // The limit is inclusive: one more byte is refused, although it is only a space.
  EXPECT_EQ(restore_error(json), "Invalid redaction session state: session state exceeds the maximum byte length");
}

TEST(SessionJson, MappingCountLimit) {
  // The counter equals the highest placeholder number, and the number also makes each normalized
  // text unique, so the duplicate and counter rules hold for any count. build(2) gives counter 2
  // with [X_s_1] and [X_s_2]. The id s has no underscore and needs no encoding.
  auto build = [](std::size_t count) {
    std::string json = R"({"schema_version":1,"session_id":"s","counters":{"X":)" + std::to_string(count) +
                       R"(},"mappings":[)";
    for (std::size_t i = 1; i <= count; ++i) {
      if (i > 1) json.push_back(',');
      std::string n = std::to_string(i);
      json += R"({"label_key":"X","normalized_text":")" + n + R"(","placeholder":"[X_s_)" + n +
              R"(]","original":"v)" + n + "\"}";
    }
    return json + "]}";
  };
  // Passing at the maximum count also shows that this many small mappings fit within the byte
  // limit.
  auto ok = restore_session_from_json(build(kMaxSessionMappings));
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->placeholder_by_identity.size(), kMaxSessionMappings);
  EXPECT_EQ(restore_error(build(kMaxSessionMappings + 1)),
            "Invalid redaction session state: session state contains too many mappings");
}

}  // namespace
}  // namespace vk::core
