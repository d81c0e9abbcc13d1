// Fuzz target: boundary resolution and the false-positive filter on findings
// over arbitrary text. Layout: one byte with the finding count (mod 16), six
// bytes per finding (start and end as 16-bit offsets, a label byte, a source
// byte), the rest is the text, cut to its valid UTF-8 prefix. Offsets are
// moved onto character boundaries inside the text. Neither pass may fail on
// such findings; their results must hold valid spans; the boundary pass must
// agree with its slow twin.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/boundaries.hpp>
#include <vk/core/false_positives.hpp>
#include <vk/unicode.hpp>

#include "../tests/reference_boundaries.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const char* kLabels[] = {"person", "organization", "address", "date", "country", "phone number", "case number",
                         "registration number"};

std::uint32_t snap(std::string_view text, std::uint32_t offset) {
  offset = static_cast<std::uint32_t>(offset % (text.size() + 1));
  while (offset > 0 && !vk::core::is_char_boundary(text, offset)) --offset;
  return offset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t count = data[0] % 16;
  std::size_t pos = 1;
  if (size < pos + 6 * count) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + pos + 6 * count, size - pos - 6 * count);
  if (auto bad = vk::unicode::find_invalid_utf8(text)) text = text.substr(0, *bad);

  vk::core::Findings findings;
  for (std::size_t i = 0; i < count; ++i, pos += 6) {
    std::uint32_t a = snap(text, data[pos] | (data[pos + 1] << 8));
    std::uint32_t b = snap(text, data[pos + 2] | (data[pos + 3] << 8));
    if (a > b) std::swap(a, b);
    vk::core::Finding f;
    f.label = kLabels[data[pos + 4] % std::size(kLabels)];
    f.source = static_cast<vk::core::FindingSource>(data[pos + 5] % vk::core::kFindingSourceCount);
    if (data[pos + 5] & 0x80) f.source_detail = static_cast<vk::core::SourceDetail>((data[pos + 5] >> 4) % 4);
    f.score = static_cast<double>(data[pos + 4] >> 4) / 16.0;
    f.start = a;
    f.end = b;
    f.text = std::string(text.substr(a, b - a));
    findings.push_back(std::move(f));
  }

  const std::vector<std::string> stubs = {"[image"};
  const std::vector<std::string> fields = {"tel", "name"};
  vk::core::WordBoundaryIndexSlot slot;
  auto resolved = vk::core::resolve_entity_boundaries(findings, text, slot, stubs, fields);
  check(resolved.has_value());
  auto slow = vk::core::reference::resolve_boundaries_slowly(findings, text, stubs, fields);
  check(slow.has_value() && *slow == *resolved);
  for (const auto& f : *resolved) check(vk::core::is_valid_span(text, f.start, f.end));

  vk::core::FilterSets sets;
  sets.street_types = {"road", "st.", "street"};
  sets.number_abbrev_prefixes = {"no."};
  sets.generic_roles = {"landlord", "tenant"};
  sets.sentence_starters = {"the"};
  sets.page_footer_markers = {"page", "page of"};
  sets.unit_designators = {"apt"};
  vk::core::FilterTextInput input{.text = text, .line_starts = {}};
  const vk::core::FilterSets* choices[] = {nullptr, &sets};
  for (const vk::core::FilterSets* s : choices) {
    auto kept = vk::core::filter_false_positives(*resolved, input, s, nullptr, nullptr);
    check(kept.has_value());
    for (const auto& f : *kept) check(vk::core::is_valid_span(text, f.start, f.end) && f.start < f.end);
  }
  return 0;
}
