#include <vk/core/support/trigger.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <vk/core/diagnostics.hpp>
#include <vk/text/letters.hpp>

#include "text.hpp"

namespace vk::core {

std::optional<std::size_t> match_prefix(const PatternMatcher& matcher, std::string_view text) {
  if (const auto* regex = std::get_if<CompiledRegex>(&matcher.engine)) {
    auto m = regex->search(vk::regex::Input(text, 0, text.size(), vk::regex::Anchored::Yes));
    if (!m) return std::nullopt;
    return m->end;
  }
  const auto& program = std::get<vk::regex_set::BacktrackProgram>(matcher.engine);
  const auto result = program.match_at(text, 0);
  if (result.kind != vk::regex_set::BacktrackResult::Kind::Match) return std::nullopt;
  return result.end;
}

namespace {

using CacheKey = std::pair<std::string, std::optional<std::string>>;

bool has_flag_i(const std::optional<std::string>& flags) {
  return flags && flags->find('i') != std::string::npos;
}

// The compile caches of one build: equal (pattern, flags) pairs share one
// compiled expression.
struct TriggerCompiler {
  std::map<CacheKey, std::shared_ptr<const PatternMatcher>> strategies;
  std::map<CacheKey, std::shared_ptr<const CompiledRegex>> validations;

  // Linear-time engine first; any refusal (look-around, back-references, the
  // size limit) falls back to the backtracking engine, whose error decides.
  std::expected<std::shared_ptr<const PatternMatcher>, CoreError> strategy(
      config::trigger_strategy::MatchPattern& mp) {
    std::string anchored = "^(?:" + mp.pattern + ")";
    CacheKey key{std::move(anchored), std::move(mp.flags)};
    if (auto it = strategies.find(key); it != strategies.end()) return it->second;
    const std::string source = has_flag_i(key.second) ? "(?i:" + key.first + ")" : key.first;
    std::shared_ptr<const PatternMatcher> matcher;
    if (auto linear = vk::regex::Regex::compile(source)) {
      matcher = std::make_shared<const PatternMatcher>(PatternMatcher{std::move(*linear)});
    } else {
      auto backtrack = vk::regex_set::BacktrackProgram::compile(source, kTriggerBacktrackLimit);
      if (!backtrack) return std::unexpected(CoreError::search_failed(SearchKind::Regex, backtrack.error().message()));
      std::optional<vk::regex_set::SubjectClasses> classes = backtrack->subject_classes();
      std::array<std::uint8_t, 128> ascii_walk{};
      if (classes) ascii_walk = ascii_walk_table(*classes);
      matcher = std::make_shared<const PatternMatcher>(
          PatternMatcher{std::move(*backtrack), std::move(classes), ascii_walk});
    }
    strategies.emplace(std::move(key), matcher);
    return matcher;
  }

  // Linear-time engine only.
  std::expected<std::shared_ptr<const CompiledRegex>, CoreError> validation(
      config::trigger_validation::MatchesPattern& mp) {
    CacheKey key{std::move(mp.pattern), std::move(mp.flags)};
    if (auto it = validations.find(key); it != validations.end()) return it->second;
    vk::regex::Options options;
    options.case_insensitive = has_flag_i(key.second);
    auto compiled = vk::regex::Regex::compile(key.first, options);
    if (!compiled) return std::unexpected(CoreError::search_failed(SearchKind::Regex, compiled.error().to_string()));
    auto shared = std::make_shared<const CompiledRegex>(std::move(*compiled));
    validations.emplace(std::move(key), shared);
    return shared;
  }
};

std::expected<TriggerRule, CoreError> build_rule(config::BindingTriggerRule& in, TriggerCompiler& compiler) {
  TriggerRule rule;
  if (auto* mp = std::get_if<config::trigger_strategy::MatchPattern>(&in.strategy)) {
    auto matcher = compiler.strategy(*mp);
    if (!matcher) return std::unexpected(matcher.error());
    rule.strategy = trigger::MatchPattern{std::move(*matcher)};
  } else {
    std::visit(
        [&](auto& s) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, config::trigger_strategy::MatchPattern>)
            rule.strategy = std::move(s);
        },
        in.strategy);
  }
  rule.validations.reserve(in.validations.size());
  for (auto& v : in.validations) {
    if (auto* mp = std::get_if<config::trigger_validation::MatchesPattern>(&v)) {
      auto regex = compiler.validation(*mp);
      if (!regex) return std::unexpected(regex.error());
      rule.validations.emplace_back(trigger::MatchesPattern{std::move(*regex)});
    } else {
      std::visit(
          [&](auto& x) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, config::trigger_validation::MatchesPattern>)
              rule.validations.emplace_back(std::move(x));
          },
          v);
    }
  }
  rule.trigger = std::move(in.trigger);
  rule.label = std::move(in.label);
  rule.include_trigger = in.include_trigger;
  return rule;
}

void drop_empty(std::vector<std::string>& words) {
  std::erase_if(words, [](const std::string& w) { return w.empty(); });
}

// For the lists the detector compares with lower-cased text.
void lowercase_all(std::vector<std::string>& words) {
  drop_empty(words);
  for (std::string& w : words) w = support_text::lowercase(w);
}

}  // namespace

std::array<std::uint8_t, 128> ascii_walk_table(const vk::regex_set::SubjectClasses& classes) {
  std::array<std::uint8_t, 128> table{};
  for (std::size_t c = 0; c < table.size(); ++c) {
    const std::uint16_t id = classes.ascii[c];
    // 0x7F, untested, would spell kAsciiWalkSlow: it takes the slow way too.
    if (id >= PatternMatcher::kAsciiWalkUntested - 1) {
      table[c] = PatternMatcher::kAsciiWalkSlow;
    } else {
      const bool untested = id < classes.tested.size() && !classes.tested[id];
      table[c] = static_cast<std::uint8_t>(id | (untested ? PatternMatcher::kAsciiWalkUntested : 0));
    }
  }
  return table;
}

OrganizationTermBuckets bucket_organization_terms(std::span<const std::string> terms) {
  OrganizationTermBuckets out;
  out.all_letters.resize(terms.size());
  out.bucket_starts.assign(OrganizationTermBuckets::kBuckets + 1, 0);
  out.pair_openings.assign(OrganizationTermBuckets::kPairBits / 64, 0);
  const auto bucket_of = [](const std::string& term) {
    return OrganizationTermBuckets::bucket_of(static_cast<unsigned char>(term[0]), static_cast<unsigned char>(term[1]));
  };
  for (std::uint32_t i = 0; i < terms.size(); ++i) {
    const std::string& term = terms[i];
    if (term.empty()) continue;
    out.all_letters[i] = vk::text::all_alphabetic_letters(term);
    if (term.size() == 1) {
      out.one_byte.push_back(i);
    } else {
      ++out.bucket_starts[bucket_of(term) + 1];
      const std::size_t pair =
          OrganizationTermBuckets::pair_of(static_cast<unsigned char>(term[0]), static_cast<unsigned char>(term[1]));
      out.pair_openings[pair / 64] |= std::uint64_t{1} << (pair % 64);
    }
  }
  for (std::size_t b = 0; b < OrganizationTermBuckets::kBuckets; ++b) out.bucket_starts[b + 1] += out.bucket_starts[b];
  out.by_pair.resize(out.bucket_starts.back());
  std::vector<std::uint32_t> filled(out.bucket_starts.begin(), out.bucket_starts.end() - 1);
  for (std::uint32_t i = 0; i < terms.size(); ++i) {
    if (terms[i].size() >= 2) out.by_pair[filled[bucket_of(terms[i])]++] = i;
  }
  return out;
}

KeywordOpenings group_keywords_by_opening(std::span<const std::string> keywords) {
  KeywordOpenings out;
  for (const std::string& k : keywords) {
    out.longest = std::max(out.longest, k.size());
    if (!k.empty()) ++out.opening_at[static_cast<unsigned char>(k.front()) + 1];
  }
  for (std::size_t b = 1; b < out.opening_at.size(); ++b) out.opening_at[b] += out.opening_at[b - 1];
  out.by_opening.resize(out.opening_at.back());
  std::array<std::uint32_t, 256> next;
  std::copy_n(out.opening_at.begin(), next.size(), next.begin());
  for (std::uint32_t i = 0; i < keywords.size(); ++i) {
    if (!keywords[i].empty()) out.by_opening[next[static_cast<unsigned char>(keywords[i].front())]++] = i;
  }
  return out;
}

PartOutcome<TriggerData> build_trigger_data(std::optional<CoreTriggerData> section) {
  const auto start = MonotonicClock::now();
  SupportPart<TriggerData> part;
  if (section) {
    part.item_count = section->rules.size();
    auto data = std::make_shared<TriggerData>();
    {
      TriggerCompiler compiler;
      data->rules.reserve(section->rules.size());
      for (config::BindingTriggerRule& in : section->rules) {
        auto rule = build_rule(in, compiler);
        if (!rule) return std::unexpected(rule.error());
        data->rules.push_back(std::move(*rule));
      }
    }
    std::erase_if(section->post_nominals,
                  [](const std::string& w) { return support_text::trim_white_space(w).empty(); });
    drop_empty(section->sentence_terminal_currency_terms);
    drop_empty(section->phone_extension_labels);
    drop_empty(section->number_markers);
    drop_empty(section->number_labels);
    drop_empty(section->person_field_labels);
    lowercase_all(section->address_stop_keywords);
    lowercase_all(section->party_position_terms);
    static_cast<config::TriggerWordLists&>(*data) = std::move(static_cast<config::TriggerWordLists&>(*section));
    data->organization_terms = bucket_organization_terms(data->legal_form_suffixes);
    data->address_stop_keyword_openings = group_keywords_by_opening(data->address_stop_keywords);
    data->party_position_term_openings = group_keywords_by_opening(data->party_position_terms);
    part.data = std::move(data);
  }
  part.elapsed_us = elapsed_us_since(start);
  return part;
}

}  // namespace vk::core
