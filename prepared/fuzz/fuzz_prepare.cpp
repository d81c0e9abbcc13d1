// Fuzz target: any `config_json` either fails with an error value or builds
// a prepared search whose family search, sequential and threaded, returns
// the same matches on character boundaries of the searched text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vk/config.hpp"
#include "vk/prepared/prepared_search.hpp"
#include "vk/prepared/section_loading.hpp"
#include "vk/prepared/family_search.hpp"

#include "../src/family_search_internal.hpp"

namespace {

// A text with every character the search normalizes, words, digits and
// multi-byte characters.
const std::string kText =
    "Acme GmbH\u2014Beta AG; Director: Jane Doe, 555-1234 \u201Cquoted\u201D a\u00A0b\u2007c\u202Fd "
    "\u00E9t\u00E9 \u4E2D\u6587 x1y 2024 May USD 10 $ \u2013 end.";

bool on_boundary(std::string_view t, std::uint32_t at) {
  return at == t.size() || (at < t.size() && (static_cast<unsigned char>(t[at]) & 0xC0) != 0x80);
}

void check(const vk::prepared::FamilySearchResult& r) {
  for (const auto* list : {&r.regex_matches, &r.custom_regex_matches, &r.literal_matches})
    for (const auto& m : *list)
      if (m.start > m.end || !on_boundary(kText, m.start) || !on_boundary(kText, m.end)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = vk::config::parse_prepared_search_config_json(text);
  if (!parsed) return 0;
  auto core = vk::prepared::convert_binding_search_config(std::move(*parsed));
  if (!core) {
    (void)core.error().message();
    return 0;
  }
  auto loaded = vk::prepared::load_prepared_search_sections(std::move(*core));
  if (!loaded) {
    (void)loaded.error().message();
    return 0;
  }
  vk::core::DiagnosticsCollector sink{{}, true};
  auto sequential = vk::prepared::detail::search_engine_families_with(loaded->core, kText, &sink, false);
  auto threaded = vk::prepared::detail::search_engine_families_with(loaded->core, kText, nullptr, true);
  if (sequential.has_value() != threaded.has_value()) std::abort();
  if (!sequential) return 0;
  check(*sequential);
  if (sequential->regex_matches != threaded->regex_matches ||
      sequential->custom_regex_matches != threaded->custom_regex_matches ||
      sequential->literal_matches != threaded->literal_matches)
    std::abort();
  return 0;
}
