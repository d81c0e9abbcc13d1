// Fuzz target: the legal-form and signature detectors never crash on
// arbitrary text (valid UTF-8 or not), every finding lies inside the text
// (on character boundaries when the text is valid UTF-8) and its text is the
// covered bytes, and the tree-based candidate filter keeps
// exactly what the pairwise twin keeps. The vocabularies are fixed; every
// occurrence of a suffix is a legal-form match.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/legal_form.hpp>
#include <vk/core/legal_form_text.hpp>
#include <vk/core/signature.hpp>
#include <vk/unicode.hpp>

namespace {

using namespace vk::core;
namespace lft = vk::core::legal_form_text;

// Aborts instead of using assert, so a broken rule also stops a build with NDEBUG, and the fuzzer
// records the input as a crash.
void check(bool ok) {
  if (!ok) std::abort();
}

// Shared by both detectors. An empty finding (start == end) passes; a reversed one does not.
void check_findings(std::string_view text, const Findings& findings) {
  for (const Finding& f : findings) {
    // Must come before the substr below, which throws when start lies past the end of the text.
    check(f.start <= f.end && f.end <= text.size());
    // Offsets fall on character boundaries of a valid text; a stray
    // continuation byte is no character, so the rule has no meaning there.
    if (vk::unicode::is_valid_utf8(text)) {
      check(vk::unicode::is_char_boundary(text, f.start) && vk::unicode::is_char_boundary(text, f.end));
    }
    check(f.text == text.substr(f.start, f.end - f.start));
  }
}

// Built on the first call and reused for each later input, so the build cost is paid once per
// process.
const LegalFormData& legal_form_data() {
  static const LegalFormData data = [] {
    CoreLegalFormData s;
    s.suffixes = {"Ltd", "Ltd.", "GmbH", "Inc.", "S.A.", "AG", "II", "University", "UNIVERSITY", "\u682a\u5f0f\u4f1a\u793e"};
    s.non_ascii_name_short_suffixes = {"ag"};
    s.normalized_boundary_suffixes = {"ltd", "gmbh"};
    s.normalized_in_name_words = {"sons"};
    s.normalized_suffix_words = {"ltd", "gmbh", "inc"};
    s.role_heads = {"director", "managing director"};
    s.sentence_verb_indicators = {"is", "appointed"};
    s.clause_noun_heads = {"agreement"};
    s.connector_prose_heads = {"between"};
    s.structural_single_cap_prefixes = {"schedule"};
    s.leading_clause_phrases = {"by and between", "between"};
    s.leading_clause_direct_prefixes = {"between", "with"};
    s.connector_words = {"&", "and", "of", "the"};
    s.and_connector_words = {"&", "and"};
    s.in_name_prepositions = {"of"};
    s.company_suffix_words = {"holdings"};
    s.comma_gated_direct_prefixes = {"with"};
    s.institutional_heads = {"university"};
    s.institutional_complement_heads = {"university"};
    s.institutional_complement_starters = {"of"};
    s.institutional_complement_connectors = {"of", "the"};
    s.institutional_generic_words = {"state"};
    s.institutional_prefix_generic_words = {"st"};
    // The lambda returns by value: the builder's result is a temporary that ends with this
    // statement, so a reference into it would dangle.
    return *build_legal_form_data({"Contents"}, std::move(s))->data;
  }();
  return data;
}

const SignatureData& signature_data() {
  static const SignatureData data = [] {
    vk::config::BindingSignatureData s;
    s.labels = {"By", "Buyer"};
    s.person_value_labels = {"Name", "\u540d\u524d"};
    s.person_list_labels = {"Attention"};
    s.party_role_name_evidence = "0,4:jane";
    s.witness_phrases = {"in witness whereof"};
    s.name_particles = {"van", "d'"};
    s.post_nominal_suffixes = {"Jr."};
    s.organization_suffixes = {"inc"};
    s.form_field_labels = {"title"};
    s.contact_field_labels = {"Company Name", "Email"};
    s.signature_stamp_phrases = {"Digitally signed by"};
    s.image_stub_prefixes = {"[image"};
    return *build_signature_data(std::move(s), {"Buyer"})->data;
  }();
  return data;
}

}  // namespace

// The bytes are not null-terminated and belong to the fuzzer, so the view over them must not
// outlive this call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const LegalFormData& lf = legal_form_data();

  SearchMatches matches;
  for (std::size_t i = 0; i < lf.suffixes.size(); ++i) {
    const std::string& s = lf.suffixes[i];
    // Stepping by one byte keeps overlapping occurrences: "III" gives "II" at 0 and at 1. Matches
    // come grouped by suffix, so their starts can step back between suffixes, which takes
    // scan_packed through its sorting path.
    for (std::size_t p = text.find(s); p != std::string_view::npos; p = text.find(s, p + 1)) {
      matches.push_back(SearchMatch{.pattern = static_cast<std::uint32_t>(i),
                                    .start = static_cast<std::uint32_t>(p),
                                    .end = static_cast<std::uint32_t>(p + s.size())});
    }
  }
  auto found = detect_legal_forms(matches, 0, static_cast<std::uint32_t>(lf.suffixes.size()), text, lf);
  // An error is allowed only for invalid UTF-8: "Ltd" followed by a stray continuation byte ends
  // off a character boundary, and scan_packed rejects the whole list.
  check(found.has_value() || !vk::unicode::is_valid_utf8(text));
  if (found) check_findings(text, *found);

  std::vector<LegalFormCandidate> candidates;
  for (const SearchMatch& m : matches) {
    // scan_legal_form_match does not check its offsets as scan_packed does, so matches off a
    // boundary are skipped here.
    if (!vk::unicode::is_char_boundary(text, m.start) || !vk::unicode::is_char_boundary(text, m.end)) continue;
    if (auto c = scan_legal_form_match(text, m.start, m.end, lf)) {
      // The anchor may lie before the match start, at the end of the previous line's sentence, so
      // the two are not compared. In "University of Leeds" the match ends at 10 and the name at
      // 19.
      check(c->name_start <= c->anchor && c->match_start <= c->match_end && c->match_end <= c->name_end);
      check(c->name_end <= text.size());
      candidates.push_back(*c);
    }
  }
  // Both filters take the list by value and so start from the same order. The comparison covers
  // the order of the kept candidates too.
  check(filter_legal_form_candidates(candidates, text, lf) == filter_legal_form_candidates_naive(candidates, text, lf));

  check_findings(text, detect_signatures(text, signature_data(), {}, nullptr, nullptr));

  // The predicates at every position.
  for (std::size_t pos = 0; pos <= text.size() && pos < 512; ++pos) {
    // The flag is true for the first step of left_walk and false for later ones; alternating it
    // covers both.
    if (auto w = lft::find_preceding_name_word(text, pos, pos % 2 == 0, lf)) {
      // left_walk relies on this: it cuts the gap from the word's end to pos, and a non-empty word
      // moves each step further left.
      check(w->start < w->end && w->end <= pos && w->text == text.substr(w->start, w->end - w->start));
    }
    (void)lft::follows_initial(text, pos);
    (void)lft::word_before(text, pos);
    (void)lft::last_word_before(text, pos);
  }
  (void)lft::has_breaking_line_feed(text, lf);
  (void)lft::classify_name_words(text, lf, size % 2 == 0);
  // Zero lets libFuzzer add the input to its corpus.
  return 0;
}
