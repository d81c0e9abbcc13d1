// Fuzz target: the executor's readers of raw text (structured-data scan,
// line starts and the lines read back from an offset, line-break and UTF-16
// offset operations, phone validators and regex match admission) never crash
// and keep their stated invariants.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <vk/core/regex_detectors.hpp>
#include <vk/core/structured_data.hpp>
#include <vk/core/text_view.hpp>
#include <vk/unicode.hpp>

namespace {

using namespace vk::core;

void check(bool ok) {
  if (!ok) std::abort();
}

std::uint32_t read_u32(const uint8_t* data, size_t size, size_t at) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < 4 && at + i < size; ++i) value |= std::uint32_t{data[at + i]} << (8 * i);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool valid = vk::unicode::is_valid_utf8(text);

  auto found = scan_structured_document_data(text, {.passports = true, .identity_cards = true, .card_tracks = true});
  if (found) {
    for (const Finding& f : *found) {
      check(is_valid_span(text, f.start, f.end));
      check(f.text == text.substr(f.start, f.end - f.start));
    }
  } else {
    check(!valid && found.error().field() == "structured document span");
  }

  const LineStarts starts = build_line_starts(text);
  check(!starts.empty() && starts.front() == 0);
  for (size_t i = 1; i < starts.size(); ++i) check(starts[i - 1] < starts[i] && starts[i] <= size);

  // Reading back from each offset gives the index's lines: offsets mostly
  // ascending, as the signature rule asks them, now and then a step back.
  const TextView view(text);
  LineLookBack look_back(view);
  std::uint32_t offset = 0;
  for (size_t i = 0; i < size && offset <= size + 1; ++i) {
    const std::uint32_t back = (data[i] & 0x80) != 0 ? std::min<std::uint32_t>(offset, data[i] & 7) : 0;
    const LineLookBack::Lines got = look_back.at(offset - back);
    const size_t line = view.line_of(offset - back);
    check(got.start == starts[line]);
    check(got.previous == (line > 0 ? std::optional<std::uint32_t>(starts[line - 1]) : std::nullopt));
    offset += data[i] % 16;
  }

  const std::uint32_t pos = read_u32(data, size, 0) % (static_cast<std::uint32_t>(size) + 2);
  const std::uint32_t units = read_u32(data, size, 4) % 64;
  if (auto br = line_break_start_before(text, pos)) check(*br < pos);
  if (auto end = advance_utf16_units(text, pos, units)) {
    check(*end >= pos && *end <= size);
    if (valid) check(is_char_boundary(text, *end));
  }

  (void)validate_nanp_phone(text);
  (void)validate_international_phone(text);

  auto table = bind_regex_validators({CoreRegexMatchMeta{.label = "x", .score = 0.5}}, 0, 1, "regex_meta");
  check(table.has_value());
  std::vector<SearchMatch> matches;
  for (size_t at = 8; at + 8 <= size && matches.size() < 16; at += 8) {
    const std::uint32_t a = read_u32(data, size, at) % (static_cast<std::uint32_t>(size) + 2);
    const std::uint32_t b = read_u32(data, size, at + 4) % (static_cast<std::uint32_t>(size) + 2);
    matches.push_back(SearchMatch{.kind = 1, .pattern = a % 2, .start = a, .end = b});
  }
  if (auto findings = detect_regex_matches(matches, text, *table)) {
    for (const Finding& f : *findings) check(is_valid_span(text, f.start, f.end) && f.start <= f.end);
  }
  return 0;
}
