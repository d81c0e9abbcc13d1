#include <vk/core/false_positives.hpp>

#include <algorithm>
#include <bit>
#include <utility>

#include <vk/errors/debug_check.hpp>
#include <vk/text/letters.hpp>

#include "char_classes.hpp"
#include "line_index.hpp"
#include "rules.hpp"

namespace vk::core {
namespace fp {

std::expected<std::optional<LineContext>, CoreError> FilterContext::line_of(std::uint32_t start, std::uint32_t end) {
  if (!have_lines_) {
    if (input_.line_starts) {
      lines_ = input_.line_starts();
    } else {
      own_lines_ = line_starts_of(input_.text);
      lines_ = own_lines_;
    }
    have_lines_ = true;
  }
  return span_line_context(input_.text, lines_, start, end);
}

namespace {
// Compiled once per process behind the function-local static's guard.
const vk::regex::Regex* compile_once(std::string_view pattern) {
  auto compiled = vk::regex::Regex::compile(pattern);
  if (!compiled) return nullptr;
  return new vk::regex::Regex(std::move(*compiled));  // lives for the process
}
}  // namespace

const vk::regex::Regex* section_number_pattern() {
  static const vk::regex::Regex* pattern = compile_once("^(?:\u00a7\\s*)?\\d{1,3}(?:\\.\\d{1,3}){0,4}\\.?$");
  return pattern;
}

const vk::regex::Regex* postal_code_pattern() {
  static const vk::regex::Regex* pattern = compile_once("\\d{3}\\s?\\d{2}");
  return pattern;
}

bool pattern_matches(const vk::regex::Regex* pattern, std::string_view text) {
  return pattern != nullptr && pattern->is_match(vk::regex::Input(text));
}

bool is_section_number(std::string_view trimmed) {
  // A match opens with the section sign or a digit: an ASCII first byte that
  // is no digit rules it out, which is the answer for most findings.
  if (trimmed.empty()) return false;
  const auto first = static_cast<unsigned char>(trimmed[0]);
  if (first < 0x80) {
    if (!is_ascii_digit(first)) return false;
    // After a leading digit only digits and full stops follow (a line feed
    // at most before the end): other ASCII bytes, the spaces and slashes of
    // amounts and dates and every letter, rule it out, mostly on the byte
    // after the digits.
    if (std::ranges::any_of(trimmed, [](char c) {
          const auto b = static_cast<unsigned char>(c);
          return b < 0x80 && !is_ascii_digit(b) && b != '.' && b != '\n';
        })) {
      return false;
    }
  } else if (std::ranges::any_of(trimmed, [](char c) { return is_ascii_letter(static_cast<unsigned char>(c)); })) {
    // Nor can a text with an ASCII letter match ("\u00a7 12 Main Street"):
    // the pattern holds digits, white space, full stops and the section sign
    // only.
    return false;
  }
  // The pattern run costs thousands of instructions per finding.
  return pattern_matches(section_number_pattern(), trimmed);
}

}  // namespace fp

namespace {

using fp::Verdict;

bool is_custom(const Finding& f) noexcept {
  return f.source_detail == SourceDetail::CustomDenyList || f.source_detail == SourceDetail::CustomRegex;
}

// G1: "___", "....".
bool is_placeholder_shape(std::string_view trimmed) noexcept {
  // The first byte turns nearly every text away before the whole is read.
  return trimmed.size() >= 3 && (trimmed[0] == '_' || trimmed[0] == '.') &&
         trimmed.find_first_not_of("_.") == std::string_view::npos;
}

// G2: "[Client Name]", "{first_name}".
bool is_bracketed_placeholder(std::string_view trimmed) {
  // Only a text that opens with one of the brackets can be one.
  if (trimmed.empty() || (trimmed.front() != '[' && trimmed.front() != '{')) return false;
  auto inner = strip_enclosing_pair(trimmed, '[', ']');
  if (!inner) inner = strip_enclosing_pair(trimmed, '{', '}');
  if (!inner || inner->empty()) return false;
  return fp::all_chars(*inner,
                       [](char32_t cp) { return cp == '_' || vk::text::is_alphanumeric_char(cp) || fp::is_space(cp); });
}

// Labels of identifiers whose rows check their whole shape or checksum.
bool is_checked_identifier_label(std::string_view label) noexcept {
  static constexpr std::string_view kLabels[] = {"credit card number", "iban", "birth number",
                                                 "national identification number", "tax identification number",
                                                 "social security number"};
  return std::find(std::begin(kLabels), std::end(kLabels), label) != std::end(kLabels);
}

bool is_year(std::string_view trimmed) noexcept {
  return trimmed.size() == 4 && trimmed.find_first_not_of("0123456789") == std::string_view::npos &&
         (trimmed.starts_with("19") || trimmed.starts_with("20"));
}

// G1 to G8 and then the label rules, on a refined finding.
std::expected<Verdict, CoreError> judge(const Finding& f, fp::FilterContext& context) {
  const std::string_view trimmed = fp::trim_space(f.text);
  const bool trigger = f.source == FindingSource::Trigger;
  const bool person = has_label(f, "person");
  const bool organization = has_label(f, "organization");
  const bool address = has_label(f, "address");

  if (is_placeholder_shape(trimmed)) return Verdict::Drop;       // G1
  if (is_bracketed_placeholder(trimmed)) return Verdict::Drop;   // G2
  if (f.source != FindingSource::LegalForm) {                    // G3
    // A text has no more characters than bytes: a short one is not counted.
    if (person && f.text.size() > 60 && count_chars(f.text) > 60) return Verdict::Drop;
    if (organization && f.text.size() > 80 && count_chars(f.text) > 80) return Verdict::Drop;
  }
  if (organization && (f.source == FindingSource::Coreference || trigger) && count_words(f.text) >= 9) {
    return Verdict::Drop;
  }
  if (address) {  // G4
    auto section = fp::address_section_rule(f, trimmed, context);
    if (!section || *section == Verdict::Drop) return section;
  } else if (!has_label(f, "ip address") && !trigger && fp::is_section_number(trimmed)) {
    return Verdict::Drop;  // G5
  }
  bool skip_abbreviation = false;
  if (is_year(trimmed)) {  // G6
    if (!trigger) return Verdict::Drop;
    skip_abbreviation = true;
  }
  if (has_label(f, "case number")) return Verdict::Keep;
  // A card number, an IBAN or a personal or tax identifier after "no." or
  // "č." is the identifier itself ("Charged to card no. 4516 7318 8086 1",
  // "r. č. 941115/3037"), not a reference number; dropping it left the whole
  // value readable, the more so as it had already displaced the trigger
  // finding of the same value.
  const bool whole_identifier = is_checked_identifier_label(f.label);
  if (!skip_abbreviation && !trigger && !whole_identifier && context.sets != nullptr && !trimmed.empty() &&
      fp::is_ascii_digit(static_cast<unsigned char>(trimmed[0]))) {  // G7
    // Checked without copying the text before the finding.
    if (!is_valid_span(context.text(), 0, f.start)) {
      return std::unexpected(slice_checked_span(context.text(), 0, f.start).error());
    }
    if (context.ends_with_number_abbreviation(context.text().substr(0, f.start))) return Verdict::Drop;
  }
  if (person && fp::has_ascii_digit(trimmed)) return Verdict::Drop;  // G8
  if (has_label(f, "birth number") && !fp::has_ascii_digit(trimmed)) return Verdict::Drop;
  if (has_label(f, "registration number")) {
    const auto chars = count_chars(trimmed);
    if (chars >= 1 && chars <= 2 && fp::all_chars(trimmed, vk::text::is_alphabetic_letter)) return Verdict::Drop;
  }

  if (person || organization) return fp::person_organization_rules(f, trimmed, context);
  if (address) return fp::address_rules(f, trimmed, context);
  return Verdict::Keep;
}

}  // namespace

namespace {

std::expected<Findings, CoreError> filter_with(Findings findings, const FilterTextInput& text, const FilterSets* sets,
                                               const OrderedWordSet* place_words, const LegalFormData* legal_form,
                                               FalsePositiveMemo* memo, const FilterWords* words) {
  fp::FilterContext context(text, sets, place_words, legal_form, words);
  if (memo != nullptr) memo->begin_run();
  const bool noting = memo != nullptr && memo->begin_noting_places(findings.size());
  // Survivors are compacted to the front of the list as it is walked.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (is_custom(findings[i]) || (memo != nullptr && memo->ask(findings[i], text.text, text.collapsed_span_text))) {
      // A noting run answers nothing from the memo: this one is custom.
      if (noting) memo->note_place(findings[i], false);
      if (kept != i) findings[kept] = std::move(findings[i]);
      ++kept;
      continue;
    }
    // The finding may be remembered as it came: its span then fits the text.
    // When its text is also the span's bytes, the refinement need not read
    // them again.
    const bool rememberable = memo != nullptr && memo->asked_rememberable();
    const bool was_span_text = memo != nullptr && memo->asked_text_is_span();
    // Refined in its place in the list, so the finding is not moved in and
    // out of the refinement.
    Finding& survivor = findings[i];
    auto refined = fp::refine_span(survivor, text.text, sets, place_words, words, text.untrimmed, was_span_text,
                                   text.collapsed_span_text);
    if (!refined) return std::unexpected(refined.error());
    if (*refined == fp::Refinement::Drop) continue;
    auto verdict = judge(survivor, context);
    if (!verdict) return std::unexpected(verdict.error());
    if (*verdict == Verdict::Drop) continue;
    // Refinement changes nothing but the span and the text, and the rules
    // change nothing: with both untouched (a span kept whole may still have
    // had its white space collapsed, which writes its text), the finding was
    // kept exactly as it came, and its entry is the one asked.
    if (noting) {
      memo->note_place(survivor, rememberable && *refined == fp::Refinement::Unchanged);
    } else if (rememberable && *refined == fp::Refinement::Unchanged) {
      memo->remember_asked();
    }
    if (kept != i) findings[kept] = std::move(survivor);
    ++kept;
  }
  findings.resize(kept);
  if (noting) memo->end_noting_places(findings);
  return findings;
}

}  // namespace

std::optional<std::uint8_t> FalsePositiveMemo::rememberable(const Finding& finding, std::string_view text,
                                                             bool (*collapsed_promised)(const Finding&)) {
  if (finding.caller || finding.referent || !is_valid_span(text, finding.start, finding.end)) return std::nullopt;
  const std::string_view bytes = text.substr(finding.start, finding.end - finding.start);
  if (finding.text == bytes) return kBytes;
  // The bytes collapsed, and not the bytes: the collapse changed them. The
  // promise is asked only here, for the few texts that are not their bytes.
  if (collapsed_promised != nullptr && collapsed_promised(finding)) return kCollapsed;
  // A collapse never lengthens, and changes only bytes that need it.
  if (finding.text.size() > bytes.size() || !needs_white_space_collapse(bytes)) return std::nullopt;
  if (!is_white_space_collapse(bytes, finding.text)) return std::nullopt;
  return kCollapsed;
}

std::optional<FalsePositiveMemo::Entry> FalsePositiveMemo::entry_of(const Finding& finding,
                                                                    std::uint8_t form) const {
  const std::string_view name = finding.label;
  const std::size_t guess_key =
      name.empty() ? 0
                   : (name.size() + 5 * static_cast<unsigned char>(name.front()) +
                      11 * static_cast<unsigned char>(name.back())) % kLabelGuesses;
  std::uint32_t& guess = label_guesses_[guess_key];
  if (guess >= labels_.size() || labels_[guess] != name) {
    const auto label = std::find(labels_.begin(), labels_.end(), name);
    if (label == labels_.end()) return std::nullopt;
    guess = static_cast<std::uint32_t>(label - labels_.begin());
  }
  return Entry{.start = finding.start,
               .end = finding.end,
               .score_bits = std::bit_cast<std::uint64_t>(finding.score),
               .label = guess,
               .source = static_cast<std::uint8_t>(finding.source),
               .detail = finding.source_detail ? static_cast<std::uint8_t>(*finding.source_detail)
                                               : kNoSourceDetailByte,
               .form = form};
}

bool FalsePositiveMemo::kept_unchanged(const Finding& finding, std::string_view text) const {
  if (kept_.empty()) return false;
  const auto form = rememberable(finding, text);
  if (!form) return false;
  const auto entry = entry_of(finding, *form);
  return entry && holds(*entry);
}

bool FalsePositiveMemo::holds(const Entry& entry) const {
  if (kept_.empty()) return false;
  // The cursor stops at the first entry not below the last one asked, so an
  // entry at or before the one behind it needs the search.
  if (cursor_ > 0 && !(kept_[cursor_ - 1] < entry)) {
    cursor_ = static_cast<std::size_t>(std::lower_bound(kept_.begin(), kept_.end(), entry) - kept_.begin());
  } else {
    while (cursor_ < kept_.size() && kept_[cursor_] < entry) ++cursor_;
  }
  return cursor_ < kept_.size() && kept_[cursor_] == entry;
}

void FalsePositiveMemo::remember(const Finding& finding, std::string_view text) {
  const auto form = rememberable(finding, text);
  if (!form) return;
  auto entry = entry_of(finding, *form);
  if (!entry) {
    labels_.push_back(finding.label);
    entry = entry_of(finding, *form);
  }
  pending_.push_back(*entry);
}

bool FalsePositiveMemo::ask(const Finding& finding, std::string_view text,
                            bool (*collapsed_promised)(const Finding&)) {
  asked_.reset();
  asked_form_ = rememberable(finding, text, collapsed_promised);
  const auto form = asked_form_;
  if (!form) return false;
  // A noting run began with nothing remembered and remembers no entry.
  if (noting_) return false;
  asked_ = entry_of(finding, *form);
  if (!asked_) {
    // A label no run has seen yet: its id is given now, which remember
    // would give anyway, and no kept entry holds it.
    labels_.push_back(finding.label);
    asked_ = entry_of(finding, *form);
    return false;
  }
  return holds(*asked_);
}

void FalsePositiveMemo::remember_asked() {
  if (asked_) pending_.push_back(*asked_);
}

namespace {

// What noted_places compares of a list: every finding's offsets, score,
// source and detail and its label's and text's lengths, in order, and the
// list's length. Cheap, reading no bytes of the strings: a guard that the
// list asked about is the noting run's result, which the pipeline passes on
// as it is. The findings are taken one at a time from a seed, the length
// last, so that a run can take each as it keeps it.
constexpr std::uint64_t kPrintOdd = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kPrintSeed = 0x2545F4914F6CDD1DULL;

std::uint64_t with_place(std::uint64_t h, const Finding& f) noexcept {
  const std::uint64_t kinds = (std::uint64_t{f.label.size()} << 40) ^ (std::uint64_t{f.text.size()} << 8) ^
                              (std::uint64_t{static_cast<std::uint8_t>(f.source)} << 4) ^
                              (f.source_detail ? static_cast<std::uint8_t>(*f.source_detail) + 1u : 0u) ^
                              (std::uint64_t{f.caller.has_value()} << 62) ^ (std::uint64_t{f.referent.has_value()} << 63);
  h = (h ^ ((std::uint64_t{f.start} << 32) | f.end)) * kPrintOdd;
  h = (h ^ std::bit_cast<std::uint64_t>(f.score) ^ std::rotl(kinds, 17)) * kPrintOdd;
  return h ^ (h >> 29);
}

std::uint64_t with_length(std::uint64_t h, std::size_t length) noexcept {
  h = (h ^ length) * kPrintOdd;
  return h ^ (h >> 29);
}

std::uint64_t places_fingerprint(std::span<const Finding> findings) noexcept {
  std::uint64_t h = kPrintSeed;
  for (const Finding& f : findings) h = with_place(h, f);
  return with_length(h, findings.size());
}

}  // namespace

bool FalsePositiveMemo::begin_noting_places(std::size_t findings) {
  noting_ = places_wanted_ && kept_.empty() && pending_.empty();
  places_wanted_ = false;
  places_closed_ = false;
  // A run keeps at most the findings it is given, each at one place.
  places_.assign(noting_ ? findings : 0, Noted::Other);
  places_noted_ = 0;
  places_running_ = kPrintSeed;
  return noting_;
}

void FalsePositiveMemo::note_place(const Finding& kept, bool kept_as_asked) {
  VK_DEBUG_CHECK(places_noted_ < places_.size());
  places_[places_noted_++] = !kept_as_asked || !asked_form_ ? Noted::Other
                             : *asked_form_ == kBytes     ? Noted::KeptSpanBytes
                                                          : Noted::KeptCollapsed;
  places_running_ = with_place(places_running_, kept);
}

void FalsePositiveMemo::end_noting_places(std::span<const Finding> result) {
  noting_ = false;
  places_.resize(places_noted_);
  places_closed_ = places_noted_ == result.size();
  places_print_ = places_closed_ ? with_length(places_running_, result.size()) : 0;
  VK_DEBUG_CHECK(!places_closed_ || places_print_ == places_fingerprint(result));
}

const std::vector<FalsePositiveMemo::Noted>* FalsePositiveMemo::noted_places(std::span<const Finding> findings) const {
  if (!places_closed_ || findings.size() != places_.size() || places_fingerprint(findings) != places_print_) {
    return nullptr;
  }
  return &places_;
}

void FalsePositiveMemo::remember_noted(std::span<const Finding> findings, std::string_view text,
                                       const std::vector<bool>* skip) {
  if (places_closed_ && findings.size() == places_.size()) {
    for (std::size_t i = 0; i < findings.size(); ++i) {
      if (places_[i] != Noted::Other && (skip == nullptr || !(*skip)[i])) remember(findings[i], text);
    }
  }
  places_closed_ = false;
  std::vector<Noted>().swap(places_);
}

void FalsePositiveMemo::begin_run() {
  cursor_ = 0;
  if (pending_.empty()) return;
  if (!std::is_sorted(pending_.begin(), pending_.end())) {
    // A run keeps its findings in about start order: the entries that keep
    // the order stay where they are, the few that break it are sorted on
    // their own and merged in, which sorts the whole in about linear time.
    std::vector<Entry> late;
    std::size_t in_order = 0;
    for (const Entry entry : pending_) {
      if (in_order == 0 || !(entry < pending_[in_order - 1])) {
        pending_[in_order++] = entry;
      } else {
        late.push_back(entry);
      }
    }
    pending_.resize(in_order);
    std::sort(late.begin(), late.end());
    pending_.insert(pending_.end(), late.begin(), late.end());
    std::inplace_merge(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(in_order), pending_.end());
  }
  const auto middle = static_cast<std::ptrdiff_t>(kept_.size());
  kept_.insert(kept_.end(), pending_.begin(), pending_.end());
  std::inplace_merge(kept_.begin(), kept_.begin() + middle, kept_.end());
  kept_.erase(std::unique(kept_.begin(), kept_.end()), kept_.end());
  std::vector<Entry>().swap(pending_);
}

std::expected<Findings, CoreError> filter_false_positives(Findings findings, const FilterTextInput& text,
                                                          const FilterSets* sets,
                                                          const OrderedWordSet* place_words,
                                                          const LegalFormData* legal_form,
                                                          const FilterWords* words) {
  return filter_with(std::move(findings), text, sets, place_words, legal_form, nullptr, words);
}

std::expected<Findings, CoreError> filter_false_positives(Findings findings, const FilterTextInput& text,
                                                          const FilterSets* sets,
                                                          const OrderedWordSet* place_words,
                                                          const LegalFormData* legal_form,
                                                          FalsePositiveMemo& memo,
                                                          const FilterWords* words) {
  return filter_with(std::move(findings), text, sets, place_words, legal_form, &memo, words);
}

}  // namespace vk::core
