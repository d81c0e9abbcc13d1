/*
 * Generates benchmark words and texts, and holds the regex list that goes with them, taking each
 * random choice from the Rng the caller passes in. A word starts as a vector of Letter pairs, so
 * spell can write the same word in three cases without any case conversion. The literal and PII
 * texts share one loop, fill_text, and differ in the token callback they hand it; the repetition
 * text has its own loop. make_literal_text needs a dictionary built beforehand by make_dictionary.
 * The Rng is shared state: adding, removing or reordering a single draw changes everything
 * generated after it. The character functions near the middle read such text back, one code point
 * at a time.
 */
#include "corpus.hpp"

#include <array>
#include <functional>
#include <span>
#include <unordered_set>

namespace vk::bench {
namespace {

// A letter with its upper-case form; both encode to the same UTF-8 length.
struct Letter {
  char32_t lower;
  char32_t upper;
};

// Expects a valid code point and does not check for surrogates. The lead byte carries the top bits
// and each following byte six more: 0x10D becomes C4 8D, and 0x4E00 becomes E4 B8 80.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Valid for a to z only, since the upper-case form is found by a fixed offset.
constexpr Letter ascii(char c) { return {static_cast<char32_t>(c), static_cast<char32_t>(c - 'a' + 'A')}; }

// These single letters serve the Latin script, which mixes them with accented ones; words of
// Script::Ascii are built from the syllable parts below instead.
constexpr std::array kAsciiConsonants = {ascii('b'), ascii('c'), ascii('d'), ascii('f'), ascii('g'), ascii('h'),
                                         ascii('j'), ascii('k'), ascii('l'), ascii('m'), ascii('n'), ascii('p'),
                                         ascii('r'), ascii('s'), ascii('t'), ascii('v'), ascii('w'), ascii('z')};
constexpr std::array kAsciiVowels = {ascii('a'), ascii('e'), ascii('i'), ascii('o'), ascii('u')};
// English-like onsets, nuclei and codas: some six thousand syllables, so that
// dictionary words seldom occur inside other words, as in natural text.
constexpr std::array<const char*, 44> kOnsets = {
    "b", "bl", "br", "c", "ch", "cl", "cr", "d", "dr", "f", "fl", "fr", "g", "gl", "gr", "h", "j", "k", "kl", "kr", "l",
    "m", "n", "p", "pl", "pr", "qu", "r", "s", "sc", "sh", "sk", "sl", "sm", "sn", "sp", "st", "str", "sw", "t", "th",
    "tr", "v", "w"};
constexpr std::array<const char*, 12> kNuclei = {"a", "e", "i", "o", "u", "ai", "ea", "ee", "ie", "oo", "ou", "y"};
// The empty coda is listed twice, so 2 draws in 12 leave a syllable open. Removing one as a
// duplicate would change that share and every word drawn.
constexpr std::array<const char*, 12> kCodas = {"", "", "n", "r", "s", "t", "l", "m", "nd", "st", "ck", "ng"};
// Frequent short words of English prose, which make up much of any text.
constexpr std::array<const char*, 24> kCommonWords = {"the", "of", "and", "to", "in", "a", "is", "that", "for", "it",
                                                      "as", "was", "with", "be", "by", "on", "not", "he", "this",
                                                      "are", "or", "his", "from", "at"};

// č ď ň ř š ť ž ł ñ ç
constexpr std::array<Letter, 10> kLatinConsonants = {{{0x10D, 0x10C}, {0x10F, 0x10E}, {0x148, 0x147}, {0x159, 0x158},
                                                      {0x161, 0x160}, {0x165, 0x164}, {0x17E, 0x17D}, {0x142, 0x141},
                                                      {0xF1, 0xD1}, {0xE7, 0xC7}}};
// á é í ó ú ý ä ö ü ő ű
constexpr std::array<Letter, 11> kLatinVowels = {{{0xE1, 0xC1}, {0xE9, 0xC9}, {0xED, 0xCD}, {0xF3, 0xD3},
                                                  {0xFA, 0xDA}, {0xFD, 0xDD}, {0xE4, 0xC4}, {0xF6, 0xD6},
                                                  {0xFC, 0xDC}, {0x151, 0x150}, {0x171, 0x170}}};
// Both the Cyrillic and the plain Greek letters used here have their capital 0x20 lower, as 0x431
// and 0x411 or 0x3C9 and 0x3A9. The accented Greek vowels do not follow this offset, so their
// table spells out both forms.
constexpr Letter cyr(char32_t lower) { return {lower, lower - 0x20}; }
// б в г д ж з к л м н п р с т ф х ц ч ш
constexpr std::array kCyrillicConsonants = {cyr(0x431), cyr(0x432), cyr(0x433), cyr(0x434), cyr(0x436),
                                            cyr(0x437), cyr(0x43A), cyr(0x43B), cyr(0x43C), cyr(0x43D),
                                            cyr(0x43F), cyr(0x440), cyr(0x441), cyr(0x442), cyr(0x444),
                                            cyr(0x445), cyr(0x446), cyr(0x447), cyr(0x448)};
// а е и о у ы э ю я
constexpr std::array kCyrillicVowels = {cyr(0x430), cyr(0x435), cyr(0x438), cyr(0x43E), cyr(0x443),
                                        cyr(0x44B), cyr(0x44D), cyr(0x44E), cyr(0x44F)};
// β γ δ ζ θ κ λ μ ν ξ π ρ τ φ χ ψ (no sigma: its final form folds with it)
constexpr std::array kGreekConsonants = {cyr(0x3B2), cyr(0x3B3), cyr(0x3B4), cyr(0x3B6), cyr(0x3B8), cyr(0x3BA),
                                         cyr(0x3BB), cyr(0x3BC), cyr(0x3BD), cyr(0x3BE), cyr(0x3C0), cyr(0x3C1),
                                         cyr(0x3C4), cyr(0x3C6), cyr(0x3C7), cyr(0x3C8)};
// α ε η ι ο υ ω and the tonos forms ά έ ή ί ό ύ ώ
constexpr std::array<Letter, 14> kGreekVowels = {{cyr(0x3B1), cyr(0x3B5), cyr(0x3B7), cyr(0x3B9), cyr(0x3BF),
                                                  cyr(0x3C5), cyr(0x3C9), {0x3AC, 0x386}, {0x3AD, 0x388},
                                                  {0x3AE, 0x389}, {0x3AF, 0x38A}, {0x3CC, 0x38C}, {0x3CD, 0x38E},
                                                  {0x3CE, 0x38F}}};

// Chosen afresh for each word, so a multilingual text changes script between words but not within
// one, apart from Latin words, which mix accented and plain letters.
enum class Script : std::uint8_t { Ascii, Latin, Cyrillic, Greek };

template <std::size_t N>
Letter pick(const std::array<Letter, N>& letters, Rng& rng) {
  return letters[rng.below(N)];
}

// One draw picks the letter; Latin spends an extra one first to decide between accented and plain.
// The return after the switch is reached only by a value outside the enumerators.
Letter consonant(Script s, Rng& rng) {
  switch (s) {
    case Script::Ascii: return pick(kAsciiConsonants, rng);
    // With only 30% accented consonants and 40% accented vowels, a short Latin word can come out
    // entirely in ASCII letters.
    case Script::Latin: return rng.chance(0.3) ? pick(kLatinConsonants, rng) : pick(kAsciiConsonants, rng);
    case Script::Cyrillic: return pick(kCyrillicConsonants, rng);
    case Script::Greek: return pick(kGreekConsonants, rng);
  }
  return kAsciiConsonants[0];
}

Letter vowel(Script s, Rng& rng) {
  switch (s) {
    case Script::Ascii: return pick(kAsciiVowels, rng);
    case Script::Latin: return rng.chance(0.4) ? pick(kLatinVowels, rng) : pick(kAsciiVowels, rng);
    case Script::Cyrillic: return pick(kCyrillicVowels, rng);
    case Script::Greek: return pick(kGreekVowels, rng);
  }
  return kAsciiVowels[0];
}

// ASCII returns before drawing, so it uses up no random number here.
Script pick_script(Alphabet a, Rng& rng) {
  if (a == Alphabet::Ascii) return Script::Ascii;
  const std::size_t r = rng.below(100);
  // The thresholds are cumulative: 40% Latin, 25% Cyrillic, 20% Greek and the remaining 15% ASCII.
  return r < 40 ? Script::Latin : r < 65 ? Script::Cyrillic : r < 85 ? Script::Greek : Script::Ascii;
}

// The part must consist of a to z, because ascii() computes the capital by offset. An empty coda
// adds nothing.
void append_ascii(std::vector<Letter>& w, const char* part) {
  for (; *part; ++part) w.push_back(ascii(*part));
}

// Syllables: onset, nucleus, coda in ASCII; consonant, vowel and sometimes a
// closing consonant in the other scripts.
std::vector<Letter> make_word(Script s, std::size_t min_syllables, std::size_t max_syllables, Rng& rng) {
  std::vector<Letter> w;
  // Both ends are included: 2 and 4 give 2 + below(3), so 2, 3 or 4 syllables. max_syllables must
  // not be less than min_syllables, as the subtraction is unsigned.
  const std::size_t n = min_syllables + rng.below(max_syllables - min_syllables + 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (s == Script::Ascii) {
      // Onset, nucleus and coda are drawn in separate statements, which fixes the order in which
      // they consume the generator.
      append_ascii(w, kOnsets[rng.below(kOnsets.size())]);
      append_ascii(w, kNuclei[rng.below(kNuclei.size())]);
      append_ascii(w, kCodas[rng.below(kCodas.size())]);
      continue;
    }
    w.push_back(consonant(s, rng));
    w.push_back(vowel(s, rng));
    if (rng.chance(0.2)) w.push_back(consonant(s, rng));
  }
  return w;
}

// The word lower-case, Capitalised or UPPER.
enum class Case : std::uint8_t { Lower, Capital, Upper };

// Capital raises only the first letter. As both forms of a Letter take the same number of UTF-8
// bytes, the three spellings of a word have equal length.
std::string spell(const std::vector<Letter>& w, Case c) {
  std::string out;
  for (std::size_t i = 0; i < w.size(); ++i)
    append_utf8(out, c == Case::Upper || (c == Case::Capital && i == 0) ? w[i].upper : w[i].lower);
  return out;
}

Case pick_case(Rng& rng) {
  const std::size_t r = rng.below(10);
  // Seven words in ten are lower-case, two capitalised and one all upper-case.
  return r < 7 ? Case::Lower : r < 9 ? Case::Capital : Case::Upper;
}

// The repeated space is a weight: half of the draws give a plain space. The multilingual list
// repeats it for the same reason, at 3 in 12.
constexpr std::array<const char*, 6> kAsciiSeparators = {" ", " ", " ", ", ", ". ", "\n"};
// Also no-break space, guillemets, em dash and CJK punctuation.
constexpr std::array<const char*, 12> kMultilingualSeparators = {
    " ", " ", " ", ", ", ". ", "\n", "\u00A0", " \u00AB", "\u00BB ", " \u2014 ", "\u3001", "\u3002"};

const char* separator(Alphabet a, Rng& rng) {
  return a == Alphabet::Ascii ? kAsciiSeparators[rng.below(kAsciiSeparators.size())]
                              : kMultilingualSeparators[rng.below(kMultilingualSeparators.size())];
}

std::string cjk_run(Rng& rng) {
  std::string out;
  const std::size_t n = 1 + rng.below(6);
  // The upper bound is exclusive, so characters run from 0x4E00 to 0x9FA4. Each takes three bytes,
  // which makes a run 3 to 18 bytes long.
  for (std::size_t i = 0; i < n; ++i) append_utf8(out, 0x4E00 + static_cast<char32_t>(rng.below(0x9FA5 - 0x4E00)));
  return out;
}

// Leading zeros are possible, so the result is a string of exactly n digits rather than a number.
std::string digits(std::size_t n, Rng& rng) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('0' + rng.below(10));
  return out;
}

// Appends tokens until `bytes` is reached, then cuts after the last separator
// that fits, so the text never ends inside a character.
std::string fill_text(std::size_t bytes, Alphabet a, Rng& rng, const std::function<std::string(Rng&)>& token) {
  std::string text;
  // The spare 256 bytes leave room for the last token and separator to run past the target,
  // normally without a reallocation.
  text.reserve(bytes + 256);
  // Stays 0 if even the first token is longer than the target, and the result is then empty.
  std::size_t last_cut = 0;
  while (text.size() < bytes) {
    text += token(rng);
    // The end of a token is a valid cut as well as the end of a separator. With a target of 10,
    // "house" sets the cut to 5 and a space to 6; "river" then reaches 11, so the text is cut back
    // to "house ".
    if (text.size() <= bytes) last_cut = text.size();
    text += separator(a, rng);
    if (text.size() <= bytes) last_cut = text.size();
  }
  text.resize(last_cut);
  return text;
}

// A word of running text that is not in `dict` (nullptr: any word).
std::string filler_word(Alphabet a, Rng& rng, const std::unordered_set<std::string>* dict = nullptr) {
  // Common words skip the dictionary check. None of them can be spelt as two of make_word's
  // syllables, each of which begins with a consonant and holds a vowel, and make_dictionary asks
  // for at least two.
  if (rng.chance(0.3)) return kCommonWords[rng.below(kCommonWords.size())];
  for (;;) {
    const std::vector<Letter> w = make_word(pick_script(a, rng), 1, 3, rng);
    // The lower-case spelling is looked up before a case is chosen, so a dictionary word is
    // rejected whatever case it would have had. The retry draws a new script too.
    if (dict && dict->contains(spell(w, Case::Lower))) continue;
    return spell(w, pick_case(rng));
  }
}

}  // namespace

// Redraws until there are count distinct words, so count must stay below the number of different
// words the alphabet can form, or the loop would not end.
Dictionary make_dictionary(std::size_t count, Alphabet alphabet, Rng& rng) {
  Dictionary d;
  d.alphabet = alphabet;
  std::unordered_set<std::string> seen;
  while (d.words.size() < count) {
    const std::vector<Letter> w = make_word(pick_script(alphabet, rng), 2, 4, rng);
    std::string lower = spell(w, Case::Lower);
    // The set keeps its own copy of the spelling, which leaves lower free to be moved on the next
    // line. Skipping before any push_back keeps the three vectors the same length, with index i
    // meaning the same word in each.
    if (!seen.insert(lower).second) continue;
    d.words.push_back(std::move(lower));
    d.capitalised.push_back(spell(w, Case::Capital));
    d.upper.push_back(spell(w, Case::Upper));
  }
  return d;
}

// The dictionary must not be empty, because word indices are drawn with below(n), which divides by
// n.
std::string make_literal_text(const Dictionary& dict, std::size_t bytes, double density, Rng& rng) {
  const Alphabet a = dict.alphabet;
  const std::size_t n = dict.words.size();
  // Lets filler_word reject dictionary words with one lookup, so that the share of whole
  // dictionary words follows density and is not raised by chance hits.
  const std::unordered_set<std::string> known(dict.words.begin(), dict.words.end());
  return fill_text(bytes, a, rng, [&](Rng& r) -> std::string {
    if (r.chance(density)) {
      const std::size_t i = r.below(n);
      switch (pick_case(r)) {
        case Case::Lower: return dict.words[i];
        case Case::Capital: return dict.capitalised[i];
        case Case::Upper: return dict.upper[i];
      }
    }
    // These percentages apply to what density leaves over: 4% glued pairs, 4% numbers, 12% CJK in
    // multilingual text, and filler words for the rest. At a density of 0.01, glued pairs are thus
    // 0.99 × 4%, just under 4% of all tokens.
    const std::size_t k = r.below(100);
    if (k < 4) return dict.words[r.below(n)] + dict.words[r.below(n)];  // not a whole word
    if (k < 8) return digits(1 + r.below(6), r);
    if (a == Alphabet::Multilingual && k < 20) {
      // Sometimes glued to the next token: the boundary lies between scripts.
      std::string run = cjk_run(r);
      return r.chance(0.3) ? run + filler_word(a, r, &known) : run;
    }
    return filler_word(a, r, &known);
  });
}

// Zero and 0xFFFD both give false, so the results of char_at and char_before at the ends of a text
// count as non-word. Unlike the regex \b, the underscore is not a word character here.
bool is_word_char(char32_t c) noexcept {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // The two exceptions are the multiplication and division signs, which sit among the letters of
  // this range.
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;  // Latin letters
  // 0x387 is the Greek raised dot, a punctuation mark between two accented capitals.
  if (c >= 0x386 && c <= 0x3CE) return c != 0x387;              // Greek letters
  if (c >= 0x400 && c <= 0x4FF) return true;                   // Cyrillic
  return false;  // punctuation, spaces, CJK
}

// pos must be the first byte of a character; nothing here steps back from the middle of one.
char32_t char_at(std::string_view text, std::size_t pos) noexcept {
  if (pos >= text.size()) return 0;
  // Going through unsigned char keeps bytes from 0x80 up from turning negative where char is
  // signed.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned c0 = b(pos);
  if (c0 < 0x80) return c0;
  std::size_t len = c0 >= 0xF0 ? 4 : c0 >= 0xE0 ? 3 : 2;
  // A character cut off by the end of the text yields the replacement character instead of a read
  // past the end.
  if (pos + len > text.size()) return 0xFFFD;
  // The shifted mask strips the length bits from the lead byte: 0x1F, 0x0F or 0x07 for two, three
  // or four bytes. For C4 8D, 0xC4 & 0x1F is 4, and (4 << 6) | 0x0D gives 0x10D.
  char32_t c = c0 & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) c = (c << 6) | (b(pos + i) & 0x3F);
  return c;
}

char32_t char_before(std::string_view text, std::size_t pos) noexcept {
  if (pos == 0) return 0;
  // Steps back over continuation bytes, looking at no more than four bytes in all. For 61 C4 8D
  // and pos 3 it passes 8D, stops at C4 and decodes 0x10D. pos must not exceed the text size.
  std::size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return char_at(text, start);
}

// The patterns test shape only, without check digits or numeric ranges, so ipv4 accepts
// 999.999.999.999. They also overlap: "AB12 3456 7890 1234 5678 90" matches iban, and its four
// middle groups match card.
const std::vector<PiiPattern>& pii_patterns() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<PiiPattern> patterns = {
      {"email", R"(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\b)"},
      {"url", R"(\bhttps?://[A-Za-z0-9./?=&_%-]+)"},
      {"iban", R"(\b[A-Z]{2}[0-9]{2}(?: ?[0-9A-Z]{4}){2,7}(?: ?[0-9A-Z]{1,3})?\b)"},
      {"card", R"(\b[0-9]{4}[ -]?[0-9]{4}[ -]?[0-9]{4}[ -]?[0-9]{4}\b)"},
      {"amex", R"(\b3[47][0-9]{2}[ -]?[0-9]{6}[ -]?[0-9]{5}\b)"},
      {"date-iso", R"(\b[12][0-9]{3}-[01][0-9]-[0-3][0-9]\b)"},
      {"date-dot", R"(\b[0-3]?[0-9]\.[01]?[0-9]\.[12][0-9]{3}\b)"},
      {"date-slash", R"(\b[0-3]?[0-9]/[01]?[0-9]/[12][0-9]{3}\b)"},
      {"date-en", R"(\b[0-3]?[0-9] (?:January|February|March|April|May|June|July|August|September|October|November|December) [12][0-9]{3}\b)"},
      {"date-de", R"(\b[0-3]?[0-9]\. (?:Januar|Februar|März|April|Mai|Juni|Juli|August|September|Oktober|November|Dezember) [12][0-9]{3}\b)"},
      {"phone-uk", R"(\+44 ?[0-9]{2,4} ?[0-9]{3,4} ?[0-9]{3,4}\b)"},
      {"phone-fr", R"(\+33 ?[1-9](?:[ .]?[0-9]{2}){4}\b)"},
      {"phone-de", R"(\+49 ?[0-9]{2,4} ?[0-9]{3,8}\b)"},
      {"phone-us", R"(\(?[2-9][0-9]{2}\)?[ .-]?[0-9]{3}[ .-][0-9]{4}\b)"},
      {"phone-cz", R"(\+420 ?[0-9]{3} ?[0-9]{3} ?[0-9]{3}\b)"},
      {"phone-pl", R"(\+48 ?[0-9]{3} ?[0-9]{3} ?[0-9]{3}\b)"},
      {"phone-it", R"(\+39 ?3[0-9]{2} ?[0-9]{6,7}\b)"},
      {"phone-es", R"(\+34 ?[67][0-9]{2} ?[0-9]{3} ?[0-9]{3}\b)"},
      {"phone-nl", R"(\+31 ?6 ?[0-9]{8}\b)"},
      {"phone-jp", R"(\+81 ?[0-9]{1,2}-[0-9]{4}-[0-9]{4}\b)"},
      {"phone-in", R"(\+91 ?[6-9][0-9]{4} ?[0-9]{5}\b)"},
      {"phone-br", R"(\+55 ?\(?[0-9]{2}\)? ?9?[0-9]{4}-?[0-9]{4}\b)"},
      {"phone-au", R"(\+61 ?4[0-9]{2} ?[0-9]{3} ?[0-9]{3}\b)"},
      {"phone-ru", R"(\+7 ?\(?[0-9]{3}\)? ?[0-9]{3}-?[0-9]{2}-?[0-9]{2}\b)"},
      {"phone-cn", R"(\+86 ?1[3-9][0-9] ?[0-9]{4} ?[0-9]{4}\b)"},
      {"ssn-us", R"(\b[0-9]{3}-[0-9]{2}-[0-9]{4}\b)"},
      {"nino-uk", R"(\b[A-CEGHJ-PR-TW-Z]{2} ?[0-9]{2} ?[0-9]{2} ?[0-9]{2} ?[A-D]\b)"},
      {"birth-cz", R"(\b[0-9]{6}/[0-9]{3,4}\b)"},
      {"taxid-de", R"(\b[1-9][0-9]{10}\b)"},
      {"insee-fr", R"(\b[12] ?[0-9]{2} ?(?:0[1-9]|1[0-2]) ?[0-9]{2} ?[0-9]{3} ?[0-9]{3} ?[0-9]{2}\b)"},
      {"dni-es", R"(\b[0-9]{8}-?[A-HJ-NP-TV-Z]\b)"},
      {"nie-es", R"(\b[XYZ]-?[0-9]{7}-?[A-Z]\b)"},
      {"cf-it", R"(\b[A-Z]{6}[0-9]{2}[A-EHLMPR-T][0-9]{2}[A-Z][0-9]{3}[A-Z]\b)"},
      {"passport", R"((?i)\bpassport(?: no\.?| number)?:? ?[A-Z0-9]{6,9}\b)"},
      {"vat-eu", R"(\b(?:ATU[0-9]{8}|BE0[0-9]{9}|CZ[0-9]{8,10}|DE[0-9]{9}|FR[0-9A-Z]{2}[0-9]{9}|NL[0-9]{9}B[0-9]{2})\b)"},
      {"ipv4", R"(\b(?:[0-9]{1,3}\.){3}[0-9]{1,3}\b)"},
      {"ipv6", R"(\b[0-9a-f]{1,4}(?::[0-9a-f]{1,4}){7}\b)"},
      {"mac", R"(\b[0-9A-F]{2}(?::[0-9A-F]{2}){5}\b)"},
      {"case-ref", R"((?i)\b(?:ref|case|ticket)[ .:#-]*[0-9]{4,}\b)"},
      {"bic", R"(\b(?:BIC|SWIFT):? ?[A-Z]{6}[A-Z0-9]{2}(?:[A-Z0-9]{3})?\b)"},
      {"post-uk", R"(\b[A-Z]{1,2}[0-9][A-Z0-9]? [0-9][A-Z]{2}\b)"},
      {"zip-us", R"(\b[0-9]{5}-[0-9]{4}\b)"},
      {"post-ca", R"(\b[A-Z][0-9][A-Z] [0-9][A-Z][0-9]\b)"},
      {"post-nl", R"(\b[1-9][0-9]{3} ?[A-Z]{2}\b)"},
      {"post-pl", R"(\b[0-9]{2}-[0-9]{3}\b)"},
      {"post-cz", R"(\b[0-9]{3} [0-9]{2}\b)"},
      {"money-sign", R"((?:€|\$|£) ?[0-9]{1,3}(?:[,. ][0-9]{3})*(?:[.,][0-9]{2})?\b)"},
      {"money-code-after", R"(\b[0-9]{1,3}(?:[ .,][0-9]{3})*(?:[.,][0-9]{2})? ?(?:EUR|USD|GBP|CHF|CZK|PLN)\b)"},
      {"money-code-before", R"(\b(?:EUR|USD|GBP|CHF) ?[0-9]+(?:[.,][0-9]{2})?\b)"},
      {"plate-de", R"(\b[A-Z]{1,3}-[A-Z]{1,2} [0-9]{1,4}\b)"},
      {"btc", R"(\b(?:bc1|[13])[a-zA-HJ-NP-Z0-9]{25,39}\b)"},
      {"gps", R"(-?\b[0-9]{1,2}\.[0-9]{4,}, ?-?[0-9]{1,3}\.[0-9]{4,}\b)"},
  };
  return patterns;
}

std::vector<PiiPattern> small_pii_patterns() {
  std::vector<PiiPattern> out;
  // The outer loop runs over the names, so the result follows this order and not that of the full
  // list. A name without a match is skipped silently, which matters when a pattern is renamed.
  for (const char* name : {"email", "iban", "card", "date-iso", "ssn-us"})
    for (const PiiPattern& p : pii_patterns())
      if (std::string_view(p.name) == name) out.push_back(p);
  return out;
}

// Reads the pattern one escape at a time: \b[0-9]{5}\b becomes [0-9]{5}, while \. passes through
// unchanged.
std::string without_word_boundaries(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'b') {
      ++i;
      continue;
    }
    out += text[i];
    // Taking the escaped character along matters for an escaped backslash followed by a plain b:
    // otherwise the second backslash and the b would be read as a boundary and dropped.
    if (text[i] == '\\' && i + 1 < text.size()) out += text[++i];  // keep other escapes whole
  }
  return out;
}

namespace {

// Value templates: '#' a digit, 'N' a digit 1-9, 'A' an upper-case letter,
// 'a' a lower-case letter, 'x' a lower-case hex digit, 'X' an upper-case one;
// anything else stands for itself.
constexpr std::array kPiiTemplates = {
    "AA## #### #### #### #### ##", "AA##NNNN##############", "GB## AAAA #### #### #### ##",
    "4### #### #### ####", "5###-####-####-####", "4###############", "37## ###### #####",
    "20##-0N-1#", "1#.0N.19##", "2#/1#/20##", "+44 20 #### ####", "+44 7### ######", "+33 N ## ## ## ##",
    "+33 N.##.##.##.##", "+49 30 ########", "+49 89 #######", "(N##) N##-####", "N##-N##-####",
    "+420 N## ### ###", "+48 N## ### ###", "+39 3## #######", "+34 6## ### ###", "+31 6 ########",
    "+81 3-####-####", "+91 9#### #####", "+55 (11) 9####-####", "+61 4## ### ###", "+7 (9##) ###-##-##",
    "+86 13# #### ####", "###-##-####", "JK ## ## ## C", "######/####", "N##########",
    "1 ## 0N ## ### ### ##", "########-A", "X-#######-A", "AAAAAA##A##A###A", "Passport No. A#######",
    "passport number ########", "DE#########", "CZ########", "NL#########B##", "192.168.N.##",
    "xxxx:xxxx:xxxx:xxxx:xxxx:xxxx:xxxx:xxxx", "XX:XX:XX:XX:XX:XX", "Ref. ######", "case #####",
    "BIC AAAADE##", "SWIFT: AAAAGB##XXX", "AA#A #AA", "#####-####", "A#A #A#", "N### AA", "##-###", "### ##",
    "$ ##.##", "$#,###.##", "##.### EUR", "N ###,## USD", "USD N###.##", "CHF ###", "AA-AA ###",
    "bc1qaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "5#.######, 1#.######", "-3#.####, 1##.####",
};
// Values with characters outside ASCII, for the multilingual text only.
constexpr std::array kMultilingualTemplates = {"€#,###.##", "£###", "€ ##", "1#. März 20##", "2. Mai 19##"};
constexpr std::array kMonths = {"January", "February", "March", "April", "May", "June", "July", "August",
                                "September", "October", "November", "December"};

// Works byte by byte. The bytes of a character such as € are all above 0x7F, so they match no
// placeholder and are copied unchanged. "##-###" can give "04-917".
std::string fill_template(std::string_view t, Rng& rng) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : t) {
    switch (c) {
      case '#': out += static_cast<char>('0' + rng.below(10)); break;
      case 'N': out += static_cast<char>('1' + rng.below(9)); break;
      case 'A': out += static_cast<char>('A' + rng.below(26)); break;
      case 'a': out += static_cast<char>('a' + rng.below(26)); break;
      case 'x': out += kHex[rng.below(16)]; break;
      // Digits pass through toupper unchanged; only a to f are raised.
      case 'X': out += static_cast<char>(std::toupper(kHex[rng.below(16)])); break;
      default: out += c;
    }
  }
  return out;
}

std::string pii_value(Alphabet a, Rng& rng) {
  // One draw selects the kind: 12% e-mail addresses, 4% URLs, 4% English dates, and the templates
  // for the rest. Multilingual text gives 6 of those remaining points to the templates with
  // non-ASCII characters.
  const std::size_t k = rng.below(100);
  if (k < 12) {  // e-mail
    std::string local = spell(make_word(Script::Ascii, 1, 3, rng), Case::Lower);
    if (rng.chance(0.5)) local += "." + spell(make_word(Script::Ascii, 1, 3, rng), Case::Lower);
    static constexpr std::array kTlds = {".com", ".de", ".cz", ".org", ".co.uk"};
    return local + "@" + spell(make_word(Script::Ascii, 1, 3, rng), Case::Lower) + kTlds[rng.below(kTlds.size())];
  }
  if (k < 16)
    return "https://www." + spell(make_word(Script::Ascii, 1, 3, rng), Case::Lower) + ".com/" +
           spell(make_word(Script::Ascii, 1, 2, rng), Case::Lower) + "?id=" + digits(4, rng);
  // Days stop at 28, so the date exists in every month.
  if (k < 20) return std::to_string(1 + rng.below(28)) + " " + kMonths[rng.below(12)] + " 20" + digits(2, rng);
  if (a == Alphabet::Multilingual && k < 26)
    return fill_template(kMultilingualTemplates[rng.below(kMultilingualTemplates.size())], rng);
  return fill_template(kPiiTemplates[rng.below(kPiiTemplates.size())], rng);
}

}  // namespace

std::string make_pii_text(Alphabet alphabet, std::size_t bytes, Rng& rng) {
  // A value never follows a number or another value: where digits meet
  // across a space, word boundaries by the Unicode text rules (which keep
  // "55.85" one word) and by RE2's ASCII rule would put different values in
  // the same place.
  bool after_number = false;
  // The callback captures after_number by reference, so the flag carries over from one token to
  // the next while fill_text runs.
  return fill_text(bytes, alphabet, rng, [&](Rng& r) -> std::string {
    // The token after a number or value is always a common word, so this 2% applies to the other
    // tokens only. Values therefore make up about 1.9% of all tokens.
    if (!after_number && r.chance(0.02)) {
      after_number = true;
      // The added space keeps the value apart from whatever separator follows, such as a full stop
      // that could otherwise touch its last digit.
      return pii_value(alphabet, r) + " ";
    }
    if (after_number) {
      // Nor does an upper-case word: "9775 PAŘA" holds a Dutch postcode by
      // RE2's rule, where Ř is no word character.
      after_number = false;
      // Common words are lower-case ASCII, so they cannot complete a pattern that expects digits
      // or capitals after the number.
      return kCommonWords[r.below(kCommonWords.size())];
    }
    const std::size_t k = r.below(100);
    if (k < 4) {
      // Plain numbers set the flag too, so that a value or a second number cannot follow directly.
      after_number = true;
      return digits(1 + r.below(4), r);
    }
    if (alphabet == Alphabet::Multilingual && k < 14) return cjk_run(r);
    // No dictionary is passed, so any generated word is accepted on the first draw.
    return filler_word(alphabet, r);
  });
}

std::string make_repetition_text(std::size_t bytes, Rng& rng) {
  std::string text;
  while (text.size() < bytes) {
    const std::size_t k = rng.below(20);
    // Half of the runs have 1 to 10 letters, 30% have 10 to 99, 15% have 100 to 2,499 and 5% have
    // 2,500 to 19,999.
    const std::size_t run = k < 10   ? 1 + rng.below(10)
                            : k < 16 ? 10 + rng.below(90)
                            : k < 19 ? 100 + rng.below(2400)
                                     : 2500 + rng.below(17500);
    text.append(run, 'a');
    // Indexes the three-character literal to pick the closing character; below(3) never reaches
    // its terminating zero.
    text += "bc "[rng.below(3)];
  }
  // Unlike fill_text, this returns exactly the requested size. The cut may shorten the last run
  // and drop its closing character, but cannot split a character because the text is pure ASCII.
  text.resize(bytes);
  return text;
}

}  // namespace vk::bench
