// The digit runs of a text (TextFacts::digit_runs), found once per text for
// every digit-led row that searches it.
#include <algorithm>
#include <array>
#include <mutex>

#include "vk/search/regex_set.hpp"
#include "vk/text/byte_scan.hpp"
#include "vk/unicode.hpp"
#include "word_boundary.hpp"

namespace vk::regex_set {
namespace {

namespace u = vk::unicode;

// What one ASCII byte is to the runs.
enum class AsciiKind : std::uint8_t {
  Other,  // no word character
  Word,   // a word character other than a digit
  Digit,  // 0-9
};

constexpr std::array<AsciiKind, 128> kAsciiKinds = [] {
  std::array<AsciiKind, 128> kinds{};
  for (int c = 0; c < 128; ++c) {
    if (c >= '0' && c <= '9') {
      kinds[c] = AsciiKind::Digit;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
      kinds[c] = AsciiKind::Word;
    }
  }
  return kinds;
}();

// The bytes a run can begin at: ASCII digits, and every byte from 0x80 up
// (the lead bytes of the other decimal digits among them).
const vk::text::ByteScanner& run_starts() {
  static const vk::text::ByteScanner scanner = [] {
    std::array<bool, 256> members{};
    for (int b = '0'; b <= '9'; ++b) members[b] = true;
    for (int b = 0x80; b < 256; ++b) members[b] = true;
    return vk::text::ByteScanner(members);
  }();
  return scanner;
}

// The length of the decimal digit at p (a character as \d reads it), or 0;
// `step` gets the length of the character at p (1 for an ill-formed byte).
std::size_t digit_at(std::string_view text, std::size_t p, std::size_t& step) {
  step = 1;
  const auto byte = static_cast<unsigned char>(text[p]);
  if (byte < 0x80) return kAsciiKinds[byte] == AsciiKind::Digit ? 1 : 0;
  const auto d = u::decode_utf8(text, p);
  if (!d) return 0;
  step = d->len;
  return u::is_decimal_digit(d->cp) ? d->len : 0;
}

// Whether a word character (\w) ends at p; an ill-formed byte is none.
bool word_before(std::string_view text, std::size_t p) {
  if (p == 0) return false;
  const auto byte = static_cast<unsigned char>(text[p - 1]);
  if (byte < 0x80) return kAsciiKinds[byte] != AsciiKind::Other;
  const std::optional<char32_t> c = detail::char_before(text, p);
  return c && u::is_word_char(*c);
}

// Every run of decimal digits in `text` that follows no word character:
// the scan stops only at bytes a digit can begin with.
TextFacts::DigitRuns find_digit_runs(std::string_view text) {
  TextFacts::DigitRuns found;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  const vk::text::ByteScanner& scanner = run_starts();
  for (std::size_t p = scanner.find(bytes, 0, n); p < n; p = scanner.find(bytes, p, n)) {
    std::size_t step = 1;
    std::size_t len = digit_at(text, p, step);
    if (len == 0) {
      // A character that is no digit, or one ill-formed byte.
      p += step;
      continue;
    }
    const bool kept = !word_before(text, p);
    const std::size_t start = p;
    std::uint32_t chars = 0;
    for (; len != 0; len = p < n ? digit_at(text, p, step) : 0) {
      ++chars;
      p += len;
    }
    if (kept) found.runs.push_back({static_cast<std::uint32_t>(start), chars});
  }
  for (const TextFacts::DigitRun& run : found.runs) ++found.by_length[std::min<std::uint32_t>(run.chars, 63)];
  return found;
}

}  // namespace

std::size_t TextFacts::DigitRuns::count(std::uint64_t lengths) const {
  std::size_t n = 0;
  for (std::size_t k = 0; k < by_length.size(); ++k)
    if ((lengths >> k) & 1) n += by_length[k];
  return n;
}

const TextFacts::DigitRuns* TextFacts::digit_runs(std::string_view text) const {
  if (!digit_runs_ || text.size() != size_) return nullptr;
  DigitRunsOnce& once = *digit_runs_;
  std::call_once(once.once, [&] { once.found = find_digit_runs(text); });
  return &once.found;
}

}  // namespace vk::regex_set
