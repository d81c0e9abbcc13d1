// Redaction sessions: stable placeholders for one caller across many texts,
// with a lifecycle on the caller's clock, a plaintext JSON form, an encrypted
// archive, text restoration and all-or-nothing batch plans.
//
//   auto session = create_redaction_session("case_42");          // SessionResult<SessionRef>
//   auto run = (*session)->run_session_redaction(text, std::nullopt, std::nullopt, runner);
//   auto json = (*session)->to_plaintext_json();                // SessionEnvelope JSON
//   auto again = restore_redaction_session(*json);
//   auto original = (*again)->restore_text(run->redaction.redacted_text, std::nullopt);
//
// Each Python method of PreparedSearch (session creation and restore),
// PreparedRedactionSession and PreparedSessionRedactionPlan has one C++
// function or method of the same name here. Every failure is a SessionError
// whose message() is the ValueError text. The detection executor is reached
// through a SessionRunner that the caller binds to its prepared search, so
// this layer needs no prepared search of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/executor.hpp>
#include <vk/core/redaction.hpp>
#include <vk/payloads/caller_detections.hpp>
#include <vk/payloads/error.hpp>
#include <vk/payloads/operators.hpp>

namespace vk::core {

// ---------------------------------------------------------------- state

inline constexpr std::size_t kMaxSessionIdBytes = 64;
inline constexpr std::size_t kArchiveKeyBytes = 32;

// Whole seconds of the caller's clock. With an expiry, creation < expiry.
struct SessionLifecycle {
  std::uint32_t created_at_epoch_seconds = 0;
  std::optional<std::uint32_t> expires_at_epoch_seconds{};

  friend bool operator==(const SessionLifecycle&, const SessionLifecycle&) = default;
};

// The whole memory of one session. Invariants after every successful
// operation: the id is 1 to 64 bytes of [0-9A-Za-z_-]; every counter is > 0
// under a valid placeholder component; every mapping's placeholder is the
// session placeholder of its label key with a number not above that key's
// counter; placeholders and identities are unique and `original_by_placeholder`
// holds exactly the placeholders of `placeholder_by_identity`; no original
// holds a placeholder of this session; at most 100,000 mappings;
// `serialized_len` is the exact length of the state's JSON (at most 16 MiB);
// a deleted state has empty maps and serialized_len 0.
struct RedactionSessionState {
  std::string session_id{};
  std::map<std::string, std::uint32_t, std::less<>> counters{};  // label key -> highest number
  std::map<EntityIdentity, std::string, std::less<>> placeholder_by_identity{};
  std::map<std::string, std::string, std::less<>> original_by_placeholder{};
  std::uint64_t serialized_len = 0;
  std::optional<SessionLifecycle> lifecycle{};
  bool deleted = false;

  friend bool operator==(const RedactionSessionState&, const RedactionSessionState&) = default;
};

std::expected<void, CoreError> validate_session_id(std::string_view session_id);
std::expected<void, CoreError> validate_session_counters(
    const std::map<std::string, std::uint32_t, std::less<>>& counters);
std::expected<SessionLifecycle, CoreError> validate_session_lifecycle(
    std::uint32_t created_at_epoch_seconds, std::optional<std::uint32_t> expires_at_epoch_seconds);
// Deleted, then (with a lifecycle) observation time required, not yet active,
// expired. Active from the creation second inclusive to the expiry exclusive.
std::expected<void, CoreError> check_session_lifecycle(const RedactionSessionState& state,
                                                       std::optional<std::uint32_t> observed_at);

// ---------------------------------------------------------------- JSON and archive

// Compact SessionEnvelope JSON: schema_version (2 with a lifecycle, else 1),
// session_id, lifecycle (only when present), counters, mappings.
std::expected<std::string, CoreError> write_session_json(const RedactionSessionState& state);
// write_session_json with the 16 MiB limit and the serialized_len check.
std::expected<std::string, CoreError> serialize_session_state(const RedactionSessionState& state);
// Reads and checks outside JSON into a new, undeleted state.
std::expected<RedactionSessionState, CoreError> restore_session_from_json(std::string_view json);

inline constexpr std::size_t kArchiveHeaderBytes = 41;
inline constexpr std::size_t kArchiveTagBytes = 16;
inline constexpr std::size_t kMaxArchiveBytes = kMaxSessionStateBytes + kArchiveHeaderBytes + kArchiveTagBytes;
// "VLKRSESS", version 1, algorithm 1 (XChaCha20-Poly1305), a fresh 24-byte
// nonce and the payload length, then ciphertext and tag; the header is the
// associated data. `key` must be 32 bytes; the copy made of it is wiped.
std::expected<std::vector<std::uint8_t>, CoreError> encrypt_session_archive(
    std::string_view plaintext, std::span<const std::uint8_t, kArchiveKeyBytes> key);
// Header checks, authentication and decryption; the result is the state JSON.
// The caller wipes the returned plaintext (wipe_string) after use.
std::expected<std::string, CoreError> decrypt_session_archive(
    std::span<const std::uint8_t> archive, std::span<const std::uint8_t, kArchiveKeyBytes> key);
// Overwrites the whole capacity of `secret` with zeros and releases it.
void wipe_string(std::string& secret) noexcept;

// ---------------------------------------------------------------- errors

// A failure of a session operation. message() is the text of the ValueError.
class SessionError {
 public:
  enum class Kind : std::uint8_t {
    Core = 0,                 // a CoreError, its own text
    Payload = 1,              // an operators or batch input error, its own text
    StateLockUnavailable = 2, // "Redaction session state lock is unavailable"
    PlanLockUnavailable = 3,  // "Redaction session plan lock is unavailable"
    PlanSessionChanged = 4,   // "Redaction session changed after the plan was created"
    PlanAlreadyCommitted = 5, // "Redaction session plan has already been committed"
    ArchiveKeyLength = 6,     // "Encrypted session archive keys must be exactly 32 bytes"
    ArchiveTooLong = 7,       // "Encrypted session archives must not exceed 16777273 bytes"
  };

  SessionError(CoreError error) : kind_(Kind::Core), error_(std::move(error)) {}
  SessionError(payloads::Error error) : kind_(Kind::Payload), error_(std::move(error)) {}
  static SessionError of(Kind kind) { return SessionError(kind); }

  Kind kind() const noexcept { return kind_; }
  std::string message() const;
  const CoreError* core_error() const noexcept { return std::get_if<CoreError>(&error_); }
  const payloads::Error* payload_error() const noexcept { return std::get_if<payloads::Error>(&error_); }

 private:
  explicit SessionError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::variant<std::monostate, CoreError, payloads::Error> error_;
};

template <class T>
using SessionResult = std::expected<T, SessionError>;

// ---------------------------------------------------------------- runs

// One detection run over `text` with the session binding in `options`; the
// binding layer binds it to run_static_redaction with the session's prepared
// search core, no observers and no diagnostics.
using SessionRunner = std::function<std::expected<ExecutorResult, CoreError>(
    std::string_view text, std::span<const payloads::CallerDetection> caller_detections,
    const payloads::OperatorConfig& operators, RunOptions options)>;

// The executor's session entry of the redaction step: text limit, lifecycle,
// then the step over `state` (locked by the caller for the whole run).
std::expected<RedactionOutput, CoreError> redact_in_session(std::string_view text,
                                                            std::span<const RedactionEntity> entities,
                                                            const OperatorConfig& operators,
                                                            std::optional<std::uint32_t> observed_at,
                                                            RedactionSessionState& state);

// ---------------------------------------------------------------- session objects

class SessionPlan;

// The mutex-guarded state shared by a PreparedRedactionSession and its plans.
// Every method takes the state mutex for its whole work; a holder that left by
// an exception poisons it, and every later method then fails with
// StateLockUnavailable.
class SessionStateHandle : public std::enable_shared_from_this<SessionStateHandle> {
 public:
  explicit SessionStateHandle(RedactionSessionState state) : state_(std::move(state)) {}

  SessionResult<std::string> session_id();
  SessionResult<std::uint64_t> mapping_count();
  SessionResult<std::string> inspect_json(std::optional<std::uint32_t> observed_at_epoch_seconds);
  SessionResult<std::string> delete_json();
  SessionResult<std::string> to_plaintext_json();
  SessionResult<std::string> to_plaintext_json_at(std::uint32_t observed_at_epoch_seconds);
  // `key` is the caller's bytes; a 32-byte copy is wiped on every way out.
  SessionResult<std::vector<std::uint8_t>> to_encrypted_archive(std::span<const std::uint8_t> key);
  SessionResult<std::vector<std::uint8_t>> to_encrypted_archive_at(std::span<const std::uint8_t> key,
                                                                   std::uint32_t observed_at_epoch_seconds);
  SessionResult<std::string> restore_text(std::string_view full_text,
                                          std::optional<std::uint32_t> observed_at_epoch_seconds);
  // The four redaction methods share this core: operators parsed before the
  // lock, then lifecycle, then the run. The result's offsets are UTF-8 bytes;
  // the caller converts them for the object or JSON form.
  SessionResult<ExecutorResult> run_session_redaction(std::string_view full_text,
                                                      std::optional<std::string_view> operators_json,
                                                      std::optional<std::uint32_t> observed_at_epoch_seconds,
                                                      const SessionRunner& runner);
  SessionResult<std::shared_ptr<SessionPlan>> plan_docx_text_batch(
      std::string_view inputs_json, std::optional<std::string_view> operators_json,
      std::optional<std::uint32_t> observed_at_epoch_seconds, const SessionRunner& runner);

  // A copy of the state, under the lock (tests, debugging).
  SessionResult<RedactionSessionState> snapshot();

 private:
  friend class SessionPlan;
  friend class StateLock;
  SessionResult<std::vector<std::uint8_t>> to_encrypted_archive_impl(std::span<const std::uint8_t> key,
                                                                     std::optional<std::uint32_t> observed_at);
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  RedactionSessionState state_;
};
using SessionRef = std::shared_ptr<SessionStateHandle>;

// A planned DOCX batch: the result JSON, and the state the batch leaves behind,
// installed by commit() only while the session still equals the snapshot taken
// when the plan was made. Lock order: plan mutex, then session mutex.
class SessionPlan {
 public:
  SessionPlan(std::string result_json, SessionRef state, RedactionSessionState snapshot,
              RedactionSessionState planned);

  SessionResult<void> commit();
  const std::string& result_json() const noexcept { return result_json_; }

 private:
  const std::string result_json_;
  const SessionRef state_;
  std::mutex mutex_;
  bool poisoned_ = false;                       // guarded by mutex_
  RedactionSessionState snapshot_;              // guarded by mutex_
  std::optional<RedactionSessionState> planned_;  // guarded by mutex_; absent once committed
};

// ---------------------------------------------------------------- creation and restore

// The PreparedSearch methods that make sessions.
SessionResult<SessionRef> create_redaction_session(std::string_view session_id);
SessionResult<SessionRef> create_redaction_session_with_lifecycle(
    std::string_view session_id, std::uint32_t created_at_epoch_seconds,
    std::optional<std::uint32_t> expires_at_epoch_seconds);
SessionResult<SessionRef> restore_redaction_session(std::string_view plaintext_json);
SessionResult<SessionRef> restore_encrypted_redaction_session(
    std::span<const std::uint8_t> archive, std::span<const std::uint8_t> key,
    std::string_view expected_session_id, std::optional<std::uint32_t> observed_at_epoch_seconds);

// The shared handle of a state (reference count 1, unlocked, not poisoned).
SessionRef new_session_state_handle(RedactionSessionState state);

}  // namespace vk::core
