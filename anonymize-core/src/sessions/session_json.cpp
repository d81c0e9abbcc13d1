// The session state's JSON form (SessionEnvelope): its compact writer, the
// size-checked export form, and the strict reader that checks every invariant
// of the state before a restored state is used.
#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include <vk/errors/message.hpp>
#include <vk/core/sessions.hpp>
#include <vk/json.hpp>

namespace vk::core {
namespace {

// The three wire structs are a staging form for the reader. json::read fills them from the text,
// and restore_session_from_json then checks their values and moves them into a
// RedactionSessionState. A filled wire struct therefore says nothing about validity beyond the
// JSON having the right shape. The writer does not use them; it builds its text straight from the
// state.
struct LifecycleWire {
  std::uint32_t created_at_epoch_seconds = 0;
  // Empty means the session has no end: check_session_lifecycle then tests the creation time
  // alone.
  std::optional<std::uint32_t> expires_at_epoch_seconds;
};

// label_key and normalized_text together form the EntityIdentity of the entry. The placeholder
// must be unique across the mappings too, because the state is indexed in both directions.
struct MappingWire {
  std::string label_key;
  std::string normalized_text;
  std::string placeholder;
  std::string original;
};

struct EnvelopeWire {
  std::uint32_t schema_version = 0;
  std::string session_id;
  std::optional<LifecycleWire> lifecycle;
  std::map<std::string, std::uint32_t> counters;  // a repeated key keeps its last value
  std::vector<MappingWire> mappings;
};

// The names given to json::field are the JSON keys. write_session_json spells the lifecycle and
// envelope keys out again by hand, so a key renamed on one side must be renamed on the other or
// written sessions can no longer be restored.
constexpr auto json_describe(json::type_tag<LifecycleWire>) {
  using T = LifecycleWire;
  return json::record<T>("SessionLifecycleWire",
                         json::field("created_at_epoch_seconds", &T::created_at_epoch_seconds),
                         json::field("expires_at_epoch_seconds", &T::expires_at_epoch_seconds));
}

constexpr auto json_describe(json::type_tag<MappingWire>) {
  using T = MappingWire;
  return json::record<T>("SessionMappingWire", json::field("label_key", &T::label_key),
                         json::field("normalized_text", &T::normalized_text),
                         json::field("placeholder", &T::placeholder), json::field("original", &T::original));
}

constexpr auto json_describe(json::type_tag<EnvelopeWire>) {
  using T = EnvelopeWire;
  return json::record<T>("SessionEnvelope", json::field("schema_version", &T::schema_version),
                         json::field("session_id", &T::session_id), json::field("lifecycle", &T::lifecycle),
                         json::field("counters", &T::counters), json::field("mappings", &T::mappings));
}

CoreError state_error(std::string message) { return CoreError::invalid_session_state(std::move(message)); }

// The limit counts bytes, not characters, so non-ASCII text reaches it with fewer characters. The
// name goes into the error message; the value itself does not, which keeps session text out of
// errors.
std::expected<void, CoreError> check_value_length(std::string_view name, std::string_view value) {
  if (value.empty() || value.size() > kMaxSessionValueBytes)
    return std::unexpected(
        state_error(fill_template("{} is empty or exceeds the maximum byte length", {name})));
  return {};
}

// The number N of a mapping's placeholder "[{label_key}_{fragment}_{N}]".
std::expected<std::uint32_t, CoreError> placeholder_number(const MappingWire& m, std::string_view fragment) {
  // With label_key PERSON and fragment ab, the prefix is "[PERSON_ab_", 11 bytes. For
  // "[PERSON_ab_12]", 14 bytes, the number starts at 11 and has 14 - 11 - 1 = 2 digits, "12".
  std::string prefix = "[";
  prefix.append(m.label_key).append("_").append(fragment).append("_");
  const std::string& p = m.placeholder;
  // The size test must come before the substr below, whose length would wrap around if the
  // placeholder were no longer than the prefix.
  if (p.size() <= prefix.size() || !p.starts_with(prefix) || !p.ends_with("]"))
    return std::unexpected(state_error("mapping placeholder does not match its label and session id"));
  std::string_view n = std::string_view(p).substr(prefix.size(), p.size() - prefix.size() - 1);
  // all_of is true for an empty range, so "[PERSON_ab_]" needs the separate empty test.
  if (n.empty() || !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::unexpected(state_error("mapping placeholder count must contain only ASCII digits"));
  // This refuses "0" as well as "01", so a returned number is at least 1. It also gives a number a
  // single spelling; otherwise "_1]" and "_01]" would pass the duplicate check as different
  // placeholders.
  if (n[0] == '0')
    return std::unexpected(state_error("mapping placeholder count must not have a leading zero"));
  std::uint64_t value = 0;
  for (char c : n) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps the 64-bit sum from overflowing however long the digit string
    // is: the value carried into a step is at most 4294967295, and ten times that plus 9 still
    // fits. 4294967296 is refused at its last digit.
    if (value > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected(state_error("mapping placeholder count is not a valid u32"));
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// Originals are collected in a first pass, so a placeholder without one fails before any output is
// built. The pointers refer to strings inside the state, which must not change until the function
// returns.
std::expected<std::string, CoreError> write_session_json(const RedactionSessionState& state) {
  std::vector<const std::string*> originals;
  originals.reserve(state.placeholder_by_identity.size());
  for (const auto& [identity, placeholder] : state.placeholder_by_identity) {
    auto it = state.original_by_placeholder.find(placeholder);
    if (it == state.original_by_placeholder.end())
      return std::unexpected(CoreError::session_serialize("session placeholder is missing its original value"));
    originals.push_back(&it->second);
  }

  // With a consistent length the buffer never grows, so an archive's
  // plaintext leaves no stray copies in freed memory.
  std::string out;
  // The cap keeps a wrong, very large serialized_len from requesting a matching allocation.
  out.reserve(std::min<std::uint64_t>(state.serialized_len, kMaxSessionStateBytes) + 1);
  // The version is derived from the state rather than stored: a lifecycle makes it 2, none makes
  // it 1. The reader enforces the same link by refusing a lifecycle in version 1.
  out.append(state.lifecycle ? "{\"schema_version\":2" : "{\"schema_version\":1");
  out.append(",\"session_id\":");
  json::append_string(out, state.session_id);
  if (state.lifecycle) {
    out.append(",\"lifecycle\":{\"created_at_epoch_seconds\":");
    out.append(decimal(state.lifecycle->created_at_epoch_seconds));
    // A missing expiry is left out of the object, not written as null.
    if (state.lifecycle->expires_at_epoch_seconds) {
      out.append(",\"expires_at_epoch_seconds\":");
      out.append(decimal(*state.lifecycle->expires_at_epoch_seconds));
    }
    out.push_back('}');
  }
  out.append(",\"counters\":{");
  bool first = true;
  for (const auto& [key, value] : state.counters) {
    if (!first) out.push_back(',');
    first = false;
    json::append_string(out, key);
    out.push_back(':');
    out.append(decimal(value));
  }
  out.append("},\"mappings\":[");
  std::size_t i = 0;
  // This walks the same unchanged map as the first loop, so position i in originals belongs to the
  // current entry.
  for (const auto& [identity, placeholder] : state.placeholder_by_identity) {
    if (i > 0) out.push_back(',');
    write_session_mapping(out, SessionMapping{identity.label_key, identity.normalized_text, placeholder,
                                              *originals[i]});
    ++i;
  }
  out.append("]}");
  return out;
}

// Exports the state only if its recorded length agrees with the text just written. serialized_len
// is set by a restore and by StateStore::commit, so a commit carrying a wrong length shows up here
// as an error.
std::expected<std::string, CoreError> serialize_session_state(const RedactionSessionState& state) {
  auto json = write_session_json(state);
  if (!json) return json;
  if (json->size() > kMaxSessionStateBytes)
    return std::unexpected(
        CoreError::session_serialize("serialized session state exceeds the maximum byte length"));
  if (json->size() != state.serialized_len)
    return std::unexpected(CoreError::session_serialize("session size metadata is inconsistent"));
  return json;
}

// Builds the state in a local variable and returns it after all checks pass, so a failure hands
// back an error and no partial state. Cheap limits come first, then the id and lifecycle, then the
// mappings, and the counters are compared last because they need the highest number per label.
std::expected<RedactionSessionState, CoreError> restore_session_from_json(std::string_view text) {
  if (text.size() > kMaxSessionStateBytes)
    return std::unexpected(state_error("session state exceeds the maximum byte length"));
  auto envelope = json::read<EnvelopeWire>(text);
  if (!envelope)
    return std::unexpected(state_error(fill_template("invalid JSON: {}", {envelope.error().to_string()})));
  EnvelopeWire& e = *envelope;
  if (e.schema_version != 1 && e.schema_version != 2)
    return std::unexpected(CoreError::unsupported_session_version(e.schema_version));
  // Version 2 without a lifecycle is accepted, and writing that state gives version 1.
  if (e.schema_version == 1 && e.lifecycle)
    return std::unexpected(state_error("schema version 1 must not contain lifecycle metadata"));
  if (e.mappings.size() > kMaxSessionMappings)
    return std::unexpected(state_error("session state contains too many mappings"));
  if (auto ok = validate_session_id(e.session_id); !ok) return std::unexpected(std::move(ok.error()));

  RedactionSessionState state;
  if (e.lifecycle) {
    auto lifecycle = validate_session_lifecycle(e.lifecycle->created_at_epoch_seconds,
                                                e.lifecycle->expires_at_epoch_seconds);
    if (!lifecycle) return std::unexpected(std::move(lifecycle.error()));
    state.lifecycle = *lifecycle;
  }
  state.counters.insert(e.counters.begin(), e.counters.end());
  if (auto ok = validate_session_counters(state.counters); !ok) return std::unexpected(std::move(ok.error()));

  // The fragment comes from the session id, so the id has to be validated first. Placeholders
  // carrying a different fragment fail in placeholder_number.
  const std::string fragment = session_placeholder_fragment(e.session_id);
  std::map<std::string_view, std::uint32_t> highest;
  for (MappingWire& m : e.mappings) {
    if (auto ok = validate_placeholder_component("label_key", m.label_key); !ok)
      return std::unexpected(std::move(ok.error()));
    if (auto ok = check_value_length("normalized_text", m.normalized_text); !ok)
      return std::unexpected(std::move(ok.error()));
    if (auto ok = check_value_length("original", m.original); !ok) return std::unexpected(std::move(ok.error()));
    if (auto ok = check_text_for_reserved_placeholders(e.session_id, m.original); !ok)
      return std::unexpected(std::move(ok.error()));
    auto number = placeholder_number(m, fragment);
    if (!number) return std::unexpected(std::move(number.error()));
    if (state.original_by_placeholder.contains(m.placeholder))
      return std::unexpected(state_error("session state contains a duplicate placeholder"));
    // The identity copies both strings, since it is needed for the lookup before it is moved into
    // the map.
    EntityIdentity identity{m.label_key, m.normalized_text};
    if (state.placeholder_by_identity.contains(identity))
      return std::unexpected(state_error("session state contains a duplicate entity identity"));
    // The placeholder is copied here because the next statement moves it into the other map.
    state.original_by_placeholder.emplace(m.placeholder, std::move(m.original));
    auto inserted = state.placeholder_by_identity.emplace(std::move(identity), std::move(m.placeholder));
    // The view must point at the key stored in the map, because identity has been moved from and
    // its strings can no longer be relied on. A label seen for the first time starts at 0.
    std::uint32_t& top = highest[inserted.first->first.label_key];
    top = std::max(top, *number);
  }
  // A counter may run ahead of the placeholders but not behind them: with numbers 1 and 3, a
  // counter of 3 or 5 passes and 2 fails. A missing counter counts as 0 and fails, since
  // placeholder numbers start at 1. A lower counter could lead to a number being handed out twice.
  for (const auto& [label_key, top] : highest) {
    auto it = state.counters.find(label_key);
    std::uint32_t counter = it == state.counters.end() ? 0 : it->second;
    if (counter < top) return std::unexpected(state_error("session counter is lower than an allocated placeholder"));
  }

  state.session_id = std::move(e.session_id);
  // The length has to be measured on the compact form, because the input may contain whitespace or
  // other spellings of the same values. That form can differ in size from the input, so the limit
  // is tested again.
  auto written = write_session_json(state);
  if (!written) return std::unexpected(std::move(written.error()));
  if (written->size() > kMaxSessionStateBytes)
    return std::unexpected(state_error("session state exceeds the maximum serialized byte length"));
  state.serialized_len = written->size();
  return state;
}

}  // namespace vk::core
