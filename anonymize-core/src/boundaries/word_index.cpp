#include <vk/core/word_index.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/text/saturating.hpp>
#include <vk/unicode.hpp>

namespace vk::core {
namespace {

constexpr std::uint32_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

constexpr bool is_start_stop_byte(unsigned char byte) noexcept { return is_walk_stop_byte(byte); }

// Compares `word` with the lowercase mapping of `text`'s characters and
// returns the byte length of the first as many text characters as `word` has
// characters, or none.
std::optional<std::uint32_t> match_lowercase_entry(std::string_view text, std::string_view word) {
  // ASCII on both sides, as nearly always: a byte's lowercase mapping is one
  // byte, so the bytes compare directly; the first non-ASCII byte hands the
  // whole comparison to the character walk below.
  std::size_t i = 0;
  for (; i < word.size() && i < text.size(); ++i) {
    const auto w = static_cast<unsigned char>(word[i]);
    const auto t = static_cast<unsigned char>(text[i]);
    if (w >= 0x80 || t >= 0x80) break;
    if ((t >= 'A' && t <= 'Z' ? t + ('a' - 'A') : t) != w) return std::nullopt;
  }
  if (i == word.size()) return static_cast<std::uint32_t>(std::min<std::size_t>(i, kMaxOffset));
  if (i == text.size()) return std::nullopt;
  std::u32string lowered;  // a character's lowercase mapping: up to three characters
  std::size_t word_pos = 0;
  std::size_t entry_chars = 0;
  std::size_t pos = 0;
  while (word_pos < word.size()) {
    if (pos >= text.size()) return std::nullopt;
    const auto d = vk::text::char_at(text, pos);
    pos += d.len;
    lowered.clear();
    if (d.cp < 0x80) {
      lowered.push_back(d.cp >= 'A' && d.cp <= 'Z' ? d.cp + ('a' - 'A') : d.cp);
    } else {
      unicode::full_lower(d.cp, lowered);
    }
    for (char32_t c : lowered) {
      if (word_pos >= word.size()) break;
      const auto expected = vk::text::char_at(word, word_pos);
      if (c != expected.cp) return std::nullopt;
      word_pos += expected.len;
      ++entry_chars;
    }
  }
  // The matched part is as many text characters as the entry has characters.
  std::size_t end = 0;
  for (std::size_t i = 0; i < entry_chars; ++i) {
    if (end >= text.size()) return std::nullopt;
    end += vk::text::char_at(text, end).len;
  }
  return static_cast<std::uint32_t>(std::min<std::size_t>(end, kMaxOffset));
}

// Words of walk bits a walk reads before it hands over to the binary search:
// a long run without a stop (a line of dots, a long number) stays cheap.
constexpr std::size_t kBitWalkWords = 8;

void set_walk_bit(std::vector<std::uint64_t>& bits, std::uint32_t offset) noexcept {
  bits[offset >> 6] |= std::uint64_t{1} << (offset & 63);
}

// ASCII letters and digits: the bytes a word run may pass over without
// decoding (every other byte, a UTF-8 byte included, is 0).
constexpr std::array<bool, 256> kAsciiWordByte = [] {
  std::array<bool, 256> table{};
  for (int b = '0'; b <= '9'; ++b) table[b] = true;
  for (int b = 'a'; b <= 'z'; ++b) table[b] = table[b - 'a' + 'A'] = true;
  return table;
}();

// ASCII bytes that only end a word: no letter or digit, no stop, no dot and
// no apostrophe (white space and most punctuation).
constexpr std::array<bool, 256> kAsciiPlainByte = [] {
  std::array<bool, 256> table{};
  for (int b = 0; b < 0x80; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    table[b] = !kAsciiWordByte[b] && !is_start_stop_byte(byte) && byte != '.' && byte != '\'';
  }
  return table;
}();

std::size_t leaf_count_for(std::size_t count) {
  std::size_t leaves = 1;
  while (leaves < count) leaves <<= 1;
  return leaves;
}

}  // namespace

bool is_joining_apostrophe_char(char32_t cp) noexcept {
  return cp == 0x27 || cp == 0x2BC || cp == 0x2018 || cp == 0x2019 || cp == 0xFF07;
}

// ---------------------------------------------------------------- index

bool WordBoundaryIndex::is_boundary(std::uint32_t offset) const {
  if (reader != nullptr) return reader->listing().is_boundary(offset);
  return std::binary_search(boundaries.begin(), boundaries.end(), offset);
}

std::uint32_t WordBoundaryIndex::walk_start(std::uint32_t s) const {
  if (reader != nullptr) return reader->walk_start(s);
  if (!start_walk_bits.empty() && s <= text_length) {
    std::size_t at = s >> 6;
    std::uint64_t word = start_walk_bits[at] & (~std::uint64_t{0} >> (63 - (s & 63)));
    for (std::size_t read = 1;; ++read) {
      if (word != 0) return static_cast<std::uint32_t>((at << 6) + 63 - std::countl_zero(word));
      if (at == 0) return 0;
      if (read == kBitWalkWords) break;
      word = start_walk_bits[--at];
    }
  }
  std::uint32_t best = 0;
  auto last_at_most = [&](const std::vector<std::uint32_t>& offsets) {
    auto it = std::upper_bound(offsets.begin(), offsets.end(), s);
    if (it != offsets.begin()) best = std::max(best, *(it - 1));
  };
  last_at_most(boundaries);
  last_at_most(start_stops);
  return best;
}

std::uint32_t WordBoundaryIndex::walk_end(std::uint32_t e) const {
  if (reader != nullptr) return reader->walk_end(e);
  if (!end_walk_bits.empty() && e <= text_length) {
    std::size_t at = e >> 6;
    std::uint64_t word = end_walk_bits[at] & (~std::uint64_t{0} << (e & 63));
    for (std::size_t read = 1;; ++read) {
      if (word != 0) return static_cast<std::uint32_t>((at << 6) + std::countr_zero(word));
      if (at + 1 == end_walk_bits.size()) return text_length;
      if (read == kBitWalkWords) break;
      word = end_walk_bits[++at];
    }
  }
  std::uint32_t best = std::max(e, text_length);
  auto first_at_least = [&](const std::vector<std::uint32_t>& offsets) {
    auto it = std::lower_bound(offsets.begin(), offsets.end(), e);
    if (it != offsets.end()) best = std::min(best, *it);
  };
  first_at_least(boundaries);
  first_at_least(end_stops);
  return best;
}

std::string WordBoundaryIndex::dump() const {
  if (reader != nullptr) return reader->listing().dump();
  std::string out = "chars=" + std::to_string(char_count) + " boundaries=[";
  for (std::size_t i = 0; i < boundaries.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(boundaries[i]);
  }
  out += ']';
  return out;
}

namespace {

// The index of `text`. kLong: a text of more than kMaxOffset bytes, whose
// offsets and character count saturate and which has no walk bits; shorter
// texts add without the saturation's tests, as no sum can reach the limit.
template <bool kLong>
WordBoundaryIndex build_index(std::string_view text) {
  const auto add = [](std::uint32_t a, std::size_t b) -> std::uint32_t {
    if constexpr (kLong) {
      return vk::text::saturating_add(a, b);
    } else {
      return static_cast<std::uint32_t>(a + b);
    }
  };
  WordBoundaryIndex index;
  index.text_length = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), kMaxOffset));
  // The previous character's class is kept so that an apostrophe can be
  // judged once the character after it is known: it joins only between two
  // word characters.
  bool open = false;
  std::uint32_t word_start = 0;
  std::uint32_t word_end = 0;
  bool prev_word_char = false;
  std::uint32_t pos = 0;  // byte start of the current character (saturating)
  std::size_t byte = 0;
  std::uint32_t chars = 0;
  // A pending apostrophe: it followed a word character; whether it joins
  // depends on the next character.
  bool pending_apostrophe = false;
  std::uint32_t pending_end = 0;
  // The walk bits are set as the offsets are listed; a text too long for
  // 32-bit offsets has none (its offsets saturate).
  constexpr bool with_bits = !kLong;
  if (with_bits) {
    index.start_walk_bits.assign(index.text_length / 64 + 1, 0);
    index.end_walk_bits.assign(index.text_length / 64 + 1, 0);
  }
  auto close_word = [&] {
    if (!open) return;
    index.boundaries.push_back(word_start);
    index.boundaries.push_back(word_end);
    if (with_bits) {
      for (const std::uint32_t offset : {word_start, word_end}) {
        set_walk_bit(index.start_walk_bits, offset);
        set_walk_bit(index.end_walk_bits, offset);
      }
    }
    open = false;
  };
  while (byte < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[byte]);
    if (kAsciiWordByte[b] && !pending_apostrophe) {
      // A run of ASCII letters and digits opens or goes on with a word and
      // holds no stop: it is passed over in one step.
      std::size_t run = byte + 1;
      while (run < text.size() && kAsciiWordByte[static_cast<unsigned char>(text[run])]) ++run;
      if (!open) {
        open = true;
        word_start = pos;
      }
      pos = add(pos, run - byte);
      word_end = pos;
      chars = add(chars, run - byte);
      prev_word_char = true;
      byte = run;
      continue;
    }
    if (kAsciiPlainByte[b] && !pending_apostrophe) {
      close_word();
      prev_word_char = false;
      pos = add(pos, 1);
      chars = add(chars, 1);
      ++byte;
      continue;
    }
    const auto d = b < 0x80 ? unicode::Decoded{b, 1} : vk::text::char_at(text, byte);
    const std::uint32_t start = pos;
    const std::uint32_t end = add(pos, d.len);
    if (d.cp < 0x80) {
      if (is_start_stop_byte(b)) {
        index.start_stops.push_back(end);
        if (with_bits) set_walk_bit(index.start_walk_bits, end);
      }
      if (is_start_stop_byte(b) || b == '.') {
        index.end_stops.push_back(start);
        if (with_bits) set_walk_bit(index.end_walk_bits, start);
      }
    }
    const bool word_char = d.cp < 0x80 ? (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z')
                                       : is_boundary_word_char(d.cp);
    if (pending_apostrophe) {
      pending_apostrophe = false;
      if (word_char) {
        word_end = pending_end;  // the apostrophe joins the word
      } else {
        close_word();
      }
    }
    if (word_char) {
      if (!open) {
        open = true;
        word_start = start;
      }
      word_end = end;
    } else if (is_joining_apostrophe_char(d.cp) && prev_word_char && open) {
      pending_apostrophe = true;
      pending_end = end;
    } else {
      close_word();
    }
    prev_word_char = word_char;
    pos = end;
    byte += d.len;
    if (chars < kMaxOffset) ++chars;
  }
  close_word();
  index.char_count = chars;
  return index;
}

}  // namespace

WordBoundaryIndex build_word_boundary_index(std::string_view text) {
  return text.size() <= kMaxOffset ? build_index<false>(text) : build_index<true>(text);
}

namespace {

// Bytes a walk over the text reads before it hands over to the full listing:
// walks inside long runs without a stop (a line of dots, a long number) then
// cost one listing of the text, not the run's length each.
constexpr std::size_t kTextWalkBytes = 256;

// Whether the character at `pos` (a character start before the end of the
// well-formed `text`) belongs to a word: a word character, or a joining
// apostrophe between two word characters, as the listing's build decides.
// The non-ASCII characters and the apostrophe, read out of line.
[[gnu::noinline]] bool decoded_in_word_at(std::string_view text, std::size_t pos) noexcept {
  const auto d = vk::text::char_at(text, pos);
  if (d.cp >= 0x80 && is_boundary_word_char(d.cp)) return true;
  if (!is_joining_apostrophe_char(d.cp) || pos == 0 || pos + d.len >= text.size()) return false;
  return is_boundary_word_char(vk::text::char_before(text, pos).cp) &&
         is_boundary_word_char(vk::text::char_at(text, pos + d.len).cp);
}

inline bool in_word_at(std::string_view text, std::size_t pos) noexcept {
  const auto b = static_cast<unsigned char>(text[pos]);
  // An ASCII byte other than the apostrophe belongs to a word by itself.
  if (b < 0x80 && b != '\'') return kAsciiWordByte[b];
  return decoded_in_word_at(text, pos);
}

// The start walk read from the well-formed `text` (s <= its size): offset p
// is a stop when the character before it is a start stop or when exactly
// one of the characters around it belongs to a word. None when the walk
// passes kTextWalkBytes.
std::optional<std::uint32_t> walk_start_in_text(std::string_view text, std::size_t s) noexcept {
  std::size_t p = vk::text::char_start(text, s);
  bool at_in_word = p < text.size() && in_word_at(text, p);
  const std::size_t floor = p > kTextWalkBytes ? p - kTextWalkBytes : 0;
  while (p > 0) {
    const auto b = static_cast<unsigned char>(text[p - 1]);
    if (is_start_stop_byte(b)) return static_cast<std::uint32_t>(p);
    if (b < 0x80 && b != '\'') {
      if (kAsciiWordByte[b] != at_in_word) return static_cast<std::uint32_t>(p);
      if (--p < floor) return std::nullopt;
      continue;
    }
    const std::size_t before = p - vk::text::char_before(text, p).len;
    const bool before_in_word = in_word_at(text, before);
    if (before_in_word != at_in_word) return static_cast<std::uint32_t>(p);
    if (before < floor) return std::nullopt;
    p = before;
    at_in_word = before_in_word;
  }
  return 0;
}

// The end walk read from the well-formed `text` (e <= its size): offset p is
// a stop at the text end, before an end stop, or where exactly one of the
// characters around it belongs to a word. None when the walk passes
// kTextWalkBytes.
std::optional<std::uint32_t> walk_end_in_text(std::string_view text, std::size_t e) noexcept {
  std::size_t p = e;
  while (p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) ++p;
  bool before_in_word = p > 0 && in_word_at(text, p - vk::text::char_before(text, p).len);
  const std::size_t ceiling = p + kTextWalkBytes;
  while (p < text.size()) {
    const auto b = static_cast<unsigned char>(text[p]);
    if (is_start_stop_byte(b) || b == '.') return static_cast<std::uint32_t>(p);
    if (b < 0x80 && b != '\'') {
      if (kAsciiWordByte[b] != before_in_word) return static_cast<std::uint32_t>(p);
      if (++p > ceiling) return std::nullopt;
      continue;
    }
    const bool at_in_word = in_word_at(text, p);
    if (at_in_word != before_in_word) return static_cast<std::uint32_t>(p);
    if (p > ceiling) return std::nullopt;
    p += b < 0x80 ? 1 : vk::text::char_at(text, p).len;
    before_in_word = at_in_word;
  }
  return static_cast<std::uint32_t>(text.size());
}

}  // namespace

void WordBoundaryIndexSlot::make(std::string_view text, bool text_is_utf8) {
  // The walks over the text step back by whole characters, which only
  // well-formed UTF-8 guarantees to be the characters the listing reads.
  if (text.size() <= kMaxOffset && text_is_utf8) {
    text_ = text;
    index_.text_length = static_cast<std::uint32_t>(text.size());
    index_.reader = this;
  } else {
    index_ = build_word_boundary_index(text);
    listed_.store(true, std::memory_order_release);
  }
  built_.store(true, std::memory_order_release);
}

const WordBoundaryIndex& WordBoundaryIndexSlot::get(std::string_view text) {
  std::call_once(once_, [&] { make(text, text.size() <= kMaxOffset && vk::unicode::is_valid_utf8(text)); });
  return index_;
}

const WordBoundaryIndex& WordBoundaryIndexSlot::get(std::string_view text, bool text_is_utf8) {
  std::call_once(once_, [&] { make(text, text_is_utf8); });
  return index_;
}

bool WordBoundaryIndexSlot::built() const noexcept { return built_.load(std::memory_order_acquire); }

bool WordBoundaryIndexSlot::listed() const noexcept { return listed_.load(std::memory_order_acquire); }

const WordBoundaryIndex& WordBoundaryIndexSlot::listing() const {
  if (index_.reader == nullptr) return index_;
  std::call_once(listed_once_, [&] {
    listing_ = build_word_boundary_index(text_);
    listed_.store(true, std::memory_order_release);
  });
  return listing_;
}

std::uint32_t WordBoundaryIndexSlot::walk_start(std::uint32_t s) const {
  if (s <= text_.size()) {
    if (const auto p = walk_start_in_text(text_, s)) return *p;
  }
  return listing().walk_start(s);
}

std::uint32_t WordBoundaryIndexSlot::walk_end(std::uint32_t e) const {
  if (e <= text_.size()) {
    if (const auto p = walk_end_in_text(text_, e)) return *p;
  }
  return listing().walk_end(e);
}

// ---------------------------------------------------------------- matchers

std::optional<std::uint32_t> match_stub_prefix(std::string_view text, std::span<const std::string> words) {
  for (const std::string& word : words) {
    const auto matched = match_lowercase_entry(text, word);
    if (!matched) continue;
    if (*matched >= text.size()) return static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), kMaxOffset));
    if (vk::text::is_alphanumeric_char(vk::text::char_at(text, *matched).cp)) continue;
    return *matched;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> match_field_label(std::string_view text, std::span<const std::string> words) {
  for (const std::string& word : words) {
    const auto matched = match_lowercase_entry(text, word);
    if (!matched) continue;
    std::size_t pos = *matched;
    while (pos < text.size()) {
      const auto d = vk::text::char_at(text, pos);
      if (!unicode::is_white_space(d.cp)) break;
      pos += d.len;
    }
    if (pos >= text.size()) continue;
    const auto d = vk::text::char_at(text, pos);
    if (d.cp == ':' || d.cp == 0xFF1A) return static_cast<std::uint32_t>(pos + d.len);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- label runs

LabelRuns::LabelRuns(std::span<const LabelId> labels, std::span<const std::uint32_t> values,
                     SearchDirection direction)
    : labels_(labels), values_(values.first(std::min(values.size(), labels.size()))), direction_(direction) {
  labels_ = labels_.first(values_.size());
  const std::size_t n = labels_.size();
  run_edge_.resize(n);
  if (direction_ == SearchDirection::First) {
    for (std::size_t i = n; i-- > 0;) {
      run_edge_[i] = i + 1 < n && labels_[i + 1] == labels_[i] ? run_edge_[i + 1] : static_cast<std::uint32_t>(i + 1);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      run_edge_[i] = i > 0 && labels_[i - 1] == labels_[i] ? run_edge_[i - 1] : static_cast<std::uint32_t>(i);
    }
  }
}

std::optional<std::uint32_t> LabelRuns::find_other_label_value(std::size_t lo, std::size_t hi, LabelId label) const {
  hi = std::min(hi, labels_.size());
  if (lo >= hi) return std::nullopt;
  if (direction_ == SearchDirection::First) {
    if (labels_[lo] != label) return values_[lo];
    // The record after the run of `label` that holds lo is of another label.
    const std::size_t next = run_edge_[lo];
    if (next < hi) return values_[next];
    return std::nullopt;
  }
  const std::size_t last = hi - 1;
  if (labels_[last] != label) return values_[last];
  // The record before the run of `label` that holds hi - 1 is of another label.
  const std::size_t first = run_edge_[last];
  if (first > lo) return values_[first - 1];
  return std::nullopt;
}

// ---------------------------------------------------------------- overlap search tree

namespace {

// Merges two top-two summaries: per label the better end, then the two best
// labels. `better(a, b)` is true when end a should rank before end b.
template <class Better>
TopTwoEnds merge_top_two(const TopTwoEnds& a, const TopTwoEnds& b, Better better) {
  LabelId labels[4];
  std::uint32_t ends[4];
  std::size_t n = 0;
  auto add = [&](LabelId label, std::uint32_t end) {
    for (std::size_t i = 0; i < n; ++i) {
      if (labels[i] == label) {
        if (better(end, ends[i])) ends[i] = end;
        return;
      }
    }
    labels[n] = label;
    ends[n] = end;
    ++n;
  };
  for (std::uint8_t i = 0; i < a.count; ++i) add(a.label[i], a.end[i]);
  for (std::uint8_t i = 0; i < b.count; ++i) add(b.label[i], b.end[i]);
  TopTwoEnds out;
  for (std::size_t k = 0; k < 2 && k < n; ++k) {
    std::size_t best = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (better(ends[i], ends[best])) best = i;
    std::swap(labels[k], labels[best]);
    std::swap(ends[k], ends[best]);
    out.label[k] = labels[k];
    out.end[k] = ends[k];
    out.count = static_cast<std::uint8_t>(k + 1);
  }
  return out;
}

std::optional<std::uint32_t> other_label_end(const TopTwoEnds& summary, LabelId label) noexcept {
  if (summary.count >= 1 && summary.label[0] != label) return summary.end[0];
  if (summary.count >= 2) return summary.end[1];
  return std::nullopt;
}

bool greater_end(std::uint32_t a, std::uint32_t b) { return a > b; }
bool lesser_end(std::uint32_t a, std::uint32_t b) { return a < b; }

}  // namespace

OverlapSearchTree::OverlapSearchTree(std::span<const SpanLabel> items)
    : count_(items.size()), leaves_(leaf_count_for(items.size())) {
  start_.resize(count_);
  end_.resize(count_);
  label_.resize(count_);
  max_start_.assign(2 * leaves_, 0);
  min_start_.assign(2 * leaves_, kMaxOffset);
  max_end_.assign(2 * leaves_, TopTwoEnds{});
  min_end_.assign(2 * leaves_, TopTwoEnds{});
  for (std::size_t i = 0; i < count_; ++i) {
    start_[i] = items[i].start;
    end_[i] = items[i].end;
    label_[i] = items[i].label;
    const std::size_t leaf = leaves_ + i;
    max_start_[leaf] = min_start_[leaf] = items[i].start;
    TopTwoEnds single;
    single.count = 1;
    single.label[0] = items[i].label;
    single.end[0] = items[i].end;
    max_end_[leaf] = min_end_[leaf] = single;
  }
  for (std::size_t node = leaves_ - 1; node >= 1; --node) pull(node);
}

void OverlapSearchTree::pull(std::size_t node) {
  const std::size_t l = 2 * node;
  const std::size_t r = l + 1;
  const bool l_empty = max_end_[l].count == 0;
  const bool r_empty = max_end_[r].count == 0;
  if (l_empty && r_empty) {
    max_start_[node] = 0;
    min_start_[node] = kMaxOffset;
  } else if (l_empty) {
    max_start_[node] = max_start_[r];
    min_start_[node] = min_start_[r];
  } else if (r_empty) {
    max_start_[node] = max_start_[l];
    min_start_[node] = min_start_[l];
  } else {
    max_start_[node] = std::max(max_start_[l], max_start_[r]);
    min_start_[node] = std::min(min_start_[l], min_start_[r]);
  }
  max_end_[node] = merge_top_two(max_end_[l], max_end_[r], greater_end);
  min_end_[node] = merge_top_two(min_end_[l], min_end_[r], lesser_end);
}

void OverlapSearchTree::update_start(std::size_t position, std::uint32_t start) {
  if (position >= count_) return;
  start_[position] = start;
  std::size_t node = leaves_ + position;
  max_start_[node] = min_start_[node] = start;
  for (node >>= 1; node >= 1; node >>= 1) pull(node);
}

std::optional<std::size_t> OverlapSearchTree::find_first_start_at_least(std::size_t from, std::uint32_t x) const {
  if (from >= count_) return std::nullopt;
  return first_start_at_least(1, 0, leaves_, from, x);
}

std::optional<std::size_t> OverlapSearchTree::first_start_at_least(std::size_t node, std::size_t node_lo,
                                                                   std::size_t node_hi, std::size_t from,
                                                                   std::uint32_t x) const {
  if (node_hi <= from || node_lo >= count_) return std::nullopt;
  if (max_end_[node].count == 0 || max_start_[node] < x) return std::nullopt;
  if (node_hi - node_lo == 1) return node_lo;
  const std::size_t mid = node_lo + (node_hi - node_lo) / 2;
  if (auto found = first_start_at_least(2 * node, node_lo, mid, from, x)) return found;
  return first_start_at_least(2 * node + 1, mid, node_hi, from, x);
}

std::optional<std::size_t> OverlapSearchTree::find_partial_overlap(std::size_t from, std::size_t to, LabelId label,
                                                                   std::uint32_t s, std::uint32_t e) const {
  to = std::min(to, count_);
  if (from >= to) return std::nullopt;
  return partial_overlap(1, 0, leaves_, from, to, label, s, e);
}

std::optional<std::size_t> OverlapSearchTree::partial_overlap(std::size_t node, std::size_t node_lo,
                                                              std::size_t node_hi, std::size_t from, std::size_t to,
                                                              LabelId label, std::uint32_t s, std::uint32_t e) const {
  if (node_hi <= from || node_lo >= to) return std::nullopt;
  if (max_end_[node].count == 0) return std::nullopt;
  const auto largest_other = other_label_end(max_end_[node], label);
  const auto smallest_other = other_label_end(min_end_[node], label);
  const bool may_end_after = max_start_[node] > s && largest_other && *largest_other > e;
  const bool may_end_before = min_start_[node] < s && smallest_other && *smallest_other < e;
  if (!may_end_after && !may_end_before) return std::nullopt;
  if (node_hi - node_lo == 1) {
    const std::size_t p = node_lo;
    if (label_[p] == label) return std::nullopt;
    if ((start_[p] > s && end_[p] > e) || (start_[p] < s && end_[p] < e)) return p;
    return std::nullopt;
  }
  const std::size_t mid = node_lo + (node_hi - node_lo) / 2;
  if (auto found = partial_overlap(2 * node, node_lo, mid, from, to, label, s, e)) return found;
  return partial_overlap(2 * node + 1, mid, node_hi, from, to, label, s, e);
}

}  // namespace vk::core
