// Session objects: creation, accessors, inspection, deletion, export, text
// restoration, runs and batch plans, with a stand-in for the detection
// executor that finds e-mail addresses (words with "@") and capitalized
// words (persons), or takes the caller's detections.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include <vk/core/sessions.hpp>

namespace vk::core {
namespace {

// Sets the four fields the tests need and leaves the rest at their defaults. The span is
// half-open, so end is the offset just after the text.
Finding finding(std::string label, std::string text, std::uint32_t start, std::uint32_t end) {
  Finding f;
  f.label = std::move(label);
  f.text = std::move(text);
  f.start = start;
  f.end = end;
  return f;
}

// Detections from the caller replace the word scan completely: if there are any, only they become
// entities. Both branches fill two parallel lists, the entities used for the redaction and the
// findings returned in the result. For "Ann wrote to a@x" the scan gives a person at 0 to 3 and an
// email address at 13 to 16.
std::expected<ExecutorResult, CoreError> fake_run(std::string_view text,
                                                  std::span<const payloads::CallerDetection> detections,
                                                  const OperatorConfig& operators, RunOptions options) {
  std::vector<RedactionEntity> entities;  // views of the text and of the labels below
  // The entities hold views of these strings, so the strings must not move as more are added. A
  // deque keeps its elements in place on emplace_back; a vector could reallocate and leave the
  // earlier views dangling.
  std::deque<std::string> labels;
  ExecutorResult result;
  if (!detections.empty()) {
    for (const auto& d : detections) {
      std::string covered(text.substr(d.start, d.end - d.start));
      entities.push_back({d.label, text.substr(d.start, d.end - d.start), std::nullopt, d.start, d.end});
      result.resolved_entities.push_back(finding(d.label, covered, d.start, d.end));
      // The provider and detection ids mark the finding as one supplied by the caller; findings
      // from the word scan do not get them.
      result.resolved_entities.back().caller = CallerIdentity{d.provider_id, d.detection_id};
    }
  } else {
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find_first_of(" ,.!\n", pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view word = text.substr(pos, end - pos);
      // Two separators in a row give an empty word, which must be skipped before word[0] is read.
      if (!word.empty() && (word.find('@') != std::string_view::npos || (word[0] >= 'A' && word[0] <= 'Z'))) {
        // The "@" test decides first, so a capitalized address such as "A@x" is an email address
        // and not a person. The label is stored in the deque so that the entity's view of it stays
        // valid until the redaction below.
        const std::string& label =
            labels.emplace_back(word.find('@') != std::string_view::npos ? "email address" : "person");
        entities.push_back({label, word, std::nullopt, static_cast<std::uint32_t>(pos),
                            static_cast<std::uint32_t>(end)});
        result.resolved_entities.push_back(
            finding(label, std::string(word), static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(end)));
      }
      // Steps over the separator. After the last word this goes past the end of the text, which
      // ends the loop.
      pos = end + 1;
    }
  }
  // With a session in the options, placeholders come from its state and the observation time is
  // passed along; without one, the text is redacted on its own. This call must come while the
  // labels are still alive.
  auto out = options.session
                 ? redact_in_session(text, entities, operators, options.observed_at, *options.session)
                 : redact_resolved_entities(text, entities, operators);
  if (!out) return std::unexpected(std::move(out.error()));
  result.redaction = std::move(*out);
  return result;
}

const SessionRunner kRunner = fake_run;

// The returned reference is shared by the calls of a test, which therefore all work on the same
// session state.
SessionRef make(std::string_view id) {
  auto s = create_redaction_session(id);
  EXPECT_TRUE(s);
  return *s;
}

// The id is fixed to s_1, so the tests can expect s%5F1 in placeholders. No expiry gives a session
// that has a creation time but does not end.
SessionRef make_bounded(std::uint32_t created, std::optional<std::uint32_t> expires) {
  auto s = create_redaction_session_with_lifecycle("s_1", created, expires);
  EXPECT_TRUE(s);
  return *s;
}

// A failed run is recorded as a test failure and gives an empty string, so the calling test goes
// on to its own comparison.
std::string redacted(SessionRef& s, std::string_view text, std::optional<std::uint32_t> at = std::nullopt) {
  auto r = s->run_session_redaction(text, std::nullopt, at, kRunner);
  EXPECT_TRUE(r) << (r ? "" : r.error().message());
  return r ? r->redaction.redacted_text : "";
}

// Success gives an empty string, so comparing with a message fails clearly when a call that should
// be refused goes through.
template <class T>
std::string error_of(const SessionResult<T>& r) {
  return r ? "" : r.error().message();
}

// Only the first three bytes are written out; the language sets the remaining 29 to zero, giving
// the 32 bytes that archive keys must have.
const std::array<std::uint8_t, 32> kKey = {1, 2, 3};

// ---------------------------------------------------------------- creation

TEST(SessionCreation, Messages) {
  EXPECT_EQ(error_of(create_redaction_session("")), "Invalid redaction session id: session id must not be empty");
  // One byte above the limit of 64.
  EXPECT_EQ(error_of(create_redaction_session(std::string(65, 'a'))),
            "Invalid redaction session id: session id must not exceed 64 ASCII bytes");
  // Equal times are refused because the expiry must be strictly later than the creation.
  EXPECT_EQ(error_of(create_redaction_session_with_lifecycle("s", 10, 10)),
            "Invalid redaction session state: session expiry must be later than its creation time");
  // The id and the times are both wrong here, and the id is the one reported.
  EXPECT_EQ(error_of(create_redaction_session_with_lifecycle("", 10, 10)),
            "Invalid redaction session id: session id must not be empty");
}

// A new session must already hold the right serialized length, with or without a lifecycle, or its
// first export would be refused before any run had a chance to set it.
TEST(SessionCreation, FreshSessionsExportAtOnce) {
  SessionRef s = make("s1");
  EXPECT_EQ(*s->to_plaintext_json(), R"({"schema_version":1,"session_id":"s1","counters":{},"mappings":[]})");
  SessionRef l = make_bounded(10, std::nullopt);
  EXPECT_EQ(*l->to_plaintext_json_at(10),
            R"({"schema_version":2,"session_id":"s_1","lifecycle":{"created_at_epoch_seconds":10},"counters":{},"mappings":[]})");
  SessionRef m = make_bounded(10, 20);
  EXPECT_TRUE(m->to_plaintext_json_at(15));
}

// ---------------------------------------------------------------- accessors, inspection, deletion

TEST(SessionInspection, StatusTable) {
  SessionRef none = make("abc");
  SessionRef bounded = make_bounded(1000, 2000);
  SessionRef open = make_bounded(1000, std::nullopt);
  const std::string n = R"({"created_at_epoch_seconds":null,"expires_at_epoch_seconds":null,"mapping_count":0,"session_id":"abc","status":"active"})";
  EXPECT_EQ(*none->inspect_json(std::nullopt), n);
  // Without a lifecycle the observation time has no effect: zero gives the same answer as no time.
  EXPECT_EQ(*none->inspect_json(0), n);
  auto b = [](std::string status) {
    return R"({"created_at_epoch_seconds":1000,"expires_at_epoch_seconds":2000,"mapping_count":0,"session_id":"s_1","status":")" +
           status + "\"}";
  };
  // The active period includes the creation time and excludes the expiry, so with 1000 to 2000 the
  // status changes exactly at 1000 and at 2000.
  EXPECT_EQ(*bounded->inspect_json(999), b("not_yet_active"));
  EXPECT_EQ(*bounded->inspect_json(1000), b("active"));
  EXPECT_EQ(*bounded->inspect_json(1999), b("active"));
  EXPECT_EQ(*bounded->inspect_json(2000), b("expired"));
  EXPECT_EQ(error_of(bounded->inspect_json(std::nullopt)),
            "A caller-supplied observation time is required for this redaction session");
  // Without an expiry the session is still active at the largest u32 time.
  EXPECT_EQ(*open->inspect_json(4294967295u),
            R"({"created_at_epoch_seconds":1000,"expires_at_epoch_seconds":null,"mapping_count":0,"session_id":"s_1","status":"active"})");
}

TEST(SessionDeletion, IsFinal) {
  SessionRef s = make_bounded(100, 200);
  // Creates three mappings: Ann and Bob as persons, a@x as an email address. The time 150 lies
  // within 100 to 200.
  redacted(s, "Ann met Bob and a@x", 150);
  EXPECT_EQ(*s->mapping_count(), 3u);
  // Deletion needs no observation time, also after expiry.
  EXPECT_EQ(*s->delete_json(), R"({"deleted_mapping_count":3,"session_id":"s_1"})");
  // A second deletion is an error, not a repeated success with a count of zero.
  EXPECT_EQ(error_of(s->delete_json()), "Redaction session has been deleted");
  EXPECT_EQ(*s->mapping_count(), 0u);
  // The id stays readable after deletion, as do the lifecycle times in the inspection below, while
  // the mappings are gone.
  EXPECT_EQ(*s->session_id(), "s_1");
  // Inspecting this session while it was live would need a time because it has a lifecycle; once
  // deleted it reports its status without one.
  EXPECT_EQ(*s->inspect_json(std::nullopt),
            R"({"created_at_epoch_seconds":100,"expires_at_epoch_seconds":200,"mapping_count":0,"session_id":"s_1","status":"deleted"})");
  const std::string deleted = "Redaction session has been deleted";
  // No time is given although the session has a lifecycle, and the answer is the deletion, so that
  // check comes before the demand for a time.
  EXPECT_EQ(error_of(s->to_plaintext_json()), deleted);
  EXPECT_EQ(error_of(s->to_plaintext_json_at(150)), deleted);
  EXPECT_EQ(error_of(s->to_encrypted_archive(kKey)), deleted);
  EXPECT_EQ(error_of(s->to_encrypted_archive_at(kKey, 150)), deleted);
  EXPECT_EQ(error_of(s->restore_text("x", 150)), deleted);
  EXPECT_EQ(error_of(s->run_session_redaction("x", std::nullopt, 150, kRunner)), deleted);
  // Operator errors come before the lifecycle.
  EXPECT_EQ(error_of(s->run_session_redaction("x", R"({"operators":{"x":"bogus"}})", 150, kRunner)),
            "Unsupported anonymization operator: bogus");
  // An empty batch runs no lifecycle check.
  auto plan = s->plan_docx_text_batch("[]", std::nullopt, std::nullopt, kRunner);
  // With no inputs there is nothing to run and nothing to change, so both the plan and its commit
  // succeed even on a deleted session.
  ASSERT_TRUE(plan);
  EXPECT_EQ((*plan)->result_json(), "[]");
  EXPECT_TRUE((*plan)->commit());

  SessionRef fresh = make("s");
  EXPECT_EQ(*fresh->delete_json(), R"({"deleted_mapping_count":0,"session_id":"s"})");
}

// ---------------------------------------------------------------- export

TEST(SessionExport, LifecycleRules) {
  SessionRef none = make("s_1");
  std::string json = *none->to_plaintext_json();
  // Any time, from zero to the u32 maximum, gives the same JSON when there is no lifecycle to
  // compare it with.
  for (std::uint32_t t : {0u, 77u, 4294967295u}) EXPECT_EQ(*none->to_plaintext_json_at(t), json);

  SessionRef b = make_bounded(100, 200);
  const std::string required = "A caller-supplied observation time is required for this redaction session";
  // The export calls without a time work only for sessions without a lifecycle; for others the
  // time must be passed explicitly.
  EXPECT_EQ(error_of(b->to_plaintext_json()), required);
  EXPECT_EQ(error_of(b->to_encrypted_archive(kKey)), required);
  // 99 is the last second before the session starts, and 200, the expiry itself, is already too
  // late.
  EXPECT_EQ(error_of(b->to_plaintext_json_at(99)), "Redaction session is not yet active");
  EXPECT_EQ(error_of(b->to_plaintext_json_at(200)), "Redaction session has expired");
  EXPECT_EQ(error_of(b->to_encrypted_archive_at(kKey, 200)), "Redaction session has expired");
  EXPECT_TRUE(b->to_plaintext_json_at(150)->starts_with(R"({"schema_version":2,)"));
}

TEST(SessionExport, KeyLengthComesFirst) {
  SessionRef s = make("s_1");
  // The session is deleted first, so the calls below have two reasons to fail. Getting the key
  // message shows that the key length is checked before the state.
  ASSERT_TRUE(s->delete_json());
  // One byte below and one above the required 32.
  for (std::size_t n : {31u, 33u}) {
    std::vector<std::uint8_t> key(n, 1);
    EXPECT_EQ(error_of(s->to_encrypted_archive(key)), "Encrypted session archive keys must be exactly 32 bytes");
    EXPECT_EQ(error_of(s->to_encrypted_archive_at(key, 1)), "Encrypted session archive keys must be exactly 32 bytes");
  }
}

TEST(SessionExport, ArchiveAndPlaintextAgree) {
  SessionRef s = make("s_1");
  redacted(s, "Ann wrote to a@x.org");
  std::string json = *s->to_plaintext_json();
  auto a = *s->to_encrypted_archive(kKey);
  auto b = *s->to_encrypted_archive(kKey);
  // Two archives of the same state under the same key must differ, so the encryption is not a
  // fixed function of its input. Both must still restore to the same JSON, as the loop below
  // checks.
  EXPECT_NE(a, b);
  // The archive is a fixed 57 bytes longer than the JSON it holds. A change to the archive layout
  // shows up here first.
  EXPECT_EQ(a.size(), json.size() + 57);
  EXPECT_EQ(*decrypt_session_archive(a, kKey), json);
  for (const auto& archive : {a, b}) {
    // The restore is given the session id it expects. No time is needed because this session has
    // no lifecycle.
    auto restored = restore_encrypted_redaction_session(archive, kKey, "s_1", std::nullopt);
    ASSERT_TRUE(restored);
    EXPECT_EQ(*(*restored)->to_plaintext_json(), json);
  }
  auto plain = restore_redaction_session(json);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*(*plain)->to_plaintext_json(), json);
}

// ---------------------------------------------------------------- runs

TEST(SessionRuns, StablePlaceholdersAcrossTexts) {
  SessionRef s = make("case_42");
  // Numbers are counted per label, so the first person and the first address both get 1. The label
  // "email address" becomes EMAIL_ADDRESS, and case_42 becomes case%5F42.
  EXPECT_EQ(redacted(s, "Ann wrote to a@x"), "[PERSON_case%5F42_1] wrote to [EMAIL_ADDRESS_case%5F42_1]");
  // Bob is new and takes the next person number, 2, while Ann keeps 1 although she now comes
  // second in the text.
  EXPECT_EQ(redacted(s, "Bob and Ann"), "[PERSON_case%5F42_2] and [PERSON_case%5F42_1]");
  std::uint64_t count = *s->mapping_count();
  EXPECT_EQ(redacted(s, "Bob and Ann"), "[PERSON_case%5F42_2] and [PERSON_case%5F42_1]");
  // A repeated text must find its existing mappings and add none.
  EXPECT_EQ(*s->mapping_count(), count);
  // The stored length matches the written JSON after every run.
  EXPECT_TRUE(s->to_plaintext_json());
}

TEST(SessionRuns, LifecycleAndOperatorErrors) {
  SessionRef b = make_bounded(100, 200);
  EXPECT_EQ(error_of(b->run_session_redaction("Ann", std::nullopt, std::nullopt, kRunner)),
            "A caller-supplied observation time is required for this redaction session");
  // The times 99 and 200 lie just outside the active period, which includes 100 and ends before
  // 200.
  EXPECT_EQ(error_of(b->run_session_redaction("Ann", std::nullopt, 99, kRunner)), "Redaction session is not yet active");
  EXPECT_EQ(error_of(b->run_session_redaction("Ann", std::nullopt, 200, kRunner)), "Redaction session has expired");
  EXPECT_EQ(redacted(b, "Ann", 150), "[PERSON_s%5F1_1]");
  // The operator JSON is cut off. The time is valid, so only the parser can fail, and its message
  // must carry the position.
  std::string message = error_of(b->run_session_redaction("Ann", "{", 150, kRunner));
  EXPECT_TRUE(message.find(" at line 1 column ") != std::string::npos) << message;

  SessionRef none = make("s");
  // A time passed to a session without a lifecycle is accepted and changes nothing. The second
  // call reuses the placeholder of the first, whichever of the two is evaluated first.
  EXPECT_EQ(redacted(none, "Ann", 0), redacted(none, "Ann"));
}

TEST(SessionRuns, FailedRunLeavesStateUnchanged) {
  SessionRef s = make("s_1");
  redacted(s, "Ann");
  // The whole state is kept for comparison, so a leftover counter or a changed length is caught as
  // well as a leftover mapping.
  RedactionSessionState before = *s->snapshot();
  // A placeholder of this session in the input.
  EXPECT_EQ(error_of(s->run_session_redaction("Bob saw [PERSON_s%5F1_1]", std::nullopt, std::nullopt, kRunner)),
            "Input contains a placeholder reserved by this redaction session: [PERSON_s%5F1_1]");
  // "Bob" was also in the refused text, and must not have received a mapping.
  EXPECT_EQ(*s->snapshot(), before);

  // A run that fails after the redaction step committed its placeholders.
  SessionRunner late_failure = [](std::string_view text, std::span<const payloads::CallerDetection> d,
                                  const OperatorConfig& ops, RunOptions o) -> std::expected<ExecutorResult, CoreError> {
    // The fake run is carried through in full, so Bob and Cy have received placeholders by the
    // time the error is returned. The session must then drop that work and return to its earlier
    // state.
    auto r = fake_run(text, d, ops, o);
    if (!r) return r;
    return std::unexpected(CoreError::static_data_field_invalid("result.observer", "stopped"));
  };
  EXPECT_EQ(error_of(s->run_session_redaction("Bob and Cy and Ann", std::nullopt, std::nullopt, late_failure)),
            "Static data field 'result.observer' is invalid: stopped");
  EXPECT_EQ(*s->snapshot(), before);
  // The counter is back at 1, so Bob gets number 2. Had the failed run left it at 3, Bob would be
  // given 4 once his mapping was gone.
  EXPECT_EQ(redacted(s, "Bob"), "[PERSON_s%5F1_2]");
}

// An exception that leaves a run may have interrupted a change halfway, so the session is not used
// again: the calls checked below, even the plain read of the id, report the lock as unavailable.
TEST(SessionRuns, AbortedHolderPoisonsTheLock) {
  SessionRef s = make("s_1");
  SessionRunner throwing = [](std::string_view, std::span<const payloads::CallerDetection>, const OperatorConfig&,
                              RunOptions) -> std::expected<ExecutorResult, CoreError> {
    throw std::runtime_error("aborted");
  };
  // The exception must reach the caller unchanged and not be turned into an error value.
  EXPECT_THROW((void)s->run_session_redaction("x", std::nullopt, std::nullopt, throwing), std::runtime_error);
  const std::string unavailable = "Redaction session state lock is unavailable";
  EXPECT_EQ(error_of(s->session_id()), unavailable);
  EXPECT_EQ(error_of(s->mapping_count()), unavailable);
  EXPECT_EQ(error_of(s->inspect_json(std::nullopt)), unavailable);
  EXPECT_EQ(error_of(s->delete_json()), unavailable);
  EXPECT_EQ(error_of(s->to_plaintext_json()), unavailable);
  EXPECT_EQ(error_of(s->restore_text("x", std::nullopt)), unavailable);
  EXPECT_EQ(error_of(s->run_session_redaction("x", std::nullopt, std::nullopt, kRunner)), unavailable);
}

TEST(SessionRuns, RestoredCopiesAreIndependent) {
  SessionRef s = make("s_1");
  redacted(s, "Ann");
  std::string json = *s->to_plaintext_json();
  SessionRef a = *restore_redaction_session(json);
  SessionRef b = *restore_redaction_session(json);
  // Both sessions come from the same JSON and have the same id, but a mapping added to one must
  // not appear in the other.
  redacted(a, "Bob");
  EXPECT_EQ(*a->mapping_count(), 2u);
  EXPECT_EQ(*b->mapping_count(), 1u);
}

// ---------------------------------------------------------------- restoration

TEST(SessionRestoreText, Table) {
  // The EMAIL_ADDRESS counter is 3 with only number 3 mapped, a valid state with gaps. The
  // original "Ada" differs from its normalized form "ada", so the table shows that the original is
  // what comes back.
  SessionRef s = *restore_redaction_session(
      R"({"schema_version":1,"session_id":"s_1","counters":{"EMAIL_ADDRESS":3,"NAME":1},"mappings":[)"
      R"({"label_key":"NAME","normalized_text":"ada","placeholder":"[NAME_s%5F1_1]","original":"Ada"},)"
      R"({"label_key":"EMAIL_ADDRESS","normalized_text":"a@x","placeholder":"[EMAIL_ADDRESS_s%5F1_3]","original":"a@x"}]})");
  const std::string unknown = "Could not restore redaction session text: text contains an unknown session placeholder";
  // Text that is not exactly a placeholder of this session stays as it is: no session id, another
  // id, a count with a leading zero, or a space in place of the underscore. In "[[NAME_s%5F1_1]"
  // the first bracket is plain text and the second starts the placeholder. The last row has the
  // right form and id but no mapping, which is an error, since leaving it in place would hide a
  // value that could not be restored.
  const std::pair<std::string, std::string> cases[] = {
      {"no brackets here", "no brackets here"},
      {"Hi [NAME_s%5F1_1], [NAME_s%5F1_1]!", "Hi Ada, Ada!"},
      {"[PERSON_1] [NAME_other_1] [NAME_s%5F1_01] [NAME s%5F1_1]", "[PERSON_1] [NAME_other_1] [NAME_s%5F1_01] [NAME s%5F1_1]"},
      {"[[NAME_s%5F1_1]", "[Ada"},
      {"mail [EMAIL_ADDRESS_s%5F1_3]", "mail a@x"},
      {"[NAME_s%5F1_2]", unknown},
  };
  // Results and error messages share one column, so a row that should fail cannot pass by
  // returning text.
  for (const auto& [text, expected] : cases) {
    auto r = s->restore_text(text, std::nullopt);
    EXPECT_EQ(r ? *r : r.error().message(), expected) << text;
  }
  SessionRef empty = make("s_1");
  // The form and the id alone make a placeholder this session's own, so it is an error even when
  // the session has no mappings at all. One with another id is still left alone.
  EXPECT_EQ(error_of(empty->restore_text("[NAME_s%5F1_1]", std::nullopt)), unknown);
  EXPECT_EQ(*empty->restore_text("[NAME_x_1]", std::nullopt), "[NAME_x_1]");
}

TEST(SessionRestoreText, Limits) {
  SessionRef s = *restore_redaction_session(
      R"({"schema_version":1,"session_id":"s","counters":{"N":1},"mappings":[)"
      R"({"label_key":"N","normalized_text":"a","placeholder":"[N_s_1]","original":"abcdefghij"}]})");
  // 16777216 bytes is the longest input accepted; the byte added next is refused.
  std::string text(16'777'216, 'x');
  EXPECT_TRUE(s->restore_text(text, std::nullopt));
  text.push_back('x');
  EXPECT_EQ(error_of(s->restore_text(text, std::nullopt)),
            "Could not restore redaction session text: input exceeds the maximum byte length");
  // The input is two bytes below the limit and passes the first check. Restoring turns 7 bytes
  // into 10, which makes the output 16777214 + 3 = 16777217, one byte too long, so the output
  // needs a check of its own.
  std::string grows(16'777'216 - 2, 'x');
  grows.replace(0, 7, "[N_s_1]");  // 7 bytes become 10
  EXPECT_EQ(error_of(s->restore_text(grows, std::nullopt)),
            "Could not restore redaction session text: output exceeds the maximum byte length");

  SessionRef b = make_bounded(100, 200);
  EXPECT_EQ(error_of(b->restore_text("x", std::nullopt)),
            "A caller-supplied observation time is required for this redaction session");
  // 100 and 199 are the first and last valid seconds of this session.
  EXPECT_EQ(*b->restore_text("x", 100), "x");
  EXPECT_EQ(*b->restore_text("x", 199), "x");
  EXPECT_EQ(error_of(b->restore_text("x", 200)), "Redaction session has expired");
}

// ---------------------------------------------------------------- plans

std::string input(std::string text, std::string detections) {
  // The request is itself a JSON document carried as a string inside another one, so its quotes
  // must be escaped once more.
  std::string request = R"({"version":2,"detections":[)" + detections + "]}";
  std::string escaped;
  // Quotes are the only characters escaped, which is enough because the requests built here
  // contain no backslashes or control characters. The text itself is inserted unescaped, so
  // callers must pass one that needs no escaping.
  for (char c : request) {
    if (c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return R"({"full_text":")" + text + R"(","request_json":")" + escaped + "\"}";
}

// The offsets are half-open and count UTF-16 units, which equal bytes only for ASCII text. The id
// should differ between the detections of a batch so that they can be told apart.
std::string detection(int start, int end, std::string label, std::string id) {
  return R"({"start":)" + std::to_string(start) + R"(,"end":)" + std::to_string(end) + R"(,"label":")" + label +
         R"(","score":0.9,"provider_id":"p","detection_id":")" + id + "\"}";
}

TEST(SessionPlans, BatchSharesPlaceholdersAndCommitsOnce) {
  SessionRef s = make("s_1");
  // "Ann" lies at 0 to 3 in the first text and at 4 to 7 in the second. Both must get the same
  // placeholder, although the session itself has no mapping for her until the commit.
  std::string inputs = "[" + input("Ann here", detection(0, 3, "person", "1")) + "," +
                       input("and Ann", detection(4, 7, "person", "2")) + "]";
  auto plan = s->plan_docx_text_batch(inputs, std::nullopt, std::nullopt, kRunner);
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_EQ((*plan)->result_json(),
            R"([{"replacements":[{"start":0,"end":3,"replacement":"[PERSON_s%5F1_1]"}],"entity_count":1,"caller_entity_count":1},)"
            R"({"replacements":[{"start":4,"end":7,"replacement":"[PERSON_s%5F1_1]"}],"entity_count":1,"caller_entity_count":1}])");
  EXPECT_EQ(*s->mapping_count(), 0u);
  // The export works between plan and commit and shows the session without the planned mappings.
  std::string before = *s->to_plaintext_json();
  ASSERT_TRUE((*plan)->commit());
  EXPECT_EQ(*s->mapping_count(), 1u);
  EXPECT_NE(*s->to_plaintext_json(), before);
  // A plan can be committed once. Its result stays readable afterwards, as the next check shows.
  EXPECT_EQ(error_of((*plan)->commit()), "Redaction session plan has already been committed");
  EXPECT_EQ((*plan)->result_json().front(), '[');
  // A session run after the commit reuses the planned placeholder.
  EXPECT_EQ(redacted(s, "Ann"), "[PERSON_s%5F1_1]");
}

TEST(SessionPlans, ChangedSessionRefusesCommit) {
  SessionRef s = make("s_1");
  std::string one = "[" + input("Ann", detection(0, 3, "person", "1")) + "]";
  auto first = *s->plan_docx_text_batch(one, std::nullopt, std::nullopt, kRunner);
  auto second = *s->plan_docx_text_batch(one, std::nullopt, std::nullopt, kRunner);
  // Both plans were made over the same empty session. Committing the first adds Ann, so the second
  // no longer matches the state it was planned on, even though it would add the very same mapping.
  ASSERT_TRUE(first->commit());
  EXPECT_EQ(error_of(second->commit()), "Redaction session changed after the plan was created");

  // A plan that adds nothing commits over an unchanged state.
  auto again = *s->plan_docx_text_batch(one, std::nullopt, std::nullopt, kRunner);
  // Ann is already mapped, so both plans leave the state as it is. Committing one therefore does
  // not invalidate the other: what matters is whether the state changed, not whether a commit took
  // place.
  auto same = *s->plan_docx_text_batch(one, std::nullopt, std::nullopt, kRunner);
  ASSERT_TRUE(again->commit());
  EXPECT_TRUE(same->commit());

  // A run that adds a mapping between plan and commit, and a deletion.
  auto stale = *s->plan_docx_text_batch(one, std::nullopt, std::nullopt, kRunner);
  // Bob is new, and his mapping makes the open plan stale. The same run further down finds him
  // already mapped and leaves the next plan valid.
  redacted(s, "Bob");
  EXPECT_EQ(error_of(stale->commit()), "Redaction session changed after the plan was created");
  auto quiet = *s->plan_docx_text_batch(one, std::nullopt, std::nullopt, kRunner);
  redacted(s, "Bob");  // adds nothing
  EXPECT_TRUE(quiet->commit());
  auto doomed = *s->plan_docx_text_batch(one, std::nullopt, std::nullopt, kRunner);
  // Deletion also counts as a change, so a plan made earlier cannot bring mappings back into a
  // deleted session.
  ASSERT_TRUE(s->delete_json());
  EXPECT_EQ(error_of(doomed->commit()), "Redaction session changed after the plan was created");
}

TEST(SessionPlans, Utf16OffsetsAndErrors) {
  SessionRef s = make("s_1");
  // "😀 Ann": the emoji counts two UTF-16 units.
  std::string text = "\xF0\x9F\x98\x80 Ann";
  // In UTF-16 units the emoji takes 2 and the space 1, so "Ann" is at 3 to 6. In UTF-8 bytes it
  // would be at 5 to 8. The result must use the caller's units again, or the replacement would
  // land in the wrong place.
  auto plan = s->plan_docx_text_batch("[" + input(text, detection(3, 6, "person", "1")) + "]", std::nullopt,
                                      std::nullopt, kRunner);
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_NE((*plan)->result_json().find(R"("start":3,"end":6)"), std::string::npos) << (*plan)->result_json();

  EXPECT_EQ(error_of(s->plan_docx_text_batch(R"([{"full_text":"a","request_json":"{\"version\":1,\"detections\":[]}"}])",
                                             std::nullopt, std::nullopt, kRunner)),
            "Unsupported caller detection contract version: 1");
  SessionRef b = make_bounded(100, 200);
  std::string one = "[" + input("Ann", detection(0, 3, "person", "1")) + "]";
  // Unlike the empty batch, a batch with an input does check the lifecycle and needs a time.
  EXPECT_EQ(error_of(b->plan_docx_text_batch(one, std::nullopt, std::nullopt, kRunner)),
            "A caller-supplied observation time is required for this redaction session");
  EXPECT_TRUE(b->plan_docx_text_batch(one, std::nullopt, 150, kRunner));
  // A failing later input fails the whole batch; the session is untouched.
  std::string bad = "[" + input("Ann", detection(0, 3, "person", "1")) + "," +
                    input("[PERSON_s%5F1_1]", detection(0, 1, "x", "2")) + "]";
  // The first input of the bad batch is valid by itself, so this copy shows whether any of its
  // planned work gets into the session when the second input fails.
  RedactionSessionState before = *s->snapshot();
  EXPECT_EQ(error_of(s->plan_docx_text_batch(bad, std::nullopt, std::nullopt, kRunner)),
            "Input contains a placeholder reserved by this redaction session: [PERSON_s%5F1_1]");
  EXPECT_EQ(*s->snapshot(), before);
}

TEST(SessionPlans, InputShapesAndLimits) {
  SessionRef s = make("s_1");
  // This is a complete JSON string with its outer quotes and inner escapes, so it is pasted in as
  // a value without further escaping.
  const std::string empty_request = R"("{\"version\":2,\"detections\":[]}")";
  // Empty texts keep the JSON small, so it is the number of items that reaches the limit.
  auto many = [&](std::size_t n) {
    std::string json = "[";
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) json.push_back(',');
      json += R"({"full_text":"","request_json":)" + empty_request + "}";
    }
    return json + "]";
  };
  // Exactly 100000 items are accepted, so the limit is inclusive.
  auto accepted = s->plan_docx_text_batch(many(100'000), std::nullopt, std::nullopt, kRunner);
  ASSERT_TRUE(accepted) << accepted.error().message();
  EXPECT_EQ(error_of(s->plan_docx_text_batch(many(100'001), std::nullopt, std::nullopt, kRunner)),
            "Session caller inputs contains 100001 items; the maximum is 100000");

  // An input may be an array, read as full text and then request. With no detections the fake run
  // scans the words, and the lower-case "ann" is not a person, so all counts are zero.
  auto array_form = s->plan_docx_text_batch("[[\"ann\"," + empty_request + "]]", std::nullopt, std::nullopt, kRunner);
  ASSERT_TRUE(array_form) << array_form.error().message();
  EXPECT_EQ((*array_form)->result_json(), R"([{"replacements":[],"entity_count":0,"caller_entity_count":0}])");
  // An unknown field, a missing field, an object where an array is expected, and text after the
  // end of the array.
  const std::string bad_shapes[] = {
      R"([{"full_text":"a","request_json":"{}","extra":1}])",
      R"([{"full_text":"a"}])",
      R"({"full_text":"a"})",
      R"([] x)",
  };
  for (const std::string& json : bad_shapes) {
    std::string message = error_of(s->plan_docx_text_batch(json, std::nullopt, std::nullopt, kRunner));
    EXPECT_NE(message.find(" at line "), std::string::npos) << json << " -> " << message;
  }
  // The operators are checked even when the batch has no inputs to apply them to.
  EXPECT_EQ(error_of(s->plan_docx_text_batch("[]", R"({"operators":{"x":"bogus"}})", std::nullopt, kRunner)),
            "Unsupported anonymization operator: bogus");
  // Two of the plans above succeeded, but none was committed, so the session is still empty.
  EXPECT_EQ(*s->mapping_count(), 0u);
}

TEST(SessionRuns, RedactStringIsReservedOnlyWhenUsed) {
  SessionRef s = make("s_1");
  // The redact string has the exact form of a placeholder of session s_1. Putting it into the
  // output would create something that looks restorable but has no mapping, so the run is refused.
  const char* ops = R"({"operators":{"person":"redact"},"redact_string":"[P_s%5F1_1]"})";
  EXPECT_EQ(error_of(s->run_session_redaction("Ann", ops, std::nullopt, kRunner)),
            "Input contains a placeholder reserved by this redaction session: [P_s%5F1_1]");
  // No redact entity in the run: the redact string is not looked at.
  auto r = s->run_session_redaction("a@x", ops, std::nullopt, kRunner);
  ASSERT_TRUE(r) << r.error().message();
  // The address has no operator of its own and gets a normal placeholder, numbered 1 because the
  // refused run before it left nothing behind.
  EXPECT_EQ(r->redaction.redacted_text, "[EMAIL_ADDRESS_s%5F1_1]");
}

}  // namespace
}  // namespace vk::core
