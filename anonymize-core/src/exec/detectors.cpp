/*
 * Runs a list of detector rows in order over one text and holds each row to the inputs and
 * dependencies that its spec declares. The walk gives each row a context, asks its gate whether
 * there is work, and then runs it with a view of the outputs of the rows before it, so the order
 * of the rows decides which findings a row can see. Context accessors answer an undeclared read
 * with an error instead of data. The same declarations tell the walk when a match list has had its
 * last reader and can be freed.
 */
#include <vk/core/detectors.hpp>

#include <algorithm>
#include <array>
#include <utility>

#include <vk/errors/debug_check.hpp>
#include <vk/errors/message.hpp>
#include <vk/core/support_data.hpp>

namespace vk::core {
namespace {

// Indexed by the numeric value of DetectorId, so the order must be that of the enum. Too many
// names fail to compile, but a missing one would only leave an empty name at the end.
constexpr std::array<std::string_view, kDetectorCount> kDetectorNames = {
    "Regex",   "CustomRegex", "DenyList",  "Gazetteer",  "Country",     "Anchored",
    "Trigger", "Signature",   "LegalForm", "NameCorpus", "AddressSeed", "StructuredDocumentData"};

constexpr std::array<std::string_view, kInputCount> kInputNames = {
    "FullText",       "RegexMatches",    "CustomRegexMatches", "LiteralMatches",  "RegexMeta",
    "CustomRegexMeta", "DenyListData",   "GazetteerData",      "CountryData",     "DateData",
    "MonetaryData",   "TriggerData",     "FirstNames",         "TitleTokens",     "FalsePositiveFilters",
    "SignatureData",  "LegalFormData",   "NameCorpusData",     "AddressSeedData", "ContextEntities",
    "DenyListEntities"};

// Inputs that are support-data parts: declaring the part declares the input.
constexpr std::array<std::pair<InputId, SupportDataId>, 5> kSupportInputs = {{
    {InputId::TriggerData, SupportDataId::Trigger},
    {InputId::SignatureData, SupportDataId::Signature},
    {InputId::LegalFormData, SupportDataId::LegalForm},
    {InputId::NameCorpusData, SupportDataId::NameCorpus},
    {InputId::AddressSeedData, SupportDataId::AddressSeed},
}};

template <class T>
bool contains(std::span<const T> list, T value) noexcept {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Both ways of declaring count the same: a row may read TriggerData if it lists that input or if
// it lists the Trigger part in its support data.
bool input_declared(const DetectorSpec& spec, InputId input) noexcept {
  if (contains(spec.inputs, input)) return true;
  for (auto [part_input, part] : kSupportInputs) {
    if (part_input == input && contains(spec.support_data, part)) return true;
  }
  return false;
}

using I = InputId;

// The match lists, each with the input that declares it.
constexpr std::array<std::pair<InputId, SearchMatches SearchMatchLists::*>, 3> kMatchInputs = {{
    {I::RegexMatches, &SearchMatchLists::regex},
    {I::CustomRegexMatches, &SearchMatchLists::custom_regex},
    {I::LiteralMatches, &SearchMatchLists::literal},
}};

// For each list of kMatchInputs, the number of rows up to and including the
// last one that declares it (0 when none does).
std::array<std::size_t, kMatchInputs.size()> rows_reading_matches(std::span<const DetectorSpec> rows) {
  std::array<std::size_t, kMatchInputs.size()> through{};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t m = 0; m < kMatchInputs.size(); ++m) {
      // Later rows overwrite earlier ones, so the last reader wins: if rows 0 and 2 of four
      // declare a list, its entry ends as 3, and the list may go once three rows are done.
      if (input_declared(rows[i], kMatchInputs[m].first)) through[m] = i + 1;
    }
  }
  return through;
}

// Frees the lists whose last reader is among the first `done` rows.
void release_read_matches(SearchMatchLists* release, std::span<const std::size_t, kMatchInputs.size()> through,
                          std::size_t done) {
  // Null means that the caller still needs the lists after the walk.
  if (release == nullptr) return;
  for (std::size_t m = 0; m < kMatchInputs.size(); ++m) {
    SearchMatches& list = release->*kMatchInputs[m].second;
    // Swapping with an empty temporary gives the memory back, which clear() would not do. The
    // capacity test skips lists freed by an earlier call. A list that no row declares has 0 here
    // and goes before the first row runs.
    if (through[m] <= done && list.capacity() != 0) SearchMatches().swap(list);
  }
}

}  // namespace

std::string_view detector_id_name(DetectorId id) noexcept { return kDetectorNames[static_cast<std::size_t>(id)]; }

std::string_view input_id_name(InputId id) noexcept { return kInputNames[static_cast<std::size_t>(id)]; }

// Decides which inputs check_complexity_contract wants as scaling domains. An enumerator added
// later falls to the default and is exempt until it is listed here.
bool is_growing_input(InputId id) noexcept {
  switch (id) {
    case I::FullText:
    case I::RegexMatches:
    case I::CustomRegexMatches:
    case I::LiteralMatches:
    case I::ContextEntities:
    case I::DenyListEntities:
      return true;
    default:
      return false;
  }
}

// An empty list means no restriction, not that nothing is wanted. Otherwise the label must match
// an entry exactly, including case.
bool label_wanted(std::span<const std::string> allowed_labels, std::string_view label) noexcept {
  if (allowed_labels.empty()) return true;
  return std::find(allowed_labels.begin(), allowed_labels.end(), label) != allowed_labels.end();
}

// ---------------------------------------------------------------- context

DetectorId DetectorContext::id() const noexcept { return spec_->id; }

// Tests the declaration, not whether the data is there. rows_reading_matches uses the same test,
// so a row that passes here for a match list reads it before the walk frees it.
std::expected<void, CoreError> DetectorContext::require(InputId input) const {
  if (input_declared(*spec_, input)) return {};
  return std::unexpected(CoreError::static_data_field_invalid(
      "detector rule inputs",
      fill_template("detector {} accessed undeclared input {}", {detector_id_name(spec_->id), input_id_name(input)})));
}

std::expected<std::string_view, CoreError> DetectorContext::full_text() const {
  if (auto ok = require(I::FullText); !ok) return std::unexpected(std::move(ok.error()));
  return text_->text();
}

std::expected<const TextView*, CoreError> DetectorContext::text_view() const {
  if (auto ok = require(I::FullText); !ok) return std::unexpected(std::move(ok.error()));
  return text_;
}

// The span views the list without copying it, so a row must not keep it past its run: the walk may
// free the list before the next row.
std::expected<std::span<const SearchMatch>, CoreError> DetectorContext::regex_matches() const {
  if (auto ok = require(I::RegexMatches); !ok) return std::unexpected(std::move(ok.error()));
  return std::span<const SearchMatch>(matches_->regex);
}

std::expected<std::span<const SearchMatch>, CoreError> DetectorContext::custom_regex_matches() const {
  if (auto ok = require(I::CustomRegexMatches); !ok) return std::unexpected(std::move(ok.error()));
  return std::span<const SearchMatch>(matches_->custom_regex);
}

std::expected<std::span<const SearchMatch>, CoreError> DetectorContext::literal_matches() const {
  if (auto ok = require(I::LiteralMatches); !ok) return std::unexpected(std::move(ok.error()));
  return std::span<const SearchMatch>(matches_->literal);
}

// Success can still carry a null pointer, because the stored pointer is passed on untested;
// callers check it separately from the error.
std::expected<const RegexMetaTable*, CoreError> DetectorContext::regex_meta() const {
  if (auto ok = require(I::RegexMeta); !ok) return std::unexpected(std::move(ok.error()));
  return data_->regex_meta;
}

std::expected<const RegexMetaTable*, CoreError> DetectorContext::custom_regex_meta() const {
  if (auto ok = require(I::CustomRegexMeta); !ok) return std::unexpected(std::move(ok.error()));
  return data_->custom_regex_meta;
}

namespace {

// Shared body of the support-data accessors, with the part chosen by a member pointer. It gives an
// error for an undeclared input, null when there is no support data or the part holds none, and
// otherwise a pointer that the part still owns.
template <class T>
std::expected<const T*, CoreError> support_part(const DetectorContext& ctx, InputId input,
                                                SupportPart<T> SupportData::*part) {
  if (auto ok = ctx.require(input); !ok) return std::unexpected(std::move(ok.error()));
  if (ctx.support() == nullptr) return static_cast<const T*>(nullptr);
  return (ctx.support()->*part).data.get();
}

}  // namespace

std::expected<const TriggerData*, CoreError> DetectorContext::trigger_data() const {
  return support_part(*this, I::TriggerData, &SupportData::trigger_data);
}

std::expected<const SignatureData*, CoreError> DetectorContext::signature_data() const {
  return support_part(*this, I::SignatureData, &SupportData::signature_data);
}

std::expected<const LegalFormData*, CoreError> DetectorContext::legal_form_data() const {
  return support_part(*this, I::LegalFormData, &SupportData::legal_form_data);
}

std::expected<const NameCorpusData*, CoreError> DetectorContext::name_corpus_data() const {
  return support_part(*this, I::NameCorpusData, &SupportData::name_corpus_data);
}

std::expected<const AddressSeedData*, CoreError> DetectorContext::address_seed_data() const {
  return support_part(*this, I::AddressSeedData, &SupportData::address_seed_data);
}

bool DetectorContext::label_wanted(std::string_view label) const noexcept {
  // The qualification is needed: inside the class the plain name finds this one-argument member
  // and hides the free function.
  return vk::core::label_wanted(data_->allowed_labels, label);
}

std::expected<std::span<const Finding>, CoreError> DependencyView::findings_of(DetectorId dependency) const {
  if (!contains(spec_->dependencies, dependency)) {
    return std::unexpected(CoreError::static_data_field_invalid(
        "detector rule dependencies", fill_template("detector {} accessed undeclared dependency {}",
                                                     {detector_id_name(spec_->id), detector_id_name(dependency)})));
  }
  for (const DetectorOutput& output : earlier_) {
    if (output.id == dependency) return std::span<const Finding>(output.findings);
  }
  // A declared dependency with no earlier output reads as no findings, the same as one whose gate
  // was closed. A row placed before its dependency therefore gets an empty span, not an error.
  return std::span<const Finding>{};
}

// ---------------------------------------------------------------- contracts

std::expected<void, CoreError> check_complexity_contract(const DetectorSpec& spec) {
  const auto count_in = [](std::span<const InputId> list, InputId id) {
    return std::count(list.begin(), list.end(), id);
  };
  bool ok = true;
  // First direction: a growing input must appear exactly once among the domains. With FullText as
  // input, an empty domain list fails and so does FullText listed twice.
  for (InputId input : spec.inputs) {
    if (is_growing_input(input) && count_in(spec.scaling_domains, input) != 1) ok = false;
  }
  // Reverse direction: a domain must be a growing input that the row also lists in its inputs.
  // RegexMeta as a domain fails even when it is declared, since it does not grow.
  for (InputId domain : spec.scaling_domains) {
    if (!is_growing_input(domain) || !contains(spec.inputs, domain) || count_in(spec.scaling_domains, domain) != 1) {
      ok = false;
    }
  }
  if (ok) return {};
  return std::unexpected(CoreError::static_data_field_invalid(
      "detector complexity contract",
      fill_template("detector {} must declare each growing input exactly once as an additive scaling domain",
                    {detector_id_name(spec.id)})));
}

// One reversed span turns the whole list into an error; an empty span such as 5..5 passes. The id
// is left for walk_detector_rows to set.
std::expected<DetectorOutput, CoreError> emit_rule_findings(Findings findings, std::uint64_t elapsed_us) {
  for (const Finding& finding : findings) {
    if (finding.start > finding.end) {
      return std::unexpected(CoreError::static_data_field_invalid(
          "rule findings", fill_template("rule emitted a reversed span: {}..{}", {decimal(finding.start), decimal(finding.end)})));
    }
  }
  return DetectorOutput{.findings = std::move(findings), .elapsed_us = elapsed_us};
}

std::expected<DetectorOutputs, CoreError> walk_detector_rows(std::span<const DetectorSpec> rows,
                                                             const DetectionData& data,
                                                             const SearchMatchLists& matches,
                                                             const TextView& text,
                                                             DiagnosticsCollector* collector,
                                                             SearchMatchLists* release) {
  // Rows read through `matches` while lists are freed through `release`, so both must name the
  // same object.
  VK_DEBUG_CHECK(release == nullptr || release == &matches);
  const auto through = rows_reading_matches(rows);
  DetectorOutputs outputs;
  outputs.reserve(rows.size());
  for (const DetectorSpec& spec : rows) {
    // Each pass pushes exactly one output, so the size is both the number of finished rows and the
    // index of this one. Freeing here comes before the row allocates its own findings.
    release_read_matches(release, through, outputs.size());
    // Checked ahead of the gate, so a wrongly declared row fails even on a text that gives it no
    // work.
    if (auto contract = check_complexity_contract(spec); !contract) {
      return std::unexpected(std::move(contract.error()));
    }
    const DetectorContext ctx(data, matches, text, spec);
    auto open = spec.gate(ctx);
    if (!open) return std::unexpected(std::move(open.error()));
    if (!*open) {
      // A closed gate still adds an empty output. This keeps output i belonging to row i, which
      // the executor relies on when it pairs findings with event codes.
      outputs.push_back(DetectorOutput{.id = spec.id});
      continue;
    }
    const DependencyView dependencies(spec, outputs);
    auto output = spec.run(ctx, dependencies, collector);
    if (!output) return std::unexpected(std::move(output.error()));
    // Later rows find this output by its id, so it must be set before the push.
    output->id = spec.id;
    VK_DEBUG_CHECK(findings_fit_text(output->findings, text.text()));
    outputs.push_back(std::move(*output));
  }
  // No entry of `through` exceeds the number of rows, so this last call frees whatever the final
  // row was still reading.
  release_read_matches(release, through, outputs.size());
  return outputs;
}

// With the gate always closed the walk never reaches the run function below, which would give the
// same empty output.
std::expected<bool, CoreError> gate_detector_unavailable(const DetectorContext&) { return false; }

std::expected<DetectorOutput, CoreError> run_detector_unavailable(const DetectorContext& ctx, const DependencyView&,
                                                                  DiagnosticsCollector*) {
  return DetectorOutput{.id = ctx.id()};
}

}  // namespace vk::core
