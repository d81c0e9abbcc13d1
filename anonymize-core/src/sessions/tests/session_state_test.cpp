// Session state rules: ids, counters, lifecycles and the lifecycle check.
#include <gtest/gtest.h>

#include <deque>

#include <vk/core/sessions.hpp>

namespace vk::core {
namespace {

// Checks ids, counters and lifecycles against exact error texts, with an empty text in a table
// standing for success, so a reworded message fails here just as a changed rule does. The later
// tests go through redact_in_session, which updates the state it is given, so counters and
// serialized_len carry over from one run to the next. A state needs its serialized_len set before
// the first run: some tests measure it with write_session_json, others set it by hand.
TEST(SessionId, ValidationTable) {
  const std::string chars = "Invalid redaction session id: session id must contain only ASCII letters, digits, hyphens, or underscores";
  const std::string length = "Invalid redaction session id: session id must not exceed 64 ASCII bytes";
  const std::pair<std::string, std::string> cases[] = {
      {"a-b_C9", ""},
      {"0", ""},
      {std::string(64, 'x'), ""},
      {"", "Invalid redaction session id: session id must not be empty"},
      {std::string(65, 'x'), length},
      {std::string(64, 'x') + ".", length},  // length is checked first
      {"a.b", chars},
      {"a b", chars},
      {"caf\xC3\xA9", chars},
  };
  for (const auto& [id, message] : cases) {
    auto r = validate_session_id(id);
    EXPECT_EQ(r ? "" : r.error().message(), message) << id;
  }
}

TEST(SessionCounters, ValidationTable) {
  using Counters = std::map<std::string, std::uint32_t, std::less<>>;
  // A label of 128 characters is the longest accepted; the 129 used below is the first length
  // refused.
  EXPECT_TRUE(validate_session_counters(Counters{{"EMAIL", 1}, {std::string(128, 'K'), 7}}));
  EXPECT_EQ(validate_session_counters(Counters{{"A", 0}}).error().message(),
            "Invalid redaction session state: session counters must be greater than zero");
  EXPECT_EQ(validate_session_counters(Counters{{"A B", 1}}).error().message(),
            "Invalid redaction session state: counter label is not a valid placeholder component");
  EXPECT_EQ(validate_session_counters(Counters{{std::string(129, 'K'), 1}}).error().message(),
            "Invalid redaction session state: counter label is not a valid placeholder component");
  // The first failing counter in key order decides.
  EXPECT_EQ(validate_session_counters(Counters{{"A", 0}, {"B[", 1}}).error().message(),
            "Invalid redaction session state: session counters must be greater than zero");
}

TEST(SessionLifecycle, Validation) {
  // Equal times are refused because expiry is exclusive: a session from 100 to 100 would have no
  // moment at which it is active. From 100 to 101 is the shortest one allowed.
  EXPECT_EQ(validate_session_lifecycle(100, 100).error().message(),
            "Invalid redaction session state: session expiry must be later than its creation time");
  EXPECT_FALSE(validate_session_lifecycle(101, 100));
  EXPECT_EQ(*validate_session_lifecycle(100, 101), (SessionLifecycle{100, 101}));
  EXPECT_EQ(*validate_session_lifecycle(100, std::nullopt), (SessionLifecycle{100, std::nullopt}));
}

TEST(SessionLifecycle, CheckTable) {
  RedactionSessionState bounded{.session_id = "s", .lifecycle = SessionLifecycle{100, 200}};
  RedactionSessionState open{.session_id = "s", .lifecycle = SessionLifecycle{100, std::nullopt}};
  RedactionSessionState none{.session_id = "s"};
  RedactionSessionState deleted{.session_id = "s", .lifecycle = SessionLifecycle{100, 200}, .deleted = true};
  const std::string required = "A caller-supplied observation time is required for this redaction session";
  struct Case {
    const RedactionSessionState* state;
    std::optional<std::uint32_t> observed;
    std::string message;
  };
  // The active span is half-open: with 100 and 200, time 100 passes and 200 has expired. A
  // lifecycle without expiry still needs a time, since 0 comes before its start, while a state
  // without a lifecycle needs none. Deletion is tested before the time, so a deleted session
  // reports that even when no time is given.
  const Case cases[] = {
      {&bounded, 99, "Redaction session is not yet active"},
      {&bounded, 100, ""},
      {&bounded, 199, ""},
      {&bounded, 200, "Redaction session has expired"},
      {&bounded, std::nullopt, required},
      {&open, 4294967295u, ""},
      {&open, 0, "Redaction session is not yet active"},
      {&none, std::nullopt, ""},
      {&none, 0, ""},
      {&deleted, 150, "Redaction session has been deleted"},
      {&deleted, std::nullopt, "Redaction session has been deleted"},
  };
  for (const Case& c : cases) {
    auto r = check_session_lifecycle(*c.state, c.observed);
    // 12345 only labels a failing row that has no observed time; no row uses it as a time.
    EXPECT_EQ(r ? "" : r.error().message(), c.message) << c.observed.value_or(12345);
  }
}

TEST(SessionError, Texts) {
  using K = SessionError::Kind;
  const std::pair<K, std::string> cases[] = {
      {K::StateLockUnavailable, "Redaction session state lock is unavailable"},
      {K::PlanLockUnavailable, "Redaction session plan lock is unavailable"},
      {K::PlanSessionChanged, "Redaction session changed after the plan was created"},
      {K::PlanAlreadyCommitted, "Redaction session plan has already been committed"},
      {K::ArchiveKeyLength, "Encrypted session archive keys must be exactly 32 bytes"},
      {K::ArchiveTooLong, "Encrypted session archives must not exceed 16777273 bytes"},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(SessionError::of(kind).message(), text);
  // An error built from a CoreError passes that error's message on unchanged.
  EXPECT_EQ(SessionError(CoreError::session_expired()).message(), "Redaction session has expired");
}

TEST(RedactInSession, ChecksTextLimitThenLifecycle) {
  RedactionSessionState state{.session_id = "s", .serialized_len = 65,
                              .lifecycle = SessionLifecycle{100, 200}};
  std::string big(kMaxTextBytes + 1, 'a');
  // No time is passed although this state has a lifecycle, which alone would be an error. Getting
  // the size message instead proves that the text limit is tested first.
  auto too_long = redact_in_session(big, {}, {}, std::nullopt, state);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message(), "Text contains 67108865 bytes; the maximum is 67108864");
  // Lets go of the 64 MiB buffer before the remaining calls, which need one byte of text.
  big.clear();
  big.shrink_to_fit();
  auto expired = redact_in_session("x", {}, {}, 300, state);
  EXPECT_EQ(expired.error().message(), "Redaction session has expired");
  auto ok = redact_in_session("x", {}, {}, 150, state);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->redacted_text, "x");
}

}  // namespace
}  // namespace vk::core

namespace vk::core {
namespace {

// The run keeps serialized_len by arithmetic; writing the state must agree
// after every run, whatever the keys and values need in escapes.
TEST(RedactInSession, SerializedLengthMatchesTheWrittenState) {
  RedactionSessionState state{.session_id = "s_1"};
  // Measured once here; from then on redact_in_session has to keep the number right by itself.
  state.serialized_len = write_session_json(state)->size();
  const std::string labels[] = {"person", "e\"mail", "tab\x01key", "caf\xC3\xA9", "x\\y"};
  std::uint32_t seed = 7;
  auto next = [&] {
    // Unsigned arithmetic wraps, so the fixed seed gives the same numbers on every platform and a
    // failing round can be repeated. The upper bits are used because the low bits of such a
    // generator repeat after short cycles.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    std::vector<RedactionEntity> entities;
    // Adding to the end of a deque leaves references to its earlier elements valid, so value and
    // anything that views it survive later additions.
    std::deque<std::string> values;  // the entities' texts
    int count = 1 + next() % 4;
    for (int i = 0; i < count; ++i) {
      const std::string& value =
          values.emplace_back("v" + std::to_string(next() % 40) + (next() % 3 == 0 ? "\n\"" : ""));
      // Offsets are in bytes and the end is exclusive. The space is added after the end is taken,
      // so it belongs to no entity: "v7 v12 " gives 0 to 2 and 3 to 6.
      auto start = static_cast<std::uint32_t>(text.size());
      text += value;
      entities.push_back({labels[next() % 5], value, std::nullopt, start, static_cast<std::uint32_t>(text.size())});
      text += " ";
    }
    auto out = redact_in_session(text, entities, {}, std::nullopt, state);
    ASSERT_TRUE(out) << out.error().message();
    auto written = write_session_json(state);
    ASSERT_TRUE(written);
    // Stops at the first mismatch, because a wrong length would carry over into all later rounds.
    ASSERT_EQ(written->size(), state.serialized_len) << round;
  }
  EXPECT_GT(state.counters.at("PERSON"), 9u);  // counters grew past one digit
}

TEST(RedactInSession, CounterExhaustionAndLengthOverflow) {
  RedactionSessionState state{.session_id = "s"};
  // The largest 32-bit value, so the next placeholder for this label has no number left. The
  // entity's "email" is counted under "EMAIL".
  state.counters["EMAIL"] = 4294967295u;
  state.serialized_len = write_session_json(state)->size();
  std::vector<RedactionEntity> one{{"email", "a@b", std::nullopt, 0, 3}};
  auto exhausted = redact_in_session("a@b", one, {}, std::nullopt, state);
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error().message(), "Redaction session placeholder counter is exhausted for label: EMAIL");

  // Leaves room for five more bytes before the 64-bit length wraps. Recording the first EMAIL
  // entry needs more than that, as the label with its quotes already takes seven.
  RedactionSessionState huge{.session_id = "s", .serialized_len = ~std::uint64_t{0} - 5};
  auto overflow = redact_in_session("a@b", one, {}, std::nullopt, huge);
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.error().message(), "Invalid redaction session state: session state byte length overflowed");
  // The failed run must not leave a counter behind.
  EXPECT_TRUE(huge.counters.empty());
}

}  // namespace
}  // namespace vk::core
