#include <vk/core/text_view.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <vk/search/regex_set.hpp>
#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

namespace vk::core {
namespace {

constexpr std::uint32_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

std::uint32_t saturate(std::size_t offset) noexcept {
  return offset > kMaxOffset ? kMaxOffset : static_cast<std::uint32_t>(offset);
}

bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// Whether one of the eight bytes at `p` is '\n', '\r' or 0xE2 (the three tests
// joined without branches).
bool may_hold_break(const char* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return vk::text::has_byte(word, '\n') | vk::text::has_byte(word, '\r') | vk::text::has_byte(word, 0xE2);
}

// Whether one of the eight bytes at `p` is the last byte of a line break:
// '\n', '\r', or the 0xA8 or 0xA9 that ends U+2028 or U+2029.
bool may_end_break(const char* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return vk::text::has_byte(word, '\n') | vk::text::has_byte(word, '\r') | vk::text::has_byte(word, 0xA8) |
         vk::text::has_byte(word, 0xA9);
}

// Whether `pos` (1 to the text's length) is an entry of build_line_starts:
// just after LF, after a CR that no LF follows, or after U+2028 or U+2029.
bool is_line_start(std::string_view text, std::size_t pos) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char last = bytes[pos - 1];
  if (last == '\n') return true;
  if (last == '\r') return pos == text.size() || bytes[pos] != '\n';
  return (last == 0xA8 || last == 0xA9) && pos >= 3 && bytes[pos - 3] == 0xE2 && bytes[pos - 2] == 0x80;
}

}  // namespace

LineStarts build_line_starts(std::string_view text) {
  LineStarts starts{0};
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Eight bytes holding no line feed, carriage return or lead byte of a
    // line or paragraph separator are passed over at once.
    while (i + 8 <= text.size() && !may_hold_break(text.data() + i)) i += 8;
    if (i == text.size()) break;
    const unsigned char b = bytes[i];
    if (b == '\n') {
      starts.push_back(saturate(i + 1));
    } else if (b == '\r') {
      if (i + 1 < text.size() && bytes[i + 1] == '\n') {
        starts.push_back(saturate(i + 2));
        ++i;
      } else {
        starts.push_back(saturate(i + 1));
      }
    } else if (b == 0xE2 && i + 2 < text.size() && bytes[i + 1] == 0x80 &&
               (bytes[i + 2] == 0xA8 || bytes[i + 2] == 0xA9)) {
      starts.push_back(saturate(i + 3));
      i += 2;
    }
  }
  return starts;
}

std::optional<std::uint32_t> line_break_start_before(std::string_view text, std::uint32_t pos) noexcept {
  if (pos == 0 || pos > text.size()) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (pos < text.size() && is_continuation(bytes[pos])) return std::nullopt;
  const unsigned char last = bytes[pos - 1];
  if (last == '\n') {
    if (pos >= 2 && bytes[pos - 2] == '\r') return pos - 2;
    return pos - 1;
  }
  if (last == '\r') return pos - 1;
  if (pos >= 3 && bytes[pos - 3] == 0xE2 && bytes[pos - 2] == 0x80 && (last == 0xA8 || last == 0xA9)) {
    return pos - 3;
  }
  return std::nullopt;
}

std::expected<std::uint32_t, CoreError> advance_utf16_units(std::string_view text, std::uint32_t pos,
                                                            std::uint32_t n) {
  if (pos > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(pos));
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (pos > 0 && pos < text.size() && is_continuation(bytes[pos])) {
    return std::unexpected(CoreError::byte_offset_not_char_boundary(pos));
  }
  if (text.size() > kMaxOffset) return std::unexpected(CoreError::byte_offset_out_of_bounds(kMaxOffset));
  std::uint64_t units = 0;
  std::size_t at = pos;
  while (at < text.size()) {
    // Thirty-two, then eight ASCII bytes at once: each is one character of
    // one unit (the trigger windows walk up to 2048 units past every trigger).
    bool ascii_run = false;
    for (const std::size_t block : {32, 8}) {
      if (text.size() - at >= block && units + block <= n && vk::unicode::is_ascii(text.substr(at, block))) {
        units += block;
        at += block;
        ascii_run = true;
        break;
      }
    }
    if (ascii_run) continue;
    const unsigned char lead = bytes[at];
    // Lead byte length; a stray continuation or invalid lead byte counts as
    // one character of one unit, so the walk always makes progress.
    std::size_t len = 1;
    std::uint32_t width = 1;
    if (lead >= 0xF0 && lead < 0xF8) {
      len = 4;
      width = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      len = 3;
    } else if (lead >= 0xC0 && lead < 0xE0) {
      len = 2;
    }
    if (units + width > n) break;
    units += width;
    at = std::min(at + len, text.size());
  }
  if (at > kMaxOffset) return std::unexpected(CoreError::byte_offset_out_of_bounds(kMaxOffset));
  return static_cast<std::uint32_t>(at);
}

TextView::TextView(std::string_view text, std::shared_ptr<const vk::regex_set::TextFacts> facts) noexcept
    : text_(text) {
  if (facts != nullptr && facts->size() == text.size()) facts_ = std::move(facts);
}

const vk::regex_set::TextFacts& TextView::text_facts() const {
  std::call_once(facts_once_, [this] {
    if (facts_ == nullptr) facts_ = std::make_shared<const vk::regex_set::TextFacts>(vk::regex_set::TextFacts::of(text_));
  });
  return *facts_;
}

void TextView::drop_text_facts() noexcept {
  facts_.reset();
  std::destroy_at(&facts_once_);
  std::construct_at(&facts_once_);
}

const LineStarts& TextView::line_starts() const {
  std::call_once(line_starts_once_, [this] { line_starts_ = build_line_starts(text_); });
  return line_starts_;
}

std::size_t TextView::line_of(std::uint32_t offset) const {
  const LineStarts& starts = line_starts();
  const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  return static_cast<std::size_t>(after - starts.begin()) - 1;
}

LineLookBack::Lines LineLookBack::at(std::uint32_t offset) {
  if (offset < asked_) {
    const LineStarts& starts = view_.line_starts();
    const std::size_t line = view_.line_of(offset);
    Lines lines{.start = starts[line]};
    if (line > 0) lines.previous = starts[line - 1];
    return lines;
  }
  // The line starts in (asked_, offset], read from the back: the last is the
  // line's own, the one before it the previous line's; with fewer, the lines
  // known at asked_ fill in.
  const std::string_view text = view_.text();
  const std::size_t floor = asked_;
  std::size_t pos = std::min<std::size_t>(offset, text.size());
  std::array<std::uint32_t, 2> found{};
  std::size_t count = 0;
  while (pos > floor && count < 2) {
    if (pos - floor >= 8 && !may_end_break(text.data() + pos - 8)) {
      pos -= 8;
      continue;
    }
    if (is_line_start(text, pos)) found[count++] = saturate(pos);
    --pos;
  }
  if (count == 1) {
    known_ = Lines{.start = found[0], .previous = known_.start};
  } else if (count == 2) {
    known_ = Lines{.start = found[0], .previous = found[1]};
  }
  asked_ = offset;
  return known_;
}

}  // namespace vk::core
