// Monetary amount extension: after overlap resolution a money amount grows
// over a following magnitude word, the currency written after the number and
// a parenthesised amount in words.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include <vk/core/anchored_text.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

#include "money_extension.hpp"
#include "passes.hpp"
#include "text_chars.hpp"

namespace vk::core::score_passes {
namespace {

namespace at = anchored_text;
namespace rt = resolution_text;

// At most this many white-space characters between an amount and its
// currency; TAB and LF are never passed.
constexpr int kCurrencyGap = 4;

bool is_term_at(std::string_view text, std::size_t q, std::string_view term, std::optional<std::string_view> lowercase) {
  const std::size_t r = q + term.size();
  if (r > text.size()) return false;
  const std::string_view piece = text.substr(q, term.size());
  const auto on_boundaries = [&] {
    return is_char_boundary(text, static_cast<std::uint32_t>(q)) && is_char_boundary(text, static_cast<std::uint32_t>(r));
  };
  // The bytes first, the first one alone before the rest: most places fail
  // on them, before the boundaries are read.
  if (!lowercase) {
    return (term.empty() || piece[0] == term[0]) && piece == term && on_boundaries() && is_right_word_boundary(text, r);
  }
  // An ASCII first character lowercases to one ASCII byte, the first of the
  // piece's lowercase form: most places fail on it without a copy.
  const auto first = static_cast<unsigned char>(piece.empty() ? 0 : piece[0]);
  if (first != 0 && first < 0x80 &&
      (lowercase->empty() || static_cast<char>(first >= 'A' && first <= 'Z' ? first + 32 : first) != (*lowercase)[0])) {
    return false;
  }
  if (!on_boundaries()) return false;
  const bool equal = vk::unicode::to_lowercase(piece) == *lowercase;
  return equal && is_right_word_boundary(text, r);
}

// The local names that can match at a place, by the place's first byte, one
// bit per name in list order: a case-sensitive name only at its own first
// byte; a case-insensitive one at the ASCII bytes whose lowercase is the
// first byte of its lowercase form, and at every other byte (is_term_at
// turns an ASCII first byte away, and compares the others in full); an empty
// name anywhere. At the text's end only an empty name can match. So the
// names left out are those is_term_at would refuse, and the first name that
// matches is the same. A list of more than 64 names is not screened.
class LocalNameScreen {
 public:
  explicit LocalNameScreen(std::span<const vk::prepared::CurrencyNameEntry> names) {
    if (names.size() > 64) return;
    screens_ = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto& name = names[i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (name.text.empty()) {
        everywhere_ |= bit;
        continue;
      }
      if (!name.case_insensitive) {
        add_at(static_cast<unsigned char>(name.text[0]), bit);
        continue;
      }
      other_ |= bit;
      if (name.lowercase_text.empty()) continue;
      const auto lower = static_cast<unsigned char>(name.lowercase_text[0]);
      if (lower >= 'a' && lower <= 'z') {
        ascii_[lower] |= bit;
        ascii_[lower - ('a' - 'A')] |= bit;
      } else if (lower != 0 && lower < 0x80 && !(lower >= 'A' && lower <= 'Z')) {
        ascii_[lower] |= bit;
      }
    }
  }

  // False for a list too long to screen: every name is then tried.
  bool screens() const noexcept { return screens_; }

  // The names to try at `q`, a place at or before the text's end.
  std::uint64_t at(std::string_view text, std::size_t q) const noexcept {
    if (q >= text.size()) return everywhere_;
    const auto b = static_cast<unsigned char>(text[q]);
    return everywhere_ | (is_plain_ascii_byte(b) ? ascii_[b] : other_);
  }

 private:
  // An ASCII byte other than NUL: the bytes is_term_at reads on its own.
  static bool is_plain_ascii_byte(unsigned char b) noexcept { return b != 0 && b < 0x80; }
  void add_at(unsigned char b, std::uint64_t bit) noexcept {
    if (is_plain_ascii_byte(b))
      ascii_[b] |= bit;
    else
      other_ |= bit;
  }

  std::array<std::uint64_t, 128> ascii_{};
  std::uint64_t other_ = 0;
  std::uint64_t everywhere_ = 0;
  bool screens_ = false;
};

}  // namespace

bool is_right_word_boundary(std::string_view text, std::size_t pos) noexcept {
  if (pos >= text.size()) return true;
  return !vk::text::is_alphanumeric_char(rt::char_at(text, pos).cp);
}

void extend_monetary_amounts(Findings& findings, std::string_view text, const vk::prepared::MoneyWords& money,
                             const vk::prepared::CurrencyMarks* marks) {
  // The currency written after a number: local names first, then codes and
  // symbols together in byte order (only those of the place's first byte
  // can be written there).
  std::optional<vk::prepared::CurrencyMarks> made;
  if (marks == nullptr) marks = &made.emplace(vk::prepared::currency_marks_of(money));
  const std::vector<std::string>& symbols = marks->marks;
  const std::size_t empties = marks->empties;
  const auto& by_first = marks->by_first;
  // Made at the first amount that reaches the local names.
  std::optional<LocalNameScreen> screen;
  for (Finding& f : findings) {
    if (!has_label(f, "monetary amount")) continue;
    if (f.source_detail == SourceDetail::CustomDenyList || f.source_detail == SourceDetail::CustomRegex) continue;
    if (f.end > text.size()) continue;
    const std::size_t end0 = f.end;
    std::size_t p = end0;
    const bool ends_in_digit = !f.text.empty() && f.text.back() >= '0' && f.text.back() <= '9';
    if (f.source == FindingSource::Trigger && ends_in_digit) {
      if (auto pe = at::match_phrase_list_at(money.magnitude_suffixes, text, end0)) {
        if (!at::match_word_list_at(money.share_quantity_terms, text, *pe)) p = *pe;
      }
    }
    const bool ends_in_letter =
        !f.text.empty() && vk::text::is_alphabetic_letter(rt::char_before(f.text, f.text.size()).cp);
    if (!ends_in_letter) {
      std::size_t q = p;
      for (int passed = 0; passed < kCurrencyGap && q < text.size(); ++passed) {
        const rt::Char c = rt::char_at(text, q);
        if (c.cp == '\t' || c.cp == '\n' || !rt::is_white_space(c.cp)) break;
        q += c.len;
      }
      bool matched = false;
      const auto try_name = [&](const vk::prepared::CurrencyNameEntry& name) {
        const auto lower = name.case_insensitive ? std::optional<std::string_view>(name.lowercase_text) : std::nullopt;
        if (!is_term_at(text, q, name.text, lower)) return false;
        p = q + name.text.size();
        matched = true;
        return true;
      };
      if (!screen) screen.emplace(money.local_names);
      if (screen->screens()) {
        for (std::uint64_t names = screen->at(text, q); names != 0; names &= names - 1) {
          if (try_name(money.local_names[static_cast<std::size_t>(std::countr_zero(names))])) break;
        }
      } else {
        for (const auto& name : money.local_names) {
          if (try_name(name)) break;
        }
      }
      if (!matched) {
        auto take_first = [&](std::size_t from, std::size_t to) {
          for (std::size_t i = from; i < to; ++i) {
            if (is_term_at(text, q, symbols[i], std::nullopt)) {
              p = q + symbols[i].size();
              return true;
            }
          }
          return false;
        };
        if (!take_first(0, empties) && q < text.size()) {
          const auto& range = by_first[static_cast<unsigned char>(text[q])];
          take_first(range.first, range.second);
        }
      }
    }
    const std::size_t r = at::match_parenthesized_word_after(money.written_amount_keywords, text, p);
    if (r <= std::numeric_limits<std::uint32_t>::max() && r != end0 && f.start <= r &&
        is_valid_span(text, f.start, static_cast<std::uint32_t>(r))) {
      f.end = static_cast<std::uint32_t>(r);
      f.text = std::string(text.substr(f.start, r - f.start));
    }
  }
}

}  // namespace vk::core::score_passes

namespace vk::core::resolution_passes {

void extend_money_amounts(PassContext& run, Findings& findings) {
  if (run.options.core == nullptr) return;
  const auto& money = run.options.core->anchored.money_words;
  if (!money || findings.empty()) return;
  const auto& marks = run.options.core->anchored.currency_marks;
  score_passes::extend_monetary_amounts(findings, run.text, *money, marks ? &*marks : nullptr);
}

}  // namespace vk::core::resolution_passes
