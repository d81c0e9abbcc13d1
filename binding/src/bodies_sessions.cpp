// Redaction sessions: creation and restoration from a prepared search, the
// session methods, and planned batches with their commit.
#include "bodies.hpp"

namespace vk::binding::bodies {

using py::fail;
using py::NotBuilt;

namespace prepared_search {

CallResult<PreparedRedactionSessionPayload> create_redaction_session(Self self, Text session_id) {
  return fail(NotBuilt{});
}

CallResult<PreparedRedactionSessionPayload> create_redaction_session_with_lifecycle(
    Self self, Text session_id, U32 created_at_epoch_seconds,
    OptionalU32 expires_at_epoch_seconds) {
  return fail(NotBuilt{});
}

CallResult<PreparedRedactionSessionPayload> restore_redaction_session(Self self,
                                                                      Text plaintext_json) {
  return fail(NotBuilt{});
}

CallResult<PreparedRedactionSessionPayload> restore_encrypted_redaction_session(
    Self self, BytesArg archive, BytesArg key, Text expected_session_id,
    OptionalU32 observed_at_epoch_seconds) {
  return fail(NotBuilt{});
}

}  // namespace prepared_search

namespace session {

CallResult<std::string> session_id(Self self) { return fail(NotBuilt{}); }

CallResult<std::uint64_t> mapping_count(Self self) { return fail(NotBuilt{}); }

CallResult<std::string> restore_text(Self self, Text full_text,
                                     OptionalU32 observed_at_epoch_seconds) {
  return fail(NotBuilt{});
}

CallResult<std::string> to_plaintext_json(Self self) { return fail(NotBuilt{}); }

CallResult<std::string> to_plaintext_json_at(Self self, U32 observed_at_epoch_seconds) {
  return fail(NotBuilt{});
}

CallResult<Bytes> to_encrypted_archive(Self self, BytesArg key) { return fail(NotBuilt{}); }

CallResult<Bytes> to_encrypted_archive_at(Self self, BytesArg key,
                                          U32 observed_at_epoch_seconds) {
  return fail(NotBuilt{});
}

CallResult<std::string> inspect_json(Self self, OptionalU32 observed_at_epoch_seconds) {
  return fail(NotBuilt{});
}

CallResult<std::string> delete_json(Self self) { return fail(NotBuilt{}); }

CallResult<PreparedSessionRedactionPlanPayload> plan_docx_text_batch(
    Self self, Text inputs_json, OptionalText operators_json,
    OptionalU32 observed_at_epoch_seconds) {
  return fail(NotBuilt{});
}

CallResult<StaticRedactionResultRecord> redact_static_entities(Self self, Text full_text,
                                                               OptionalText operators_json) {
  return fail(NotBuilt{});
}

CallResult<std::string> redact_static_entities_json(Self self, Text full_text,
                                                    OptionalText operators_json) {
  return fail(NotBuilt{});
}

CallResult<StaticRedactionResultRecord> redact_static_entities_at(
    Self self, Text full_text, U32 observed_at_epoch_seconds, OptionalText operators_json) {
  return fail(NotBuilt{});
}

CallResult<std::string> redact_static_entities_json_at(Self self, Text full_text,
                                                       U32 observed_at_epoch_seconds,
                                                       OptionalText operators_json) {
  return fail(NotBuilt{});
}

}  // namespace session

namespace plan {

CallResult<std::string> result_json(Self self) { return fail(NotBuilt{}); }

CallResult<NoneResult> commit(Self self) { return fail(NotBuilt{}); }

}  // namespace plan
}  // namespace vk::binding::bodies
