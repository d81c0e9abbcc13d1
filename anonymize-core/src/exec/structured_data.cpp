/*
 * Finds the machine-readable zones of passports and identity cards and the magnetic-stripe tracks
 * of payment cards in a text, proving each by its fixed layout and check digits. The gate reports
 * whether a label of these kinds is wanted; the run then fetches the text, scans it and emits the
 * findings. The scan stops only at line starts and track sentinels, where a function for each kind
 * returns the offset just past the structure, or nullopt. Such a span becomes a finding with byte
 * offsets and score 1.0. Nothing is kept between calls.
 */
#include <vk/core/structured_data.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

// SSE2, which every x86-64 processor has, for the sixteen-byte scan for
// openings (VK_NO_SIMD leaves it out, to test the byte loop alone).
#if defined(__SSE2__) && !defined(VK_NO_SIMD)
#define VK_STRUCTURED_SSE2 1
#include <emmintrin.h>
#endif

namespace vk::core {
namespace {

// The zone functions read fields at fixed columns of lines of exactly these lengths, so a length
// and its columns must change together.
constexpr std::size_t kTd3LineLength = 44;
constexpr std::size_t kTd1LineLength = 30;
constexpr std::size_t kTrack2Window = 40;           // bytes from the ";" sentinel
constexpr std::size_t kTrack1Window = 79;           // bytes from the "%" sentinel
// Nineteen digits, the longest number accepted, plus the separator that ends it.
constexpr std::size_t kCardNumberSearch = 20;       // bytes searched for the number's end
// One more than kMaxTrack1NameBytes, so that the caret after a name of full length is still found.
constexpr std::size_t kTrack1NameSearch = 27;       // bytes searched for the name's end
constexpr std::size_t kMaxTrack1NameBytes = 26;

bool is_upper(char c) noexcept { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
// "<" is the filler of a machine-readable zone and belongs to all three classes: letters here,
// digits in in_n, and both in in_a.
bool in_l(char c) noexcept { return is_upper(c) || c == '<'; }
bool in_n(char c) noexcept { return is_digit(c) || c == '<'; }
bool in_a(char c) noexcept { return is_upper(c) || is_digit(c) || c == '<'; }
// The upper bound leaves out lowercase letters and every byte of a multi-byte UTF-8 character.
bool is_track_char(char c) noexcept {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x20 && b <= 0x5F;
}

// An empty view passes, so callers for which empty is wrong must test the length themselves.
template <class Pred>
bool all_of(std::string_view chars, Pred pred) {
  return std::all_of(chars.begin(), chars.end(), pred);
}

// The value of one MRZ character, or -1.
int icao_value(char c) noexcept {
  if (is_digit(c)) return c - '0';
  if (is_upper(c)) return c - 'A' + 10;
  if (c == '<') return 0;
  return -1;
}

// Continues a 7-3-1 weighted sum across segments; `position` counts characters.
struct CheckSum {
  std::uint64_t sum = 0;
  std::size_t position = 0;
  bool valid = true;

  // The weight follows the running position and not the start of chars, so adding a field in
  // pieces gives the same sum as adding it whole. "12" gives 1*7 + 2*3 = 13, and a later "3" takes
  // weight 1 for 16, as "123" would. A character outside the alphabet clears valid for good.
  void add(std::string_view chars) noexcept {
    static constexpr int kWeights[] = {7, 3, 1};
    for (char c : chars) {
      const int value = icao_value(c);
      if (value < 0) valid = false;
      else sum += static_cast<std::uint64_t>(value) * kWeights[position % 3];
      ++position;
    }
  }
  // A filler in the check position never matches, even when the sum is 0; callers that allow one
  // must test for it first.
  bool matches(char check) const noexcept { return valid && is_digit(check) && (sum % 10) == std::uint64_t(check - '0'); }
};

bool check_digit_matches(std::string_view chars, char check) noexcept {
  CheckSum sum;
  sum.add(chars);
  return sum.matches(check);
}

// Where the line of `length` bytes at `start` is followed by a break: the
// offset of the next line, or nullopt.
std::optional<std::size_t> line_followed_by_break(std::string_view text, std::size_t start, std::size_t length) {
  const std::size_t end = start + length;
  // A line that ends exactly at the text's end has no next line and gives nullopt; last_line_ends
  // accepts that case itself.
  if (end >= text.size()) return std::nullopt;
  if (text[end] == '\n') return end + 1;
  // A carriage return counts only together with the line feed after it.
  if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
  return std::nullopt;
}

// A last line ends at the text's end or before a break.
bool last_line_ends(std::string_view text, std::size_t start, std::size_t length) {
  const std::size_t end = start + length;
  if (end > text.size()) return false;
  return end == text.size() || line_followed_by_break(text, start, length).has_value();
}

// Expects p at a line's start, which the scan ensures. Both lines are shown to have their full
// length before any column is read, then the character classes are tested, then the check digits.
// The returned end leaves out a break after the second line.
std::optional<std::size_t> passport_zone_end(std::string_view text, std::size_t p) {
  if (p + kTd3LineLength > text.size() || text[p] != 'P') return std::nullopt;
  const auto second = line_followed_by_break(text, p, kTd3LineLength);
  if (!second || !last_line_ends(text, *second, kTd3LineLength)) return std::nullopt;
  const std::string_view l1 = text.substr(p, kTd3LineLength);
  const std::string_view l2 = text.substr(*second, kTd3LineLength);
  if (!all_of(l1, in_l)) return std::nullopt;
  // Columns of the second line, from 0: document number 0 to 8 with its check digit at 9,
  // nationality 10 to 12, birth date 13 to 18 with its check digit at 19, sex 20, expiry 21 to 26
  // with its check digit at 27, optional data 28 to 41 with its check digit at 42, and the
  // composite digit at 43. The birth date may hold fillers where parts are unknown; the expiry may
  // not.
  if (!all_of(l2, in_a) || !all_of(l2.substr(10, 3), in_l) || !all_of(l2.substr(13, 6), in_n)) return std::nullopt;
  if (l2[20] != '<' && l2[20] != 'F' && l2[20] != 'M') return std::nullopt;
  if (!all_of(l2.substr(21, 6), is_digit) || !is_digit(l2[27])) return std::nullopt;
  if (!check_digit_matches(l2.substr(0, 9), l2[9])) return std::nullopt;
  if (!check_digit_matches(l2.substr(13, 6), l2[19])) return std::nullopt;
  if (!check_digit_matches(l2.substr(21, 6), l2[27])) return std::nullopt;
  const std::string_view optional_data = l2.substr(28, 14);
  const bool optional_empty = all_of(optional_data, [](char c) { return c == '<'; });
  // Optional data made only of fillers sums to 0, so "0" would match anyway; the exception is
  // needed for "<", which matches() refuses.
  if (!(optional_empty && (l2[42] == '<' || l2[42] == '0')) && !check_digit_matches(optional_data, l2[42])) {
    return std::nullopt;
  }
  // The composite covers the three checked fields with their check digits and the optional data,
  // skipping nationality and sex. The weights run on across the gaps: the second piece starts at
  // position 10 and so with weight 3, not 7. Separate sums would give another digit.
  CheckSum composite;
  composite.add(l2.substr(0, 10));
  composite.add(l2.substr(13, 7));
  composite.add(l2.substr(21, 22));
  if (!composite.matches(l2[43])) return std::nullopt;
  return *second + kTd3LineLength;
}

std::optional<std::size_t> identity_card_zone_end(std::string_view text, std::size_t p) {
  if (p + kTd1LineLength > text.size()) return std::nullopt;
  if (text[p] != 'A' && text[p] != 'C' && text[p] != 'I') return std::nullopt;
  const auto second = line_followed_by_break(text, p, kTd1LineLength);
  if (!second || *second + kTd1LineLength > text.size()) return std::nullopt;
  const auto third = line_followed_by_break(text, *second, kTd1LineLength);
  if (!third || !last_line_ends(text, *third, kTd1LineLength)) return std::nullopt;
  const std::string_view l1 = text.substr(p, kTd1LineLength);
  const std::string_view l2 = text.substr(*second, kTd1LineLength);
  const std::string_view l3 = text.substr(*third, kTd1LineLength);
  // Columns 2 to 4 hold the issuing state, 5 to 13 the document number, 14 its check digit and 15
  // to 29 the optional data.
  if (!in_l(l1[1]) || !all_of(l1, in_a) || !all_of(l1.substr(2, 3), in_l)) return std::nullopt;
  // Columns of the second line: birth date 0 to 5 with its check digit at 6, sex 7, expiry 8 to 13
  // with its check digit at 14, nationality 15 to 17, optional data 18 to 28, composite digit 29.
  if (!all_of(l2, in_a) || !all_of(l2.substr(0, 6), in_n)) return std::nullopt;
  if (l2[7] != '<' && l2[7] != 'F' && l2[7] != 'M') return std::nullopt;
  if (!all_of(l2.substr(8, 6), is_digit) || !is_digit(l2[14]) || !all_of(l2.substr(15, 3), in_l)) {
    return std::nullopt;
  }
  // The name line has no check digit of its own and is not part of the composite, so its
  // characters are its only test.
  if (!all_of(l3, in_l)) return std::nullopt;

  const std::string_view number = l1.substr(5, 9);
  const std::string_view optional_data = l1.substr(15, 15);
  if (l1[14] != '<') {
    if (!check_digit_matches(number, l1[14])) return std::nullopt;
  } else {
    // A long document number continues into the optional data; its check
    // digit is the last character there that is not "<".
    std::optional<std::size_t> k;
    // Stopping at 1 keeps the unsigned index from wrapping and leaves at least one character
    // before the check digit as the continuation.
    for (std::size_t i = 14; i >= 1; --i) {
      if (optional_data[i] != '<') {
        k = i;
        break;
      }
    }
    if (!k) return std::nullopt;
    const std::string_view continued = optional_data.substr(0, *k);
    if (!all_of(continued, [](char c) { return is_upper(c) || is_digit(c); })) return std::nullopt;
    if (!is_digit(optional_data[*k])) return std::nullopt;
    // The continuation carries on at position 9, weight 7. Number 123456789 sums to 147; optional
    // data "AB0" followed by fillers gives k = 2, and "AB" adds 10*7 + 11*3 = 103. The total of
    // 250 ends in 0, which matches the digit at k.
    CheckSum sum;
    sum.add(number);
    sum.add(continued);
    if (!sum.matches(optional_data[*k])) return std::nullopt;
  }
  if (!check_digit_matches(l2.substr(0, 6), l2[6])) return std::nullopt;
  if (!check_digit_matches(l2.substr(8, 6), l2[14])) return std::nullopt;
  // Fifty characters in one running sum: the first line from the document number on, then the
  // second line without sex, nationality and the composite digit itself.
  CheckSum composite;
  composite.add(l1.substr(5, 25));
  composite.add(l2.substr(0, 7));
  composite.add(l2.substr(8, 7));
  composite.add(l2.substr(18, 11));
  if (!composite.matches(l2[29])) return std::nullopt;
  return *third + kTd1LineLength;
}

bool valid_card_number(std::string_view number) {
  // The length test matters for more than range: luhn_valid accepts an empty view.
  return number.size() >= 13 && number.size() <= 19 && all_of(number, is_digit) && luhn_valid(number);
}

// Expiry YYMM and service code: seven digits, the month 01 to 12.
bool valid_expiry_and_service(std::string_view seven) {
  if (seven.size() < 7 || !all_of(seven.substr(0, 7), is_digit)) return false;
  // For "2512101" the month is 12. Only the month's range is tested, so a past expiry still
  // counts.
  const int month = (seven[2] - '0') * 10 + (seven[3] - '0');
  return month >= 1 && month <= 12;
}

// Expects ";" at p and accepts the card number, "=", the expiry and service code, further digits
// and a closing "?", which is part of the span.
std::optional<std::size_t> track2_end(std::string_view text, std::size_t p) {
  if (p + 1 >= text.size()) return std::nullopt;
  const std::size_t search_end = std::min(text.size(), p + 1 + kCardNumberSearch);
  // Cutting the text from its front bounds the search while keeping the result an offset into the
  // whole text.
  const std::size_t equals = text.substr(0, search_end).find('=', p + 1);
  if (equals == std::string_view::npos) return std::nullopt;
  if (!valid_card_number(text.substr(p + 1, equals - p - 1))) return std::nullopt;
  const std::size_t window_end = std::min(text.size(), p + kTrack2Window);
  if (equals + 1 + 7 > window_end) return std::nullopt;
  if (!valid_expiry_and_service(text.substr(equals + 1, 7))) return std::nullopt;
  // The "?" may be at most the fortieth byte counted from the sentinel. The seven digits just
  // tested ensure that it lies beyond them.
  const std::size_t question = text.substr(0, window_end).find('?', equals + 1);
  if (question == std::string_view::npos) return std::nullopt;
  if (!all_of(text.substr(equals + 1, question - equals - 1), is_digit)) return std::nullopt;
  return question + 1;
}

// Expects "%" at p, followed by "B", the card number, "^", the name, "^", the expiry and service
// code, further data and "?". Unlike track 2, the data after the service code may be any track
// character.
std::optional<std::size_t> track1_end(std::string_view text, std::size_t p) {
  if (p + 2 >= text.size() || text[p + 1] != 'B') return std::nullopt;
  const std::size_t number_search_end = std::min(text.size(), p + 2 + kCardNumberSearch);
  const std::size_t caret = text.substr(0, number_search_end).find('^', p + 2);
  if (caret == std::string_view::npos) return std::nullopt;
  if (!valid_card_number(text.substr(p + 2, caret - p - 2))) return std::nullopt;
  if (caret + 1 >= text.size()) return std::nullopt;
  const std::size_t name_search_end = std::min(text.size(), caret + 1 + kTrack1NameSearch);
  const std::size_t second = text.substr(0, name_search_end).find('^', caret + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view name = text.substr(caret + 1, second - caret - 1);
  // Two carets side by side give an empty name, which all_of alone would let through.
  if (name.empty() || name.size() > kMaxTrack1NameBytes || !all_of(name, is_track_char)) return std::nullopt;
  const std::size_t window_end = std::min(text.size(), p + kTrack1Window);
  // The first comparison keeps the subtraction from wrapping below zero; the second asks for at
  // least the seven bytes of expiry and service code.
  if (second + 1 > window_end || window_end - (second + 1) <= 6) return std::nullopt;
  if (!valid_expiry_and_service(text.substr(second + 1, 7))) return std::nullopt;
  const std::size_t question = text.substr(0, window_end).find('?', second + 1);
  if (question == std::string_view::npos) return std::nullopt;
  if (!all_of(text.substr(second + 1, question - second - 1), is_track_char)) return std::nullopt;
  return question + 1;
}

// The gate and the run both ask here, so they cannot disagree about what is wanted.
StructuredKinds wanted_kinds(const DetectorContext& ctx) {
  return StructuredKinds{.passports = ctx.label_wanted(kPassportNumberLabel),
                         .identity_cards = ctx.label_wanted(kIdentityCardNumberLabel),
                         .card_tracks = ctx.label_wanted(kCreditCardNumberLabel)};
}

}  // namespace

// Gives 0 for empty input and nullopt as soon as one character is not an uppercase letter, a digit
// or "<".
std::optional<std::uint8_t> icao_check_digit(std::string_view chars) noexcept {
  CheckSum sum;
  sum.add(chars);
  if (!sum.valid) return std::nullopt;
  return static_cast<std::uint8_t>(sum.sum % 10);
}

bool luhn_valid(std::string_view digits) noexcept {
  std::uint64_t sum = 0;
  bool twice = false;
  // Runs from the right because doubling starts at the second digit from the end, whatever the
  // length. "18" gives 8 + 2 = 10 and passes.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (!is_digit(*it)) return false;
    int d = *it - '0';
    if (twice) {
      d *= 2;
      // Taking 9 off equals adding the two digits: 8 doubles to 16, which counts as 7.
      if (d > 9) d -= 9;
    }
    sum += static_cast<std::uint64_t>(d);
    twice = !twice;
  }
  return sum % 10 == 0;
}

std::expected<Finding, CoreError> make_structured_finding(std::string_view text, std::size_t start, std::size_t end,
                                                          std::string_view label) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  // The end of the text is accepted before any byte is read there. Elsewhere a byte whose top two
  // bits are 10 continues a character, so a span may not start or end at it.
  const auto boundary = [&](std::size_t offset) {
    return offset == 0 || offset == text.size() ||
           (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
  };
  if (end < start || end > text.size() || !boundary(start) || !boundary(end)) {
    return std::unexpected(CoreError::static_data_field_invalid("structured document span",
                                                                "must be UTF-8 boundaries within the input"));
  }
  // Both offsets are tested before they are narrowed to 32 bits below, where a larger value would
  // silently wrap.
  if (start > kMax) return std::unexpected(CoreError::static_data_field_invalid("structured document offset", "start exceeds u32"));
  if (end > kMax) return std::unexpected(CoreError::static_data_field_invalid("structured document offset", "end exceeds u32"));
  Finding finding;
  finding.label = std::string(label);
  finding.text = std::string(text.substr(start, end - start));
  finding.score = 1.0;
  finding.start = static_cast<std::uint32_t>(start);
  finding.end = static_cast<std::uint32_t>(end);
  finding.source = FindingSource::Regex;
  return finding;
}

// Findings come out in order of their start. A match does not move the scan forward, so line
// starts inside it are visited as well. The first error ends the scan and drops what was found.
std::expected<Findings, CoreError> scan_structured_document_data(std::string_view text, StructuredKinds kinds) {
  Findings findings;
  const auto add = [&](std::size_t start, std::size_t end, std::string_view label) -> std::expected<void, CoreError> {
    auto finding = make_structured_finding(text, start, end, label);
    if (!finding) return std::unexpected(std::move(finding.error()));
    findings.push_back(std::move(*finding));
    return {};
  };
  const bool zones = kinds.passports || kinds.identity_cards;
  // Everything that may open at `p`: a zone at a line's start, a track at
  // its sentinel.
  const auto visit = [&](std::size_t p) -> std::expected<void, CoreError> {
    const char c = text[p];
    if (zones && (p == 0 || text[p - 1] == '\n')) {
      bool passport_found = false;
      if (kinds.passports) {
        if (auto end = passport_zone_end(text, p)) {
          if (auto ok = add(p, *end, kPassportNumberLabel); !ok) return ok;
          passport_found = true;
        }
      }
      if (kinds.identity_cards && !passport_found) {
        if (auto end = identity_card_zone_end(text, p)) {
          if (auto ok = add(p, *end, kIdentityCardNumberLabel); !ok) return ok;
        }
      }
    }
    if (kinds.card_tracks && (c == ';' || c == '%')) {
      if (auto end = c == ';' ? track2_end(text, p) : track1_end(text, p)) {
        if (auto ok = add(p, *end, kCreditCardNumberLabel); !ok) return ok;
      }
    }
    return {};
  };
  // Only the text's start, the byte after a line break (for the zones) and
  // a sentinel (for the tracks) can open anything, so only those positions
  // are visited, in order and once each: a break's next byte may be a
  // sentinel too.
  std::array<bool, 256> opens{};
  // The byte loop reads this table while the SSE2 block builds its own mask, so a new opening byte
  // must be added to both.
  if (zones) opens['\n'] = true;
  if (kinds.card_tracks) opens[';'] = opens['%'] = true;
  // Must come before visit(0), which reads the first byte.
  if (text.empty()) return findings;
  if (auto ok = visit(0); !ok) return std::unexpected(std::move(ok.error()));
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t last = 0;
  const auto opening = [&](std::size_t q) -> std::expected<void, CoreError> {
    // A line feed opens the byte after it, any other opening byte opens itself. With a line feed
    // at 4 and ";" at 5, both lead to 5, and the second is dropped because it equals last.
    // Comparing with last alone is enough because q only grows, so p never goes back.
    const std::size_t p = bytes[q] == '\n' ? q + 1 : q;
    if (p >= n || p == last) return {};
    last = p;
    return visit(p);
  };
  // Shared by both loops: the byte loop goes on where the block loop stopped, or starts at 0
  // without SSE2.
  std::size_t q = 0;
#if defined(VK_STRUCTURED_SSE2)
  // Line breaks come every few dozen bytes: each block of sixteen is tested
  // at once, and every opening byte in it is taken from the block's mask.
  const __m128i feed = _mm_set1_epi8('\n'), semicolon = _mm_set1_epi8(';'), percent = _mm_set1_epi8('%');
  // Only whole blocks are loaded, so no read passes the text's end. With 35 bytes, blocks start at
  // 0 and 16, and bytes 32 to 34 are left to the byte loop.
  for (; q + 16 <= n; q += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + q));
    unsigned mask = 0;
    if (zones) mask |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, feed)));
    if (kinds.card_tracks) {
      mask |= static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, semicolon), _mm_cmpeq_epi8(v, percent))));
    }
    // Takes the lowest set bit and then clears it, so openings come in ascending order, as the
    // test against last requires. Bits 2 and 4 give q + 2, then q + 4.
    for (; mask != 0; mask &= mask - 1) {
      if (auto ok = opening(q + static_cast<std::size_t>(__builtin_ctz(mask))); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
    }
  }
#endif
  for (; q < n; ++q) {
    if (!opens[bytes[q]]) continue;
    if (auto ok = opening(q); !ok) return std::unexpected(std::move(ok.error()));
  }
  return findings;
}

std::expected<bool, CoreError> gate_structured_document_data(const DetectorContext& ctx) {
  // Comes before the labels are looked at, so a failed requirement is an error even when none of
  // the kinds is wanted.
  if (auto ok = ctx.require(InputId::FullText); !ok) return std::unexpected(std::move(ok.error()));
  const StructuredKinds kinds = wanted_kinds(ctx);
  return kinds.passports || kinds.identity_cards || kinds.card_tracks;
}

std::expected<DetectorOutput, CoreError> run_structured_document_data(const DetectorContext& ctx,
                                                                      const DependencyView&,
                                                                      DiagnosticsCollector*) {
  auto text = ctx.full_text();
  if (!text) return std::unexpected(std::move(text.error()));
  // Started after the text is fetched, so the reported time covers the scan and not the fetch.
  const auto started = MonotonicClock::now();
  auto findings = scan_structured_document_data(*text, wanted_kinds(ctx));
  if (!findings) return std::unexpected(std::move(findings.error()));
  return emit_rule_findings(std::move(*findings), elapsed_us_since(started));
}

}  // namespace vk::core
