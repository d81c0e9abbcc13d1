// False-positive filter: drops findings that have the shape of an entity but
// are not one (template placeholders, section numbers, years, page footers,
// headings, role words, law names, prose swept into a name) and tightens the
// span and text of every finding it keeps. It never adds, relabels, rescores
// or reorders findings.
//
//   FilterTextInput input{.text = view.text(),
//                         .line_starts = [&] { return std::span<const std::uint32_t>(view.line_starts()); }};
//   auto kept = filter_false_positives(std::move(findings), input, filter_sets, place_words, legal_form);
//   if (!kept) return std::unexpected(kept.error());
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/filter_text.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/span_text.hpp>

namespace vk::core {

// The legal-form support data; the heading rule reads its lead phrases,
// its heading word set and its role-phrase trie.
struct LegalFormData;

// The run's text and, optionally, its shared line-start index. Without
// `line_starts` the filter builds the index itself on first need. With
// `untrimmed`, spans of the text that need neither trimming nor a collapse,
// the refinement reads such a span's bytes no further than its rules need.
// `collapsed_span_text`, when given, is the caller's promise: a finding it
// answers true for has as its text collapse_white_space of its span's bytes,
// as trim_finding_boundaries over `text` leaves every finding it does not
// exempt. The refinement then keeps such a text for the whole span without
// reading the bytes again. A promise that does not hold changes the result
// without an error, so give it only for findings straight from that
// trimming (debug builds check it).
struct FilterTextInput {
  std::string_view text;
  std::function<std::span<const std::uint32_t>()> line_starts;
  const UntrimmedSpans* untrimmed = nullptr;
  bool (*collapsed_span_text)(const Finding&) = nullptr;
};

// Every finding in input order: custom findings pass unchanged; the others
// are refined (refine_finding_span_in_place) and then meet the general rules and the
// person, organization and address rules. `sets`, `place_words` and
// `legal_form` may be null: a rule that needs absent data is skipped. Fails
// with the span errors of slice_checked_span or of a line lookup; the caller
// then receives only the error. `words`, the word map of `sets`
// (make_filter_words), answers the list lookups when given; the result is
// the same without it. Runs on the caller's thread.
std::expected<Findings, CoreError> filter_false_positives(Findings findings, const FilterTextInput& text,
                                                          const FilterSets* sets,
                                                          const OrderedWordSet* place_words,
                                                          const LegalFormData* legal_form,
                                                          const FilterWords* words = nullptr);

// The findings a filter run over one text kept exactly as they came. The
// filter judges each finding on its own fields and the text alone, so a later
// run over the same text, with the same data, keeps such a finding unchanged
// again: with a memo it skips the refinement and the rules for them. Only
// findings without caller identity or referent whose text is their span's
// bytes, or those bytes with their white space collapsed where that changes
// them (as span trimming leaves a finding), are remembered; every field but
// the text is compared, and of the text which of the two it is.
class FalsePositiveMemo {
 public:
  // Whether an earlier run (one that ended before begin_run) kept a finding
  // equal to this one exactly as it came.
  bool kept_unchanged(const Finding& finding, std::string_view text) const;
  // A finding this run kept exactly as it came; answered from the next run on.
  void remember(const Finding& finding, std::string_view text);
  // Makes what the runs so far remembered answerable.
  void begin_run();

  // The two questions of a filter run about one finding, its entry found
  // once: `ask` answers as kept_unchanged does and holds the finding's entry
  // when it may be remembered (no caller identity nor referent, its text its
  // span's bytes or their collapse); `remember_asked` remembers the finding
  // last asked, which must still equal, field for field, what was asked.
  // `collapsed_promised` (FilterTextInput::collapsed_span_text), when given
  // and true for the finding: the caller knows its text to be its span's
  // bytes collapsed, so a text that is not the bytes themselves is their
  // collapse without comparing the two. It is asked only of such a text.
  bool ask(const Finding& finding, std::string_view text, bool (*collapsed_promised)(const Finding&) = nullptr);
  bool asked_rememberable() const noexcept { return asked_form_.has_value(); }
  // Whether the finding last asked may be remembered and its text is its
  // span's bytes themselves.
  bool asked_text_is_span() const noexcept { return asked_form_ == kBytes; }
  void remember_asked();

  // Places instead of entries. A run that starts with nothing remembered may
  // note, per place of its result, whether it kept the finding there exactly
  // as it came and may remember it, without working out its entry: the
  // pipeline's first run, whose verdicts are wanted only when coreference
  // makes findings, and then mostly for findings that need no lookup, as the
  // list that run returned is the one coreference gets. The next run asks
  // for this (after it, nothing does); when something remembered already
  // the run remembers entries as usual.
  void note_places_next_run() noexcept { places_wanted_ = true; }
  // What a noting run noted at one place of its result.
  enum class Noted : std::uint8_t {
    Other = 0,           // judged again, refined, custom, or not to be remembered
    KeptSpanBytes = 1,   // kept as it came; its text is its span's bytes
    KeptCollapsed = 2,   // kept as it came; its text is those bytes collapsed, which changes them
  };
  // Opened by the filter at the start of a run over `findings` findings:
  // whether the run notes places.
  bool begin_noting_places(std::size_t findings);
  // The next place of the result: `kept` is the finding there, as the run
  // leaves it, and `kept_as_asked` whether the run kept it exactly as it
  // came (what remember_asked would remember; the finding last asked). The
  // place is written in the list sized for the run, and `kept` is taken into
  // the result's fingerprint while it is at hand, so that the end of the run
  // need not walk the result again.
  void note_place(const Finding& kept, bool kept_as_asked);
  // Closed by the filter at the end of a noting run, over the list it returns.
  void end_noting_places(std::span<const Finding> result);
  // One note per finding of `findings` when it is the list the noting run
  // returned, unchanged since (same length, and the same offsets, scores,
  // sources and label and text lengths in the same order): whether the run
  // kept that finding exactly as it came and may remember it, and then the
  // form of its text. Null otherwise.
  const std::vector<Noted>* noted_places(std::span<const Finding> findings) const;
  // Remembers the findings of `findings` whose places the noting run noted,
  // except those `skip` flags, and forgets the places: a later run answers
  // for them from begin_run on. `findings` must be a list noted_places gave
  // the flags for, unchanged since.
  void remember_noted(std::span<const Finding> findings, std::string_view text,
                      const std::vector<bool>* skip = nullptr);

 private:
  // How a remembered finding's text stands to its span's bytes.
  static constexpr std::uint8_t kBytes = 0;      // the bytes themselves
  static constexpr std::uint8_t kCollapsed = 1;  // the bytes collapsed, which changes them
  struct Entry {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint64_t score_bits = 0;
    std::uint32_t label = 0;
    std::uint8_t source = 0;
    std::uint8_t detail = 0;
    std::uint8_t form = kBytes;  // kBytes or kCollapsed
    friend auto operator<=>(const Entry&, const Entry&) = default;
  };
  // The form of a finding's text when the finding may be remembered.
  static std::optional<std::uint8_t> rememberable(const Finding& finding, std::string_view text,
                                                  bool (*collapsed_promised)(const Finding&) = nullptr);
  std::optional<Entry> entry_of(const Finding& finding, std::uint8_t form) const;
  bool holds(const Entry& entry) const;  // among the entries of the runs before begin_run

  std::vector<std::string> labels_;  // label ids, in first-seen order
  // The id last found for a label by its length and edge bytes: most
  // lookups compare one label.
  static constexpr std::size_t kLabelGuesses = 64;
  mutable std::array<std::uint32_t, kLabelGuesses> label_guesses_{};
  // Sorted and free of repeats. A run asks in about start order, so a
  // lookup walks on from the previous one and searches only after a step back.
  std::vector<Entry> kept_;
  mutable std::size_t cursor_ = 0;
  std::vector<Entry> pending_;  // this run's, in the order remembered
  std::optional<Entry> asked_;  // the entry of the finding last asked, when it may be remembered and is looked up
  std::optional<std::uint8_t> asked_form_;  // the form of the finding last asked, when it may be remembered
  bool places_wanted_ = false;  // the next run notes places
  bool noting_ = false;         // this run notes places
  bool places_closed_ = false;  // places_ hold a whole run's result
  // Per place of the noting run's result. While the run goes on it holds a
  // place per finding given to the run, the first places_noted_ of them
  // written; the run's end cuts it to those.
  std::vector<Noted> places_;
  std::size_t places_noted_ = 0;
  std::uint64_t places_running_ = 0;  // the fingerprint's state over the places noted so far
  std::uint64_t places_print_ = 0;    // fingerprint of that result
};

// filter_false_positives that answers from `memo` for the findings it holds
// and adds to it the findings this run keeps unchanged. Same result as
// without the memo when the memo was filled over the same text and data.
std::expected<Findings, CoreError> filter_false_positives(Findings findings, const FilterTextInput& text,
                                                          const FilterSets* sets,
                                                          const OrderedWordSet* place_words,
                                                          const LegalFormData* legal_form,
                                                          FalsePositiveMemo& memo,
                                                          const FilterWords* words = nullptr);

// Span refinement of one finding: leading debris and white space go, an
// address loses a leading role word and what follows a sentence-ending full
// stop, a long coreference or trigger organization is cut at its name's end,
// trailing white space, commas and bullets go. The text is rebuilt from the
// new span with white-space runs collapsed. nullopt means drop.
std::expected<std::optional<Finding>, CoreError> refine_finding_span(Finding finding, std::string_view text,
                                                                     const FilterSets* sets,
                                                                     const OrderedWordSet* place_words);
// The same on the finding in place: false means drop (the finding is then
// left as it came). `words`, the word map of `sets` (make_filter_words),
// answers the list lookups when given.
std::expected<bool, CoreError> refine_finding_span_in_place(Finding& finding, std::string_view text,
                                                            const FilterSets* sets,
                                                            const OrderedWordSet* place_words,
                                                            const FilterWords* words = nullptr,
                                                            const UntrimmedSpans* untrimmed = nullptr);

// Where an organization name inside a longer text ends: after its last
// name-like word before a sentence boundary or plain prose.
struct NameEnd {
  bool found = false;
  std::uint32_t offset = 0;
  friend bool operator==(const NameEnd&, const NameEnd&) = default;
};
NameEnd find_organization_name_end(std::string_view text, const SortedWords* sentence_starters,
                                   const SortedWords* in_name_connectors);
// `previous` ends a sentence ("pays." before "The"), not an initial ("J.").
bool is_sentence_boundary(std::optional<std::string_view> previous, std::string_view word,
                          const SortedWords* sentence_starters, const SortedWords* in_name_connectors);
// "d'Artagnan", "dell'Acqua": up to four lower-case letters, an apostrophe,
// an upper-case letter.
bool is_apostrophe_name(std::string_view word) noexcept;
// False when the word or the set is absent, else whether the lowercased word is in the set.
bool set_contains_lowercase(std::optional<std::string_view> word, const SortedWords* set);

}  // namespace vk::core
