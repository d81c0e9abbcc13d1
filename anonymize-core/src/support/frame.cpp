/*
 * Builds the nine parts of the support data side by side and gathers them into one SupportData or
 * a single error. build_support_data divides its inputs among nine tasks, each filling a different
 * slot of the result, and run_part_tasks returns once all of them have ended. Only then are the
 * outcomes read and the item counts summed, so no locks are needed. The switch accessors turn a
 * part id back into its slot, which lets the sum and the timed build's events walk the parts by
 * number.
 */
#include "frame.hpp"

#include <optional>
#include <thread>
#include <vector>

#include <vk/text/saturating.hpp>

namespace vk::core {

namespace support_frame {

namespace {

// What a worker leaves behind: nothing yet (it threw), or its task's result.
using TaskSlot = std::optional<std::expected<void, CoreError>>;

// Turns an exception into an empty slot, because one that left a thread's function would end the
// process. An error the task returns in the ordinary way is stored in the slot instead.
void run_guarded(const PartTask& task, TaskSlot& slot) noexcept {
  try {
    slot = task();
  } catch (...) {
    slot.reset();
  }
}

}  // namespace

std::expected<void, CoreError> run_part_tasks(std::array<PartTask, kSupportPartCount>& tasks) {
  // Declared outside the block that holds the workers, so the slots outlive the threads that write
  // to them.
  std::array<TaskSlot, kSupportPartCount> slots;
  {
    std::vector<std::jthread> workers;
    workers.reserve(kSupportPartCount);
    for (std::size_t id = 0; id < kSupportPartCount; ++id) {
      try {
        // The id is captured by value because the loop goes on counting while the thread runs. If
        // the start fails, no thread has the task, so the handler cannot run it a second time.
        workers.emplace_back([&tasks, &slots, id] { run_guarded(tasks[id], slots[id]); });
      } catch (...) {
        // No thread for this part (resources exhausted): build it here.
        run_guarded(tasks[id], slots[id]);
      }
    }
  }  // every worker joined here
  // Reading in id order makes the reported error independent of which thread finished first: if
  // parts 5 and 2 both fail, part 2's error is returned.
  for (std::size_t id = 0; id < kSupportPartCount; ++id) {
    if (!slots[id])
      return std::unexpected(
          CoreError::static_data_field_invalid(FixedText::from_static(kSupportPartNames[id]), std::string(kSupportBuilderPanicked)));
    if (!*slots[id]) return std::unexpected(std::move(slots[id]->error()));
  }
  return {};
}

std::uint64_t total_item_count(const SupportData& data) noexcept {
  std::uint64_t total = 0;
  for (std::size_t id = 0; id < kSupportPartCount; ++id) {
    // The cast relies on the ids running from 0 without a gap; an id that item_count does not list
    // would add 0.
    const std::uint64_t n = data.item_count(static_cast<SupportDataId>(id));
    total = vk::text::saturating_add(total, n);
  }
  return total;
}

}  // namespace support_frame

std::uint64_t SupportData::item_count(SupportDataId id) const noexcept {
  switch (id) {
    case SupportDataId::Hotword: return hotword_data.item_count;
    case SupportDataId::Trigger: return trigger_data.item_count;
    case SupportDataId::LegalForm: return legal_form_data.item_count;
    case SupportDataId::AddressSeed: return address_seed_data.item_count;
    case SupportDataId::Zone: return zone_data.item_count;
    case SupportDataId::AddressContext: return address_context_data.item_count;
    case SupportDataId::Coreference: return coreference_data.item_count;
    case SupportDataId::NameCorpus: return name_corpus_data.item_count;
    case SupportDataId::Signature: return signature_data.item_count;
  }
  return 0;
}

// The parts are built side by side, so their times overlap and the sum can exceed the duration of
// the whole build.
std::uint64_t SupportData::elapsed_us(SupportDataId id) const noexcept {
  switch (id) {
    case SupportDataId::Hotword: return hotword_data.elapsed_us;
    case SupportDataId::Trigger: return trigger_data.elapsed_us;
    case SupportDataId::LegalForm: return legal_form_data.elapsed_us;
    case SupportDataId::AddressSeed: return address_seed_data.elapsed_us;
    case SupportDataId::Zone: return zone_data.elapsed_us;
    case SupportDataId::AddressContext: return address_context_data.elapsed_us;
    case SupportDataId::Coreference: return coreference_data.elapsed_us;
    case SupportDataId::NameCorpus: return name_corpus_data.elapsed_us;
    case SupportDataId::Signature: return signature_data.elapsed_us;
  }
  return 0;
}

// Tests the data pointer and not the count, since a part can be present but empty: a legal-form
// section whose lists are all empty has data and an item count of 0.
bool SupportData::has(SupportDataId id) const noexcept {
  switch (id) {
    case SupportDataId::Hotword: return hotword_data.data != nullptr;
    case SupportDataId::Trigger: return trigger_data.data != nullptr;
    case SupportDataId::LegalForm: return legal_form_data.data != nullptr;
    case SupportDataId::AddressSeed: return address_seed_data.data != nullptr;
    case SupportDataId::Zone: return zone_data.data != nullptr;
    case SupportDataId::AddressContext: return address_context_data.data != nullptr;
    case SupportDataId::Coreference: return coreference_data.data != nullptr;
    case SupportDataId::NameCorpus: return name_corpus_data.data != nullptr;
    case SupportDataId::Signature: return signature_data.data != nullptr;
  }
  return false;
}

namespace {

// Stores a builder's outcome in the part's slot.
template <class T>
std::expected<void, CoreError> keep(PartOutcome<T> outcome, SupportPart<T>& slot) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  slot = std::move(*outcome);
  return {};
}

// Part 0 through the prepared search's hotword compile; absent without a
// section.
std::expected<void, CoreError> build_hotword_part(const HotwordBuilder& builder,
                                                  std::optional<vk::prepared::CoreHotwordData> section,
                                                  SupportPart<HotwordData>& slot) {
  // Noted before the section is moved away, since it decides below whether the compiled data is
  // kept.
  const bool present = section.has_value();
  auto built = builder ? builder(std::move(section)) : vk::prepared::compile_hotword_matcher(std::move(section));
  if (!built) return std::unexpected(std::move(built.error()));
  // Both figures are read before the result is moved into the shared data. They are stored even
  // without a section, when the data pointer stays null and has() answers false.
  slot.item_count = built->rule_count;
  slot.elapsed_us = built->elapsed_us;
  if (present) slot.data = std::make_shared<const HotwordData>(std::move(*built));
  return {};
}

}  // namespace

std::expected<SupportData, CoreError> build_support_data(SupportDataInputs in) {
  // The legal-form builder's words: the address-seed boundary words, then
  // the document heading words.
  std::vector<std::string> boundary_heading_words;
  // Copied, not moved: the address-seed task takes the same section later and needs its boundary
  // words intact.
  if (in.address_seed_data) boundary_heading_words = in.address_seed_data->boundary_words;
  boundary_heading_words.insert(boundary_heading_words.end(), std::make_move_iterator(in.document_heading_words.begin()),
                                std::make_move_iterator(in.document_heading_words.end()));

  SupportData out;
  // The zone section stays here, read by its builder, until every worker ended.
  const std::optional<config::BindingZoneData> zone_section = std::move(in.zone_data);
  // A task's position here is its part's id, by which run_part_tasks names a part that threw, so
  // the order must follow SupportDataId. The tasks capture by reference and run at once; no input
  // is moved by two of them, which would be a data race.
  std::array<support_frame::PartTask, kSupportPartCount> tasks = {
      [&] { return build_hotword_part(in.hotword_builder, std::move(in.hotword_data), out.hotword_data); },
      [&] { return keep(build_trigger_data(std::move(in.trigger_data)), out.trigger_data); },
      [&] {
        return keep(build_legal_form_data(std::move(boundary_heading_words), std::move(in.legal_form_data)),
                    out.legal_form_data);
      },
      [&] {
        return keep(build_address_seed_data(std::move(in.address_seed_data), std::move(in.us_state_abbreviations)),
                    out.address_seed_data);
      },
      [&] { return keep(build_zone_data(zone_section ? &*zone_section : nullptr), out.zone_data); },
      [&] { return keep(build_address_context_data(std::move(in.address_context_data)), out.address_context_data); },
      [&] { return keep(build_coreference_data(std::move(in.coreference_data)), out.coreference_data); },
      [&] {
        return keep(build_name_corpus_data(std::move(in.name_corpus_data)), out.name_corpus_data);
      },
      [&] {
        return keep(build_signature_data(std::move(in.signature_data), std::move(in.role_heads)), out.signature_data);
      },
  };
  auto run = support_frame::run_part_tasks(tasks);
  // One failed part discards the whole result, including the parts that were built.
  if (!run) return std::unexpected(std::move(run.error()));
  out.total_item_count = support_frame::total_item_count(out);
  return out;
}

std::expected<SupportDataBuild, CoreError> build_support_data_timed(SupportDataInputs inputs, bool collect_events) {
  auto data = build_support_data(std::move(inputs));
  if (!data) return std::unexpected(std::move(data.error()));
  // When no events are asked for, the field stays nullopt, which a caller can tell from an empty
  // list.
  SupportDataBuild build{std::move(*data), std::nullopt};
  if (collect_events) {
    DiagnosticsEvents events;
    events.reserve(kSupportPartCount);
    for (std::size_t i = 0; i < kSupportPartCount; ++i) {
      const auto id = static_cast<SupportDataId>(i);
      DiagnosticsEvent event;
      event.code = support_event_code(id);
      event.kind = EventDetailKind::StageSummary;
      event.count = build.data.item_count(id);
      event.elapsed_us = build.data.elapsed_us(id);
      events.push_back(std::move(event));
    }
    build.events = std::move(events);
  }
  return build;
}

}  // namespace vk::core
