// The digit runs of a text (TextFacts::digit_runs), found once per text for
// every digit-led row that searches it.
#include <algorithm>
#include <array>
#include <mutex>

#include "vk/search/regex_set.hpp"
#include "vk/unicode.hpp"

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

// Every run of decimal digits in `text` that follows no word character. A
// character is read as \d and \w read it: an ill-formed byte is neither.
TextFacts::DigitRuns find_digit_runs(std::string_view text) {
  TextFacts::DigitRuns found;
  std::vector<TextFacts::DigitRun>& runs = found.runs;
  const std::size_t n = text.size();
  bool word_before = false;
  bool in_run = false;
  // Whether the run p is in was kept (follows no word character).
  bool kept = false;
  for (std::size_t p = 0; p < n;) {
    const auto byte = static_cast<unsigned char>(text[p]);
    bool digit = false;
    bool word = false;
    std::size_t len = 1;
    if (byte < 0x80) {
      const AsciiKind kind = kAsciiKinds[byte];
      digit = kind == AsciiKind::Digit;
      word = kind != AsciiKind::Other;
    } else if (auto d = u::decode_utf8(text, p)) {
      digit = u::is_decimal_digit(d->cp);
      word = u::is_word_char(d->cp);
      len = d->len;
    }
    if (digit) {
      if (!in_run) {
        in_run = true;
        kept = !word_before;
        if (kept) runs.push_back({static_cast<std::uint32_t>(p), 0});
      }
      if (kept) ++runs.back().chars;
    } else {
      in_run = false;
    }
    word_before = word;
    p += len;
  }
  for (const TextFacts::DigitRun& run : runs) ++found.by_length[std::min<std::uint32_t>(run.chars, 63)];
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
