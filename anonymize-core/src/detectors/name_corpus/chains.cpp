// Name chains: neighbouring name tokens joined into names of at most five
// tokens and scored by how much evidence of a person they carry.
#include <algorithm>
#include <optional>

#include <vk/core/name_corpus.hpp>

#include "name_text.hpp"

namespace vk::core {

using name_text::char_at;

namespace {

constexpr std::size_t kMaxChainTokens = 5;
// A gap of this many spaces or more (without a line break) ends a chain.
constexpr std::size_t kMaxSpaceGapChars = 5;

using K = NameTokenKind;

struct GapShape {
  std::size_t chars = 0;
  bool only_space = true;  // every character White_Space other than "\n"
  bool all_white = true;   // every character White_Space
  bool hard_stop = false;  // holds "\n", "!", "?", ";" or ":"
  bool period = false;     // holds "."
  bool comma = false;      // holds ","
};

GapShape gap_shape(std::string_view gap) noexcept {
  GapShape g;
  for (std::size_t i = 0; i < gap.size();) {
    const auto d = char_at(gap, i);
    i += d.len;
    ++g.chars;
    const bool space = name_text::is_space(d.cp);
    if (!space) g.all_white = false;
    if (!space || d.cp == '\n') g.only_space = false;
    if (d.cp == '\n' || d.cp == '!' || d.cp == '?' || d.cp == ';' || d.cp == ':') g.hard_stop = true;
    if (d.cp == '.') g.period = true;
    if (d.cp == ',') g.comma = true;
  }
  return g;
}

// "." followed by one or two White_Space characters other than "\n".
bool is_period_and_short_space(std::string_view gap) noexcept {
  if (gap.empty() || gap[0] != '.') return false;
  std::size_t spaces = 0;
  for (std::size_t i = 1; i < gap.size();) {
    const auto d = char_at(gap, i);
    i += d.len;
    if (!name_text::is_space(d.cp) || d.cp == '\n') return false;
    ++spaces;
  }
  return spaces >= 1 && spaces <= 2;
}

bool is_one_upper_letter(std::string_view text) noexcept {
  if (text.empty()) return false;
  const auto d = char_at(text, 0);
  return d.len == text.size() && name_text::is_upper_letter(d.cp);
}

// Whether token q may follow the chain's last token p across their gap.
bool joins(std::string_view text, const NameToken& p, const NameToken& q) {
  if (p.end > q.start) return false;
  const std::string_view gap = text.substr(p.end, q.start - p.end);
  const GapShape g = gap_shape(gap);
  if (g.only_space && g.chars >= kMaxSpaceGapChars) return false;
  if (g.hard_stop) return false;
  if (g.period) {
    const bool abbreviated_title = p.kind == K::Title && p.abbreviation;
    const bool initial = p.kind == K::Initial || (is_one_upper_letter(p.text) && is_period_and_short_space(gap));
    if (!abbreviated_title && !initial) return false;
  }
  if (q.kind == K::Other) return false;
  // A comma joins the words of a listed name ("Smith, John"); a capitalised word of no list after it
  // is what follows the name, a job title or a town ("Ms. Priya Raman, Head of Lending").
  if (q.kind == K::Capitalized && g.comma) return false;
  if (q.kind == K::Suffix && gap != "-" && !g.all_white) return false;
  return true;
}

struct ChainFeatures {
  bool title = false;      // T
  bool name = false;       // H: a given name or surname
  bool given = false;      // G
  bool initial = false;    // I
  bool suffix = false;     // X
  bool connector = false;  // C
  bool common = true;      // A: every token a common word
  std::size_t capitalized = 0;  // U
  std::size_t names = 0;        // N
  std::size_t non_western = 0;  // S
  std::size_t count = 0;        // n
};

ChainFeatures features_of(const NameCorpusData& data, std::span<const NameToken> chain) {
  ChainFeatures f;
  f.count = chain.size();
  f.common = !data.common_words.empty();
  std::string lowered;
  for (const NameToken& t : chain) {
    switch (t.kind) {
      case K::Title: f.title = true; break;
      case K::Given: f.given = true; f.name = true; ++f.names; break;
      case K::Surname: f.name = true; ++f.names; break;
      case K::Initial: f.initial = true; break;
      case K::Suffix: f.suffix = true; break;
      case K::Connector: f.connector = true; break;
      case K::Capitalized: ++f.capitalized; break;
      case K::Other: break;
    }
    if (t.non_western) ++f.non_western;
    if (f.common) {
      name_text::lower_into(lowered, t.text);
      f.common = data.common_words.contains(lowered);
    }
  }
  return f;
}

std::optional<double> single_token_score(std::string_view text, const ChainFeatures& f,
                                         std::span<const NameToken> chain, NameCorpusMode mode) {
  if (f.count == 1 && f.non_western == 1 && mode == NameCorpusMode::Full && !is_sentence_start(text, chain[0].start)) {
    return kNameScoreWeak;
  }
  return std::nullopt;
}

// The score table: rows in order, the first that matches decides.
std::optional<double> score_chain(const NameCorpusData& data, std::string_view text, std::span<const NameToken> chain,
                                  NameCorpusMode mode) {
  // Supplemental mode keeps no chain without non-Western evidence: most
  // chains there are settled before their words are looked up again.
  if (mode == NameCorpusMode::Supplemental &&
      std::none_of(chain.begin(), chain.end(), [](const NameToken& t) { return t.non_western; })) {
    return std::nullopt;
  }
  const ChainFeatures f = features_of(data, chain);
  if (f.non_western == 0) {
    if (mode == NameCorpusMode::Supplemental) return std::nullopt;
    if (f.name && f.title) return kNameScoreTitled;
    if (f.names >= 2) return kNameScoreStrong;
    if (f.name && (f.capitalized >= 1 || f.initial)) return kNameScoreMixed;
    if (!f.given && f.count == 1 && (chain[0].kind == K::Surname || chain[0].kind == K::Title)) return std::nullopt;
    if (!f.given) return f.name ? std::optional<double>(kNameScoreWeak) : std::nullopt;
    if (f.count == 1 && is_sentence_start(text, chain[0].start)) return std::nullopt;
    if (f.count == 1 && is_all_caps(chain[0].text) && name_text::char_count(chain[0].text) >= 3) return std::nullopt;
    return kNameScoreWeak;
  }
  if (f.title) return kNameScoreTitled;
  if (f.suffix || f.connector || f.names >= 2 || f.non_western >= 2) return kNameScoreStrong;
  if (f.capitalized == 0 && !f.initial) return single_token_score(text, f, chain, mode);
  if (f.common) return single_token_score(text, f, chain, mode);
  return kNameScoreStrong;
}

}  // namespace

std::expected<Findings, CoreError> find_name_chains(const NameCorpusData& data, std::string_view text,
                                                    std::span<const NameToken> tokens, NameCorpusMode mode) {
  Findings findings;
  std::vector<bool> used(tokens.size(), false);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const K kind = tokens[i].kind;
    if (used[i] || kind == K::Suffix || kind == K::Capitalized || kind == K::Other) continue;
    std::size_t last = i;  // the chain is tokens [i, last]
    for (std::size_t j = i + 1; j < tokens.size(); ++j) {
      if (j - i >= kMaxChainTokens) break;
      if (!joins(text, tokens[last], tokens[j])) break;
      last = j;
    }
    const std::span<const NameToken> chain = tokens.subspan(i, last - i + 1);
    const std::optional<double> score = score_chain(data, text, chain, mode);
    if (!score) continue;
    // Only chains with non-Western evidence reach here in supplemental mode;
    // they must also be strong.
    if (mode == NameCorpusMode::Supplemental && *score < kNameScoreStrong) continue;
    const std::size_t start = chain.front().start;
    const std::size_t end = chain.back().end;
    if (start > end || end > text.size()) {
      return std::unexpected(CoreError::static_data_field_invalid(name_text::kChainSpanErrors.boundary_field,
                                                                  std::string(name_text::kChainSpanErrors.boundary_message)));
    }
    if (tokens_have_word_in_set(data, chain)) continue;
    auto finding = name_text::make_name_finding(text, start, end, *score, name_text::kChainSpanErrors);
    if (!finding) return std::unexpected(std::move(finding.error()));
    findings.push_back(std::move(*finding));
    for (std::size_t k = i; k <= last; ++k) used[k] = true;
  }
  return findings;
}

}  // namespace vk::core
