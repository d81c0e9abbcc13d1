// Redaction sessions: creation and restoration from a prepared search, the
// session methods, and planned batches with their commit.
//
// The session core (vk/core/sessions.hpp) owns the state, its lock, the
// lifecycle checks, the JSON form, the archive and the plans; each body here
// converts the call's arguments for it, binds the session's runs to the
// prepared search the session was made from, and converts the results. Every
// session method takes the state lock inside the core, so a body holds no
// lock of its own.
#include <memory>
#include <span>
#include <utility>

#include "bodies.hpp"
#include "vk/binding/results.hpp"
#include "vk/core/executor.hpp"
#include "vk/core/sessions.hpp"
#include "vk/payloads/results.hpp"
#include "vk/pipeline/prepared_run.hpp"

namespace vk::binding::bodies {

using py::fail;

namespace {

using vk::core::ExecutorResult;
using vk::core::SessionError;
using vk::core::SessionRef;
using vk::core::SessionResult;

// A session failure as the call error that raises its text: a CoreError or a
// payload error keeps its own type (and so its own display text); the fixed
// texts of the session layer (locks, plans, archive key and size) go as they
// are.
py::CallError call_error(SessionError error) {
  if (const vk::core::CoreError* core = error.core_error()) return *core;
  if (const vk::payloads::Error* payload = error.payload_error()) return *payload;
  return py::ErrorText{error.message()};
}

template <class T>
CallResult<T> lifted(SessionResult<T> value) {
  if (!value) return fail(call_error(std::move(value.error())));
  return std::move(*value);
}

template <class T>
CallResult<T> lifted(std::expected<T, BindingError> value) {
  if (!value) return fail(std::move(value.error()));
  return std::move(*value);
}

std::span<const std::uint8_t> bytes_of(BytesArg arg) {
  return {reinterpret_cast<const std::uint8_t*>(arg.data.data()), arg.data.size()};
}

// A new session object bound to the prepared search's core.
CallResult<PreparedRedactionSessionPayload> session_of(const PreparedSearchPayload& search,
                                                       SessionResult<SessionRef> state) {
  if (!state) return fail(call_error(std::move(state.error())));
  return PreparedRedactionSessionPayload{search.core, std::move(*state)};
}

// Every run of a session goes to the prepared search it was made from, with
// the session binding the core puts in `options` and no observers.
vk::core::SessionRunner runner_of(const PreparedRedactionSessionPayload& session) {
  return [core = session.core.get()](std::string_view text,
                                     std::span<const vk::payloads::CallerDetection> detections,
                                     const vk::payloads::OperatorConfig& operators,
                                     vk::core::RunOptions options) {
    options.keep_detection = false;  // the session's results read neither matches nor rows
    return vk::core::run_static_redaction(*core, text, operators, detections, options, nullptr,
                                          nullptr);
  };
}

// The lock, lifecycle check, run and commit of the new mappings, all inside
// the core; offsets of the result are still UTF-8 bytes.
CallResult<ExecutorResult> run_in_session(const PreparedRedactionSessionPayload& self,
                                          Text full_text, OptionalText operators_json,
                                          OptionalU32 observed_at) {
  return lifted(
      self.state->run_session_redaction(full_text, operators_json, observed_at, runner_of(self)));
}

// Object form: entity offsets in code points of the str.
CallResult<StaticRedactionResultRecord> object_result(CallResult<ExecutorResult> run,
                                                      Text full_text) {
  if (!run) return fail(std::move(run.error()));
  return lifted(build_code_point_redaction_output(std::move(*run), full_text));
}

// JSON form: entity offsets in UTF-16 code units.
CallResult<std::string> json_result(CallResult<ExecutorResult> run, Text full_text) {
  if (!run) return fail(std::move(run.error()));
  auto output = lifted(build_static_redaction_output(std::move(*run), full_text));
  if (!output) return fail(std::move(output.error()));
  std::string out;
  out.reserve(128);
  payloads::write_static_result_json(*output, out);
  return out;
}

}  // namespace

namespace prepared_search {

CallResult<PreparedRedactionSessionPayload> create_redaction_session(Self self, Text session_id) {
  return session_of(self, vk::core::create_redaction_session(session_id));
}

CallResult<PreparedRedactionSessionPayload> create_redaction_session_with_lifecycle(
    Self self, Text session_id, U32 created_at_epoch_seconds,
    OptionalU32 expires_at_epoch_seconds) {
  return session_of(self, vk::core::create_redaction_session_with_lifecycle(
                              session_id, created_at_epoch_seconds, expires_at_epoch_seconds));
}

CallResult<PreparedRedactionSessionPayload> restore_redaction_session(Self self,
                                                                      Text plaintext_json) {
  return session_of(self, vk::core::restore_redaction_session(plaintext_json));
}

CallResult<PreparedRedactionSessionPayload> restore_encrypted_redaction_session(
    Self self, BytesArg archive, BytesArg key, Text expected_session_id,
    OptionalU32 observed_at_epoch_seconds) {
  return session_of(self, vk::core::restore_encrypted_redaction_session(
                              bytes_of(archive), bytes_of(key), expected_session_id,
                              observed_at_epoch_seconds));
}

}  // namespace prepared_search

namespace session {

CallResult<std::string> session_id(Self self) { return lifted(self.state->session_id()); }

CallResult<std::uint64_t> mapping_count(Self self) { return lifted(self.state->mapping_count()); }

CallResult<std::string> restore_text(Self self, Text full_text,
                                     OptionalU32 observed_at_epoch_seconds) {
  return lifted(self.state->restore_text(full_text, observed_at_epoch_seconds));
}

CallResult<std::string> to_plaintext_json(Self self) {
  return lifted(self.state->to_plaintext_json());
}

CallResult<std::string> to_plaintext_json_at(Self self, U32 observed_at_epoch_seconds) {
  return lifted(self.state->to_plaintext_json_at(observed_at_epoch_seconds));
}

CallResult<Bytes> to_encrypted_archive(Self self, BytesArg key) {
  return lifted(self.state->to_encrypted_archive(bytes_of(key)));
}

CallResult<Bytes> to_encrypted_archive_at(Self self, BytesArg key,
                                          U32 observed_at_epoch_seconds) {
  return lifted(self.state->to_encrypted_archive_at(bytes_of(key), observed_at_epoch_seconds));
}

CallResult<std::string> inspect_json(Self self, OptionalU32 observed_at_epoch_seconds) {
  return lifted(self.state->inspect_json(observed_at_epoch_seconds));
}

CallResult<std::string> delete_json(Self self) { return lifted(self.state->delete_json()); }

// The batch is read and its caller detections converted before the lock;
// every input then runs against a working copy of the state, so the session
// itself changes only when the plan is committed.
CallResult<PreparedSessionRedactionPlanPayload> plan_docx_text_batch(
    Self self, Text inputs_json, OptionalText operators_json,
    OptionalU32 observed_at_epoch_seconds) {
  auto plan = self.state->plan_docx_text_batch(inputs_json, operators_json,
                                               observed_at_epoch_seconds, runner_of(self));
  if (!plan) return fail(call_error(std::move(plan.error())));
  return PreparedSessionRedactionPlanPayload{std::move(*plan)};
}

CallResult<StaticRedactionResultRecord> redact_static_entities(Self self, Text full_text,
                                                               OptionalText operators_json) {
  return object_result(run_in_session(self, full_text, operators_json, std::nullopt), full_text);
}

CallResult<std::string> redact_static_entities_json(Self self, Text full_text,
                                                    OptionalText operators_json) {
  return json_result(run_in_session(self, full_text, operators_json, std::nullopt), full_text);
}

CallResult<StaticRedactionResultRecord> redact_static_entities_at(
    Self self, Text full_text, U32 observed_at_epoch_seconds, OptionalText operators_json) {
  return object_result(
      run_in_session(self, full_text, operators_json, observed_at_epoch_seconds), full_text);
}

CallResult<std::string> redact_static_entities_json_at(Self self, Text full_text,
                                                       U32 observed_at_epoch_seconds,
                                                       OptionalText operators_json) {
  return json_result(run_in_session(self, full_text, operators_json, observed_at_epoch_seconds),
                     full_text);
}

}  // namespace session

namespace plan {

// Fixed when the plan was made; read without a lock.
CallResult<std::string> result_json(Self self) { return self.plan->result_json(); }

CallResult<NoneResult> commit(Self self) {
  auto committed = self.plan->commit();
  if (!committed) return fail(call_error(std::move(committed.error())));
  return NoneResult{};
}

}  // namespace plan
}  // namespace vk::binding::bodies
