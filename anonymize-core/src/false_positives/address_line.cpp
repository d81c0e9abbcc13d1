/*
 * Decides whether a text reads as a listed place name, a comma and a short run of address words,
 * as "London, 12 Baker Street" does when London is listed. match_place_line takes the offset
 * behind the comma from match_listed_word_prefix, cuts the rest to one segment and puts its words
 * through three tests: house number, capitalised word or name particle, connector word. A word
 * that fails all three rejects the text. The functions keep no state, and the word lists are split
 * at compile time.
 */
#include <vk/core/address_line.hpp>

#include <algorithm>
#include <array>

#include <vk/text/letters.hpp>

#include "char_classes.hpp"

namespace vk::core {
namespace {

using fp::char_at;

// Both lists are kept as the one text each is written as, split at "|".
constexpr std::string_view kConnectorWords = "of|the|and";
constexpr std::string_view kNameParticles =
    "de|del|della|delle|dei|degli|der|den|des|di|du|da|das|dos|do|el|al|la|le|les|las|los|van|von|ten|ter|op|aan|am|"
    "an|im|zum|zur";

// Folds A to Z only and compares other bytes exactly: "Von" equals "von", but the two cases of an
// accented letter differ.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The entries of a list written as one text split at "|", in order: split
// once, at compile time, so that a lookup compares lengths before bytes.
constexpr std::size_t bar_entries(std::string_view list) {
  return static_cast<std::size_t>(std::count(list.begin(), list.end(), '|')) + 1;
}
// N has to be bar_entries of the same list: two bars in "of|the|and" give three entries. A larger
// N would move pos past the end, where substr throws.
template <std::size_t N>
constexpr std::array<std::string_view, N> split_at_bars(std::string_view list) {
  std::array<std::string_view, N> entries{};
  std::size_t pos = 0;
  for (std::string_view& entry : entries) {
    const std::size_t bar = std::min(list.find('|', pos), list.size());
    entry = list.substr(pos, bar - pos);
    pos = bar + 1;
  }
  return entries;
}
constexpr auto kConnectorList = split_at_bars<bar_entries(kConnectorWords)>(kConnectorWords);
constexpr auto kParticleList = split_at_bars<bar_entries(kNameParticles)>(kNameParticles);

template <std::size_t N>
bool in_bar_list(const std::array<std::string_view, N>& list, std::string_view word) noexcept {
  if (word.empty()) return false;
  return std::any_of(list.begin(), list.end(),
                     [&](std::string_view entry) { return ascii_equal_ignoring_case(entry, word); });
}

}  // namespace

bool is_connector_word(std::string_view word) noexcept { return in_bar_list(kConnectorList, word); }

bool is_name_particle(std::string_view word) noexcept { return in_bar_list(kParticleList, word); }

// Accepts digits followed by at most one letter: "12" and "12a" pass, "12ab" fails on its
// two-letter tail, "12/3" on the slash and "a" for want of a digit.
bool scan_word_tail(std::string_view word) noexcept {
  if (word.empty()) return false;
  // The tail: the trailing run of alphabetic characters.
  std::size_t head_end = word.size();
  std::size_t tail_chars = 0;
  while (head_end > 0) {
    const auto d = fp::char_before(word, head_end);
    if (!vk::text::is_alphabetic_letter(d.cp)) break;
    head_end -= d.len;
    ++tail_chars;
  }
  if (head_end == 0) return false;
  for (std::size_t pos = 0; pos < head_end;) {
    const auto d = char_at(word, pos);
    if (!unicode::is_decimal_digit(d.cp)) return false;
    pos += d.len;
  }
  return tail_chars <= 1;
}

// Accepts words of two or more letters that open with a capital or are name particles: "Baker" and
// "van" pass, "road" and a lone "B" do not.
bool scan_word_tail_tokens(std::string_view word) noexcept {
  std::size_t chars = 0;
  char32_t first = 0;
  for (std::size_t pos = 0; pos < word.size();) {
    const auto d = char_at(word, pos);
    if (!vk::text::is_alphabetic_letter(d.cp)) return false;
    if (chars == 0) first = d.cp;
    ++chars;
    pos += d.len;
  }
  if (chars < 2) return false;
  if (fp::is_upper_letter(first)) return true;
  return is_name_particle(word);
}

// Returns the byte offset just past the comma, so "London , 12" gives 8. The name is one run of
// ASCII letters: "New York," fails at the Y even if "New" is listed.
std::optional<std::uint32_t> match_listed_word_prefix(std::string_view text, const OrderedWordSet* listed) noexcept {
  if (listed == nullptr) return std::nullopt;
  std::size_t end = 0;
  while (end < text.size() && fp::is_ascii_letter(static_cast<unsigned char>(text[end]))) ++end;
  if (!listed->contains(text.substr(0, end))) return std::nullopt;
  std::size_t pos = end;
  while (pos < text.size()) {
    const auto d = char_at(text, pos);
    if (!fp::is_space(d.cp)) break;
    pos += d.len;
  }
  if (pos >= text.size() || text[pos] != ',') return std::nullopt;
  return static_cast<std::uint32_t>(pos + 1);
}

bool match_place_line(std::string_view text, const OrderedWordSet* listed) noexcept {
  const auto comma = match_listed_word_prefix(text, listed);
  if (!comma) return false;
  std::string_view rest = fp::trim_start_space(text.substr(*comma));
  // With no delimiter find_first_of returns npos, which min turns into the full length. Text after
  // a second comma or a line break is not judged.
  std::string_view segment = rest.substr(0, std::min(rest.size(), rest.find_first_of("\n\r,;")));
  while (!segment.empty() && (segment.back() == '.' || segment.back() == '!' || segment.back() == '?')) {
    segment.remove_suffix(1);
  }
  segment = fp::trim_end_space(segment);

  std::size_t words = 0;
  bool all_place_words = true;
  fp::for_each_run(segment, fp::is_not_space, [&](std::string_view word) {
    // The sixth word stops the walk with the count at 6, which the test after the loop rejects.
    if (++words > 5) return false;
    all_place_words = scan_word_tail(word) || scan_word_tail_tokens(word) || is_connector_word(word);
    return all_place_words;
  });
  if (words > 5 || !all_place_words) return false;
  // An empty segment, as in "London,", leaves all_place_words true, so the count must reject it.
  return words > 0;
}

}  // namespace vk::core
