/*
 * Turns the legal-form word lists into the lookup structures of LegalFormData: lowercase sets,
 * suffix positions keyed by last character, a trie of role heads and a first-byte index of leading
 * clauses. build_legal_form_data drives the work and consumes its section, moving each list out
 * once no later step needs it, so the order of its steps matters. The sets hold lowercase words,
 * so a word must be lowered before it is looked up; lowercase_when_uppercase does that without a
 * copy when there is no capital. normalize_legal_form_key also removes spaces, commas and periods,
 * so that different spellings share one key.
 */
#include <vk/core/support/legal_form.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include <vk/core/diagnostics.hpp>
#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

#include "text.hpp"

namespace vk::core {

// Empty strings are dropped, and spellings that differ only in case fall together: "Inc" and "INC"
// leave one entry, "inc".
WordSet lowercase_word_set(std::vector<std::string> words) {
  WordSet set;
  set.reserve(words.size());
  for (const std::string& w : words)
    if (!w.empty()) set.insert(support_text::lowercase(w));
  return set;
}

// Unlike the set, this keeps input order and duplicates; empty strings are dropped, so positions
// can differ from those in the input.
std::vector<std::string> lowercase_word_list(std::vector<std::string> words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const std::string& w : words)
    if (!w.empty()) out.push_back(support_text::lowercase(w));
  return out;
}

// The result views either the word itself or the buffer, so it is valid only while the one it
// views lives unchanged. The buffer is written only when a capital was found.
std::string_view lowercase_when_uppercase(std::string_view word, std::string& buffer) {
  // Nearly every word looked up is ASCII, whose full lowercase mapping is
  // A-Z to a-z byte for byte: whole blocks of eight bytes are tested and
  // lowered at once (a capital's marked high bit, moved down two places, is
  // the 0x20 that lowers it), the bytes after the last block one by one.
  const std::size_t n = word.size();
  // For 11 bytes on a little-endian machine this is 8, leaving three to the byte loops; on other
  // machines it is 0 and the byte loops do all the work.
  const std::size_t blocks_end = std::endian::native == std::endian::little ? n - n % 8 : 0;
  std::uint64_t upper = 0;
  bool ascii = true;
  for (std::size_t i = 0; i < blocks_end; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, word.data() + i, 8);
    if ((x & vk::text::kHighBits) != 0) {
      ascii = false;
      break;
    }
    upper |= vk::text::ascii_bytes_in_range(x, 'A', 'Z');
  }
  bool tail_upper = false;
  for (std::size_t i = blocks_end; ascii && i < n; ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    ascii = c < 0x80;
    // The unsigned cast lets one comparison test both ends: 'Z' gives 25, while '@', just below
    // 'A', wraps to a huge value.
    tail_upper |= static_cast<unsigned>(c - 'A') < 26u;
  }
  if (ascii) {
    if (upper == 0 && !tail_upper) return word;
    buffer.assign(word);
    char* out = buffer.data();
    for (std::size_t i = 0; i < blocks_end; i += 8) {
      std::uint64_t x;
      std::memcpy(&x, out + i, 8);
      // For 'K', 0x4B | 0x20 gives 0x6B, which is 'k'.
      x |= vk::text::ascii_bytes_in_range(x, 'A', 'Z') >> 2;
      std::memcpy(out + i, &x, 8);
    }
    for (std::size_t i = blocks_end; i < n; ++i) {
      if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return buffer;
  }
  bool upper_letter = false;
  for (std::size_t i = 0; i < word.size();) {
    const auto c = vk::text::well_formed_char_at(word, i);
    if (!c) return word;  // ill-formed: no case mapping
    // The scan goes on after the first capital, because an ill-formed byte further along must
    // still return the word unchanged.
    if (vk::text::is_upper_letter(c->cp)) upper_letter = true;
    i += c->len;
  }
  if (!upper_letter) return word;
  buffer = vk::unicode::to_lowercase(word);
  return buffer;
}

// Builds the key under which spellings of one form meet: "S.A.", "s. a." and "SA" all give "sa".
std::string normalize_legal_form_key(std::string_view s) {
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // ASCII: lowercased and filtered in one pass.
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
      if (c == '\t' || c == ' ' || c == ',' || c == '.') continue;
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
  }
  std::string buffer;
  const std::string_view lower = lowercase_when_uppercase(s, buffer);
  std::string out;
  out.reserve(lower.size());
  for (std::size_t i = 0; i < lower.size();) {
    const auto c = vk::text::well_formed_char_at(lower, i);
    if (!c) {
      // An ill-formed byte is kept and the scan moves on by one. Capitals stay in such text too,
      // as lowercase_when_uppercase returned it unchanged.
      out.push_back(lower[i]);
      ++i;
      continue;
    }
    if (!(c->cp == '\t' || c->cp == ' ' || c->cp == ',' || c->cp == '.' || c->cp == 0xA0 || c->cp == 0x202F)) {
      out.append(lower.substr(i, c->len));
    }
    i += c->len;
  }
  return out;
}

std::string strip_commas_and_periods(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ',' && c != '.') out += c;
  return out;
}

namespace {

// Consumes up to `max` repeats of `c` at `pos`.
void take_repeats(std::string_view t, std::size_t& pos, char c, int max) {
  for (int n = 0; n < max && pos < t.size() && t[pos] == c; ++n) ++pos;
}

// One decimal digit place: (nine | four | five? one{0,3}) written with the
// place's one, five and ten letters.
void take_place(std::string_view t, std::size_t& pos, char one, char five, char ten) {
  if (pos + 1 < t.size() && t[pos] == one && (t[pos + 1] == ten || t[pos + 1] == five)) {
    pos += 2;
    return;
  }
  if (pos < t.size() && t[pos] == five) ++pos;
  take_repeats(t, pos, one, 3);
}

}  // namespace

// Accepts capitals only, from 1 to 3999, by reading thousands, hundreds, tens and units in turn
// and requiring that nothing is left. "XIV" takes X as tens and IV as units, ending at 3 of 3;
// "IIII" stops at 3 of 4 and is refused.
bool is_roman_numeral(std::string_view text) {
  // Each place may match nothing, so an empty text would otherwise count as fully read; text[0]
  // below needs a byte as well.
  if (text.empty()) return false;
  switch (text[0]) {
    case 'I': case 'V': case 'X': case 'L': case 'C': case 'D': case 'M': break;
    default: return false;
  }
  std::size_t pos = 0;
  take_repeats(text, pos, 'M', 3);
  take_place(text, pos, 'C', 'D', 'M');
  take_place(text, pos, 'X', 'L', 'C');
  take_place(text, pos, 'I', 'V', 'X');
  return pos == text.size();
}

namespace {

// Adds the lowercased alphabetic runs of `head` as one word path.
void insert_role_head(std::map<std::string, RoleHeadNode, std::less<>>& trie, std::string_view head) {
  // "Vice-President" becomes the path "vice", "president": characters that are not alphabetic
  // separate words and are not stored.
  std::vector<std::string> words;
  std::string word;
  support_text::for_each_char(head, [&](char32_t c, std::size_t at, std::size_t len) {
    if (vk::unicode::is_alphabetic(c)) {
      word.append(head.substr(at, len));
    } else if (!word.empty()) {
      words.push_back(support_text::lowercase(word));
      word.clear();
    }
  });
  if (!word.empty()) words.push_back(support_text::lowercase(word));
  if (words.empty()) return;
  auto* level = &trie;
  RoleHeadNode* node = nullptr;
  for (std::string& w : words) {
    // Reuses the node of a shared leading word or creates it. The terminal mark goes on the last
    // node alone, so the mere start of a longer head is not taken for a head.
    node = &(*level)[std::move(w)];
    level = &node->children;
  }
  node->terminal = true;
}

// Lists the positions of the suffixes under their last character. The positions count skipped
// entries too and refer to the given vector, whose order must not change while the index is in
// use.
SuffixIndex index_suffixes(const std::vector<std::string>& suffixes, bool skip_roman_numerals) {
  SuffixIndex index;
  for (std::size_t i = 0; i < suffixes.size(); ++i) {
    const std::string& s = suffixes[i];
    if (s.empty()) continue;
    if (skip_roman_numerals) {
      // The numeral test sees the suffix without its punctuation: "V." is tested as "V" and left
      // out, while "S.A." becomes "SA" and stays.
      const std::string stripped = strip_commas_and_periods(s);
      if (!stripped.empty() && is_roman_numeral(stripped)) continue;
    }
    index[support_text::last_char(s)].push_back(i);
  }
  return index;
}

// Whether a proper prefix of `s` is also its suffix: two occurrences of `s`
// can then overlap ("aa" in "aaa").
bool overlaps_itself(std::string_view s) {
  for (std::size_t n = 1; n < s.size(); ++n)
    if (s.substr(0, n) == s.substr(s.size() - n)) return true;
  return false;
}

}  // namespace

// Groups the texts by first byte in one flat array: those starting with byte b lie from from[b] up
// to, but not including, from[b + 1]. With two texts under 'a' and one under 'b', from['a'] is 0,
// from['b'] is 2 and from['c'] is 3. Within a group, phrases come before direct prefixes.
LeadingClauseIndex index_leading_clauses(const std::vector<std::string>& phrases,
                                         const std::vector<std::string>& direct_prefixes,
                                         const WordSet& comma_gated_direct_prefixes) {
  LeadingClauseIndex index;
  index.usable = true;
  std::array<std::vector<LeadingClauseIndex::Entry>, 256> by_byte;
  const auto add = [&](const std::string& text, bool direct_prefix) {
    if (text.empty()) return;
    // A single self-overlapping text clears the flag for the whole index, though the entries are
    // still filled in.
    if (overlaps_itself(text)) index.usable = false;
    by_byte[static_cast<unsigned char>(text[0])].push_back(LeadingClauseIndex::Entry{
        .text = text,
        .direct_prefix = direct_prefix,
        .comma_gated = direct_prefix && comma_gated_direct_prefixes.contains(text)});
  };
  for (const std::string& phrase : phrases) add(phrase, false);
  for (const std::string& prefix : direct_prefixes) add(prefix, true);
  for (std::size_t b = 0; b < by_byte.size(); ++b) {
    index.from[b] = static_cast<std::uint32_t>(index.entries.size());
    for (auto& entry : by_byte[b]) index.entries.push_back(std::move(entry));
  }
  index.from[256] = static_cast<std::uint32_t>(index.entries.size());
  return index;
}

PartOutcome<LegalFormData> build_legal_form_data(std::vector<std::string> boundary_heading_words,
                                                 std::optional<CoreLegalFormData> section) {
  SupportPart<LegalFormData> part;
  if (section) {
    // Counted before the lists are moved from. These are the raw lengths, with empty strings and
    // duplicates, so they can exceed the sizes of the sets built below.
    const auto& s = *section;
    part.item_count =
        s.suffixes.size() + s.normalized_boundary_suffixes.size() + s.normalized_in_name_words.size() +
        s.normalized_suffix_words.size() + s.role_heads.size() + s.sentence_verb_indicators.size() +
        s.clause_noun_heads.size() + s.connector_prose_heads.size() + s.structural_single_cap_prefixes.size() +
        s.leading_clause_phrases.size() + s.leading_clause_direct_prefixes.size() + s.connector_words.size() +
        s.and_connector_words.size() + s.in_name_prepositions.size() + s.company_suffix_words.size() +
        s.comma_gated_direct_prefixes.size() + s.institutional_heads.size() +
        s.institutional_complement_heads.size() + s.institutional_complement_starters.size() +
        s.institutional_complement_connectors.size() + s.institutional_generic_words.size() +
        s.institutional_prefix_generic_words.size();
  }
  const auto start = MonotonicClock::now();
  if (section) {
    auto& s = *section;
    auto data = std::make_shared<LegalFormData>();
    // Must run before connector_words and in_name_prepositions are moved into their own sets, as
    // it reads both. If the section has no bridge words, the field is not set, whatever those two
    // lists hold.
    if (s.lowercase_bridge_words) {
      WordSet bridge = lowercase_word_set(std::move(*s.lowercase_bridge_words));
      for (const std::string& w : s.connector_words) bridge.insert(support_text::lowercase(w));
      for (const std::string& w : s.in_name_prepositions) bridge.insert(support_text::lowercase(w));
      data->lowercase_bridge = std::move(bridge);
    }
    data->suffix_index = index_suffixes(s.suffixes, /*skip_roman_numerals=*/true);
    data->suffix_index_all = index_suffixes(s.suffixes, /*skip_roman_numerals=*/false);
    data->role_heads = lowercase_word_set(std::move(s.role_heads));
    for (const std::string& head : data->role_heads) insert_role_head(data->role_head_trie, head);
    data->non_ascii_name_short_suffixes = lowercase_word_set(std::move(s.non_ascii_name_short_suffixes));
    data->normalized_boundary_suffixes = lowercase_word_set(std::move(s.normalized_boundary_suffixes));
    data->normalized_in_name_words = lowercase_word_set(std::move(s.normalized_in_name_words));
    data->normalized_suffix_words = lowercase_word_set(std::move(s.normalized_suffix_words));
    data->boundary_heading_words = lowercase_word_set(std::move(boundary_heading_words));
    data->sentence_verb_indicators = lowercase_word_set(std::move(s.sentence_verb_indicators));
    data->clause_noun_heads = lowercase_word_set(std::move(s.clause_noun_heads));
    data->connector_prose_heads = lowercase_word_set(std::move(s.connector_prose_heads));
    data->structural_single_cap_prefixes = lowercase_word_set(std::move(s.structural_single_cap_prefixes));
    data->connector_words = lowercase_word_set(std::move(s.connector_words));
    data->and_connector_words = lowercase_word_set(std::move(s.and_connector_words));
    data->in_name_prepositions = lowercase_word_set(std::move(s.in_name_prepositions));
    data->company_suffix_words = lowercase_word_set(std::move(s.company_suffix_words));
    for (const WordSet* words : {&data->role_heads, &data->company_suffix_words}) {
      for (const std::string& word : *words) {
        data->heading_words.insert(word);
        data->longest_heading_word = std::max(data->longest_heading_word, word.size());
        if (word.empty()) continue;
        // Bits are numbered by a word's first two bytes: "co" sets 0x636F. Two bytes of text whose
        // bit is clear cannot begin a heading word.
        const std::size_t first = std::size_t{static_cast<unsigned char>(word[0])} << 8;
        if (word.size() > 1) {
          data->heading_word_pairs.set(first | static_cast<unsigned char>(word[1]));
        } else {
          // A one-byte word can be followed by anything, so all 256 pairs that start with it are
          // set.
          for (std::size_t second = 0; second < 256; ++second) data->heading_word_pairs.set(first | second);
        }
      }
    }
    data->comma_gated_direct_prefixes = lowercase_word_set(std::move(s.comma_gated_direct_prefixes));
    data->institutional_heads = lowercase_word_set(std::move(s.institutional_heads));
    for (std::size_t i = 0; i < s.suffixes.size(); ++i) {
      const std::string& suffix = s.suffixes[i];
      // Compares the normalized key, so "S.A." matches a head stored as "sa". The heads must
      // already be in place and the suffixes not yet moved.
      if (suffix.empty() || !data->institutional_heads.contains(normalize_legal_form_key(suffix))) continue;
      data->institutional_suffixes.push_back(i);
      data->institutional_suffix_index[support_text::last_char(suffix)].push_back(i);
    }
    data->institutional_complement_heads = lowercase_word_set(std::move(s.institutional_complement_heads));
    data->institutional_complement_starters = lowercase_word_set(std::move(s.institutional_complement_starters));
    data->institutional_complement_connectors = lowercase_word_set(std::move(s.institutional_complement_connectors));
    data->institutional_generic_words = lowercase_word_set(std::move(s.institutional_generic_words));
    data->institutional_prefix_generic_words = lowercase_word_set(std::move(s.institutional_prefix_generic_words));
    data->leading_clause_phrases = lowercase_word_list(std::move(s.leading_clause_phrases));
    data->leading_clause_direct_prefixes = lowercase_word_list(std::move(s.leading_clause_direct_prefixes));
    // Runs after the two lists and the gated set are lowercase, since it looks the prefixes up in
    // that set by exact match.
    data->leading_clause_index = index_leading_clauses(data->leading_clause_phrases,
                                                       data->leading_clause_direct_prefixes,
                                                       data->comma_gated_direct_prefixes);
    // Moved only now and in unchanged order, because the steps above read the suffixes and the
    // stored positions refer to this vector.
    data->suffixes = std::move(s.suffixes);
    part.data = std::move(data);
  }
  part.elapsed_us = elapsed_us_since(start);
  return part;
}

}  // namespace vk::core
