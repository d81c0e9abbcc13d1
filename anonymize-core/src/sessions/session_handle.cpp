// Session objects: creation and restore, the state lock that every session
// method takes, accessors, inspection, deletion, export, text restoration,
// session runs and DOCX batch plans with their commit.
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>

#include <sodium.h>

#include <vk/errors/message.hpp>
#include <vk/core/sessions.hpp>
#include <vk/json/writer.hpp>
#include <vk/payloads/offsets.hpp>
#include <vk/payloads/session_inputs.hpp>

#include "store.hpp"

namespace vk::core {

// Holds a session's state mutex. A holder that leaves by an exception marks
// the state poisoned; every later acquire then fails.
class StateLock {
 public:
  // Waits for the mutex and reads the poisoned flag while holding it. On success the lock moves
  // into the returned object and stays held until that object dies, so a caller must not acquire
  // the same handle twice.
  static SessionResult<StateLock> acquire(SessionStateHandle& handle) {
    std::unique_lock<std::mutex> lock(handle.mutex_);
    if (handle.poisoned_) return std::unexpected(SessionError::of(SessionError::Kind::StateLockUnavailable));
    return StateLock(handle, std::move(lock));
  }
  // Needed to hand the lock out through the result. The moved-from object no longer owns the lock,
  // so its destructor does nothing.
  StateLock(StateLock&&) = default;
  StateLock& operator=(StateLock&&) = delete;
  ~StateLock() {
    // Comparing with the count at construction tells an exception raised under this lock from one
    // that was already unwinding when it was taken. The flag is set while the mutex is still held,
    // because the lock member is destroyed after this body.
    if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) handle_->poisoned_ = true;
  }
  // The reference may be used only while this lock lives; whatever must outlast it has to be
  // copied out.
  RedactionSessionState& state() { return handle_->state_; }

 private:
  StateLock(SessionStateHandle& handle, std::unique_lock<std::mutex> lock)
      : handle_(&handle), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}
  SessionStateHandle* handle_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

namespace {

using Kind = SessionError::Kind;

// These overloads turn each kind of error into the session error, so that methods can return any
// failure with one call.
std::unexpected<SessionError> fail(CoreError error) { return std::unexpected(SessionError(std::move(error))); }
std::unexpected<SessionError> fail(payloads::Error error) {
  return std::unexpected(SessionError(std::move(error)));
}
std::unexpected<SessionError> fail(Kind kind) { return std::unexpected(SessionError::of(kind)); }

// The caller's key checked for length and copied into a buffer of the call
// that is overwritten with zeros however the call ends.
class ArchiveKey {
 public:
  // The caller's span has no fixed length, so the length is checked before the copy. Ownership
  // passes through a pointer, which hands the key on without duplicating its bytes.
  static SessionResult<std::unique_ptr<ArchiveKey>> copy(std::span<const std::uint8_t> key) {
    if (key.size() != kArchiveKeyBytes) return fail(Kind::ArchiveKeyLength);
    auto out = std::make_unique<ArchiveKey>();
    std::memcpy(out->bytes_.data(), key.data(), kArchiveKeyBytes);
    return out;
  }
  ~ArchiveKey() { sodium_memzero(bytes_.data(), bytes_.size()); }
  std::span<const std::uint8_t, kArchiveKeyBytes> span() const { return bytes_; }

 private:
  std::array<std::uint8_t, kArchiveKeyBytes> bytes_{};
};

// The JSON plaintext of an archive, wiped however the call ends.
struct WipedText {
  std::string text;
  // Declared as a local, this covers every return after it, including the error paths.
  ~WipedText() { wipe_string(text); }
};

// What a failed session run must take back: a run only adds mappings whose
// numbers lie above the counters it started from, and it changes counters
// and the serialized length.
struct RunUndo {
  // The values from before the run. They decide which mappings are new and are also what gets put
  // back.
  std::map<std::string, std::uint32_t, std::less<>> counters;
  std::uint64_t serialized_len = 0;
  std::size_t mapping_count = 0;

  explicit RunUndo(const RedactionSessionState& s)
      : counters(s.counters), serialized_len(s.serialized_len), mapping_count(s.placeholder_by_identity.size()) {}

  // Takes the new mappings out of both maps, then restores the counters and the length. If the
  // mapping count is unchanged, the walk is skipped, as a run does not remove or replace mappings.
  // The saved counters must be those taken before the run, or new mappings would pass for old.
  void apply(RedactionSessionState& s) const {
    if (s.placeholder_by_identity.size() != mapping_count) {
      const std::string fragment = session_placeholder_fragment(s.session_id);
      for (auto it = s.placeholder_by_identity.begin(); it != s.placeholder_by_identity.end();) {
        if (is_new(it->first.label_key, it->second, fragment)) {
          // Must come before the next line, which destroys the placeholder string used as the key
          // here.
          s.original_by_placeholder.erase(it->second);
          it = s.placeholder_by_identity.erase(it);
        } else {
          ++it;
        }
      }
    }
    s.counters = counters;
    s.serialized_len = serialized_len;
  }

 private:
  // A label without a counter before the run can only have new mappings. Otherwise the number at
  // the end of the placeholder decides: in "[NAME_s%5F1_2]" it starts at 4 + 5 + 3 = 12 and is 2,
  // which is new if the old counter was 1.
  bool is_new(const std::string& label_key, const std::string& placeholder, std::string_view fragment) const {
    auto old = counters.find(label_key);
    if (old == counters.end()) return true;
    // "[" key "_" fragment "_" N "]"
    std::size_t start = label_key.size() + fragment.size() + 3;
    std::uint64_t n = 0;
    // The bound leaves out the closing bracket, so only the digits are read.
    for (std::size_t i = start; i + 1 < placeholder.size(); ++i) n = n * 10 + (placeholder[i] - '0');
    return n > old->second;
  }
};

std::expected<payloads::OperatorConfig, SessionError> read_operators(std::optional<std::string_view> json) {
  auto parsed = payloads::parse_operator_config_json(json);
  if (!parsed) return fail(std::move(parsed.error()));
  auto built = payloads::build_operator_config(std::move(*parsed));
  if (!built) return fail(std::move(built.error()));
  return std::move(*built);
}

// The time is dereferenced without a check, so the caller must supply one whenever the session has
// a lifecycle and is not deleted. The start is inclusive and the expiry exclusive: with 100 and
// 200, time 100 is active, 199 is active and 200 is expired.
std::string_view status_of(const RedactionSessionState& s, std::optional<std::uint32_t> observed) {
  if (s.deleted) return "deleted";
  if (!s.lifecycle) return "active";
  if (*observed < s.lifecycle->created_at_epoch_seconds) return "not_yet_active";
  if (s.lifecycle->expires_at_epoch_seconds && *observed >= *s.lifecycle->expires_at_epoch_seconds)
    return "expired";
  return "active";
}

// An absent value is written as null, so the keys of the inspection JSON are the same for each
// session.
void append_optional(std::string& out, std::optional<std::uint32_t> value) {
  if (value)
    out.append(decimal(*value));
  else
    out.append("null");
}

// Bounds both the input and the output of restore_text, since originals can be longer than their
// placeholders.
constexpr std::size_t kMaxRestoreBytes = 16'777'216;

}  // namespace

// The handle has to be owned by a shared pointer, because plan_docx_text_batch takes a further
// reference through shared_from_this.
SessionRef new_session_state_handle(RedactionSessionState state) {
  return std::make_shared<SessionStateHandle>(std::move(state));
}

// ---------------------------------------------------------------- creation and restore

SessionResult<SessionRef> create_redaction_session(std::string_view session_id) {
  // Must precede the length below, which counts one byte for each byte of the id: "s_1" gives 67.
  if (auto ok = validate_session_id(session_id); !ok) return fail(std::move(ok.error()));
  RedactionSessionState state;
  state.session_id = std::string(session_id);
  // {"schema_version":1,"session_id":"","counters":{},"mappings":[]} is 64 bytes
  // and a valid id needs no escaping.
  state.serialized_len = 64 + session_id.size();
  return new_session_state_handle(std::move(state));
}

SessionResult<SessionRef> create_redaction_session_with_lifecycle(
    std::string_view session_id, std::uint32_t created_at_epoch_seconds,
    std::optional<std::uint32_t> expires_at_epoch_seconds) {
  if (auto ok = validate_session_id(session_id); !ok) return fail(std::move(ok.error()));
  auto lifecycle = validate_session_lifecycle(created_at_epoch_seconds, expires_at_epoch_seconds);
  if (!lifecycle) return fail(std::move(lifecycle.error()));
  RedactionSessionState state;
  state.session_id = std::string(session_id);
  state.lifecycle = *lifecycle;
  // The length of the lifecycle fields varies with their digits, so the state is written once and
  // measured.
  auto json = write_session_json(state);
  if (!json) return fail(std::move(json.error()));
  state.serialized_len = json->size();
  return new_session_state_handle(std::move(state));
}

// Takes no observation time, unlike the encrypted restore, so the lifecycle is not compared with a
// time here.
SessionResult<SessionRef> restore_redaction_session(std::string_view plaintext_json) {
  auto state = restore_session_from_json(plaintext_json);
  if (!state) return fail(std::move(state.error()));
  return new_session_state_handle(std::move(*state));
}

// Key length, expected id and archive size are checked before any decryption. Decryption then
// authenticates the archive, and the id and lifecycle inside it are compared with what the caller
// expects.
SessionResult<SessionRef> restore_encrypted_redaction_session(
    std::span<const std::uint8_t> archive, std::span<const std::uint8_t> key,
    std::string_view expected_session_id, std::optional<std::uint32_t> observed_at_epoch_seconds) {
  auto key_copy = ArchiveKey::copy(key);
  if (!key_copy) return std::unexpected(std::move(key_copy.error()));
  if (auto ok = validate_session_id(expected_session_id); !ok) return fail(std::move(ok.error()));
  if (archive.size() > kMaxArchiveBytes) return fail(Kind::ArchiveTooLong);

  auto decrypted = decrypt_session_archive(archive, (*key_copy)->span());
  if (!decrypted) return fail(std::move(decrypted.error()));
  WipedText plaintext{std::move(*decrypted)};
  auto state = restore_session_from_json(plaintext.text);
  if (!state) return fail(std::move(state.error()));
  // An archive that decrypts but belongs to another session gives the same error as a failed tag,
  // so the caller does not learn that the key was right.
  if (state->session_id != expected_session_id) return fail(CoreError::archive_authentication());
  if (auto ok = check_session_lifecycle(*state, observed_at_epoch_seconds); !ok)
    return fail(std::move(ok.error()));
  return new_session_state_handle(std::move(*state));
}

// ---------------------------------------------------------------- accessors

SessionResult<std::string> SessionStateHandle::session_id() {
  // The accessors share this pattern: the return value is copied while the lock is held, because
  // the lock is released only after the result has been built.
  auto lock = StateLock::acquire(*this);
  if (!lock) return std::unexpected(std::move(lock.error()));
  return lock->state().session_id;
}

SessionResult<std::uint64_t> SessionStateHandle::mapping_count() {
  auto lock = StateLock::acquire(*this);
  if (!lock) return std::unexpected(std::move(lock.error()));
  return lock->state().placeholder_by_identity.size();
}

SessionResult<RedactionSessionState> SessionStateHandle::snapshot() {
  auto lock = StateLock::acquire(*this);
  if (!lock) return std::unexpected(std::move(lock.error()));
  return lock->state();
}

SessionResult<std::string> SessionStateHandle::inspect_json(std::optional<std::uint32_t> observed_at) {
  std::string id;
  std::uint64_t mappings = 0;
  std::optional<SessionLifecycle> lifecycle;
  std::string_view status;
  {
    auto lock = StateLock::acquire(*this);
    if (!lock) return std::unexpected(std::move(lock.error()));
    const RedactionSessionState& s = lock->state();
    // A deleted session can be inspected without a time, as its status does not depend on one.
    // This check is what allows status_of to dereference the time.
    if (!s.deleted && s.lifecycle && !observed_at) return fail(CoreError::observation_time_required());
    id = s.session_id;
    mappings = s.placeholder_by_identity.size();
    lifecycle = s.lifecycle;
    // The status is a view of a string literal, so it stays valid after the lock is released. The
    // other values are copies, and the JSON is built from them without holding up other callers.
    status = status_of(s, observed_at);
  }
  // Keys in ascending byte order.
  std::string out = "{\"created_at_epoch_seconds\":";
  append_optional(out, lifecycle ? std::optional(lifecycle->created_at_epoch_seconds) : std::nullopt);
  out.append(",\"expires_at_epoch_seconds\":");
  append_optional(out, lifecycle ? lifecycle->expires_at_epoch_seconds : std::nullopt);
  out.append(",\"mapping_count\":").append(decimal(mappings));
  out.append(",\"session_id\":");
  json::append_string(out, id);
  out.append(",\"status\":");
  json::append_string(out, status);
  out.push_back('}');
  return out;
}

// Does not check the lifecycle, so an expired session can still be deleted. The id and the
// lifecycle stay in the state for later inspection, and a second deletion is an error.
SessionResult<std::string> SessionStateHandle::delete_json() {
  std::string id;
  std::uint64_t deleted = 0;
  {
    auto lock = StateLock::acquire(*this);
    if (!lock) return std::unexpected(std::move(lock.error()));
    RedactionSessionState& s = lock->state();
    if (s.deleted) return fail(CoreError::session_deleted());
    // Has to be read before the maps are cleared, or the reported count would be zero.
    deleted = s.placeholder_by_identity.size();
    s.counters.clear();
    s.placeholder_by_identity.clear();
    s.original_by_placeholder.clear();
    s.serialized_len = 0;
    s.deleted = true;
    id = s.session_id;
  }
  std::string out = "{\"deleted_mapping_count\":";
  out.append(decimal(deleted)).append(",\"session_id\":");
  json::append_string(out, id);
  out.push_back('}');
  return out;
}

// ---------------------------------------------------------------- export

SessionResult<std::string> SessionStateHandle::to_plaintext_json() {
  auto lock = StateLock::acquire(*this);
  if (!lock) return std::unexpected(std::move(lock.error()));
  // Check and serialization run under one lock, so the session cannot be deleted or changed
  // between them.
  if (auto ok = check_session_lifecycle(lock->state(), std::nullopt); !ok) return fail(std::move(ok.error()));
  auto json = serialize_session_state(lock->state());
  if (!json) return fail(std::move(json.error()));
  return std::move(*json);
}

SessionResult<std::string> SessionStateHandle::to_plaintext_json_at(std::uint32_t observed_at) {
  auto lock = StateLock::acquire(*this);
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (auto ok = check_session_lifecycle(lock->state(), observed_at); !ok) return fail(std::move(ok.error()));
  auto json = serialize_session_state(lock->state());
  if (!json) return fail(std::move(json.error()));
  return std::move(*json);
}

SessionResult<std::vector<std::uint8_t>> SessionStateHandle::to_encrypted_archive(std::span<const std::uint8_t> key) {
  return to_encrypted_archive_impl(key, std::nullopt);
}

SessionResult<std::vector<std::uint8_t>> SessionStateHandle::to_encrypted_archive_at(
    std::span<const std::uint8_t> key, std::uint32_t observed_at) {
  return to_encrypted_archive_impl(key, observed_at);
}

// The key is copied before the lock is taken, so a key of the wrong length fails without waiting
// for the session. The lock is then held through encryption, and on return the plaintext is wiped
// before the lock is released and the key is wiped last.
SessionResult<std::vector<std::uint8_t>> SessionStateHandle::to_encrypted_archive_impl(
    std::span<const std::uint8_t> key, std::optional<std::uint32_t> observed_at) {
  auto key_copy = ArchiveKey::copy(key);
  if (!key_copy) return std::unexpected(std::move(key_copy.error()));
  auto lock = StateLock::acquire(*this);
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (auto ok = check_session_lifecycle(lock->state(), observed_at); !ok) return fail(std::move(ok.error()));
  auto json = serialize_session_state(lock->state());
  if (!json) return fail(std::move(json.error()));
  WipedText plaintext{std::move(*json)};
  auto archive = encrypt_session_archive(plaintext.text, (*key_copy)->span());
  if (!archive) return fail(std::move(archive.error()));
  return std::move(*archive);
}

// ---------------------------------------------------------------- restoration

SessionResult<std::string> SessionStateHandle::restore_text(std::string_view text,
                                                            std::optional<std::uint32_t> observed_at) {
  // Held for the whole scan, because the lookups below refer to strings inside the state.
  auto lock = StateLock::acquire(*this);
  if (!lock) return std::unexpected(std::move(lock.error()));
  const RedactionSessionState& s = lock->state();
  if (auto ok = check_session_lifecycle(s, observed_at); !ok) return fail(std::move(ok.error()));
  if (text.size() > kMaxRestoreBytes)
    return fail(CoreError::session_restore_text("input exceeds the maximum byte length"));

  std::string out;
  out.reserve(text.size());
  std::size_t cursor = 0;
  PlaceholderScan scan;
  // Copies the text between placeholders and puts the originals in their place. With Ada stored
  // for "[NAME_s%5F1_2]", the text "Hi [NAME_s%5F1_2]!" becomes "Hi Ada!". The cursor marks the
  // end of the input already copied.
  while (auto span = next_placeholder_token(text, scan)) {
    std::string_view token = text.substr(span->start, span->end - span->start);
    // Tokens that are not placeholders of this session are left as they are: the cursor does not
    // move, so the next append carries them along.
    if (!is_session_placeholder(s.session_id, token)) continue;
    auto it = s.original_by_placeholder.find(token);
    if (it == s.original_by_placeholder.end())
      return fail(CoreError::session_restore_text("text contains an unknown session placeholder"));
    // Worked out before appending, so the output does not grow past the limit. The sum is what has
    // been written, the gap before the token, and the original. Exactly the limit is still
    // allowed.
    std::uint64_t grown = std::uint64_t{out.size()} + (span->start - cursor) + it->second.size();
    if (grown > kMaxRestoreBytes)
      return fail(CoreError::session_restore_text("output exceeds the maximum byte length"));
    out.append(text.substr(cursor, span->start - cursor));
    out.append(it->second);
    cursor = span->end;
  }
  // The rest after the last replaced token counts too; without any token it is the whole text.
  if (std::uint64_t{out.size()} + (text.size() - cursor) > kMaxRestoreBytes)
    return fail(CoreError::session_restore_text("output exceeds the maximum byte length"));
  out.append(text.substr(cursor));
  return out;
}

// ---------------------------------------------------------------- runs

SessionResult<ExecutorResult> SessionStateHandle::run_session_redaction(
    std::string_view text, std::optional<std::string_view> operators_json,
    std::optional<std::uint32_t> observed_at, const SessionRunner& runner) {
  // Operators are parsed before locking, so malformed JSON is reported without waiting for another
  // run.
  auto operators = read_operators(operators_json);
  if (!operators) return std::unexpected(std::move(operators.error()));
  auto lock = StateLock::acquire(*this);
  if (!lock) return std::unexpected(std::move(lock.error()));
  RedactionSessionState& state = lock->state();
  if (auto ok = check_session_lifecycle(state, observed_at); !ok) return fail(std::move(ok.error()));

  // Taken after the lifecycle check and before the runner can touch the state.
  RunUndo undo(state);
  RunOptions options;
  options.observed_at = observed_at;
  // The runner works directly on the live state, not on a copy, which is why a failure has to be
  // undone.
  options.session = &state;
  auto result = runner(text, {}, *operators, options);
  // Covers failures that are returned. An exception skips this branch, and StateLock then poisons
  // the session because its state may be half changed.
  if (!result) {
    // The redaction step commits last, but a run may still fail after it.
    undo.apply(state);
    return fail(std::move(result.error()));
  }
  return std::move(*result);
}

// Runs the inputs in order on a copy of the state and returns the results with that copy. The live
// session stays unchanged until the plan is committed, so dropping a plan has no effect on it.
SessionResult<std::shared_ptr<SessionPlan>> SessionStateHandle::plan_docx_text_batch(
    std::string_view inputs_json, std::optional<std::string_view> operators_json,
    std::optional<std::uint32_t> observed_at, const SessionRunner& runner) {
  auto inputs = payloads::read_session_caller_inputs(inputs_json);
  if (!inputs) return fail(std::move(inputs.error()));
  auto operators = read_operators(operators_json);
  if (!operators) return std::unexpected(std::move(operators.error()));

  // Both states and the results live outside the locked block, so that the plan can be built from
  // them after the lock is released.
  RedactionSessionState snapshot;
  RedactionSessionState working;
  std::vector<payloads::SessionPlanInputResult> results;
  results.reserve(inputs->size());
  {
    auto lock = StateLock::acquire(*this);
    if (!lock) return std::unexpected(std::move(lock.error()));
    snapshot = lock->state();
    // The snapshot stays as it is for the comparison at commit. The working copy goes through all
    // inputs, so each run starts from the mappings and counters left by the one before.
    working = snapshot;
    for (const payloads::SessionCallerInput& input : *inputs) {
      if (auto ok = check_session_lifecycle(working, observed_at); !ok) return fail(std::move(ok.error()));
      RunOptions options;
      options.observed_at = observed_at;
      options.session = &working;
      auto run = runner(input.text, input.detections, *operators, options);
      // No undo is needed here: the changes are in the working copy, which is discarded with the
      // call.
      if (!run) return fail(std::move(run.error()));
      // Replacement spans are byte offsets, while the plan reports UTF-16 offsets. The index is
      // built from the input text, because the spans refer to that and not to the redacted output.
      auto index = payloads::Utf16OffsetIndex::build(input.text);
      if (!index) return fail(std::move(index.error()));
      std::vector<payloads::ByteSpanReplacement> spans;
      spans.reserve(run->redaction.replacements.size());
      for (const TextReplacement& r : run->redaction.replacements)
        spans.push_back({r.replacement, r.start, r.end});
      auto converted = payloads::convert_plan_replacements(*index, spans);
      if (!converted) return fail(std::move(converted.error()));
      // Counts the resolved findings that carry caller data, which can be fewer than the
      // detections passed in.
      std::uint64_t callers = static_cast<std::uint64_t>(
          std::count_if(run->resolved_entities.begin(), run->resolved_entities.end(),
                        [](const Finding& f) { return f.caller.has_value(); }));
      results.push_back({std::move(*converted), run->redaction.entity_count, callers});
    }
  }
  return std::make_shared<SessionPlan>(payloads::write_session_plan_results_json(results), shared_from_this(),
                                       std::move(snapshot), std::move(working));
}

// ---------------------------------------------------------------- plans

SessionPlan::SessionPlan(std::string result_json, SessionRef state, RedactionSessionState snapshot,
                         RedactionSessionState planned)
    : result_json_(std::move(result_json)),
      state_(std::move(state)),
      snapshot_(std::move(snapshot)),
      planned_(std::move(planned)) {}

// Locks the plan first and the session second; any code that needs both must keep this order to
// avoid a deadlock. A plan can be committed once, and only while the session still equals the
// snapshot it was planned from.
SessionResult<void> SessionPlan::commit() {
  std::unique_lock<std::mutex> plan_lock(mutex_);
  if (poisoned_) return fail(Kind::PlanLockUnavailable);
  const int exceptions = std::uncaught_exceptions();
  // Declared after the plan lock and so destroyed before it, which means that the flag is written
  // while the mutex is still held. The saved count keeps an exception already in flight from
  // poisoning the plan.
  struct PoisonOnUnwind {
    bool& poisoned;
    int exceptions;
    ~PoisonOnUnwind() {
      if (std::uncaught_exceptions() > exceptions) poisoned = true;
    }
  } guard{poisoned_, exceptions};

  auto lock = StateLock::acquire(*state_);
  if (!lock) return std::unexpected(std::move(lock.error()));
  // Tested before the snapshot, because a successful commit usually changes the state and a second
  // call would otherwise report a changed session.
  if (!planned_) return fail(Kind::PlanAlreadyCommitted);
  // Compares the whole state, so new mappings or a deletion since planning stop the commit instead
  // of being overwritten. The planned state is kept on this failure.
  if (!(lock->state() == snapshot_)) return fail(Kind::PlanSessionChanged);
  lock->state() = std::move(*planned_);
  // Moving out of the optional leaves it engaged, so it has to be emptied explicitly to mark the
  // plan as committed.
  planned_.reset();
  return {};
}

}  // namespace vk::core
