// The redaction step's view of a session state, and helpers shared by the
// session files.
#pragma once

#include <vk/core/sessions.hpp>

namespace vk::core::sessions {

// The session branch of the redaction step reads the state through this
// store and writes it only through commit(). The caller holds the session
// lock for as long as the store is used.
class StateStore final : public SessionPlaceholderStore {
 public:
  explicit StateStore(RedactionSessionState& state) : state_(state) {}

  std::string_view session_id() const override { return state_.session_id; }
  std::optional<std::string_view> placeholder_for(const EntityIdentity& identity) const override;
  std::optional<std::string_view> original_of(std::string_view placeholder) const override;
  std::optional<std::uint32_t> counter(std::string_view label_key) const override;
  std::size_t counter_count() const override { return state_.counters.size(); }
  std::size_t mapping_count() const override { return state_.placeholder_by_identity.size(); }
  std::uint64_t serialized_len() const override { return state_.serialized_len; }
  void commit(SessionRunChanges changes) override;

 private:
  RedactionSessionState& state_;
};

}  // namespace vk::core::sessions
