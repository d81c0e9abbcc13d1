// The eight Python classes: instance layouts, the process-wide cache of their
// type objects, instance creation by the module's own operations, and
// deallocation.
//
// Every instance is the object header, the payload and a borrow counter. The
// payload never changes after creation except behind the session and plan
// mutexes; every method call and attribute read holds a shared borrow.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "python.hpp"
#include "vk/core/diagnostics.hpp"
#include "vk/payloads/results.hpp"

namespace vk::prepared {
class PreparedSearchCore;
}

namespace vk::core {
// The mutex-guarded session state shared by a session and its plans.
class SessionStateHandle;
// A planned batch with its own mutex over the snapshot, the planned state and
// the committed flag.
class SessionPlan;
}  // namespace vk::core

namespace vk::binding {

using vk::core::SessionPlan;
using vk::core::SessionStateHandle;

struct PreparedSearchPayload {
  // Shared with every session made from the search; freed with the last one.
  std::shared_ptr<const vk::prepared::PreparedSearchCore> core;
  // The events recorded while the search was prepared, in recording order;
  // every diagnostics form starts its list with a copy of them.
  vk::core::DiagnosticsEvents preparation_events;
};

struct PreparedRedactionSessionPayload {
  std::shared_ptr<const vk::prepared::PreparedSearchCore> core;
  std::shared_ptr<SessionStateHandle> state;  // shared with the session's plans
};

struct PreparedSessionRedactionPlanPayload {
  std::shared_ptr<SessionPlan> plan;
};

// The result objects hold the output records that the result JSON writers
// read, offsets already in the unit of the object form.
using PipelineEntityRecord = vk::payloads::OutputEntity;
using RedactionResultRecord = vk::payloads::OutputRedaction;
using StaticRedactionResultRecord = vk::payloads::StaticRedactionOutput;
using RedactionEntryRecord = vk::payloads::PlaceholderOriginal;
using OperatorEntryRecord = vk::payloads::PlaceholderOperator;

}  // namespace vk::binding

namespace vk::binding::py {

// In registration order.
enum class ClassId : std::uint8_t {
  PreparedSearch,
  PreparedRedactionSession,
  PreparedSessionRedactionPlan,
  StaticRedactionResult,
  RedactionResult,
  RedactionEntry,
  OperatorEntry,
  PipelineEntity,
};
inline constexpr std::size_t kClassCount = 8;
std::string_view class_name(ClassId id);

// Marks an instance whose payload a creation operation constructed. The
// interpreter's allocator hands out zero-filled memory, so an instance made
// any other way (Python code can replace a class's __new__ and reach the
// allocator through object.__new__) never carries it: its payload and borrow
// counter were never constructed and are neither read nor destroyed.
inline constexpr std::uint32_t kLiveInstance = 0x764B6C69;

template <class Payload>
struct Instance {
  PyObject_HEAD
  Payload payload;
  std::atomic<std::uint32_t> borrows;
  std::uint32_t live;  // kLiveInstance once the payload is constructed
};

// True for an instance made by a creation operation. Otherwise sets the panic
// exception naming the class and returns false.
bool check_live(PyObject* self, std::uint32_t live);
// The panic message for an instance that no creation operation made.
std::string not_created_message(PyObject* self);

using PreparedSearchObject = Instance<PreparedSearchPayload>;
using PreparedRedactionSessionObject = Instance<PreparedRedactionSessionPayload>;
using PreparedSessionRedactionPlanObject = Instance<PreparedSessionRedactionPlanPayload>;
using StaticRedactionResultObject = Instance<StaticRedactionResultRecord>;
using RedactionResultObject = Instance<RedactionResultRecord>;
using RedactionEntryObject = Instance<RedactionEntryRecord>;
using OperatorEntryObject = Instance<OperatorEntryRecord>;
using PipelineEntityObject = Instance<PipelineEntityRecord>;

// A shared borrow of an instance for the duration of a call or attribute read.
class SharedBorrow {
 public:
  explicit SharedBorrow(std::atomic<std::uint32_t>& counter) : counter_(counter) {
    counter_.fetch_add(1, std::memory_order_acq_rel);
  }
  ~SharedBorrow() { counter_.fetch_sub(1, std::memory_order_acq_rel); }
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;

 private:
  std::atomic<std::uint32_t>& counter_;
};

// The type object of a class, built on first need and kept for the life of
// the process; every module object an import creates shares it. Returns a
// borrowed reference, or nullptr with RuntimeError "An error occurred while
// initializing class {}" set (the cache then stays empty).
PyTypeObject* class_type(ClassId id);

// Instance creation. Each takes the payload by value; on failure (nullptr with
// the exception set) the payload is released and no object is visible.
PyObject* new_prepared_search(PyTypeObject* type, PreparedSearchPayload payload);
PyObject* new_prepared_search(PreparedSearchPayload payload);
PyObject* new_prepared_redaction_session(PreparedRedactionSessionPayload payload);
PyObject* new_prepared_session_redaction_plan(PreparedSessionRedactionPlanPayload payload);
PyObject* new_static_redaction_result(StaticRedactionResultRecord payload);
PyObject* new_redaction_result(RedactionResultRecord payload);
PyObject* new_redaction_entry(RedactionEntryRecord payload);
PyObject* new_operator_entry(OperatorEntryRecord payload);
PyObject* new_pipeline_entity(PipelineEntityRecord payload);

// What callables.cpp supplies for the classes with methods or a constructor.
struct ClassCallables {
  PyMethodDef* methods = nullptr;  // null-terminated table, or null
  newfunc constructor = nullptr;
  const char* doc = nullptr;
};
ClassCallables class_callables(ClassId id);

}  // namespace vk::binding::py
