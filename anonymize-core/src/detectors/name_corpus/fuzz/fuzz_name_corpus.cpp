// Fuzz target: the name-corpus pass and its word helpers never crash on
// arbitrary bytes, and every finding is a "person" on a valid span whose text
// is the covered bytes, sorted and free of overlaps. The first input byte
// chooses the mode (even: full, odd: supplemental) and whether a deny-list
// finding over the text's first half takes part; the rest is the text (not
// necessarily valid UTF-8; such a text may also be refused with a boundary
// error). The name lists are fixed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/name_corpus.hpp>
#include <vk/unicode.hpp>

namespace {

using namespace vk::core;

void check(bool ok) {
  if (!ok) std::abort();
}

const NameCorpusData& corpus() {
  static const auto data = [] {
    CoreNameCorpusData s;
    s.first_names = {"Anna", "Maria", "Klaus", "Rajesh", "\u00c9mile"};
    s.surnames = {"Schmidt", "M\u00fcller", "D'Souza", "Berg"};
    s.title_tokens = {"Dr", "Herr", "Sensei", "A"};
    s.title_abbreviations = {"dr"};
    s.excluded_words = {"the"};
    s.common_words = {"grace"};
    s.non_western_names = {"Rajesh", "Kumar", "Tanaka", "O'Neil", "Li", "Grace", "\u03a3\u03bf\u03c6\u03b9\u03b1"};
    s.excluded_all_caps = {"USA"};
    s.ja_suffixes = {"san"};
    s.arabic_connectors = {"bin", "van", "de"};
    s.relation_connectors = {"s/o", "d/o"};
    s.cjk_non_person_terms = {"\u738b\u56fd"};
    s.cjk_surname_starters = {"\u738b", "\u674e", "\U00020000"};
    s.organization_terms = {"bank", "gmbh"};
    return build_name_corpus_data(std::move(s))->data;
  }();
  return *data;
}

void check_findings(std::string_view text, const Findings& findings) {
  std::uint32_t last_end = 0;
  for (const Finding& f : findings) {
    check(f.start <= f.end && f.end <= text.size());
    check(vk::unicode::is_char_boundary(text, f.start) && vk::unicode::is_char_boundary(text, f.end));
    check(f.text == text.substr(f.start, f.end - f.start));
    check(f.label == "person" && f.source == FindingSource::Regex);
    check(f.score == kNameScoreTitled || f.score == kNameScoreStrong || f.score == kNameScoreMixed ||
          f.score == kNameScoreWeak);
    check(f.start >= last_end);
    last_end = f.end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = bytes[0];
  const std::string text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  const NameCorpusMode mode = (control & 1) ? NameCorpusMode::Supplemental : NameCorpusMode::Full;
  std::vector<Finding> deny;
  if (control & 2) {
    std::uint32_t half = static_cast<std::uint32_t>(text.size() / 2);
    while (half > 0 && !vk::unicode::is_char_boundary(text, half)) --half;
    deny.push_back(Finding{.label = "person", .start = 0, .end = half, .source = FindingSource::DenyList});
  }

  auto found = detect_name_corpus(corpus(), text, mode, deny);
  if (!found) {
    // Only a text that is not valid UTF-8 can end a name at a stray
    // continuation byte, which is no character boundary.
    check(!vk::unicode::is_valid_utf8(text));
    const std::string message = found.error().message();
    check(message == "Static data field 'name_corpus' is invalid: cjk span is not a UTF-8 boundary" ||
          message == "Static data field 'name_corpus' is invalid: name span is not a UTF-8 boundary");
    return 0;
  }
  check_findings(text, found->findings);
  const auto& stats = found->stats;
  check(stats[static_cast<std::size_t>(NameCorpusStage::Filter)].count ==
        found->findings.size());
  check(stats[static_cast<std::size_t>(NameCorpusStage::Filter)].count <=
        stats[static_cast<std::size_t>(NameCorpusStage::Dedupe)].count);
  check(stats[static_cast<std::size_t>(NameCorpusStage::Seed)].count <=
        stats[static_cast<std::size_t>(NameCorpusStage::Segment)].count);

  // The helpers on every word and position.
  const std::vector<NameWord> words = split_name_words(text);
  check(words.size() == stats[static_cast<std::size_t>(NameCorpusStage::Segment)].count);
  for (const NameWord& w : words) {
    check(w.start < w.end && w.end <= text.size() && w.text == text.substr(w.start, w.end - w.start));
    (void)is_all_caps(w.text);
    (void)is_non_western_seed(corpus(), w.text);
    check(vk::unicode::is_valid_utf8(capitalize_word(w.text)));
  }
  LineShapeCache cache;
  const auto tokens = classify_name_tokens(corpus(), text, words, cache);
  check(tokens.size() <= words.size());
  for (std::size_t pos = 0; pos <= text.size() && pos < 512; ++pos) (void)is_sentence_start(text, pos);
  (void)has_word_in_set(corpus(), text);
  return 0;
}
