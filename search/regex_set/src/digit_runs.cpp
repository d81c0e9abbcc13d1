// The digit runs of a text (TextFacts::digit_runs), found once per text for
// every digit-led row that searches it.
#include <algorithm>
#include <array>
#include <bit>
#include <mutex>
#include <utility>
#include <vector>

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

// The bytes a run can begin at: ASCII digits, the lead bytes of the two-
// and three-byte decimal digits (found in the character tables), and every
// lead of a four-byte character. The scan passes every other byte: the
// letters, punctuation and spaces beyond ASCII (most of a text's bytes from
// 0x80 up) begin no digit, a continuation byte begins no character, and an
// ill-formed byte is no digit. Every stop is an ASCII byte or a lead byte,
// neither of which lies inside a well-formed character.
const vk::text::ByteScanner& run_starts() {
  static const vk::text::ByteScanner scanner = [] {
    std::array<bool, 256> members{};
    for (int b = '0'; b <= '9'; ++b) members[b] = true;
    for (char32_t c = 0x80; c < 0x10000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      if (!u::is_decimal_digit(c)) continue;
      members[c < 0x800 ? 0xC0 | (c >> 6) : 0xE0 | (c >> 12)] = true;
    }
    for (int b = 0xF0; b <= 0xF4; ++b) members[b] = true;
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

// Runs asked one by one whatever the lead: a few tests each, where the
// slices' walk and its marks cost a few hundred instructions on any text
// (a short text searched by every digit-led row has a handful of runs).
// A text with no more runs than this keeps no index of them.
constexpr std::size_t kRunsAskedEach = 16;

static_assert(sizeof(TextFacts::DigitRun) == 8);

// What follows a run that ends at p (TextFacts::DigitRun::after).
std::uint8_t after_code(std::string_view text, std::size_t p) {
  if (p >= text.size()) return TextFacts::kAfterEnd;
  const auto byte = static_cast<unsigned char>(text[p]);
  return byte < 0x80 ? byte : TextFacts::kAfterNonAscii;
}

// Every run of decimal digits in `text` that follows no word character:
// the scan stops only at bytes a digit can begin with.
TextFacts::DigitRuns find_digit_runs(std::string_view text) {
  TextFacts::DigitRuns found;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  const vk::text::ByteScanner& scanner = run_starts();
  // The most characters of a kept run, up to the 63 the index tells apart.
  std::uint32_t longest = 0;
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
    if (kept) {
      found.runs.push_back({static_cast<std::uint32_t>(start), std::min(chars, TextFacts::kMaxRunChars), after_code(text, p)});
      longest = std::max(longest, std::min<std::uint32_t>(chars, 63));
    }
  }
  // Few runs are each asked (asks_each_run): no keys are read.
  if (found.runs.size() <= kRunsAskedEach) return found;
  // A counting sort of the runs by length and code; the codes' sums are
  // taken only over the lengths that have runs (a short text has few), and
  // the keys are kept only up to the longest length that has runs (a short
  // text's runs are short), so a text with few runs sets up few of them.
  const auto length_of = [](const TextFacts::DigitRun& run) { return std::min<std::uint32_t>(run.chars, 63); };
  found.key_begin.assign((std::size_t{longest} + 1) * TextFacts::kAfterCodes, 0);
  for (const TextFacts::DigitRun& run : found.runs) {
    ++found.length_begin[length_of(run) + 1];
    ++found.key_begin[length_of(run) * TextFacts::kAfterCodes + run.after];
  }
  for (std::size_t k = 0; k <= longest; ++k) {
    const std::uint32_t begin = found.length_begin[k];
    found.length_begin[k + 1] += begin;
    if (found.length_begin[k + 1] == begin) continue;
    // Each key's end for now; the fill below, from the last run back to the
    // first, leaves its begin there and each key's runs in text order.
    std::uint32_t at = begin;
    for (std::size_t key = k * TextFacts::kAfterCodes; key < (k + 1) * TextFacts::kAfterCodes; ++key)
      found.key_begin[key] = at += found.key_begin[key];
  }
  // The lengths past the longest have no runs: each begins where all end.
  for (std::size_t k = longest + 1; k < 64; ++k) found.length_begin[k + 1] = found.length_begin[k];
  found.by_key.resize(found.runs.size());
  for (std::size_t i = found.runs.size(); i-- > 0;) {
    const TextFacts::DigitRun& run = found.runs[i];
    found.by_key[--found.key_begin[length_of(run) * TextFacts::kAfterCodes + run.after]] = static_cast<std::uint32_t>(i);
  }
  return found;
}

}  // namespace

namespace {

// Calls `slice(begin, end)` for each slice of runs.by_key the lead admits.
// A length whose runs any code may follow is one slice.
template <typename Slice>
void admitted_slices(const TextFacts::DigitRuns& runs, const CompiledRegexSet::DigitLead& lead, Slice slice) {
  for (std::uint64_t lengths = lead.lengths; lengths != 0; lengths &= lengths - 1) {
    const auto k = static_cast<std::size_t>(std::countr_zero(lengths));
    const std::uint32_t end = runs.length_begin[k + 1];
    if (runs.length_begin[k] == end) continue;
    const CompiledRegexSet::DigitLead::AfterCodes& codes = lead.after[k];
    if (codes == CompiledRegexSet::DigitLead::kAnyAfter) {
      slice(runs.length_begin[k], end);
      continue;
    }
    const std::uint32_t* begins = runs.key_begin.data() + k * TextFacts::kAfterCodes;
    for (std::size_t w = 0; w < codes.size(); ++w) {
      for (std::uint64_t bits = codes[w]; bits != 0; bits &= bits - 1) {
        const std::size_t code = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
        if (code >= TextFacts::kAfterCodes) break;
        const std::uint32_t code_end = code + 1 < TextFacts::kAfterCodes ? begins[code + 1] : end;
        if (begins[code] != code_end) slice(begins[code], code_end);
      }
    }
  }
}

// Whether the runs are few enough to be asked one by one (DigitLead::admits)
// rather than through the lead's slices, whose walk costs a step per length
// the lead admits however few runs the text has, and whose marks and count
// cost more than kRunsAskedEach asks.
bool asks_each_run(const TextFacts::DigitRuns& runs, const CompiledRegexSet::DigitLead& lead) {
  return runs.runs.size() <= kRunsAskedEach + static_cast<std::size_t>(std::popcount(lead.lengths));
}

}  // namespace

std::size_t TextFacts::DigitRuns::count(const CompiledRegexSet::DigitLead& lead) const {
  if (asks_each_run(*this, lead))
    return static_cast<std::size_t>(std::count_if(runs.begin(), runs.end(), [&](const DigitRun& run) {
      return lead.admits(run.chars, static_cast<std::uint8_t>(run.after));
    }));
  std::size_t n = 0;
  admitted_slices(*this, lead, [&](std::uint32_t begin, std::uint32_t end) { n += end - begin; });
  return n;
}

std::vector<std::uint32_t> TextFacts::DigitRuns::admitted(const CompiledRegexSet::DigitLead& lead) const {
  return *admitted_within(lead, runs.size());
}

std::optional<std::vector<std::uint32_t>> TextFacts::DigitRuns::admitted_within(
    const CompiledRegexSet::DigitLead& lead, std::size_t most) const {
  if (asks_each_run(*this, lead)) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (!lead.admits(runs[i].chars, static_cast<std::uint8_t>(runs[i].after))) continue;
      if (out.size() == most) return std::nullopt;
      out.push_back(static_cast<std::uint32_t>(i));
    }
    return out;
  }
  // The count from the slices' bounds alone (a step per slice), before the
  // runs are marked.
  const std::size_t n = count(lead);
  if (n > most) return std::nullopt;
  // The slices are each in text order: marked in a bit per run, the runs
  // come out in text order in one pass over the marks.
  std::vector<std::uint64_t> marks((runs.size() + 63) / 64);
  admitted_slices(*this, lead, [&](std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t i = begin; i < end; ++i) marks[by_key[i] / 64] |= std::uint64_t{1} << (by_key[i] % 64);
  });
  std::vector<std::uint32_t> out;
  out.reserve(n);
  for (std::size_t w = 0; w < marks.size(); ++w)
    for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1)
      out.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
  return out;
}

const TextFacts::DigitRuns* TextFacts::digit_runs(std::string_view text) const {
  if (!digit_runs_ || text.size() != size_) return nullptr;
  DigitRunsOnce& once = *digit_runs_;
  once.once([&] { once.found = find_digit_runs(text); });
  return &once.found;
}

}  // namespace vk::regex_set
