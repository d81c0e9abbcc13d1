// The caller's callbacks during a run: result events for `on_event` and
// diagnostics batches for `on_batch`. Each event or batch is written as JSON
// with UTF-16 offsets and handed over as one new str; a callback that raises
// (or is not callable) stops the run with StaticDataFieldInvalid naming
// "result.observer" or "diagnostics.observer" and the exception as text
// ("ValueError: stop"). Callbacks run on the calling thread, interpreter lock
// held, and may call back into the module.
#pragma once

#include <expected>
#include <string_view>

#include "python.hpp"
#include "vk/errors/core_error.hpp"
#include "vk/core/diagnostics.hpp"
#include "vk/core/executor.hpp"

namespace vk::binding::py {

inline constexpr vk::core::FixedText kResultObserverField = "result.observer";
inline constexpr vk::core::FixedText kDiagnosticsObserverField = "diagnostics.observer";

// Calls `callable` with one positional str holding `json`; the returned value
// is released unread. A raised exception is taken and discarded, and becomes
// the error naming `field` with "{type's qualified name}: {str()}".
std::expected<void, vk::core::CoreError> call_observer(PyObject* callable, std::string_view json,
                                                       vk::core::FixedText field);

// The same call, but a raised exception stays set and false is returned.
bool call_with_json(PyObject* callable, std::string_view json);

// A batch observer over `text` (which must outlive the run) and `on_batch`
// (borrowed; held by the caller's argument for the call). Each batch is
// written as {"events":[...]} with spans in UTF-16 units of the text.
vk::core::DiagnosticsBatchObserver diagnostics_batch_observer(std::string_view text,
                                                              PyObject* on_batch);

// A result observer over `text` and `on_event` (same lifetimes as above):
// detected entities, resolved entities and the redaction, each written as its
// event JSON with UTF-16 offsets.
vk::core::ResultObserver result_observer(std::string_view text, PyObject* on_event);

}  // namespace vk::binding::py
