// Support data: the nine prepared parts that detectors and the
// post-detection pipeline read (compiled patterns, word sets, literal
// engines), built once per prepared search from the configuration's detector
// sections on nine scoped worker threads, then only read.
//
//   SupportDataInputs inputs;                       // every section absent: nine absent parts
//   inputs.zone_data = config.zone_data;            // ... and the other sections
//   auto built = build_support_data_timed(std::move(inputs), /*collect_events=*/true);
//   if (!built) return std::unexpected(built.error());  // e.g. field "zone_data.signing_clauses"
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/config/root.hpp>
#include <vk/errors/core_error.hpp>
#include <vk/core/diagnostics.hpp>
#include <vk/core/support/address_context.hpp>
#include <vk/core/support/address_seed.hpp>
#include <vk/core/support/coreference.hpp>
#include <vk/core/support/legal_form.hpp>
#include <vk/core/support/name_corpus.hpp>
#include <vk/core/support/part.hpp>
#include <vk/core/support/regex.hpp>
#include <vk/core/support/signature.hpp>
#include <vk/core/support/trigger.hpp>
#include <vk/core/support/zone.hpp>
#include <vk/prepared/core_config.hpp>
#include <vk/prepared/family_build.hpp>

namespace vk::core {

// The compiled hotword rules, built by the prepared search's hotword compile.
using HotwordData = vk::prepared::HotwordData;

// One byte naming a part; the event code of a part is 18 + its id.
enum class SupportDataId : std::uint8_t {
  Hotword = 0,         // "hotword_data"
  Trigger = 1,         // "trigger_data"
  LegalForm = 2,       // "legal_form_data"
  AddressSeed = 3,     // "address_seed_data"
  Zone = 4,            // "zone_data"
  AddressContext = 5,  // "address_context_data"
  Coreference = 6,     // "coreference_data"
  NameCorpus = 7,      // "name_corpus_data"
  Signature = 8,       // "signature_data"
};
inline constexpr std::size_t kSupportPartCount = 9;

// Part names in id order; also the field of a builder's fault error.
inline constexpr std::array<std::string_view, kSupportPartCount> kSupportPartNames = {
    "hotword_data",         "trigger_data",     "legal_form_data",  "address_seed_data", "zone_data",
    "address_context_data", "coreference_data", "name_corpus_data", "signature_data",
};
constexpr std::string_view support_part_name(SupportDataId id) noexcept {
  return kSupportPartNames[static_cast<std::size_t>(id)];
}
constexpr EventCode support_event_code(SupportDataId id) noexcept {
  return static_cast<EventCode>(static_cast<std::uint8_t>(EventCode::PrepareHotwordData) + static_cast<std::uint8_t>(id));
}

// Builds part 0 from the hotword section. The part keeps the result only
// when the section is present; its item count is the rule count.
using HotwordBuilder =
    std::function<std::expected<HotwordData, CoreError>(std::optional<vk::prepared::CoreHotwordData> section)>;

// What the build is given; owned by the build. Every section is optional.
struct SupportDataInputs {
  std::optional<vk::prepared::CoreHotwordData> hotword_data;
  std::optional<vk::prepared::CoreTriggerData> trigger_data;
  std::optional<vk::prepared::CoreLegalFormData> legal_form_data;
  std::optional<vk::prepared::CoreAddressSeedData> address_seed_data;
  std::optional<vk::prepared::CoreZoneData> zone_data;
  std::optional<vk::prepared::CoreAddressContextData> address_context_data;
  std::optional<vk::prepared::CoreCoreferenceData> coreference_data;
  std::optional<vk::prepared::CoreNameCorpusData> name_corpus_data;  // with the name-corpus mode
  // The role heads already appended to its labels (those not yet present).
  std::optional<vk::prepared::CoreSignatureData> signature_data;
  // False-positive filters' document heading words: lowercased, each once, ascending.
  std::vector<std::string> document_heading_words;
  // False-positive filters' US state abbreviations: each once, ascending, case kept.
  std::vector<std::string> us_state_abbreviations;
  // A copy of the converted legal-form section's role heads.
  std::vector<std::string> role_heads;
  // Part 0's builder; empty: vk::prepared::compile_hotword_matcher.
  HotwordBuilder hotword_builder;
};

// The nine parts in id order, immutable after the build and shared by every
// run of the prepared search.
struct SupportData {
  SupportPart<HotwordData> hotword_data;
  SupportPart<TriggerData> trigger_data;
  SupportPart<LegalFormData> legal_form_data;
  SupportPart<AddressSeedData> address_seed_data;
  SupportPart<ZoneData> zone_data;
  SupportPart<AddressContextData> address_context_data;
  SupportPart<CoreferenceData> coreference_data;
  SupportPart<NameCorpusData> name_corpus_data;
  SupportPart<SignatureData> signature_data;
  // Sum of the nine item counts, saturating.
  std::uint64_t total_item_count = 0;

  // Item count and build time of a part by id.
  std::uint64_t item_count(SupportDataId id) const noexcept;
  std::uint64_t elapsed_us(SupportDataId id) const noexcept;
  bool has(SupportDataId id) const noexcept;
};

struct SupportDataBuild {
  SupportData data;
  // Present exactly when events were asked for: nine stage summaries, codes
  // 18..26 in id order, count = item count, elapsed_us = build time.
  std::optional<DiagnosticsEvents> events;
};

// The whole build: nine builders on nine scoped threads, all joined before
// it returns. The first failing part in id order decides the error; a
// builder that throws becomes StaticDataFieldInvalid naming the part with
// "support data builder panicked".
std::expected<SupportDataBuild, CoreError> build_support_data_timed(SupportDataInputs inputs, bool collect_events);

// The parallel part alone (no events); total_item_count is filled in.
std::expected<SupportData, CoreError> build_support_data(SupportDataInputs inputs);

// The message of a builder fault.
inline constexpr std::string_view kSupportBuilderPanicked = "support data builder panicked";

}  // namespace vk::core
