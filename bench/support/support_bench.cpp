// Support-data build benchmark: a large generated configuration (every one
// of the nine sections filled: hundreds of thousands of names, thousands of
// trigger, zone and coreference patterns, a long front-coded evidence list)
// built by the parallel frame, against the same nine builders run one after
// another on one thread. Prints per round the median wall time of both, the
// spread, each part's own build time, the slowest part and the ratios
// parallel / slowest part (near 1.0: the frame adds little beyond its
// slowest part) and sequential / parallel (the speed-up). The item counts of
// both builds must agree, or the run fails.
//
//   vk_bench_support [--rounds N] [--scale F]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <vk/core/support_data.hpp>
#include <vk/text/chars.hpp>
#include <vk/prepared/family_build.hpp>

namespace {

using namespace vk::core;
namespace cfg = vk::config;
using Clock = std::chrono::steady_clock;

// Source of all generated words. Every call draws from the one seeded stream, so the same sequence
// of calls repeats the same configuration, while adding, dropping or reordering a call changes all
// the words after it.
struct Words {
  std::mt19937_64 rng{42};
  // A pronounceable word of `n` letters, capitalised when asked.
  std::string word(std::size_t n, bool capital) {
    static const char* kSyllables[] = {"ka", "lo", "mi", "ne", "ra", "su", "to", "vé", "ze", "bru", "ště", "ng"};
    // Length is counted in bytes and whole syllables are appended, so a word may exceed `n`: a
    // request for 5 met by "kalo" and then "ště" (5 bytes) gives 9.
    std::string w;
    while (w.size() < n) w += kSyllables[rng() % 12];
    // Only an ASCII first letter is raised, by the fixed ASCII distance of 32. A word starting
    // with "ště" keeps its small letter, because changing one byte of a two-byte character would
    // break the UTF-8.
    if (capital && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
    return w;
  }
  std::vector<std::string> list(std::size_t count, std::size_t len, bool capital = false) {
    std::vector<std::string> out;
    out.reserve(count);
    // Each word asks for `len` to `len` + 3 bytes. Duplicates are kept, so the list has exactly
    // `count` entries but perhaps fewer distinct words.
    for (std::size_t i = 0; i < count; ++i) out.push_back(word(len + rng() % 4, capital));
    return out;
  }
};

// Writes each token as the hex length of the prefix shared with the token before, a comma, the hex
// length of the rest, a colon and the rest. "kalolo" followed by "kalomi" becomes
// "0,6:kalolo4,2:mi".
std::string front_coded(std::size_t count, Words& g) {
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < count; ++i) tokens.push_back(g.word(6 + g.rng() % 6, false));
  // Sorting puts tokens with a common prefix next to each other, which is what makes the coding
  // short, and std::unique only drops neighbours. The output can therefore hold fewer than `count`
  // tokens.
  std::sort(tokens.begin(), tokens.end());
  tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
  std::string out;
  std::string previous;
  for (const std::string& t : tokens) {
    std::size_t common = 0;
    while (common < previous.size() && common < t.size() && previous[common] == t[common]) ++common;
    // The prefix was compared byte by byte and could end inside a multi-byte character; the cut is
    // moved to a character start so that the stored rest is valid UTF-8 by itself.
    common = vk::text::char_start(t, common);
    char head[40];
    // Two 64-bit values take at most 16 hex digits each, so with comma, colon and terminator the
    // head needs 35 of the 40 bytes.
    std::snprintf(head, sizeof head, "%zx,%zx:", common, t.size() - common);
    out += head;
    out.append(t, common);
    // The next prefix is measured against the full token, not against the rest that was written.
    previous = t;
  }
  return out;
}

SupportDataInputs make_inputs(double scale) {
  Words g;
  // Scales a base count and truncates, so small sections vanish first: at scale 0.01 a base of 50
  // gives 0 entries. Lists written out literally below do not scale.
  auto n = [&](std::size_t base) { return static_cast<std::size_t>(static_cast<double>(base) * scale); };
  SupportDataInputs in;

  vk::prepared::CoreHotwordData hot;
  for (std::size_t i = 0; i < n(2000); ++i)
    hot.rules.push_back(cfg::BindingHotwordRule{g.list(3, 5), {"person"}, 0.1, std::nullopt, 40, 10});
  in.hotword_data = std::move(hot);

  vk::prepared::CoreTriggerData trig;
  for (std::size_t i = 0; i < n(3000); ++i) {
    cfg::BindingTriggerRule r;
    r.trigger = g.word(8, true) + ":";
    r.label = "person";
    // The rules rotate through three shapes: a pattern with a validation pattern, a pattern with a
    // lookahead, and a comma strategy without a pattern. Two thirds of them thus carry a regex.
    if (i % 3 == 0) {
      // The repeat count runs from 1 to 40, as i = 0 gives \d{1} and i = 39 gives \d{40}. With the
      // random tail, this keeps most patterns different from one another.
      r.strategy = cfg::trigger_strategy::MatchPattern{"[A-Z]{2}\\d{" + std::to_string(1 + i % 40) + "}" + g.word(3, false),
                                                       "i"};
      r.validations.push_back(cfg::trigger_validation::MatchesPattern{"^\\p{Lu}\\w+" + g.word(2, false), std::nullopt});
    } else if (i % 3 == 1) {
      r.strategy = cfg::trigger_strategy::MatchPattern{"(?=\\p{Lu})\\w+\\s" + g.word(3, false), std::nullopt};
    } else {
      r.strategy = cfg::trigger_strategy::ToNextComma{{"and"}, 80};
    }
    trig.rules.push_back(std::move(r));
  }
  trig.post_nominals = g.list(n(500), 3);
  in.trigger_data = std::move(trig);

  vk::prepared::CoreLegalFormData lf;
  lf.suffixes = g.list(n(5000), 3, true);
  // The loop goes over pointers to the members because each list is replaced in place; the eight
  // of them get 40000 words at scale 1.
  for (auto* list : {&lf.normalized_boundary_suffixes, &lf.normalized_in_name_words, &lf.normalized_suffix_words,
                     &lf.sentence_verb_indicators, &lf.clause_noun_heads, &lf.connector_words, &lf.institutional_heads,
                     &lf.institutional_generic_words})
    *list = g.list(n(5000), 5);
  for (std::size_t i = 0; i < n(2000); ++i) lf.role_heads.push_back(g.word(6, true) + " " + g.word(7, false));
  lf.lowercase_bridge_words = g.list(n(1000), 3);
  in.legal_form_data = std::move(lf);
  // Read back from `in`, since `lf` was moved from on the line before. The signature builder needs
  // its own copy because the legal-form builder consumes the other one.
  in.role_heads = in.legal_form_data->role_heads;

  cfg::BindingAddressSeedData seed;
  seed.boundary_words = g.list(n(10000), 5, true);
  // Adds as many two-word phrases as there are single words, so the list mixes both kinds and
  // holds 20000 entries at scale 1.
  for (std::size_t i = 0; i < n(10000); ++i) seed.boundary_words.push_back(g.word(3, false) + " " + g.word(6, false));
  seed.br_cep_cue_words = g.list(n(500), 4);
  seed.unit_abbreviations = g.list(n(2000), 3);
  seed.directional_abbreviations = g.list(n(100), 1, true);
  seed.standalone_street = cfg::BindingStandaloneStreetData{g.list(n(5000), 6)};
  in.address_seed_data = std::move(seed);
  in.us_state_abbreviations = {"AL", "AK", "AZ", "CA", "CO", "NY", "TX", "WA"};
  in.document_heading_words = g.list(n(2000), 7);

  cfg::BindingZoneData zone;
  for (std::size_t i = 0; i < n(400); ++i)
    zone.section_heading_patterns.push_back({"^(?:article|section|§)\\s+\\d+\\s+" + g.word(6, false), "im"});
  for (std::size_t i = 0; i < n(100); ++i)
    zone.signing_clauses.push_back({"(?:V|Ve|In)\\s+", "\\s*,?\\s*(?:dne|am|on)", g.list(5, 2)});
  in.zone_data = std::move(zone);

  in.address_context_data = cfg::BindingAddressContextData{g.list(n(10000), 3), g.list(n(10000), 4),
                                                          g.list(n(10000), 4), g.list(n(10000), 6)};

  cfg::BindingCoreferenceData co;
  for (std::size_t i = 0; i < n(300); ++i)
    co.definition_patterns.push_back({"\\((?:hereinafter|" + g.word(6, false) + ")\\s+[\"“]([^\"”]+)[\"”]\\)", "gi"});
  co.role_stop_terms = g.list(n(5000), 6);
  co.legal_form_aliases = g.list(n(5000), 4);
  co.organization_determiners = g.list(n(50), 3);
  in.coreference_data = std::move(co);

  vk::prepared::CoreNameCorpusData names;
  // The largest section: its generated lists add up to 610000 words at scale 1, half a million of
  // them first names and surnames.
  names.first_names = g.list(n(200000), 5, true);
  names.surnames = g.list(n(300000), 6, true);
  names.title_tokens = g.list(n(5000), 3, true);
  names.common_words = g.list(n(50000), 5);
  names.non_western_names = g.list(n(50000), 5, true);
  names.relation_connectors = {"s/o", "d/o", "w/o"};
  names.cjk_surname_starters = {"王", "李", "张", "欧阳"};
  names.organization_terms = g.list(n(5000), 6);
  in.name_corpus_data = std::move(names);

  cfg::BindingSignatureData sig;
  sig.labels = g.list(n(2000), 5);
  sig.person_value_labels = g.list(n(2000), 4);
  sig.person_list_labels = g.list(n(2000), 6);
  sig.contact_field_labels = g.list(n(5000), 8);
  sig.signature_stamp_phrases = g.list(n(2000), 10);
  sig.party_role_name_evidence = front_coded(n(300000), g);
  in.signature_data = std::move(sig);

  // The builder travels with the inputs as a function, and build_sequential calls it through this
  // same member.
  in.hotword_builder = vk::prepared::compile_hotword_matcher;
  return in;
}

// Both vectors are filled in call order and main reads them by part id, so the builders must run
// in the order of SupportDataId.
struct SequentialRun {
  std::vector<std::uint64_t> counts;  // item counts by id
  std::vector<double> ms;             // wall time of each builder by id
};

// The nine builders one after another on this thread.
SequentialRun build_sequential(SupportDataInputs in) {
  SequentialRun run;
  // Joined before any builder runs: the legal-form builder takes these words, and the address seed
  // data they come from is moved away one call later. The copying falls outside the per-part times
  // but inside the total that main measures.
  std::vector<std::string> heading = in.address_seed_data->boundary_words;
  heading.insert(heading.end(), in.document_heading_words.begin(), in.document_heading_words.end());
  auto start = Clock::now();
  auto hot = in.hotword_builder(std::move(in.hotword_data));
  // A failed hotword build is recorded as 0 items and left to the count comparison in main, while
  // the other builders stop the run in `check`.
  run.counts.push_back(hot ? hot->rule_count : 0);
  run.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  // The argument is evaluated before the body starts, so the time since `start` covers the builder
  // call itself. Resetting `start` last opens the interval of the next builder.
  auto check = [&](auto outcome) {
    if (!outcome) {
      std::fprintf(stderr, "sequential build failed: %s\n", outcome.error().message().c_str());
      std::exit(1);
    }
    run.counts.push_back(outcome->item_count);
    run.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    start = Clock::now();
  };
  start = Clock::now();
  check(build_trigger_data(std::move(in.trigger_data)));
  check(build_legal_form_data(std::move(heading), std::move(in.legal_form_data)));
  check(build_address_seed_data(std::move(in.address_seed_data), std::move(in.us_state_abbreviations)));
  // This builder gets a pointer instead of a moved value, so the zone data must stay in `in` for
  // the length of the call.
  check(build_zone_data(&*in.zone_data));
  check(build_address_context_data(std::move(in.address_context_data)));
  check(build_coreference_data(std::move(in.coreference_data)));
  check(build_name_corpus_data(std::move(in.name_corpus_data)));
  check(build_signature_data(std::move(in.signature_data), std::move(in.role_heads)));
  return run;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Works on a copy, so the rounds keep their order for the caller. It needs at least one value,
// which the lower limit of one round guarantees.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  double scale = 1.0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--scale") scale = std::atof(argv[i + 1]);
  }
  // Generated once and copied for every build. Both builds consume their inputs by move, so each
  // needs a fresh copy, and all rounds see the same data.
  const SupportDataInputs master = make_inputs(scale);
  std::vector<double> parallel_ms, sequential_ms, slowest_ms, sum_ms;
  std::vector<std::vector<double>> part_ms(kSupportPartCount), alone_ms(kSupportPartCount);
  std::vector<double> slowest_alone_ms;
  for (int r = 0; r < rounds; ++r) {
    SupportDataInputs a = master;
    SupportDataInputs b = master;  // copies made outside the timed parts
    auto t0 = Clock::now();
    auto built = build_support_data_timed(std::move(a), true);
    parallel_ms.push_back(ms_since(t0));
    if (!built) {
      std::fprintf(stderr, "parallel build failed: %s\n", built.error().message().c_str());
      return 1;
    }
    t0 = Clock::now();
    const SequentialRun sequential = build_sequential(std::move(b));
    // Includes joining the heading words, so this total is somewhat more than the sum of the nine
    // part times.
    sequential_ms.push_back(ms_since(t0));
    const std::vector<std::uint64_t>& counts = sequential.counts;
    double slowest = 0, sum = 0, slowest_alone = 0;
    for (std::size_t id = 0; id < kSupportPartCount; ++id) {
      // The frame reports microseconds; 2500 becomes 2.5 ms, the unit of the sequential times.
      const double ms = static_cast<double>(built->data.elapsed_us(static_cast<SupportDataId>(id))) / 1000.0;
      part_ms[id].push_back(ms);
      alone_ms[id].push_back(sequential.ms[id]);
      slowest_alone = std::max(slowest_alone, sequential.ms[id]);
      // The maximum is taken within the round, so the slowest part may be a different one from
      // round to round.
      slowest = std::max(slowest, ms);
      sum += ms;
      if (counts[id] != built->data.item_count(static_cast<SupportDataId>(id))) {
        // The name is printed through data() with %s, which relies on the part names being
        // null-terminated.
        std::fprintf(stderr, "item counts differ for %s\n", kSupportPartNames[id].data());
        return 1;
      }
    }
    slowest_ms.push_back(slowest);
    slowest_alone_ms.push_back(slowest_alone);
    sum_ms.push_back(sum);
  }
  const auto spread = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.back() - v.front();
  };
  std::printf("support-data build, scale %.2f, %d rounds (median ms; spread max-min)\n", scale, rounds);
  std::printf("  %-27s %9s %12s\n", "part", "in parallel", "alone");
  for (std::size_t id = 0; id < kSupportPartCount; ++id)
    std::printf("  %-27s %9.1f ms %9.1f ms\n", kSupportPartNames[id].data(), median(part_ms[id]), median(alone_ms[id]));
  // Each figure is a median of its own, so the ratios below divide medians and may differ from the
  // median of the per-round ratios.
  const double par = median(parallel_ms), seq = median(sequential_ms), slow = median(slowest_ms);
  std::printf("  parallel build          %9.1f ms  (spread %.1f)\n", par, spread(parallel_ms));
  std::printf("  sequential builders     %9.1f ms  (spread %.1f)\n", seq, spread(sequential_ms));
  std::printf("  slowest part            %9.1f ms  (alone %.1f)\n", slow, median(slowest_alone_ms));
  std::printf("  sum of parts            %9.1f ms\n", median(sum_ms));
  // With 120 ms for the parallel build and 100 ms for the slowest part this prints 1.20. The
  // second figure uses the slowest builder of the sequential run, which had no other builders
  // running beside it.
  std::printf("  parallel / slowest part %9.2f  (vs the slowest part alone %.2f)\n", par / slow,
              par / median(slowest_alone_ms));
  std::printf("  sequential / parallel   %9.2f\n", seq / par);
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in KiB, hence the division by 1024. The peak is that of the whole
  // process, with the master inputs, the copies and both kinds of build.
  std::printf("  peak memory             %9.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
