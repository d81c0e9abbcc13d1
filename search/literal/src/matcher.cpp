#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>

#include <vk/search/literal.hpp>
#include <vk/unicode.hpp>

namespace vk::search {

// The deduplicated key list of a matcher without whole-word, and the
// one-time cell that receives its standard-kind automaton.
struct LiteralMatcher::OverlapLazy {
  std::vector<std::pair<std::string, std::uint32_t>> keys;
  std::once_flag once;
  std::expected<std::optional<LiteralAutomaton>, std::string> result;
};

namespace {

constexpr std::array<std::string_view, 3> kLiteralErrorTemplates = {
    "Failed to build automaton: ",
    "Failed to build overlapping automaton: ",
    "Invalid prepared automaton: ",
};

std::uint32_t saturate(std::size_t v) noexcept {
  return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(v);
}

std::expected<std::optional<LiteralAutomaton>, std::string> build_automaton(
    const std::vector<std::pair<std::string, std::uint32_t>>& keys, LiteralMatchKind kind) {
  if (keys.empty()) return std::optional<LiteralAutomaton>{};
  std::vector<AutomatonKey> view;
  view.reserve(keys.size());
  for (const auto& [k, v] : keys) view.push_back({k, v});
  auto a = LiteralAutomaton::build(view, kind);
  if (!a) return std::unexpected(std::move(a.error()));
  return std::optional<LiteralAutomaton>(std::move(*a));
}

// The CJK ranges inside which no character joins a word with its neighbours.
bool is_cjk(char32_t c) noexcept {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F) ||
         (c >= 0x30000 && c <= 0x323AF);
}

bool is_alnum_char(char32_t c) noexcept {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

// Word characters are tested on code points, not bytes, so that letters of
// every script count; CJK characters never join a word.
bool is_unicode_word_char(char32_t c) noexcept { return is_alnum_char(c) && !is_cjk(c); }

bool is_ascii_word_byte(unsigned char b) noexcept {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
}

// The character starting at `pos` (a boundary below the length), or nullopt
// for ill-formed bytes.
std::optional<char32_t> char_at(std::string_view t, std::size_t pos) noexcept {
  if (static_cast<unsigned char>(t[pos]) < 0x80) return static_cast<char32_t>(t[pos]);
  const auto d = unicode::decode_utf8(t, pos);
  if (!d) return std::nullopt;
  return d->cp;
}

// The character ending at `end` (a non-zero boundary), or nullopt.
std::optional<char32_t> char_before(std::string_view t, std::size_t end) noexcept {
  if (static_cast<unsigned char>(t[end - 1]) < 0x80) return static_cast<char32_t>(t[end - 1]);
  std::size_t s = end;
  for (int k = 0; k < 4 && s > 0; ++k) {
    --s;
    if ((static_cast<unsigned char>(t[s]) & 0xC0) != 0x80) break;
  }
  const auto d = unicode::decode_utf8(t, s);
  if (!d || s + d->len != end) return std::nullopt;
  return d->cp;
}

}  // namespace

std::string LiteralMatcherError::message() const {
  std::string s(kLiteralErrorTemplates[static_cast<std::size_t>(kind_)]);
  s += text_;
  return s;
}

LiteralMatcher::LiteralMatcher() = default;
LiteralMatcher::LiteralMatcher(LiteralMatcher&&) noexcept = default;
LiteralMatcher& LiteralMatcher::operator=(LiteralMatcher&&) noexcept = default;
LiteralMatcher::~LiteralMatcher() = default;

std::expected<const LiteralAutomaton*, LiteralMatcherError> LiteralMatcher::overlap_automaton() const {
  if (std::holds_alternative<OverlapMain>(overlap_)) return main_ ? &*main_ : nullptr;
  if (const auto* pre = std::get_if<OverlapPrebuilt>(&overlap_)) return pre->automaton ? &*pre->automaton : nullptr;
  OverlapLazy& lazy = *std::get<std::unique_ptr<OverlapLazy>>(overlap_);
  std::call_once(lazy.once, [&lazy] { lazy.result = build_automaton(lazy.keys, LiteralMatchKind::Standard); });
  if (!lazy.result) return std::unexpected(LiteralMatcherError(LiteralMatcherError::Kind::OverlapAutomatonBuild,
                                                               lazy.result.error()));
  return *lazy.result ? &**lazy.result : nullptr;
}

LiteralMatcher LiteralMatcher::restore(LiteralMatchKind kind, bool normalize, std::optional<LiteralAutomaton> main,
                                       std::optional<LiteralAutomaton> overlap, std::uint32_t pattern_count,
                                       bool whole_word, bool ascii_word_chars) {
  LiteralMatcher m;
  m.main_ = std::move(main);
  if (kind == LiteralMatchKind::Standard)
    m.overlap_ = OverlapMain{};
  else
    m.overlap_ = OverlapPrebuilt{std::move(overlap)};
  m.normalize_ = normalize;
  m.kind_ = kind;
  m.pattern_count_ = pattern_count;
  m.whole_word_ = whole_word;
  m.ascii_word_chars_ = ascii_word_chars;
  return m;
}

std::expected<LiteralMatcher, LiteralMatcherError> build_literal_matcher(std::vector<std::string> patterns,
                                                                         bool normalize, bool whole_word,
                                                                         bool unicode_word_chars) {
  LiteralMatcher m;
  m.kind_ = whole_word ? LiteralMatchKind::Standard : LiteralMatchKind::LeftmostFirst;
  m.normalize_ = normalize;
  m.whole_word_ = whole_word;
  m.ascii_word_chars_ = !unicode_word_chars;
  m.pattern_count_ = saturate(patterns.size());

  std::vector<std::pair<std::string, std::uint32_t>> keys;
  keys.reserve(patterns.size());
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      std::string key = normalize ? fold_case(patterns[i]) : std::move(patterns[i]);
      if (key.empty()) continue;  // an empty pattern never matches
      keys.emplace_back(std::move(key), static_cast<std::uint32_t>(i));
      if (!seen.insert(keys.back().first).second) keys.pop_back();
    }
  }
  patterns = {};
  // `seen` held views into `keys`; it is gone before `keys` may reallocate.

  auto main = build_automaton(keys, m.kind_);
  if (!main) return std::unexpected(LiteralMatcherError(LiteralMatcherError::Kind::AutomatonBuild, main.error()));
  m.main_ = std::move(*main);
  if (whole_word) {
    m.overlap_ = LiteralMatcher::OverlapMain{};
  } else {
    auto lazy = std::make_unique<LiteralMatcher::OverlapLazy>();
    lazy->keys = std::move(keys);
    m.overlap_ = std::move(lazy);
  }
  return m;
}

std::expected<std::vector<LiteralMatch>, LiteralMatcherError> find_overlapping(const LiteralMatcher& m,
                                                                               std::string_view searched) {
  auto a = m.overlap_automaton();
  if (!a) return std::unexpected(std::move(a.error()));
  std::vector<LiteralMatch> out;
  if (*a != nullptr) (*a)->find_overlapping(searched, out);
  return out;
}

std::expected<PackedSearchResult, LiteralMatcherError> literal_find(const LiteralMatcher& m, std::string_view text) {
  FoldedText folded;
  std::string_view searched = text;
  if (m.normalize()) {
    folded = fold_case_with_map(text);
    searched = folded.text;
  }
  auto matches = find_overlapping(m, searched);
  if (!matches) return std::unexpected(std::move(matches.error()));
  PackedSearchResult r;
  r.reserve(matches->size() * 3);
  for (const LiteralMatch& x : *matches) {
    const std::size_t s = folded.map_offset(x.start);
    const std::size_t e = folded.map_offset(x.end);
    if (m.whole_word() && !is_whole_word_match(text, s, e, m.ascii_word_chars())) continue;
    r.push_back(x.value);
    r.push_back(saturate(s));
    r.push_back(saturate(e));
  }
  return r;
}

std::expected<bool, LiteralMatcherError> literal_is_match(const LiteralMatcher& m, std::string_view text) {
  if (m.whole_word()) {
    auto r = literal_find(m, text);
    if (!r) return std::unexpected(std::move(r.error()));
    return !r->empty();
  }
  if (!m.main_automaton()) return false;
  if (m.normalize()) return m.main_automaton()->is_match(fold_case(text));
  return m.main_automaton()->is_match(text);
}

std::vector<LiteralMatch> find_non_overlapping(const LiteralMatcher& m, std::string_view searched) {
  std::vector<LiteralMatch> out;
  if (m.main_automaton()) m.main_automaton()->find_non_overlapping(searched, out);
  return out;
}

bool is_whole_word_match(std::string_view text, std::size_t start, std::size_t end, bool ascii_word_chars) noexcept {
  const std::size_t n = text.size();
  if (ascii_word_chars) {
    const bool left = start == 0 || start - 1 >= n || !is_ascii_word_byte(static_cast<unsigned char>(text[start - 1]));
    const bool right = end >= n || !is_ascii_word_byte(static_cast<unsigned char>(text[end]));
    return left && right;
  }
  bool left = start == 0 || start > n || !unicode::is_char_boundary(text, start);
  if (!left) {
    const auto before = char_before(text, start);
    left = !before || !is_unicode_word_char(*before);
    if (!left && start < n) {
      const auto first = char_at(text, start);
      left = first && is_cjk(*first);
    }
  }
  if (!left) return false;
  bool right = end == n || end > n || !unicode::is_char_boundary(text, end);
  if (!right) {
    const auto after = char_at(text, end);
    right = !after || !is_unicode_word_char(*after);
    if (!right && end > 0) {
      const auto last = char_before(text, end);
      right = last && is_cjk(*last);
    }
  }
  return right;
}

void sort_literal_matches(std::vector<LiteralMatch>& matches) {
  std::sort(matches.begin(), matches.end(), [](const LiteralMatch& a, const LiteralMatch& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end > b.end;
    return a.value < b.value;
  });
}

std::vector<LiteralMatch> select_whole_word_matches(std::vector<LiteralMatch> matches) {
  if (matches.size() < 2) return matches;
  sort_literal_matches(matches);
  std::vector<LiteralMatch> kept;
  std::size_t last_end = 0;
  bool first = true;
  for (const LiteralMatch& x : matches) {
    if (!first && x.start < last_end) continue;
    kept.push_back(x);
    last_end = x.end;
    first = false;
  }
  return kept;
}

}  // namespace vk::search
