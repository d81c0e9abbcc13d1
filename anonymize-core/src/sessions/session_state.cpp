// Session state rules: id, counter and lifecycle validation, the lifecycle
// check every time-sensitive operation runs first, the session entry of the
// redaction step, and the display texts of session errors.
#include <algorithm>

#include <vk/errors/message.hpp>
#include <vk/core/sessions.hpp>

#include "store.hpp"

namespace vk::core {

// The explicit ranges do not depend on the locale and refuse every byte of a multi-byte UTF-8
// character, so the byte limit is also a character limit for an accepted id. The empty test is
// needed because all_of accepts an empty range.
std::expected<void, CoreError> validate_session_id(std::string_view session_id) {
  if (session_id.empty())
    return std::unexpected(CoreError::invalid_session_id("session id must not be empty"));
  if (session_id.size() > kMaxSessionIdBytes)
    return std::unexpected(CoreError::invalid_session_id(
        fill_template("session id must not exceed {} ASCII bytes", {decimal(kMaxSessionIdBytes)})));
  bool ok = std::all_of(session_id.begin(), session_id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           c == '-';
  });
  if (!ok)
    return std::unexpected(CoreError::invalid_session_id(
        "session id must contain only ASCII letters, digits, hyphens, or underscores"));
  return {};
}

// Stops at the first bad entry in key order. An empty map is valid.
std::expected<void, CoreError> validate_session_counters(
    const std::map<std::string, std::uint32_t, std::less<>>& counters) {
  for (const auto& [key, value] : counters) {
    if (auto ok = validate_placeholder_component("counter label", key); !ok) return ok;
    // A label without placeholders is expressed by having no entry, which
    // restore_session_from_json reads as 0, so a stored zero is refused.
    if (value == 0)
      return std::unexpected(CoreError::invalid_session_state("session counters must be greater than zero"));
  }
  return {};
}

std::expected<SessionLifecycle, CoreError> validate_session_lifecycle(
    std::uint32_t created_at_epoch_seconds, std::optional<std::uint32_t> expires_at_epoch_seconds) {
  // Equal times are refused because the expiry second itself no longer belongs to the session:
  // created 100 and expiry 100 would leave no usable moment, while expiry 101 leaves one second.
  if (expires_at_epoch_seconds && created_at_epoch_seconds >= *expires_at_epoch_seconds)
    return std::unexpected(
        CoreError::invalid_session_state("session expiry must be later than its creation time"));
  return SessionLifecycle{created_at_epoch_seconds, expires_at_epoch_seconds};
}

// The active period includes the creation time and excludes the expiry. With 100 and 200, an
// observation at 99 is too early, 100 to 199 pass, and 200 has expired. The time comes from the
// caller; no clock is read here.
std::expected<void, CoreError> check_session_lifecycle(const RedactionSessionState& state,
                                                       std::optional<std::uint32_t> observed_at) {
  // Deletion is tested first, so a deleted session reports that even without a lifecycle or an
  // observation time.
  if (state.deleted) return std::unexpected(CoreError::session_deleted());
  // Without a lifecycle the observation time is ignored, whether given or not.
  if (!state.lifecycle) return {};
  if (!observed_at) return std::unexpected(CoreError::observation_time_required());
  if (*observed_at < state.lifecycle->created_at_epoch_seconds)
    return std::unexpected(CoreError::session_not_yet_active());
  if (state.lifecycle->expires_at_epoch_seconds &&
      *observed_at >= *state.lifecycle->expires_at_epoch_seconds)
    return std::unexpected(CoreError::session_expired());
  return {};
}

// Both checks run before the store exists, so text that is too long or a session outside its
// active period leaves the state unchanged.
std::expected<RedactionOutput, CoreError> redact_in_session(std::string_view text,
                                                            std::span<const RedactionEntity> entities,
                                                            const OperatorConfig& operators,
                                                            std::optional<std::uint32_t> observed_at,
                                                            RedactionSessionState& state) {
  if (text.size() > kMaxTextBytes)
    return std::unexpected(CoreError::text_too_long(text.size(), kMaxTextBytes));
  if (auto ok = check_session_lifecycle(state, observed_at); !ok) return std::unexpected(std::move(ok.error()));
  // The store holds a reference, not a copy: a commit made through it changes the caller's state
  // directly. It lives for this call alone.
  sessions::StateStore store(state);
  return redact_resolved_entities(text, entities, operators, &store);
}

// kind_ selects the member of error_ to read, so the two must agree; std::get throws if the
// variant holds another type.
std::string SessionError::message() const {
  switch (kind_) {
    case Kind::Core: return std::get<CoreError>(error_).message();
    case Kind::Payload: return std::get<payloads::Error>(error_).message;
    case Kind::StateLockUnavailable: return "Redaction session state lock is unavailable";
    case Kind::PlanLockUnavailable: return "Redaction session plan lock is unavailable";
    case Kind::PlanSessionChanged: return "Redaction session changed after the plan was created";
    case Kind::PlanAlreadyCommitted: return "Redaction session plan has already been committed";
    case Kind::ArchiveKeyLength:
      return fill_template("Encrypted session archive keys must be exactly {} bytes",
                           {decimal(kArchiveKeyBytes)});
    case Kind::ArchiveTooLong:
      return fill_template("Encrypted session archives must not exceed {} bytes",
                           {decimal(kMaxArchiveBytes)});
  }
  // Reached only if kind_ holds a value outside the cases above.
  return {};
}

namespace sessions {

// The result is a view into the state's own text, not a copy, so it must not be used after that
// entry is removed or replaced.
std::optional<std::string_view> StateStore::placeholder_for(const EntityIdentity& identity) const {
  if (auto it = state_.placeholder_by_identity.find(identity); it != state_.placeholder_by_identity.end())
    return it->second;
  return std::nullopt;
}

std::optional<std::string_view> StateStore::original_of(std::string_view placeholder) const {
  if (auto it = state_.original_by_placeholder.find(placeholder); it != state_.original_by_placeholder.end())
    return it->second;
  return std::nullopt;
}

// An absent label gives nullopt rather than 0, so the caller chooses the starting value.
std::optional<std::uint32_t> StateStore::counter(std::string_view label_key) const {
  if (auto it = state_.counters.find(label_key); it != state_.counters.end()) return it->second;
  return std::nullopt;
}

// Applies the changes without validating them, so the caller must pass complete and consistent
// data. Counters and mappings have to arrive together, or a later restore could find a counter
// below an allocated placeholder.
void StateStore::commit(SessionRunChanges changes) {
  // The values are new totals, not increments: a stored 3 with a change of 5 becomes 5.
  for (auto& [key, value] : changes.counters) state_.counters.insert_or_assign(key, value);
  for (SessionMapping& m : changes.mappings) {
    // emplace leaves an existing entry as it is, so a mapping already present is not overwritten.
    // The placeholder is not moved here because the next statement still needs it as a key.
    state_.placeholder_by_identity.emplace(EntityIdentity{std::move(m.label_key), std::move(m.normalized_text)},
                                           m.placeholder);
    state_.original_by_placeholder.emplace(std::move(m.placeholder), std::move(m.original));
  }
  // The length is taken over, not measured; serialize_session_state compares it with the real text
  // later.
  state_.serialized_len = changes.serialized_len;
}

}  // namespace sessions
}  // namespace vk::core
