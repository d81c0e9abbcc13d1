// The name-corpus detector: its gate and run in the detector table, and the
// pass of seven timed stages behind them.
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include <vk/core/name_corpus.hpp>
#include <vk/text/span.hpp>

#include "name_text.hpp"

namespace vk::core {

using name_text::char_at;

namespace name_text {

constexpr std::string_view kPersonLabel = "person";

std::expected<Finding, CoreError> make_name_finding(std::string_view text, std::size_t start, std::size_t end,
                                                    double score, const SpanErrorFields& errors) {
  if (!vk::text::is_valid_span(text, start, end)) {
    return std::unexpected(
        CoreError::static_data_field_invalid(errors.boundary_field, std::string(errors.boundary_message)));
  }
  constexpr std::size_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();
  if (start > kMaxOffset) {
    return std::unexpected(CoreError::static_data_field_invalid(errors.start_field, "offset exceeds u32 range"));
  }
  if (end > kMaxOffset) {
    return std::unexpected(CoreError::static_data_field_invalid(errors.end_field, "offset exceeds u32 range"));
  }
  Finding finding;
  finding.label = std::string(kPersonLabel);
  finding.text = std::string(text.substr(start, end - start));
  finding.score = score;
  finding.start = static_cast<std::uint32_t>(start);
  finding.end = static_cast<std::uint32_t>(end);
  finding.source = FindingSource::Regex;
  return finding;
}


// Sorted by start, longer first at equal starts; a finding that starts
// before the end of the last kept one is dropped.
Findings drop_overlaps(Findings findings) {
  const auto before = [](const Finding& a, const Finding& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.end > b.end;
  };
  // The chains come in text order: most lists are in this order already,
  // and a stable sort leaves such a list as it is.
  if (!std::is_sorted(findings.begin(), findings.end(), before))
    std::stable_sort(findings.begin(), findings.end(), before);
  Findings kept;
  kept.reserve(findings.size());
  for (Finding& f : findings) {
    if (kept.empty() || f.start >= kept.back().end) kept.push_back(std::move(f));
  }
  return kept;
}

// Drops every finding that a deny-list finding of the same label covers.
Findings drop_deny_listed(Findings findings, std::span<const Finding> deny_list_findings) {
  // Texts where the deny list names many people and the corpus none are
  // common: nothing to drop, and no list of covers to build and sort.
  if (findings.empty()) return findings;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> covers;
  for (const Finding& d : deny_list_findings) {
    if (d.label == kPersonLabel) covers.emplace_back(d.start, d.end);
  }
  if (covers.empty()) return findings;
  // The deny list gives its findings in text order: most lists are sorted
  // already.
  if (!std::is_sorted(covers.begin(), covers.end())) std::sort(covers.begin(), covers.end());
  const auto by_start = [](const Finding& a, const Finding& b) { return a.start < b.start; };
  if (std::is_sorted(findings.begin(), findings.end(), by_start)) {
    // The findings in order of start (as the dedupe stage leaves them): the
    // covers that start at or before each one are taken in one sweep, with
    // the largest end among them.
    std::size_t taken = 0;
    std::uint32_t reach = 0;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < findings.size(); ++k) {
      Finding& f = findings[k];
      for (; taken < covers.size() && covers[taken].first <= f.start; ++taken) reach = std::max(reach, covers[taken].second);
      if (f.label == kPersonLabel && taken > 0 && reach >= f.end) continue;
      if (kept != k) findings[kept] = std::move(f);
      ++kept;
    }
    findings.erase(findings.begin() + static_cast<std::ptrdiff_t>(kept), findings.end());
    return findings;
  }
  // reach[k]: the largest end among covers[0..k].
  std::vector<std::uint32_t> reach(covers.size());
  std::uint32_t best = 0;
  for (std::size_t k = 0; k < covers.size(); ++k) reach[k] = best = std::max(best, covers[k].second);
  std::erase_if(findings, [&](const Finding& f) {
    const auto after = std::upper_bound(covers.begin(), covers.end(), f.start,
                                        [](std::uint32_t s, const auto& c) { return s < c.first; });
    const auto count = static_cast<std::size_t>(after - covers.begin());
    return f.label == kPersonLabel && count > 0 && reach[count - 1] >= f.end;
  });
  return findings;
}

}  // namespace name_text

namespace {

// CJK names are two to four ideographs; shorter and longer runs are words.
constexpr std::size_t kMinCjkNameChars = 2;
constexpr std::size_t kMaxCjkNameChars = 4;
// A text of at least this many characters with at least this share (in
// percent) of ideographs is CJK text, where a run of ideographs says nothing.
constexpr std::uint64_t kCjkTextMinChars = 100;
constexpr std::uint64_t kCjkTextMinPercent = 15;

struct ByteSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};

// Stage timer: records a stage's count and time into the stats.
class StageClock {
 public:
  explicit StageClock(NameCorpusStats& stats) : stats_(&stats) {}
  void start() { started_ = MonotonicClock::now(); }
  void stop(NameCorpusStage stage, std::uint64_t count) {
    (*stats_)[static_cast<std::size_t>(stage)] = {count, elapsed_us_since(started_)};
  }

 private:
  NameCorpusStats* stats_;
  MonotonicClock::time_point started_{};
};

std::expected<Findings, CoreError> detect_cjk_names(const NameCorpusData& data, std::string_view text) {
  Findings findings;
  if (data.cjk_surname_starters.empty()) return findings;
  std::uint64_t chars = 0;
  std::uint64_t ideographs = 0;
  std::vector<ByteSpan> runs;
  std::size_t run_start = 0;
  std::size_t run_chars = 0;
  const auto close_run = [&](std::size_t end) {
    if (run_chars >= kMinCjkNameChars && run_chars <= kMaxCjkNameChars) runs.push_back({run_start, end});
    run_chars = 0;
  };
  for (std::size_t i = 0; i < text.size();) {
    // An ASCII character is no ideograph: it only ends a run. A run of them
    // is counted eight bytes at a time.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      if (run_chars != 0) close_run(i);
      const std::size_t from = i++;
      for (std::uint64_t x; i + 8 <= text.size(); i += 8) {
        std::memcpy(&x, text.data() + i, 8);
        if ((x & 0x8080808080808080ull) != 0) break;
      }
      while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
      chars += i - from;
      continue;
    }
    // A lead from 0xC2 to 0xDF and a continuation byte are one character
    // below U+0800, far below the ideographs: counted without decoding
    // (letters with marks, Greek, Cyrillic: most characters past ASCII).
    if (const auto lead = static_cast<unsigned char>(text[i]);
        lead >= 0xC2 && lead <= 0xDF && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      ++chars;
      if (run_chars != 0) close_run(i);
      i += 2;
      continue;
    }
    const auto d = char_at(text, i);
    ++chars;
    if (is_cjk_ideograph(d.cp)) {
      ++ideographs;
      if (run_chars == 0) run_start = i;
      ++run_chars;
    } else if (run_chars != 0) {
      close_run(i);
    }
    i += d.len;
  }
  if (run_chars != 0) close_run(text.size());

  const std::uint64_t needed = std::max<std::uint64_t>(1, (kCjkTextMinPercent * chars + 99) / 100);
  if (chars >= kCjkTextMinChars && ideographs >= needed) return findings;

  for (const ByteSpan& run : runs) {
    if (!vk::unicode::is_char_boundary(text, run.start) || !vk::unicode::is_char_boundary(text, run.end)) {
      return std::unexpected(CoreError::static_data_field_invalid(name_text::kCjkSpanErrors.boundary_field,
                                                                  std::string(name_text::kCjkSpanErrors.boundary_message)));
    }
    const std::string_view name = text.substr(run.start, run.end - run.start);
    if (data.cjk_non_person_terms.contains(name)) continue;
    if (!data.cjk_surname_starters.contains(char_at(name, 0).cp)) continue;
    if (has_word_in_set(data, name)) continue;
    auto finding = name_text::make_name_finding(text, run.start, run.end, kNameScoreTitled, name_text::kCjkSpanErrors);
    if (!finding) return std::unexpected(std::move(finding.error()));
    findings.push_back(std::move(*finding));
  }
  return findings;
}

void record_stage_events(DiagnosticsCollector& collector, const NameCorpusStats& stats, std::uint64_t text_bytes) {
  for (std::size_t s = 0; s < kNameCorpusStageCount; ++s) {
    DiagnosticsEvent event;
    event.kind = EventDetailKind::StageSummary;
    event.code = kNameCorpusStageEvents[s];
    event.count = stats[s].count;
    event.elapsed_us = stats[s].elapsed_us;
    event.input_bytes = text_bytes;
    collector.events.push_back(std::move(event));
  }
}

}  // namespace

bool is_cjk_ideograph(char32_t cp) noexcept {
  if (cp < 0x3400) return false;
  if (cp <= 0xFFFF) {
    return (cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF);
  }
  // Extensions B to F are contiguous (U+20000-U+2EBEF but for the gap after
  // B); G and H follow at U+30000.
  return (cp >= 0x20000 && cp <= 0x2A6DF) || (cp >= 0x2A700 && cp <= 0x2EBEF) || (cp >= 0x30000 && cp <= 0x3134F);
}

std::expected<NameCorpusResult, CoreError> detect_name_corpus(const NameCorpusData& data, std::string_view text,
                                                              NameCorpusMode mode,
                                                              std::span<const Finding> deny_list_findings) {
  NameCorpusResult result;
  StageClock clock(result.stats);

  clock.start();
  auto cjk = detect_cjk_names(data, text);
  if (!cjk) return std::unexpected(std::move(cjk.error()));
  clock.stop(NameCorpusStage::Cjk, cjk->size());

  Findings findings = std::move(*cjk);
  // The word runs that are classified and chained, in text order: every
  // word in full mode; in supplemental mode the windows around the seeds,
  // found while the words are split (the seed stage's time is the split's).
  std::vector<std::vector<NameWord>> segments;
  if (mode == NameCorpusMode::Full) {
    clock.start();
    segments.push_back(split_name_words(text));
    clock.stop(NameCorpusStage::Segment, segments.back().size());
    clock.start();
    clock.stop(NameCorpusStage::Seed, 0);
  } else {
    clock.start();
    SeedSegments seeded = find_seed_segments(data, text);
    clock.stop(NameCorpusStage::Segment, seeded.word_count);
    clock.start();
    clock.stop(NameCorpusStage::Seed, seeded.seed_count);
    segments = std::move(seeded.segments);
  }

  if (!segments.empty()) {
    clock.start();
    std::vector<std::vector<NameToken>> tokens;
    tokens.reserve(segments.size());
    LineShapeCache cache;
    std::uint64_t token_count = 0;
    for (const std::vector<NameWord>& segment : segments) {
      tokens.push_back(classify_name_tokens(data, text, segment, cache));
      token_count += tokens.back().size();
    }
    clock.stop(NameCorpusStage::Classify, token_count);

    clock.start();
    std::uint64_t chain_count = 0;
    for (const std::vector<NameToken>& segment_tokens : tokens) {
      auto chains = find_name_chains(data, text, segment_tokens, mode);
      if (!chains) return std::unexpected(std::move(chains.error()));
      chain_count += chains->size();
      std::move(chains->begin(), chains->end(), std::back_inserter(findings));
    }
    clock.stop(NameCorpusStage::Chains, chain_count);
  }

  clock.start();
  findings = name_text::drop_overlaps(std::move(findings));
  clock.stop(NameCorpusStage::Dedupe, findings.size());

  clock.start();
  findings = name_text::drop_deny_listed(std::move(findings), deny_list_findings);
  clock.stop(NameCorpusStage::Filter, findings.size());

  result.findings = std::move(findings);
  return result;
}

std::expected<bool, CoreError> gate_name_corpus_detector(const DetectorContext& ctx) {
  auto data = ctx.name_corpus_data();
  if (!data) return std::unexpected(std::move(data.error()));
  return *data != nullptr;
}

std::expected<DetectorOutput, CoreError> run_name_corpus_detector(const DetectorContext& ctx,
                                                                  const DependencyView& dependencies,
                                                                  DiagnosticsCollector* collector) {
  const auto started = MonotonicClock::now();
  auto data = ctx.name_corpus_data();
  if (!data) return std::unexpected(std::move(data.error()));
  if (*data == nullptr) {
    if (collector != nullptr) {
      const auto text = ctx.full_text();
      record_stage_events(*collector, NameCorpusStats{}, text ? text->size() : 0);
    }
    return emit_rule_findings({}, elapsed_us_since(started));
  }
  auto text = ctx.full_text();
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto ok = ctx.require(InputId::DenyListEntities); !ok) return std::unexpected(std::move(ok.error()));
  auto deny_list = dependencies.findings_of(DetectorId::DenyList);
  if (!deny_list) return std::unexpected(std::move(deny_list.error()));

  auto found = detect_name_corpus(**data, *text, (*data)->mode, *deny_list);
  if (!found) return std::unexpected(std::move(found.error()));
  if (collector != nullptr) record_stage_events(*collector, found->stats, text->size());
  return emit_rule_findings(std::move(found->findings), elapsed_us_since(started));
}

}  // namespace vk::core
