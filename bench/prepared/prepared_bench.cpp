// Prepared search: build time of the engine families, and the family search
// on one thread against one thread per family, on the same prepared search
// and the same text, with a check that both return the same matches.
//
//   prepared_bench [--rounds N] [--text-bytes N] [--deny-list N]
//
// Prints one JSON object: medians and spreads in microseconds, the speed-up,
// match counts and peak resident memory.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vk/config.hpp"
#include "vk/prepared/prepared_search.hpp"
#include "vk/prepared/section_loading.hpp"
#include "vk/prepared/family_search.hpp"

#include "../../prepared/src/family_search_internal.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The defaults give 9 search rounds over 1 MiB of text, 1048576 bytes, with 20000 deny-list
// entries. The number of builds is derived from rounds in main.
struct Options {
  int rounds = 9;
  std::size_t text_bytes = 1 << 20;
  std::size_t deny_list = 20000;
};

// The generators below index these tables with literal moduli, 16 for both name tables and 20 for
// kFiller. A change in a table's length needs the same change in make_config and make_text, or an
// index runs past the end or leaves entries unused.
const char* kFirst[] = {"Anna", "Jan", "Petra", "Lukas", "Marie", "Tomáš", "Zoë", "José", "Ælfred", "Łucja",
                        "Søren", "Mário", "Chloé", "Björn", "Ewa", "Noah"};
const char* kLast[] = {"Novák", "Müller", "García", "Dvořák", "Kowalski", "Smith", "Jensen", "Rossi",
                       "Öztürk", "Silva", "Dubois", "Nagy", "Horvat", "Popescu", "Berg", "Meyer"};
const char* kFiller[] = {"the", "contract", "between", "parties", "shall", "be", "signed", "on", "behalf", "of",
                         "smlouva", "mezi", "stranami", "für", "die", "Gesellschaft", "société", "entre", "y", "la"};

// Escapes only the quote and the backslash and copies other bytes as they are, so UTF-8 passes
// through unchanged. A control character would pass raw and make the JSON invalid; the strings
// given to it here contain none.
std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A configuration shaped like an assembled one: identifier regexes, legal
// forms, trigger phrases, custom regexes and a whole-word deny list.
std::string make_config(std::size_t deny_list) {
  // These patterns are already escaped for JSON: in a raw string the two backslashes stay two, and
  // the JSON parser reduces them to the one the regex needs. They are therefore inserted without
  // json_string, which would double them again.
  const std::vector<std::string> regexes = {
      R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,})", R"(\\+?[0-9]{3}[ -]?[0-9]{3}[ -]?[0-9]{3,4})",
      R"([A-Z]{2}[0-9]{2}(?: ?[0-9A-Z]{4}){3,7})",          R"([0-9]{1,2}\\.[0-9]{1,2}\\.[0-9]{4})",
      R"([0-9]{6}/[0-9]{3,4})",                             R"(https?://[^ ]+)",
      R"([0-9]{3} [0-9]{2})",                               R"((?i)\\bIČO:? ?[0-9]{8})"};
  const std::vector<std::string> suffixes = {"GmbH", "AG", "s.r.o.", "a.s.", "Ltd", "Inc.", "S.A.", "SARL", "B.V.",
                                             "Sp. z o.o.", "Oy", "AB", "KG", "LLC", "plc", "S.p.A."};
  const std::vector<std::string> triggers = {"jméno:", "name:", "director:", "jednatel:", "address:", "bydliště:",
                                             "represented by", "zastoupená"};
  std::string j = "{\"regex_patterns\":[";
  std::size_t n = 0;
  // The postfix increment yields zero for the first regex only, so only that one has no comma
  // before it. The suffixes and triggers that follow always write a comma, which relies on the
  // regex list not being empty.
  for (const auto& r : regexes) j += std::string(n++ ? "," : "") + "{\"kind\":\"regex\",\"pattern\":\"" + r + "\"}";
  for (const auto& s : suffixes) j += ",{\"kind\":\"literal\",\"pattern\":" + json_string(s) + "}";
  for (const auto& t : triggers)
    j += ",{\"kind\":\"literal-with-options\",\"pattern\":" + json_string(t) + ",\"case_insensitive\":true}";
  // This is an ordinary string literal, so four backslashes here become two in the JSON and one in
  // the regex. The two patterns must stay in step with the custom_regex slice, 0 to 2, and with
  // the two custom_regex_meta entries below.
  j += "],\"custom_regex_patterns\":[{\"kind\":\"regex\",\"pattern\":\"CASE-[0-9]{6}\"},"
       "{\"kind\":\"regex\",\"pattern\":\"(?i)ref\\\\.? ?[0-9]{4,}\"}],\"literal_patterns\":[";
  // The fixed seed makes repeated runs search for the same deny list. The index appended to each
  // surname keeps the entries distinct even when the same pair of names is drawn twice.
  std::mt19937 rng(7);
  for (std::size_t i = 0; i < deny_list; ++i)
    j += std::string(i ? "," : "") + "{\"kind\":\"literal\",\"pattern\":" +
         json_string(std::string(kFirst[rng() % 16]) + " " + kLast[rng() % 16] + std::to_string(i)) + "}";
  j += "],\"literal_options\":{\"literal_whole_words\":true,\"literal_case_insensitive\":true},";
  // The slices are half-open ranges into regex_patterns, in the order the three lists were
  // appended. With 8 regexes, 16 suffixes and 8 triggers they are 0 to 8, 8 to 24 and 24 to 32.
  // The custom_regex slice counts from zero again because it refers to a separate array.
  const std::size_t r = regexes.size(), s = suffixes.size(), t = triggers.size();
  j += "\"slices\":{\"regex\":{\"start\":0,\"end\":" + std::to_string(r) + "},\"legal_forms\":{\"start\":" +
       std::to_string(r) + ",\"end\":" + std::to_string(r + s) + "},\"triggers\":{\"start\":" + std::to_string(r + s) +
       ",\"end\":" + std::to_string(r + s + t) + "},\"custom_regex\":{\"start\":0,\"end\":2}},";
  j += "\"regex_meta\":[";
  for (std::size_t i = 0; i < r; ++i) j += std::string(i ? "," : "") + "{\"label\":\"id\",\"score\":1}";
  j += "],\"custom_regex_meta\":[{\"label\":\"case\",\"score\":1},{\"label\":\"ref\",\"score\":1}],";
  j += "\"legal_form_data\":{\"suffixes\":[";
  for (std::size_t i = 0; i < s; ++i) j += std::string(i ? "," : "") + json_string(suffixes[i]);
  j += "],\"detection_only_suffixes\":[],\"institutional_heads\":[],\"institutional_complement_heads\":[],"
       "\"institutional_complement_starters\":[],\"institutional_complement_connectors\":[],"
       "\"institutional_generic_words\":[],\"institutional_prefix_generic_words\":[]},";
  // One rule is written per trigger, in the order of the trigger slice.
  j += "\"trigger_data\":{\"rules\":[";
  for (std::size_t i = 0; i < t; ++i)
    j += std::string(i ? "," : "") + "{\"trigger\":" + json_string(triggers[i]) +
         ",\"label\":\"person\",\"strategy\":{\"type\":\"to-end-of-line\"},\"validations\":[],\"include_trigger\":false}";
  j += "]}}";
  return j;
}

// Sparse multilingual prose with names, companies, identifiers and the
// characters the search normalizes.
std::string make_text(std::size_t bytes) {
  // A seed of its own keeps the text independent of the deny-list length, so runs with different
  // lists search the same text.
  std::mt19937 rng(11);
  std::string t;
  // Whole pieces are appended until the size is reached, so the text can exceed the request by
  // part of one piece. The report prints the real size. A request of zero gives an empty text.
  while (t.size() < bytes) {
    // Six of the 40 values pick a special piece and the other 34, about 85 percent, a filler word.
    // A generated name equals a deny-list entry only if first name, surname and number all agree,
    // roughly one time in 256 when the number has an entry.
    const unsigned k = rng() % 40;
    if (k == 0)
      t += std::string(kFirst[rng() % 16]) + " " + kLast[rng() % 16] + std::to_string(rng() % 20000) + " ";
    else if (k == 1)
      t += "Acme Holding s.r.o.\u00A0";
    else if (k == 2)
      t += "jan.novak@example.cz ";
    else if (k == 3)
      t += "+420 601 234 567 \u2014 ";
    else if (k == 4)
      t += "Jednatel: Petr Dvořák, ";
    else if (k == 5)
      t += "\u201CCASE-123456\u201D ";
    else
      t += std::string(kFiller[rng() % 20]) + " ";
  }
  return t;
}

struct Stats {
  double median = 0, min = 0, max = 0;
};
// Takes a copy, so the caller's samples keep their order. The sample must not be empty. For an
// even count the median is the upper of the two middle values: of four samples, the one at index
// 2.
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Adds up the matches of the three families for the report; agreement between the two searches is
// tested on the lists themselves.
std::size_t total(const vk::prepared::FamilySearchResult& r) {
  return r.regex_matches.size() + r.custom_regex_matches.size() + r.literal_matches.size();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // Arguments are read as pairs, so an unknown option is skipped together with its value, and a
  // last option without a value is ignored. Rounds are raised to at least 1, which keeps every
  // sample list non-empty for stats.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rounds")) o.rounds = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--text-bytes")) o.text_bytes = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--deny-list")) o.deny_list = std::strtoull(argv[i + 1], nullptr, 10);
  }
  const std::string config_json = make_config(o.deny_list);
  const std::string text = make_text(o.text_bytes);

  std::vector<double> build_us;
  std::optional<vk::prepared::PreparedSearchLoad> loaded;
  // Builds a third as often as it searches, but at least once: 9 rounds give 3 builds, 2 rounds
  // give 1. Hence loaded always holds a value after the loop.
  for (int r = 0; r < std::max(1, o.rounds / 3); ++r) {
    // The conversion below consumes the parsed configuration by move, so each round parses again.
    // The clock starts after this step, which leaves JSON parsing out of the build time.
    auto parsed = vk::config::parse_prepared_search_config_json(config_json);
    if (!parsed) {
      std::fprintf(stderr, "config: %s\n", parsed.error().to_string().c_str());
      return 1;
    }
    const auto start = Clock::now();
    auto core = vk::prepared::convert_binding_search_config(std::move(*parsed));
    if (!core) return std::fprintf(stderr, "%s\n", core.error().message().c_str()), 1;
    auto load = vk::prepared::load_prepared_search_sections(std::move(*core));
    if (!load) return std::fprintf(stderr, "%s\n", load.error().message().c_str()), 1;
    build_us.push_back(micros_since(start));
    // The assignment comes after the sample is taken, so replacing the previous load is not timed.
    // That load is still held while the next one is built, which counts towards the peak memory
    // reported at the end.
    loaded = std::move(*load);
  }

  std::vector<double> sequential_us, threaded_us;
  std::size_t matches = 0;
  // Each round times both modes back to back on the same loaded core, so slow drift of the machine
  // affects both alike. The results are checked only after both clocks have stopped.
  for (int r = 0; r < o.rounds; ++r) {
    auto start = Clock::now();
    auto seq = vk::prepared::detail::search_engine_families_with(loaded->core, text, nullptr, false);
    sequential_us.push_back(micros_since(start));
    start = Clock::now();
    auto thr = vk::prepared::detail::search_engine_families_with(loaded->core, text, nullptr, true);
    threaded_us.push_back(micros_since(start));
    if (!seq || !thr) return std::fprintf(stderr, "search failed\n"), 1;
    if (seq->regex_matches != thr->regex_matches || seq->custom_regex_matches != thr->custom_regex_matches ||
        seq->literal_matches != thr->literal_matches) {
      std::fprintf(stderr, "threaded and sequential searches disagree\n");
      return 1;
    }
    matches = total(*seq);
  }
  // Where the sequential time goes: one timed run per family and engine.
  vk::core::DiagnosticsCollector sink;
  (void)vk::prepared::detail::search_engine_families_with(loaded->core, text, &sink, false);
  std::string per_family;
  // Keeps events that carry an elapsed time and no slot, and leaves out normalization. The run
  // that collected them comes after the timed rounds, so diagnostics add nothing to the medians.
  for (const auto& e : sink.events)
    if (!e.slot && e.elapsed_us && e.code != vk::core::EventCode::Normalize)
      per_family += std::string(per_family.empty() ? "" : ", ") + "\"" +
                    std::string(vk::core::event_stage_name(e.code)) + "\": " + std::to_string(*e.elapsed_us);
  // Goes to stderr so that stdout holds just the one JSON object.
  std::fprintf(stderr, "{%s}\n", per_family.c_str());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const Stats b = stats(build_us), s = stats(sequential_us), t = stats(threaded_us);
  // Bytes per microsecond equal millions of bytes per second: 1048576 bytes in 2000 microseconds
  // print as 524.3. The speed-up is sequential over threaded, so 3000 against 1500 gives 2.00, and
  // a value below 1 means threads cost time. Linux reports ru_maxrss in KiB, hence the division by
  // 1024.
  std::printf(
      "{\"text_bytes\": %zu, \"deny_list\": %zu, \"rounds\": %d, \"matches\": %zu,\n"
      " \"build_us\": {\"median\": %.0f, \"min\": %.0f, \"max\": %.0f},\n"
      " \"sequential_us\": {\"median\": %.0f, \"min\": %.0f, \"max\": %.0f},\n"
      " \"threaded_us\": {\"median\": %.0f, \"min\": %.0f, \"max\": %.0f},\n"
      " \"speed_up\": %.2f, \"sequential_mb_per_s\": %.1f, \"peak_rss_mb\": %.1f}\n",
      text.size(), o.deny_list, o.rounds, matches, b.median, b.min, b.max, s.median, s.min, s.max, t.median, t.min,
      t.max, s.median / t.median, text.size() / s.median, usage.ru_maxrss / 1024.0);
  return 0;
}
