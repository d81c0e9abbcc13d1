// Writers of the static result, result events, diagnostics and envelope.
#include "vk/payloads/results.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "schema.hpp"
#include "vk/errors/debug_check.hpp"

namespace vk::payloads {

namespace {

template <class T>
void write_list(json::Writer& w, std::span<const T> items) {
  w.raw('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) w.raw(',');
    json::write_value(w, items[i]);
  }
  w.raw(']');
}

// A size the static result's JSON stays under unless many of its characters
// need escapes: reserving it writes a large result into one buffer instead of
// a chain of doublings, each of which briefly holds the old buffer beside the
// new one. Reserved bytes that are never written are never touched.
constexpr std::size_t kEntityKeys = 128;  // keys, punctuation, offsets, score, null detail

std::size_t redaction_json_size(const OutputRedaction& redaction) {
  constexpr std::size_t kPairKeys = 32;
  std::size_t size = 256 + redaction.redacted_text.size();
  for (const PlaceholderOriginal& p : redaction.redaction_map) {
    size += kPairKeys + p.placeholder.size() + p.original.size();
  }
  for (const PlaceholderOperator& p : redaction.operator_map) {
    size += kPairKeys + p.placeholder.size() + p.operator_name.size();
  }
  return size;
}

std::size_t static_result_json_size_bound(const StaticRedactionOutput& output) {
  const auto size_of = [](const std::optional<std::string>& value) { return value ? value->size() : 0; };
  std::size_t size = redaction_json_size(output.redaction);
  for (const OutputEntity& e : output.resolved_entities) {
    size += kEntityKeys + e.label.size() + e.text.size() + e.source.size() + size_of(e.source_detail) +
            size_of(e.provider_id) + size_of(e.detection_id);
  }
  return size + size / 8;
}

char* put(char* out, std::string_view bytes) {
  std::memcpy(out, bytes.data(), bytes.size());
  return out + bytes.size();
}

// An entity record's keys, each with the punctuation before it, as written.
constexpr std::string_view kStartKey = "{\"start\":";
constexpr std::string_view kEndKey = ",\"end\":";
constexpr std::string_view kLabelKey = ",\"label\":";
constexpr std::string_view kTextKey = ",\"text\":";
constexpr std::string_view kScoreKey = ",\"score\":";
constexpr std::string_view kSourceKey = ",\"source\":";
constexpr std::string_view kSourceDetailKey = ",\"source_detail\":";
constexpr std::string_view kProviderIdKey = ",\"provider_id\":";
constexpr std::string_view kDetectionIdKey = ",\"detection_id\":";
constexpr std::string_view kNull = "null";
// The most digits of an offset.
constexpr std::size_t kOffsetDigits = std::numeric_limits<std::uint32_t>::digits10 + 1;

// The least value of each count of digits past one (of one: 0).
constexpr std::array<std::uint32_t, 10> kLeastOfDigits = {
    0u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The four decimal digits of every value below 10,000, leading zeros
// included ("0042"), as they lie in memory.
constexpr std::array<std::array<char, 4>, 10000> kFourDigits = [] {
  std::array<std::array<char, 4>, 10000> table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = {static_cast<char>('0' + i / 1000), static_cast<char>('0' + i / 100 % 10),
                static_cast<char>('0' + i / 10 % 10), static_cast<char>('0' + i % 10)};
  return table;
}();
constexpr std::uint32_t kEightDigitsLimit = 100000000u;

// The decimal digits of an offset, as std::to_chars writes them, at `out`,
// which has room for kOffsetDigits bytes (the bytes past the digits may be
// written over). The count comes from the bit width and one compare
// (instead of a loop of divisions). The last eight digits, leading zeros
// included, come from two table reads of four; one store of the word they
// make, shifted by the zeros, writes those that count.
inline char* put_offset(char* out, std::uint32_t value) noexcept {
  // floor(log10(2) * bit width) is the digit count or one less.
  const auto guess = static_cast<std::size_t>(std::bit_width(value | 1u) * 1233u >> 12);
  const std::size_t digits = guess + (value < kLeastOfDigits[guess] ? 0 : 1);
  if (value >= kEightDigitsLimit) {
    // Nine or ten digits: the first one or two, then eight.
    const std::uint32_t head = value / kEightDigitsLimit;
    value %= kEightDigitsLimit;
    if (head >= 10) {
      std::memcpy(out, &kDigitPairs[2 * head], 2);
      out += 2;
    } else {
      *out++ = static_cast<char>('0' + head);
    }
  }
  char eight[8];
  std::memcpy(eight, kFourDigits[value / 10000].data(), 4);
  std::memcpy(eight + 4, kFourDigits[value % 10000].data(), 4);
  std::uint64_t word;
  std::memcpy(&word, eight, sizeof word);
  const std::size_t shown = std::min<std::size_t>(digits, 8);
  const auto zeros = static_cast<unsigned>(8 * (8 - shown));
  // The first digit shown moves to the word's first byte in memory.
  if constexpr (std::endian::native == std::endian::little)
    word >>= zeros;
  else
    word <<= zeros;
  std::memcpy(out, &word, sizeof word);
  return out + shown;
}

// An entity's text up to this size is given room for six bytes a byte.
constexpr std::size_t kRoomOfSixBytes = 256;

// Room for the bytes of an entity's record besides its text, its fragments
// and its ids: the start and end keys, two offsets, the closing brace.
constexpr std::size_t kEntityFixedBytes = kStartKey.size() + kEndKey.size() + 1 + 2 * kOffsetDigits;

// The parts of an entity's record around its text that a result repeats: the
// label between the end offset and the text (`,"label":"person","text":`),
// and score, source and source detail after the text
// (`,"score":0.85,"source":"regex","source_detail":null`). A result has a
// handful of labels and of such triples; each fragment is written once and
// copied after that. Small tables hold the last ones seen, looked up by
// their values (never by where the values lie, which may be reused).
//
// A slot's strings lie in an arena of its table, so that a writer is made
// without making a string per slot: a short result, which fills a few
// slots, does not pay for the rest. An arena grown past kArenaBytes is
// emptied with every slot of its table, so that a result whose values keep
// taking each other's slots does not grow it without end.
class EntityFragments {
 public:
  // The label's fragment; valid until the next call of label().
  std::string_view label(std::string_view label) {
    const std::size_t at = slot_of(name_key(label), kLabelBits);
    LabelSlot& slot = labels_[at];
    if (label_filled_[at] && label_arena_.view(slot.label) == label) return label_arena_.view(slot.json);
    if (label_arena_.full()) {
      label_arena_.clear();
      label_filled_.fill(false);
    }
    label_filled_[at] = true;
    std::string& arena = label_arena_.bytes;
    slot.label = label_arena_.add(label);
    const std::size_t json_at = arena.size();
    append_entity_label_part(arena, label);
    slot.json = Span{json_at, arena.size() - json_at};
    return label_arena_.view(slot.json);
  }

  // The fragment of score, source and source detail; valid until the next
  // call of tail().
  std::string_view tail(double score, std::string_view source, std::optional<std::string_view> detail) {
    const auto bits = std::bit_cast<std::uint64_t>(score);
    const std::size_t at = tail_slot(bits, source, detail);
    TailSlot& slot = tails_[at];
    if (tail_filled_[at] && slot.bits == bits && slot.has_detail == detail.has_value() &&
        tail_arena_.view(slot.source) == source && (!detail || tail_arena_.view(slot.detail) == *detail))
      return tail_arena_.view(slot.json);
    if (tail_arena_.full()) {
      tail_arena_.clear();
      tail_filled_.fill(false);
    }
    tail_filled_[at] = true;
    std::string& arena = tail_arena_.bytes;
    slot.bits = bits;
    slot.source = tail_arena_.add(source);
    slot.has_detail = detail.has_value();
    slot.detail = tail_arena_.add(detail.value_or(std::string_view()));
    const std::size_t json_at = arena.size();
    // A score is formatted once per slot.
    append_entity_tail_part(arena, score, source, detail);
    slot.json = Span{json_at, arena.size() - json_at};
    return tail_arena_.view(slot.json);
  }

 private:
  // Bytes of an arena; left unset with the slot that holds it.
  struct Span {
    std::size_t at;
    std::size_t size;
  };
  struct Arena {
    static constexpr std::size_t kArenaBytes = 16 * 1024;
    std::string bytes;
    std::string_view view(Span s) const { return std::string_view(bytes.data() + s.at, s.size); }
    Span add(std::string_view s) {
      const Span span{bytes.size(), s.size()};
      bytes.append(s);
      return span;
    }
    bool full() const { return bytes.size() > kArenaBytes; }
    void clear() { bytes.clear(); }
  };
  struct LabelSlot {
    Span label;
    Span json;
  };
  struct TailSlot {
    std::uint64_t bits;  // the score's
    bool has_detail;
    Span source;
    Span detail;
    Span json;
  };
  // A value goes to a slot of its own, found from a key made of the score's
  // bits and the names' sizes and first and last bytes; one that finds its
  // slot taken by another replaces it.
  static constexpr unsigned kLabelBits = 6;
  static constexpr unsigned kTailBits = 7;
  static std::uint64_t name_key(std::string_view s) {
    if (s.empty()) return 0;
    return std::uint64_t{s.size()} << 16 | std::uint64_t{static_cast<unsigned char>(s.front())} << 8 |
           static_cast<unsigned char>(s.back());
  }
  static std::size_t slot_of(std::uint64_t key, unsigned bits) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
  }
  static std::size_t tail_slot(std::uint64_t bits, std::string_view source, std::optional<std::string_view> detail) {
    std::uint64_t key = bits ^ name_key(source);
    if (detail) key ^= (name_key(*detail) << 24) + 1;
    return slot_of(key, kTailBits);
  }

  // A slot is read only once its flag is set: the slots themselves are
  // left unset until then.
  std::array<bool, std::size_t{1} << kLabelBits> label_filled_{};
  std::array<bool, std::size_t{1} << kTailBits> tail_filled_{};
  std::array<LabelSlot, std::size_t{1} << kLabelBits> labels_;
  std::array<TailSlot, std::size_t{1} << kTailBits> tails_;
  Arena label_arena_;
  Arena tail_arena_;
};

// The bytes the record writer of OutputEntity gives, written field by field
// without its per-field dispatch: keys in order, the ids left out when absent.
// The buffer grows once to the record's bound and is cut to what was written.
void write_entity_record(std::string& out, const EntityRecordView& e) {
  const auto bound_of = [](std::optional<std::string_view> value) {
    return value ? json::string_size_bound(*value) : 0;
  };
  // Six bytes a byte and the quotes bound any string; the writer's bound,
  // which counts a long string's escapes, is asked for only past
  // kRoomOfSixBytes.
  const std::size_t text_bound =
      e.text.size() <= kRoomOfSixBytes ? 6 * e.text.size() + 2 : json::string_size_bound(e.text);
  const std::size_t bound = kEntityFixedBytes + e.label_part.size() + text_bound + e.tail_part.size() +
                            (e.provider_id ? kProviderIdKey.size() + bound_of(e.provider_id) : 0) +
                            (e.detection_id ? kDetectionIdKey.size() + bound_of(e.detection_id) : 0);
  const std::size_t old = out.size();
  out.resize_and_overwrite(old + bound, [&](char* base, std::size_t) {
    char* p = base + old;
    p = put(p, kStartKey);
    p = put_offset(p, e.start);
    p = put(p, kEndKey);
    p = put_offset(p, e.end);
    p = put(p, e.label_part);
    p = json::put_string(p, e.text);
    p = put(p, e.tail_part);
    if (e.provider_id) {
      p = put(p, kProviderIdKey);
      p = json::put_string(p, *e.provider_id);
    }
    if (e.detection_id) {
      p = put(p, kDetectionIdKey);
      p = json::put_string(p, *e.detection_id);
    }
    *p++ = '}';
    VK_DEBUG_CHECK(static_cast<std::size_t>(p - base) <= old + bound);
    return static_cast<std::size_t>(p - base);
  });
}

// An entity with its repeated parts found among the recent ones.
void write_entity(std::string& out, const OutputEntityView& e, EntityFragments& fragments) {
  EntityRecordView record{.start = e.start, .end = e.end, .text = e.text,
                          .provider_id = e.provider_id, .detection_id = e.detection_id};
  record.label_part = fragments.label(e.label);
  record.tail_part = fragments.tail(e.score, e.source, e.source_detail);
  write_entity_record(out, record);
}

}  // namespace

void append_entity_label_part(std::string& out, std::string_view label) {
  out.append(kLabelKey);
  json::append_string(out, label);
  out.append(kTextKey);
}

void append_entity_tail_part(std::string& out, double score, std::string_view source,
                             std::optional<std::string_view> source_detail) {
  out.append(kScoreKey);
  if (std::isfinite(score))
    json::append_f64(out, score);
  else
    out.append(kNull);
  out.append(kSourceKey);
  json::append_string(out, source);
  out.append(kSourceDetailKey);
  if (source_detail)
    json::append_string(out, *source_detail);
  else
    out.append(kNull);
}

OutputEntityView entity_view(const OutputEntity& entity) {
  const auto view = [](const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
  };
  return OutputEntityView{entity.start,
                          entity.end,
                          entity.label,
                          entity.text,
                          entity.score,
                          entity.source,
                          view(entity.source_detail),
                          view(entity.provider_id),
                          view(entity.detection_id)};
}

void write_entities_field(json::ObjectWriter& object, std::string_view key, std::span<const OutputEntity> entities) {
  json::Writer& w = object.key(key);
  EntityFragments fragments;
  w.raw('[');
  for (std::size_t i = 0; i < entities.size(); ++i) {
    if (i > 0) w.raw(',');
    write_entity(w.buffer(), entity_view(entities[i]), fragments);
  }
  w.raw(']');
}

void write_redaction_field(json::ObjectWriter& object, const OutputRedaction& redaction) {
  object.field("redaction", redaction);
}

void write_static_result_json(const StaticRedactionOutput& output, std::string& out) {
  out.reserve(out.size() + static_result_json_size_bound(output));
  json::Writer w(out);
  json::ObjectWriter object(w);
  write_entities_field(object, "resolved_entities", output.resolved_entities);
  write_redaction_field(object, output.redaction);
  object.close();
}

namespace {

// Hands the buffer to the drain at the points where it ends in a whole
// character; without a drain, it leaves everything in the buffer.
class Drainer {
 public:
  Drainer(std::string& out, const JsonDrain* drain) : out_(out), drain_(drain) {}

  // The size of the pieces a long string is cut into.
  std::size_t piece_bytes() const {
    return drain_ ? std::max<std::size_t>(drain_->bytes, 4) : std::numeric_limits<std::size_t>::max();
  }
  bool at_boundary() { return !drain_ || out_.size() < drain_->bytes || take(); }
  void released() const {
    if (drain_ && drain_->released) drain_->released();
  }
  void passed(std::string_view value, std::size_t done) const {
    if (drain_ && drain_->passed) drain_->passed(value, done);
  }
  bool finish() { return !drain_ || out_.empty() || take(); }

 private:
  bool take() {
    if (!drain_->take(out_)) return false;
    out_.clear();
    return true;
  }

  std::string& out_;
  const JsonDrain* drain_;
};

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A JSON string in pieces of at most about `piece` bytes, each ending at a
// character boundary, the drain offered the buffer after each. A piece is
// written in runs of at most kEscapedRunBytes, each into room for six bytes
// a byte (the most an escape takes) that the run's bytes and escapes are
// then copied into, the room past them left untouched.
constexpr std::size_t kEscapedRunBytes = 8 * 1024;

// The text dies once written (the redacted text): the drain is told of each
// piece written before the buffer is offered.
bool write_string_in_pieces(json::Writer& w, std::string_view text, Drainer& drainer) {
  const std::size_t piece = drainer.piece_bytes();
  const std::string_view whole = text;
  w.raw('"');
  while (!text.empty()) {
    std::size_t n = std::min(text.size(), piece);
    std::size_t back = n;
    while (back > 0 && back < text.size() && is_continuation_byte(text[back])) --back;
    if (back > 0) {
      n = back;
    } else {
      while (n < text.size() && is_continuation_byte(text[n])) ++n;
    }
    std::string& out = w.buffer();
    for (std::size_t at = 0; at < n; at += kEscapedRunBytes) {
      const std::string_view run = text.substr(at, std::min(kEscapedRunBytes, n - at));
      const std::size_t old = out.size();
      out.resize_and_overwrite(old + 6 * run.size(), [&](char* base, std::size_t) {
        return static_cast<std::size_t>(json::put_string_content(base + old, run) - base);
      });
    }
    text.remove_prefix(n);
    drainer.passed(whole, whole.size() - text.size());
    if (!drainer.at_boundary()) return false;
  }
  w.raw('"');
  return true;
}

// A redaction map's entry as the record writer gives it
// (`{"placeholder":"[PERSON_1]","original":"Anna"}`, and `"operator"` for
// the operator map's), written at once without its per-field dispatch: a
// run of many identities has as many entries in each map as entities.
constexpr std::string_view kPlaceholderKey = "{\"placeholder\":";
constexpr std::string_view kOriginalKey = ",\"original\":";
constexpr std::string_view kOperatorKey = ",\"operator\":";

void write_map_entry(std::string& out, std::string_view placeholder, std::string_view second_key,
                     std::string_view second) {
  const std::size_t bound = kPlaceholderKey.size() + json::string_size_bound(placeholder) + second_key.size() +
                            json::string_size_bound(second) + 1;
  const std::size_t old = out.size();
  out.resize_and_overwrite(old + bound, [&](char* base, std::size_t) {
    char* p = base + old;
    p = put(p, kPlaceholderKey);
    p = json::put_string(p, placeholder);
    p = put(p, second_key);
    p = json::put_string(p, second);
    *p++ = '}';
    VK_DEBUG_CHECK(static_cast<std::size_t>(p - base) <= old + bound);
    return static_cast<std::size_t>(p - base);
  });
}

// A map field whose entries are released once written.
bool write_map_releasing(json::ObjectWriter& object, std::string_view key, MapEntries& items,
                         std::string_view second_key, Drainer& drainer) {
  json::Writer& w = object.key(key);
  w.raw('[');
  const std::size_t count = items.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) w.raw(',');
    const MapEntryView entry = items.at(i);
    write_map_entry(w.buffer(), entry.placeholder, second_key, entry.second);
    items.release(i);
    if (!drainer.at_boundary()) return false;
  }
  w.raw(']');
  items.clear();
  return true;
}

// The fields of write_redaction_field's object, each released once written.
bool write_redaction_releasing(json::ObjectWriter& outer, const RedactionEntries& redaction, Drainer& drainer) {
  json::ObjectWriter object(outer.key("redaction"));
  if (!write_string_in_pieces(object.key("redacted_text"), redaction.redacted_text, drainer)) return false;
  std::string().swap(redaction.redacted_text);
  drainer.released();
  // Each map's entries were made among the run's other records; freed, they
  // leave pages of the heap free but resident, handed back after each map so
  // that the call does not end holding them beside its result.
  if (!write_map_releasing(object, "redaction_map", redaction.redaction_map, kOriginalKey, drainer)) return false;
  drainer.released();
  if (!write_map_releasing(object, "operator_map", redaction.operator_map, kOperatorKey, drainer)) return false;
  drainer.released();
  object.field("entity_count", redaction.entity_count);
  object.close();
  return true;
}

std::size_t map_json_size(const MapEntries& items) {
  constexpr std::size_t kPairKeys = 32;
  std::size_t size = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MapEntryView entry = items.at(i);
    size += kPairKeys + entry.placeholder.size() + entry.second.size();
  }
  return size;
}

// The entries of an OutputRedaction's map; `second` gives an entry's value
// beside its placeholder.
template <class T, std::string T::*Second>
class VectorEntries final : public MapEntries {
 public:
  explicit VectorEntries(std::vector<T>& items) : items_(items) {}
  std::size_t size() const override { return items_.size(); }
  MapEntryView at(std::size_t i) const override { return {items_[i].placeholder, items_[i].*Second}; }
  void release(std::size_t i) override { items_[i] = T{}; }
  void clear() override { std::vector<T>().swap(items_); }

 private:
  std::vector<T>& items_;
};

}  // namespace

bool write_static_result_json(std::size_t entity_count, std::size_t entity_bytes,
                              const EntityAt& entity_at, const RedactionEntries& redaction,
                              std::string& out, const JsonDrain* drain) {
  // With a drain the buffer holds a piece at a time: the smaller of a piece
  // and the whole result.
  const std::size_t cap = drain ? drain->bytes + drain->bytes / 4 : std::numeric_limits<std::size_t>::max();
  std::size_t size = 256 + redaction.redacted_text.size() + entity_count * kEntityKeys + entity_bytes;
  // The maps are counted only where the buffer could take them.
  if (size < cap) size += map_json_size(redaction.redaction_map) + map_json_size(redaction.operator_map);
  out.reserve(out.size() + std::min(size + size / 8, cap));
  Drainer drainer(out, drain);
  json::Writer w(out);
  json::ObjectWriter object(w);
  json::Writer& list = object.key("resolved_entities");
  list.raw('[');
  EntityRecordView entity;
  for (std::size_t i = 0; i < entity_count; ++i) {
    if (i > 0) list.raw(',');
    entity_at(i, entity);
    write_entity_record(out, entity);
    if (!drainer.at_boundary()) return false;
  }
  list.raw(']');
  drainer.released();
  if (!write_redaction_releasing(object, redaction, drainer)) return false;
  object.close();
  return drainer.finish();
}

bool write_static_result_json(std::size_t entity_count, std::size_t entity_bytes,
                              const EntityAt& entity_at, OutputRedaction& redaction,
                              std::string& out, const JsonDrain* drain) {
  VectorEntries<PlaceholderOriginal, &PlaceholderOriginal::original> redaction_map(redaction.redaction_map);
  VectorEntries<PlaceholderOperator, &PlaceholderOperator::operator_name> operator_map(redaction.operator_map);
  return write_static_result_json(
      entity_count, entity_bytes, entity_at,
      RedactionEntries{redaction.redacted_text, redaction_map, operator_map, redaction.entity_count}, out, drain);
}

std::string static_result_json(const StaticRedactionOutput& output) {
  std::string out;
  write_static_result_json(output, out);
  return out;
}

namespace {

std::string entities_event_json(std::string_view type, std::span<const OutputEntity> entities) {
  std::string out;
  json::Writer w(out);
  json::ObjectWriter object(w);
  object.field("type", type);
  write_entities_field(object, "entities", entities);
  object.close();
  return out;
}

}  // namespace

std::string detected_entities_event_json(std::span<const OutputEntity> entities) {
  return entities_event_json("detected_entities", entities);
}

std::string resolved_entities_event_json(std::span<const OutputEntity> entities) {
  return entities_event_json("resolved_entities", entities);
}

std::string redacted_event_json(const OutputRedaction& redaction) {
  std::string out;
  json::Writer w(out);
  json::ObjectWriter object(w);
  object.field("type", std::string_view("redacted"));
  write_redaction_field(object, redaction);
  object.close();
  return out;
}

void write_diagnostics_events_json(std::span<const PublicDiagnosticsEvent> events, std::string& out) {
  json::Writer w(out);
  json::ObjectWriter object(w);
  write_list(object.key("events"), events);
  object.close();
}

std::string diagnostics_events_json(std::span<const PublicDiagnosticsEvent> events) {
  std::string out;
  write_diagnostics_events_json(events, out);
  return out;
}

std::string write_result_with_diagnostics_json(const StaticRedactionOutput& output,
                                               std::span<const PublicDiagnosticsEvent> events) {
  std::string out = "{\"result\":";
  write_static_result_json(output, out);
  out += ",\"diagnostics\":";
  write_diagnostics_events_json(events, out);
  out += '}';
  return out;
}

}  // namespace vk::payloads
