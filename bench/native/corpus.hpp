// Deterministic benchmark inputs: dictionaries, texts and regex pattern sets.
//
//   Rng rng(7);
//   const Dictionary dict = make_dictionary(10'000, Alphabet::Multilingual, rng);
//   const std::string text = make_literal_text(dict, 8 << 20, 0.01, rng);
//   const std::vector<PiiPattern>& set = pii_patterns();
//   const std::string pii = make_pii_text(Alphabet::Ascii, 8 << 20, rng);
//
// Every text is valid UTF-8 and the same on every machine for a given seed:
// the generator is a fixed xorshift, never a standard distribution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vk::bench {

// xorshift64*: the sequence depends only on the seed.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  // Uniform enough in [0, n) for benchmark data.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // True with probability p.
  bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }

 private:
  std::uint64_t state_;
};

enum class Alphabet : std::uint8_t {
  Ascii,         // English-like syllables, a-z
  Multilingual,  // accented Latin, Cyrillic, Greek and ASCII words; CJK runs in texts
};

// Lower-case, distinct words; every one has upper-case forms of the same
// UTF-8 length, so a case-insensitive match spans as many bytes as its word.
struct Dictionary {
  std::vector<std::string> words;
  std::vector<std::string> capitalised;  // entry i: words[i] with its first letter upper-case
  std::vector<std::string> upper;        // entry i: words[i] upper-case
  Alphabet alphabet = Alphabet::Ascii;
};

Dictionary make_dictionary(std::size_t count, Alphabet alphabet, Rng& rng);

// About `bytes` of text (cut at a separator, never inside a character):
// tokens that are dictionary words with probability `density` (lower,
// Capitalised or UPPER case), the rest other words of the same alphabet,
// glued pairs of dictionary words (not whole words), numbers, and for the
// multilingual alphabet CJK runs, some glued to their neighbour.
std::string make_literal_text(const Dictionary& dict, std::size_t bytes, double density, Rng& rng);

// Word characters of the generated texts, as the literal engine's Unicode
// whole-word rule sees them: letters and digits, CJK excluded. Exact for the
// characters the generators above produce.
bool is_word_char(char32_t c) noexcept;
// The character ending at `pos` (0 when none) and the one starting there.
char32_t char_before(std::string_view text, std::size_t pos) noexcept;
char32_t char_at(std::string_view text, std::size_t pos) noexcept;

// One pattern of the PII set. `text` carries `\b` where the pattern begins or
// ends with a word character; the plain variant drops every `\b`. Only
// syntax read alike by this project's dialect and RE2: ASCII classes, no \d.
struct PiiPattern {
  const char* name;
  const char* text;
};

// About fifty patterns: e-mails, URLs, phones of many countries, IBAN,
// cards, dates, national identifiers, postcodes, money, network addresses.
const std::vector<PiiPattern>& pii_patterns();
// The five of the small set: e-mail, IBAN, card, ISO date, US SSN.
std::vector<PiiPattern> small_pii_patterns();
// `text` without its word boundaries.
std::string without_word_boundaries(std::string_view text);

// Prose of the alphabet with PII values (about 2% of tokens) set off by
// spaces or punctuation.
std::string make_pii_text(Alphabet alphabet, std::size_t bytes, Rng& rng);

// Runs of "a", each closed by "b", "c" or a space: mostly short, one in
// twenty of 2,500 to 20,000, longer than (a{1,50}){1,50} reaches, where a
// lazy DFA for it meets ever new states. The text of the counted-repetition
// comparison.
std::string make_repetition_text(std::size_t bytes, Rng& rng);

}  // namespace vk::bench
