// Fuzz target: any byte string given as prepared artifacts either fails with
// an error value or decodes into records that write back to the same bytes;
// decoded records handed with a fixed configuration to the prepared search
// build either fail with an error value or restore engines whose search
// returns matches on character boundaries of the searched text.
//
// Seeds: the artifacts of kConfig (what a writer produces for it), so that
// mutations reach the literal automaton and regex container readers too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vk/config.hpp"
#include "vk/prepared/artifacts.hpp"
#include "vk/prepared/section_loading.hpp"
#include "vk/prepared/family_search.hpp"

namespace {

// Every family non-empty: literals with and without whole words, a literal
// family split by options, a lazy regex with a prefilter, fuzzy patterns.
const std::string kConfig = R"({
 "regex_patterns":[{"kind":"regex","pattern":"[0-9]{3}-[0-9]{4}"},
  {"kind":"regex","pattern":"(?i)acme","lazy":true,"prefilter_any":["acme"]},
  {"kind":"literal","pattern":"GmbH"},{"kind":"literal","pattern":"AG"},
  {"kind":"literal-with-options","pattern":"director:","case_insensitive":true}],
 "custom_regex_patterns":[{"kind":"regex","pattern":"x[0-9]y"}],
 "literal_patterns":[{"kind":"literal","pattern":"a b"},
  {"kind":"literal-with-options","pattern":"JANE","case_insensitive":true,"whole_words":true},
  {"kind":"fuzzy","pattern":"quoted","distance":1}],
 "literal_options":{"literal_whole_words":true},
 "slices":{"regex":{"start":0,"end":2},"legal_forms":{"start":2,"end":4},"triggers":{"start":4,"end":5},
  "custom_regex":{"start":0,"end":1}},
 "regex_meta":[{"label":"phone","score":1},{"label":"company","score":1}],
 "custom_regex_meta":[{"label":"custom","score":1,"source_detail":"custom-regex"}],
 "trigger_data":{"rules":[{"trigger":"Director:","label":"person","strategy":{"type":"to-end-of-line"},
  "validations":[],"include_trigger":false}]},
 "legal_form_data":{"suffixes":["GmbH","AG"],"detection_only_suffixes":[],"institutional_heads":["University"],
  "institutional_complement_heads":[],"institutional_complement_starters":[],"institutional_complement_connectors":[],
  "institutional_generic_words":[],"institutional_prefix_generic_words":[]}
})";

const std::string kText = "Acme GmbH, Director: Jane Doe, 555-1234 \u201Cquoted\u201D a b \u00E9t\u00E9 x1y end.";

bool on_boundary(std::string_view t, std::uint32_t at) {
  return at == t.size() || (at < t.size() && (static_cast<unsigned char>(t[at]) & 0xC0) != 0x80);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto decoded = vk::prepared::decode_prepared_search_artifacts(bytes);
  if (!decoded) {
    (void)decoded.error().message();
    return 0;
  }
  auto written = vk::prepared::write_prepared_search_artifacts(*decoded);
  if (!written || *written != bytes) std::abort();

  auto parsed = vk::config::parse_prepared_search_config_json(kConfig);
  if (!parsed) std::abort();
  auto config = vk::prepared::convert_binding_search_config(std::move(*parsed));
  if (!config) std::abort();
  auto loaded = vk::prepared::load_prepared_search_sections(std::move(*config), &*decoded);
  if (!loaded) {
    (void)loaded.error().message();
    return 0;
  }
  auto found = vk::prepared::search_engine_families(loaded->core, kText, nullptr);
  if (!found) return 0;
  for (const auto* list : {&found->regex_matches, &found->custom_regex_matches, &found->literal_matches})
    for (const auto& m : *list)
      if (m.start > m.end || !on_boundary(kText, m.start) || !on_boundary(kText, m.end)) std::abort();
  return 0;
}
