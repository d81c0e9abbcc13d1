// Placeholders: the scanner for placeholder-shaped tokens, the per-run
// assignments, plain numbering, free-number allocation and the rules that tell
// a session's placeholders apart.
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <unordered_map>
#include <utility>

#include <vk/errors/message.hpp>
#include <vk/json/writer.hpp>
#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

#include "internal.hpp"

namespace vk::core {
namespace {

constexpr std::uint32_t kMaxPlaceholderNumber = std::numeric_limits<std::uint32_t>::max();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The inner text of "[inner]" forms a placeholder token: not empty, no white
// space (no bracket can occur: the scan stops at both), and a last "_" with
// something before it, followed by a number without leading zero.
bool is_token_inner(std::string_view inner) {
  if (inner.empty()) return false;
  std::size_t underscore = inner.rfind('_');
  if (underscore == std::string_view::npos || underscore == 0) return false;
  std::string_view number = inner.substr(underscore + 1);
  if (number.empty() || number[0] < '1' || number[0] > '9') return false;
  if (!std::all_of(number.begin(), number.end(), is_digit)) return false;
  for (std::size_t pos = 0; pos < underscore;) {
    unsigned char b = static_cast<unsigned char>(inner[pos]);
    if (b < 0x80) {
      if (unicode::is_white_space(b)) return false;
      ++pos;
      continue;
    }
    auto d = unicode::decode_utf8(inner, pos);
    if (!d) {  // an ill-formed byte is no white space
      ++pos;
      continue;
    }
    if (unicode::is_white_space(d->cp)) return false;
    pos += d->len;
  }
  return true;
}

// The first '[' or ']' at or after `pos` (the text's size if none): blocks
// of eight bytes without a byte in '['..']' are passed at once, as most of a
// text holds no bracket.
std::size_t next_bracket(std::string_view text, std::size_t pos) {
  while (pos + 8 <= text.size()) {
    std::uint64_t block;
    std::memcpy(&block, text.data() + pos, 8);
    if (vk::text::ascii_bytes_in_range(block, '[', ']') != 0) break;
    pos += 8;
  }
  while (pos < text.size() && text[pos] != '[' && text[pos] != ']') ++pos;
  return pos;
}

}  // namespace

std::optional<TokenSpan> next_placeholder_token(std::string_view text, PlaceholderScan& scan) {
  while (scan.position < text.size()) {
    // Bytes other than the brackets change nothing in the scan.
    const std::size_t pos = next_bracket(text, scan.position);
    if (pos == text.size()) {
      scan.position = pos;
      break;
    }
    scan.position = pos + 1;
    char c = text[pos];
    if (c == '[') {
      scan.open = pos;
    } else if (c == ']') {
      std::optional<std::size_t> open = std::exchange(scan.open, std::nullopt);
      if (open && is_token_inner(text.substr(*open + 1, pos - *open - 1)))
        return TokenSpan{*open, pos + 1};
    }
  }
  return std::nullopt;
}

TokenSet collect_placeholder_tokens(std::string_view text) {
  TokenSet tokens;
  PlaceholderScan scan;
  while (auto span = next_placeholder_token(text, scan)) {
    std::string_view token = text.substr(span->start, span->end - span->start);
    if (tokens.find(token) == tokens.end()) tokens.emplace(token);
  }
  return tokens;
}

TokenCounts count_placeholder_tokens(std::string_view text) {
  TokenCounts counts;
  PlaceholderScan scan;
  while (auto span = next_placeholder_token(text, scan)) {
    std::string_view token = text.substr(span->start, span->end - span->start);
    auto it = counts.find(token);
    if (it == counts.end())
      counts.emplace(token, 1);
    else if (it->second != std::numeric_limits<std::uint64_t>::max())
      ++it->second;
  }
  return counts;
}

std::expected<void, CoreError> validate_placeholder_component(std::string_view name,
                                                              std::string_view value) {
  bool ok = !value.empty() && value.size() <= kMaxPlaceholderComponentBytes;
  for (std::size_t pos = 0; ok && pos < value.size();) {
    auto d = unicode::decode_utf8(value, pos);
    char32_t cp = d ? d->cp : unicode::kReplacement;
    if (unicode::is_white_space(cp) || cp == '[' || cp == ']') ok = false;
    pos += d ? d->len : 1;
  }
  if (ok) return {};
  return std::unexpected(CoreError::invalid_session_state(
      fill_template("{} is not a valid placeholder component", {name})));
}

std::string session_placeholder_fragment(std::string_view session_id) {
  std::string out;
  out.reserve(session_id.size());
  for (char c : session_id) {
    if (c == '_')
      out.append("%5F");
    else
      out.push_back(c);
  }
  return out;
}

bool is_session_placeholder(std::string_view session_id, std::string_view token) {
  if (token.size() < 2 || token.front() != '[' || token.back() != ']') return false;
  std::string_view inner = token.substr(1, token.size() - 2);
  std::size_t last = inner.rfind('_');
  if (last == std::string_view::npos || last == 0) return false;
  std::size_t before = inner.rfind('_', last - 1);
  if (before == std::string_view::npos || before == 0) return false;
  std::string_view part = inner.substr(before + 1, last - before - 1);
  // The fragment is the id with "_" spelled "%5F"; compare without building it.
  std::size_t at = 0;
  for (char c : session_id) {
    std::string_view expected = c == '_' ? std::string_view("%5F") : std::string_view(&c, 1);
    if (part.substr(at, expected.size()) != expected) return false;
    at += expected.size();
  }
  return at == part.size();
}

std::expected<void, CoreError> reject_reserved_placeholders(std::string_view session_id,
                                                            const TokenSet& tokens) {
  for (const std::string& token : tokens)
    if (is_session_placeholder(session_id, token))
      return std::unexpected(CoreError::reserved_placeholder_in_input(token));
  return {};
}

std::expected<void, CoreError> check_text_for_reserved_placeholders(std::string_view session_id,
                                                                    std::string_view text) {
  return reject_reserved_placeholders(session_id, collect_placeholder_tokens(text));
}

void write_session_mapping(std::string& out, const SessionMapping& mapping) {
  out.append("{\"label_key\":");
  json::append_string(out, mapping.label_key);
  out.append(",\"normalized_text\":");
  json::append_string(out, mapping.normalized_text);
  out.append(",\"placeholder\":");
  json::append_string(out, mapping.placeholder);
  out.append(",\"original\":");
  json::append_string(out, mapping.original);
  out.push_back('}');
}

namespace redaction {

std::size_t Assignments::KeyHash::operator()(const Key& k) const noexcept {
  std::hash<std::string_view> h;
  std::size_t seed = h(k.label);
  seed ^= h(k.text) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
  if (k.canonical_text) seed ^= h(*k.canonical_text) + 0x7f4a7c159e3779b9ull + (seed << 6) + (seed >> 2);
  return seed;
}

const std::string* find_assigned_placeholder(const Assignments& assignments,
                                             std::string_view label, std::string_view text,
                                             std::optional<std::string_view> canonical_text) {
  const Assignments::Key key{label, text, canonical_text};
  auto it = assignments.index_.find(key);
  return it == assignments.index_.end() ? nullptr : &assignments.list_[it->second].placeholder;
}

void push_placeholder_assignment(Assignments& assignments, const RedactionEntity& entity,
                                 std::string placeholder) {
  const PlaceholderAssignment& a = assignments.list_.emplace_back(
      PlaceholderAssignment{std::string(entity.label), std::string(entity.text), std::move(placeholder),
                            entity.canonical_text ? std::optional<std::string>(*entity.canonical_text)
                                                  : std::nullopt});
  Assignments::Key key{a.label, a.text, std::nullopt};
  if (a.canonical_text) key.canonical_text = *a.canonical_text;
  assignments.index_.try_emplace(key, assignments.list_.size() - 1);
}

// "[KEY_N]" made with one allocation: a run makes one per identity.
std::string plain_placeholder(std::string_view label_key, std::uint64_t number) {
  char digits[24];
  const char* const digits_end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  std::string out;
  out.reserve(label_key.size() + static_cast<std::size_t>(digits_end - digits) + 3);
  out += '[';
  out += label_key;
  out += '_';
  out.append(digits, static_cast<std::size_t>(digits_end - digits));
  out += ']';
  return out;
}

std::string session_placeholder(std::string_view label_key, std::string_view fragment,
                                std::uint64_t number) {
  return fill_template("[{}_{}_{}]", {label_key, fragment, decimal(number)});
}

namespace {

constexpr std::uint32_t kNoIdentity = std::numeric_limits<std::uint32_t>::max();

// Drawn once per process. The hash of a text is the same in every process,
// so values could be chosen to share a slot; mixing in this seed before the
// slot is taken keeps such values from piling into one run of probes. The
// table is only a lookup: numbering never depends on the seed.
std::uint64_t process_seed() {
  static const std::uint64_t seed = [] {
    std::uint64_t drawn = 0;
    try {
      std::random_device device;
      drawn = (std::uint64_t{device()} << 32) ^ device();
    } catch (...) {
    }
    static const char anchor = 0;
    drawn ^= reinterpret_cast<std::uintptr_t>(&anchor);
    drawn ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
             0xBF58476D1CE4E5B9ull;
    return drawn;
  }();
  return seed;
}

// Open addressing over (label key id, hash of a value) slots, each naming an
// identity; kept at most half full. A flat array of slots instead of the
// nodes of a hash table of strings: many distinct names miss the cache far
// less. The slot comes from the high bits of a multiply of the seeded hash,
// so every bit of the hash decides it, not only the low ones.
class IdentitySlots {
 public:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t key = 0;
    std::uint32_t identity = kNoIdentity;
  };
  // The slot of the identity whose value `same(identity)` accepts, or the
  // free slot where it belongs (identity kNoIdentity).
  template <class Same>
  Slot& find(std::uint64_t hash, std::uint32_t key, Same same) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = home(hash, shift_);
    for (; slots_[at].identity != kNoIdentity; at = (at + 1) & mask) {
      const Slot& s = slots_[at];
      if (s.hash == hash && s.key == key && same(s.identity)) break;
    }
    return slots_[at];
  }
  // Fills a free slot `find` returned; the slot is invalid afterwards.
  void fill(Slot& slot, std::uint64_t hash, std::uint32_t key, std::uint32_t identity) {
    slot = Slot{hash, key, identity};
    if (++used_ * 2 > slots_.size()) grow();
  }

 private:
  void grow() {
    std::vector<Slot> bigger(slots_.size() * 2);
    const std::size_t mask = bigger.size() - 1;
    --shift_;
    for (const Slot& s : slots_) {
      if (s.identity == kNoIdentity) continue;
      std::size_t at = home(s.hash, shift_);
      while (bigger[at].identity != kNoIdentity) at = (at + 1) & mask;
      bigger[at] = s;
    }
    slots_.swap(bigger);
  }
  // The first slot to probe in a table of 2^(64 - shift) slots.
  std::size_t home(std::uint64_t hash, unsigned shift) const {
    return static_cast<std::size_t>(((hash ^ seed_) * 0x9E3779B97F4A7C15ull) >> shift);
  }
  static constexpr unsigned kFirstBits = 6;
  std::vector<Slot> slots_ = std::vector<Slot>(std::size_t{1} << kFirstBits);
  unsigned shift_ = 64 - kFirstBits;
  std::size_t used_ = 0;
  std::uint64_t seed_ = process_seed();
};

// A hash of a short text (a label, an entity's value) eight bytes at a time,
// cheaper than the standard library's for the few bytes most values have.
// Tables built on it compare the values themselves, so it only spreads them.
std::uint64_t text_hash(std::string_view text) noexcept {
  constexpr std::uint64_t kFactor = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = 0x243F6A8885A308D3ull ^ text.size();
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    h = (h ^ word) * kFactor;
    h ^= h >> 29;
  }
  if (i < text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, text.size() - i);
    h = (h ^ word) * kFactor;
  }
  return h ^ (h >> 32);
}

struct TextHash {
  std::size_t operator()(std::string_view text) const noexcept { return static_cast<std::size_t>(text_hash(text)); }
};

std::uint64_t keyed_hash(std::string_view value, std::uint32_t key) {
  return text_hash(value) ^ (std::uint64_t{key} * 0x9e3779b97f4a7c15ull);
}

}  // namespace

// Entities are visited in start order (stable), so an identity is numbered at
// its first entity. Each entity's value (canonical text, else text) is
// normalized and looked up by label key and normalized text; once an
// identity recurs, the value it recurred with is kept, and later entities
// with that label key and value are looked up by it without normalizing.
// Only the first entity of an identity keeps its normalized text.
PlainNumbering number_plain_placeholders(std::span<const RedactionEntity> entities,
                                         std::string_view text) {
  const TokenSet reserved = collect_placeholder_tokens(text);
  const std::size_t n = entities.size();
  std::vector<std::uint32_t> order(n);  // entity index by rank in start order
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  const auto by_start = [&](std::uint32_t a, std::uint32_t b) {
    return entities[a].start < entities[b].start;
  };
  if (!std::is_sorted(order.begin(), order.end(), by_start))
    std::stable_sort(order.begin(), order.end(), by_start);

  // A run has few labels: each one's key is made once, and equal keys made
  // from different labels share one id.
  std::unordered_map<std::string_view, std::uint32_t, TextHash> key_of_label;
  std::vector<std::string> keys;
  std::vector<ValueForm> forms;         // by key id: the form its values take
  std::vector<std::uint64_t> counters;  // by key id: the last number given

  const auto value_of = [](const RedactionEntity& e) {
    return e.canonical_text ? std::string_view(*e.canonical_text) : std::string_view(e.text);
  };
  IdentitySlots by_normalized;  // identities by their normalized text
  std::vector<std::string> texts;  // normalized text by identity
  IdentitySlots by_value;  // identities by a value seen before; the slot names an entity
  std::vector<std::uint32_t> identity_of_value(n);  // by entity index, for the values in by_value

  // Entities of a run come in runs of a few labels taking turns (an amount,
  // a date, an amount, ...): the last label seen at each place of a small
  // table, chosen by the label's length and last byte, answers most
  // entities without hashing the label. The table only holds labels the map
  // holds, with their key ids.
  struct RecentLabel {
    std::string_view label;  // an entity's label, alive for the whole call
    std::uint32_t key = 0;   // key_of_label[label]
    bool used = false;       // false: no label yet (an empty label is no hit)
  };
  constexpr std::size_t kRecentLabels = 16;
  std::array<RecentLabel, kRecentLabels> recent{};
  const auto recent_place = [](std::string_view label) {
    const std::size_t last = label.empty() ? 0 : static_cast<unsigned char>(label.back());
    return (label.size() * 7 + last) % kRecentLabels;
  };

  PlainNumbering out;
  out.placeholder_of.resize(n);
  for (std::uint32_t rank = 0; rank < n; ++rank) {
    const std::uint32_t index = order[rank];
    const RedactionEntity& entity = entities[index];
    RecentLabel& last = recent[recent_place(entity.label)];
    if (!last.used || last.label != entity.label) {
      auto [label, fresh] = key_of_label.try_emplace(entity.label);
      if (fresh) {
        std::string key = placeholder_label_key(entity.label);
        auto same = std::find(keys.begin(), keys.end(), key);
        label->second = static_cast<std::uint32_t>(same - keys.begin());
        if (same == keys.end()) {
          forms.push_back(value_form_of(key));
          keys.push_back(std::move(key));
          counters.push_back(0);
        }
      }
      last = RecentLabel{entity.label, label->second, true};
    }
    const std::uint32_t key = last.key;
    const std::string_view value = value_of(entity);
    const std::uint64_t value_hash = keyed_hash(value, key);
    IdentitySlots::Slot& seen = by_value.find(
        value_hash, key, [&](std::uint32_t earlier) { return value_of(entities[earlier]) == value; });
    if (seen.identity != kNoIdentity) {
      out.placeholder_of[index] = identity_of_value[seen.identity];
      continue;
    }

    std::string normalized = normalize_form_value(forms[key], value);
    const std::uint64_t hash = keyed_hash(normalized, key);
    IdentitySlots::Slot& slot =
        by_normalized.find(hash, key, [&](std::uint32_t identity) { return texts[identity] == normalized; });
    std::uint32_t identity = slot.identity;
    if (identity == kNoIdentity) {
      identity = static_cast<std::uint32_t>(out.placeholders.size());
      std::string placeholder;
      std::uint64_t& counter = counters[key];
      do {
        ++counter;
        placeholder = plain_placeholder(keys[key], counter);
      } while (reserved.contains(placeholder));
      out.placeholders.push_back(std::move(placeholder));
      texts.push_back(std::move(normalized));
      by_normalized.fill(slot, hash, key, identity);
    } else {
      // A value of an identity met before is likely to come again; a value
      // met once (every value of a run of distinct names) is not kept.
      identity_of_value[index] = identity;
      by_value.fill(seen, value_hash, key, index);
    }
    out.placeholder_of[index] = identity;
  }
  return out;
}

std::expected<Allocation, CoreError> allocate_session_placeholder(const AllocationRequest& request) {
  std::string fragment =
      request.session_id ? session_placeholder_fragment(*request.session_id) : std::string();
  std::uint32_t s = request.start;
  while (s < kMaxPlaceholderNumber) {
    std::uint32_t n = s + 1;
    std::string candidate = request.session_id
                                ? session_placeholder(request.label_key, fragment, n)
                                : plain_placeholder(request.label_key, n);
    s = n;
    if (request.existing && request.existing->original_of(candidate)) continue;
    if (!request.reserved->insert(candidate).second) continue;
    return Allocation{std::move(candidate), n};
  }
  return std::unexpected(CoreError::placeholder_counter_exhausted(std::string(request.label_key)));
}

std::uint64_t decimal_length(std::uint64_t value) noexcept {
  std::uint64_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace redaction
}  // namespace vk::core
