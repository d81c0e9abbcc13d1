// The detector table: twelve detectors in nine stages, each a gate and a run
// with a declaration of what it may read, and the checks that hold every
// detector to its declaration.
//
//   std::expected<bool, CoreError> gate_example(const DetectorContext& ctx) {
//     auto matches = ctx.regex_matches();        // fails unless declared
//     if (!matches) return std::unexpected(matches.error());
//     return !matches->empty();
//   }
//
// A detector is its row of kDetectorTable (vk/pipeline/detector_table.hpp,
// beside the run); there are no virtual classes. Its
// gate and run read inputs through the checked accessors of DetectorContext
// and earlier detectors' findings through DependencyView, so an undeclared
// read fails the run instead of passing silently.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/diagnostics.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/text_view.hpp>
#include <vk/prepared/engine_group.hpp>

namespace vk::prepared {
struct PreparedSearchCore;
}

namespace vk::core {

struct RegexMetaTable;
// The support-data parts (support_data.hpp).
enum class SupportDataId : std::uint8_t;
struct SupportData;
struct TriggerData;
struct SignatureData;
struct LegalFormData;
struct NameCorpusData;
struct AddressSeedData;

using vk::prepared::SearchMatch;
using vk::prepared::SearchMatches;

// One byte; the names are the texts used in messages.
enum class DetectorId : std::uint8_t {
  Regex = 0,
  CustomRegex = 1,
  DenyList = 2,
  Gazetteer = 3,
  Country = 4,
  Anchored = 5,
  Trigger = 6,
  Signature = 7,
  LegalForm = 8,
  NameCorpus = 9,
  AddressSeed = 10,
  StructuredDocumentData = 11,
};
inline constexpr std::size_t kDetectorCount = 12;
std::string_view detector_id_name(DetectorId id) noexcept;

// What a detector may read; one byte, names used in messages.
enum class InputId : std::uint8_t {
  FullText = 0,            // growing
  RegexMatches = 1,        // growing
  CustomRegexMatches = 2,  // growing
  LiteralMatches = 3,      // growing
  RegexMeta = 4,
  CustomRegexMeta = 5,
  DenyListData = 6,
  GazetteerData = 7,
  CountryData = 8,
  DateData = 9,
  MonetaryData = 10,
  TriggerData = 11,
  FirstNames = 12,
  TitleTokens = 13,
  FalsePositiveFilters = 14,
  SignatureData = 15,
  LegalFormData = 16,
  NameCorpusData = 17,
  AddressSeedData = 18,
  ContextEntities = 19,   // growing
  DenyListEntities = 20,  // growing
};
inline constexpr std::size_t kInputCount = 21;
std::string_view input_id_name(InputId id) noexcept;
// Inputs whose size grows with the text: 0 to 3, 19 and 20.
bool is_growing_input(InputId id) noexcept;

// A detector's findings and the run's own time; one per table row.
struct DetectorOutput {
  Findings findings;
  std::uint64_t elapsed_us = 0;  // 0 when the gate said no
  DetectorId id = DetectorId::Regex;
  friend bool operator==(const DetectorOutput&, const DetectorOutput&) = default;
};
using DetectorOutputs = std::vector<DetectorOutput>;

// The three match lists of the engine-family search, pattern indexes global,
// offsets into the run's text.
struct SearchMatchLists {
  SearchMatches regex;         // regex, legal-form and trigger families
  SearchMatches custom_regex;  // custom-regex family
  SearchMatches literal;       // literal family
  // The text's facts as the search found them, handed on to the run's text
  // view; null when the search found none. Not part of what the lists equal.
  std::shared_ptr<const vk::regex_set::TextFacts> text_facts;
  friend bool operator==(const SearchMatchLists& a, const SearchMatchLists& b) {
    return a.regex == b.regex && a.custom_regex == b.custom_regex && a.literal == b.literal;
  }
};

// What the executor itself reads of a prepared search, and the handle from
// which detectors read their configured and support data. `prepared` is null
// only in tests that run detectors without a built search.
struct DetectionData {
  const vk::prepared::PreparedSearchCore* prepared = nullptr;
  std::span<const std::string> allowed_labels;  // empty: every label is wanted
  const RegexMetaTable* regex_meta = nullptr;
  const RegexMetaTable* custom_regex_meta = nullptr;
  const SupportData* support = nullptr;  // null: no support data at all
};

// True when `allowed_labels` is empty or holds `label` (exact bytes).
bool label_wanted(std::span<const std::string> allowed_labels, std::string_view label) noexcept;

struct DetectorSpec;

// What a gate and a run receive; built once per run, read-only for detectors.
// Every input accessor fails with StaticDataFieldInvalid("detector rule
// inputs", "detector {} accessed undeclared input {}") unless the current row
// declares the input (or, for an input that is a support-data part, declares
// that part among its support data).
class DetectorContext {
 public:
  DetectorContext(const DetectionData& data, const SearchMatchLists& matches, const TextView& text,
                  const DetectorSpec& spec) noexcept
      : data_(&data), matches_(&matches), text_(&text), spec_(&spec) {}

  const DetectorSpec& spec() const noexcept { return *spec_; }
  DetectorId id() const noexcept;

  // Fails unless `input` is declared.
  std::expected<void, CoreError> require(InputId input) const;

  std::expected<std::string_view, CoreError> full_text() const;
  // The full text with its per-run caches (line starts, word index).
  std::expected<const TextView*, CoreError> text_view() const;
  std::expected<std::span<const SearchMatch>, CoreError> regex_matches() const;
  std::expected<std::span<const SearchMatch>, CoreError> custom_regex_matches() const;
  std::expected<std::span<const SearchMatch>, CoreError> literal_matches() const;
  std::expected<const RegexMetaTable*, CoreError> regex_meta() const;
  std::expected<const RegexMetaTable*, CoreError> custom_regex_meta() const;
  // Support-data parts read as inputs; null when the prepared search has no
  // such part.
  std::expected<const TriggerData*, CoreError> trigger_data() const;
  std::expected<const SignatureData*, CoreError> signature_data() const;
  std::expected<const LegalFormData*, CoreError> legal_form_data() const;
  std::expected<const NameCorpusData*, CoreError> name_corpus_data() const;
  std::expected<const AddressSeedData*, CoreError> address_seed_data() const;

  // Not inputs: every detector may read these.
  std::span<const std::string> allowed_labels() const noexcept { return data_->allowed_labels; }
  bool label_wanted(std::string_view label) const noexcept;
  // The prepared search; a detector reads its configured data from it after
  // require()-ing the matching input. Null only in detector tests.
  const vk::prepared::PreparedSearchCore* prepared() const noexcept { return data_->prepared; }
  const SupportData* support() const noexcept { return data_->support; }

 private:
  const DetectionData* data_;
  const SearchMatchLists* matches_;
  const TextView* text_;
  const DetectorSpec* spec_;
};

// Handed to a run beside the context: the outputs recorded so far in this run
// and the row's declared dependencies.
class DependencyView {
 public:
  DependencyView(const DetectorSpec& spec, std::span<const DetectorOutput> earlier) noexcept
      : spec_(&spec), earlier_(earlier) {}

  // The findings of `dependency`; fails with StaticDataFieldInvalid("detector
  // rule dependencies", "detector {} accessed undeclared dependency {}")
  // unless it is declared. A declared detector that has not run yields none.
  std::expected<std::span<const Finding>, CoreError> findings_of(DetectorId dependency) const;

 private:
  const DetectorSpec* spec_;
  std::span<const DetectorOutput> earlier_;
};

using DetectorGate = std::expected<bool, CoreError> (*)(const DetectorContext& ctx);
using DetectorRun = std::expected<DetectorOutput, CoreError> (*)(const DetectorContext& ctx,
                                                                 const DependencyView& dependencies,
                                                                 DiagnosticsCollector* collector);

// One static row; fields in declaration order.
struct DetectorSpec {
  DetectorGate gate;
  DetectorRun run;
  std::span<const InputId> inputs;
  std::span<const DetectorId> dependencies;
  std::span<const SupportDataId> support_data;
  std::span<const InputId> scaling_domains;  // each growing input once, additively
  EventCode event_code;
  DetectorId id;
};

struct DetectionStage {
  std::string_view name;
  std::size_t first_row;  // rows [first_row, first_row + row_count) of the table
  std::size_t row_count;
};

// Every growing input among `inputs` occurs exactly once in
// `scaling_domains`, and every scaling domain is a declared growing input
// listed once; else StaticDataFieldInvalid("detector complexity contract",
// "detector {} must declare each growing input exactly once as an additive
// scaling domain").
std::expected<void, CoreError> check_complexity_contract(const DetectorSpec& spec);

// The sink of every detector run: the findings and time unchanged as a
// DetectorOutput, or, at the first finding with start > end, the whole list
// dropped and StaticDataFieldInvalid("rule findings", "rule emitted a
// reversed span: {}..{}").
std::expected<DetectorOutput, CoreError> emit_rule_findings(Findings findings, std::uint64_t elapsed_us);

// Walks `rows` in order: contract check, gate, then run when the gate says
// yes. Returns one output per row (no findings and elapsed 0 when the gate
// said no) or the first error. The executor walks kDetectorTable; tests pass
// rows of their own.
// `release`, when given, must point to `matches`: each of its three lists is
// freed once the last row that declares it as an input is done with it (a
// list no row declares, before the first row), so that the rows after it
// do not run with the matches of another family beside their own findings.
std::expected<DetectorOutputs, CoreError> walk_detector_rows(std::span<const DetectorSpec> rows,
                                                             const DetectionData& data,
                                                             const SearchMatchLists& matches,
                                                             const TextView& text,
                                                             DiagnosticsCollector* collector,
                                                             SearchMatchLists* release = nullptr);

// Gate of a detector whose code is not part of this build: it never runs.
std::expected<bool, CoreError> gate_detector_unavailable(const DetectorContext& ctx);
std::expected<DetectorOutput, CoreError> run_detector_unavailable(const DetectorContext& ctx,
                                                                  const DependencyView& dependencies,
                                                                  DiagnosticsCollector* collector);

}  // namespace vk::core
