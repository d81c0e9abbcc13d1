// Fuzz target: the address-seed detector and the address-context refinement
// never crash on arbitrary text, and every finding lies on a valid span whose
// text is the covered bytes. The input's first byte picks which context
// findings are made from the text (every "Berlin" as a deny-list address, a
// "+49" run as a phone number); the rest is the text (not necessarily valid
// UTF-8; the engines refuse such text with an error). Street-type words are
// matched by a plain ASCII search.
//
// The detectors' data (their compiled patterns) is built on the first input
// and kept; where every input runs in a fresh process, as under AFL++'s
// assembler-mode build, that building dominates each run, so scripts/fuzz.sh
// gives this target a longer time limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/address_context.hpp>
#include <vk/core/address_seed.hpp>
#include <vk/unicode.hpp>

namespace {

using namespace vk::core;

void check(bool ok) {
  if (!ok) std::abort();
}

// Character boundaries are only asked of valid UTF-8 text.
void check_findings(std::string_view text, const Findings& findings, bool valid) {
  for (const Finding& f : findings) {
    check(f.start <= f.end && f.end <= text.size());
    check(!valid || (vk::unicode::is_char_boundary(text, f.start) && vk::unicode::is_char_boundary(text, f.end)));
    check(f.text == text.substr(f.start, f.end - f.start));
  }
}

const AddressSeedData& seed_data() {
  static const auto part = [] {
    vk::config::BindingAddressSeedData section;
    section.boundary_words = {"Kontakt", "Tel", "in the presence of"};
    section.br_cep_cue_words = {"cep"};
    section.unit_abbreviations = {"suite", "apt.", "unit"};
    section.directional_abbreviations = {"NW", "N", "S"};
    section.standalone_street = vk::config::BindingStandaloneStreetData{{"street", "straße", "road"}};
    auto built = build_address_seed_data(std::move(section), {"CA", "DC"});
    if (!built) std::abort();
    return *built;
  }();
  return *part.data;
}

const AddressContextData& context_data() {
  static const auto part = [] {
    vk::config::BindingAddressContextData section;
    section.address_prepositions = {"am", "in"};
    section.temporal_prepositions = {"am"};
    section.street_abbreviations = {"ul.", "str."};
    section.bare_house_stopwords = {"seite"};
    auto built = build_address_context_data(std::move(section));
    if (!built) std::abort();
    return *built;
  }();
  return *part.data;
}

constexpr std::string_view kStreetWords[] = {"Street", "Ave", "Via", "Piazza", "Rua", "str."};

vk::prepared::SearchMatches street_matches(std::string_view text) {
  vk::prepared::SearchMatches out;
  for (std::uint32_t i = 0; i < std::size(kStreetWords); ++i) {
    for (auto at = text.find(kStreetWords[i]); at != std::string_view::npos; at = text.find(kStreetWords[i], at + 1)) {
      out.push_back({vk::prepared::kLiteralMatch, 10 + i, static_cast<std::uint32_t>(at),
                     static_cast<std::uint32_t>(at + kStreetWords[i].size()), 0});
    }
  }
  return out;
}

Findings context_findings(std::string_view text, std::uint8_t mode) {
  Findings out;
  auto add = [&](std::string_view word, const char* label, FindingSource source) {
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
      Finding f;
      f.label = label;
      f.text = std::string(word);
      f.start = static_cast<std::uint32_t>(at);
      f.end = static_cast<std::uint32_t>(at + word.size());
      f.source = source;
      out.push_back(std::move(f));
    }
  };
  if (mode & 1) add("Berlin", "address", FindingSource::DenyList);
  if (mode & 2) add("Lindenhof", "address", FindingSource::Trigger);
  if (mode & 4) add("+49 30 123", "phone number", FindingSource::Regex);
  if (mode & 8) add("12.05.2024", "date", FindingSource::Regex);
  if (mode & 16) add("Max Muster", "person", FindingSource::Regex);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = bytes[0];
  const std::string_view text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  const Findings context = context_findings(text, mode);
  const auto matches = street_matches(text);
  const AddressSeedInput input{matches, text, context, {10, 10 + std::size(kStreetWords)}, nullptr};
  // The engine searches refuse text that is not valid UTF-8 with an error;
  // valid text never fails.
  const bool valid = vk::unicode::is_valid_utf8(text);
  auto seeds = detect_address_seeds(seed_data(), input);
  check(seeds.has_value() || !valid);
  if (seeds) {
    // Searching only the stretches open clusters widen over finds the spans
    // of the whole-text boundary search.
    AddressSeedInput stretches = input;
    stretches.count_boundaries = false;
    auto narrow = detect_address_seeds(seed_data(), stretches);
    check(narrow.has_value() && narrow->findings.size() == seeds->findings.size());
    for (std::size_t i = 0; i < seeds->findings.size(); ++i) {
      const Finding& a = seeds->findings[i];
      const Finding& b = narrow->findings[i];
      check(a.start == b.start && a.end == b.end && a.score == b.score);
    }
  }
  Findings all = context;
  if (seeds) {
    check_findings(text, seeds->findings, valid);
    all.insert(all.end(), seeds->findings.begin(), seeds->findings.end());
  }
  auto refined = refine_address_context(context_data(), text, all);
  check(refined.has_value() || !valid);
  if (refined) check_findings(text, *refined, valid);
  return 0;
}
