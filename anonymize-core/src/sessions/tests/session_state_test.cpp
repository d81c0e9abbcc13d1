// Session state rules: ids, counters, lifecycles and the lifecycle check.
#include <gtest/gtest.h>

#include <vk/core/sessions.hpp>

namespace vk::core {
namespace {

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
  EXPECT_EQ(SessionError(CoreError::session_expired()).message(), "Redaction session has expired");
}

TEST(RedactInSession, ChecksTextLimitThenLifecycle) {
  RedactionSessionState state{.session_id = "s", .serialized_len = 65,
                              .lifecycle = SessionLifecycle{100, 200}};
  std::string big(kMaxTextBytes + 1, 'a');
  auto too_long = redact_in_session(big, {}, {}, std::nullopt, state);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message(), "Text contains 67108865 bytes; the maximum is 67108864");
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
