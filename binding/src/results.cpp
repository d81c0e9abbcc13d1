#include "vk/binding/results.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "vk/binding/offsets.hpp"
#include "vk/binding/passed_pages.hpp"
#include "vk/payloads/operators.hpp"
#include "vk/unicode.hpp"

// SSE2, which every x86-64 processor has, widens sixteen ASCII bytes to
// code units at a time; elsewhere (or with VK_NO_SIMD) eight bytes are
// tested at once and widened one by one.
#if defined(__SSE2__) && !defined(VK_NO_SIMD)
#define VK_BINDING_UTF16_SSE2 1
#include <emmintrin.h>
#endif

namespace vk::binding {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

}  // namespace

void fill_pipeline_entity(core::Finding&& finding, payloads::OutputEntity& entity) {
  entity.start = finding.start;
  entity.end = finding.end;
  entity.label = std::move(finding.label);
  entity.text = std::move(finding.text);
  entity.score = finding.score;
  entity.source = core::finding_source_name(finding.source);
  if (finding.source_detail)
    entity.source_detail.emplace(core::source_detail_name(*finding.source_detail));
  else
    entity.source_detail.reset();
  if (finding.caller) {
    entity.provider_id = std::move(finding.caller->provider_id);
    entity.detection_id = std::move(finding.caller->detection_id);
  } else {
    entity.provider_id.reset();
    entity.detection_id.reset();
  }
}

std::vector<payloads::OutputEntity> build_pipeline_entities(core::Findings findings) {
  std::vector<payloads::OutputEntity> entities(findings.size());
  for (std::size_t i = 0; i < findings.size(); ++i)
    fill_pipeline_entity(std::move(findings[i]), entities[i]);
  return entities;
}

payloads::PublicDiagnosticsEvent build_public_diagnostics_event(core::DiagnosticsEvent event) {
  const core::EventCodeInfo& info = core::event_code_info(event.code);
  payloads::PublicDiagnosticsEvent out;
  out.phase = std::string(core::event_phase_name(info.phase));
  if (event.kind != core::EventDetailKind::StageSummary) {
    out.scope = "detail";
  } else if (event.slot) {
    out.scope = "slot";
  } else {
    out.scope = info.total ? "total" : "step";
  }
  out.stage = std::string(info.stage);
  out.kind = std::string(core::event_detail_kind_name(event.kind));
  out.count = event.count;
  out.slot = event.slot;
  out.subslot = event.subslot;
  out.pattern_count = event.pattern_count;
  if (event.engine) out.engine = std::string(core::search_kind_name(*event.engine));
  out.pattern = event.pattern;
  if (event.source) out.source = std::string(core::finding_source_name(*event.source));
  if (event.source_detail)
    out.source_detail = std::string(core::source_detail_name(*event.source_detail));
  out.provider_id = std::move(event.provider_id);
  out.detection_id = std::move(event.detection_id);
  out.label = std::move(event.label);
  out.start = event.start;
  out.end = event.end;
  out.text = std::move(event.text);
  out.score = event.score;
  out.span_valid = event.span_valid;
  out.elapsed_us = event.elapsed_us;
  out.input_bytes = event.input_bytes;
  out.artifact_count = event.artifact_count;
  out.artifact_bytes = event.artifact_bytes;
  out.reason = std::move(event.reason);
  return out;
}

std::vector<payloads::PublicDiagnosticsEvent> to_public_diagnostics_events(
    core::DiagnosticsEvents events) {
  std::vector<payloads::PublicDiagnosticsEvent> out;
  out.reserve(events.size());
  for (core::DiagnosticsEvent& event : events)
    out.push_back(build_public_diagnostics_event(std::move(event)));
  return out;
}

std::string diagnostics_events_json(core::DiagnosticsEvents events) {
  return payloads::diagnostics_events_json(to_public_diagnostics_events(std::move(events)));
}

payloads::OutputRedaction build_output_redaction(core::RedactionOutput redaction) {
  payloads::OutputRedaction out;
  out.redacted_text = std::move(redaction.redacted_text);
  out.redaction_map.reserve(redaction.redaction_map.size());
  for (core::RedactionMapEntry& entry : redaction.redaction_map)
    out.redaction_map.push_back({std::move(entry.placeholder), std::move(entry.original)});
  out.operator_map.reserve(redaction.operator_map.size());
  for (core::OperatorMapEntry& entry : redaction.operator_map)
    out.operator_map.push_back(
        {std::move(entry.placeholder), std::string(payloads::operator_kind_name(entry.kind))});
  out.entity_count = redaction.entity_count;
  return out;
}

namespace {

// The search matches, the detector rows and the replacement list are not
// part of the output: they are released before the output records are
// built, so that those (and the JSON written from them) reuse their memory
// instead of adding to the call's peak.
void release_unused_records(core::ExecutorResult& result) {
  core::SearchMatches().swap(result.regex_matches);
  core::SearchMatches().swap(result.custom_regex_matches);
  core::SearchMatches().swap(result.literal_matches);
  core::DetectorOutputs().swap(result.detector_findings);
  std::vector<core::TextReplacement>().swap(result.redaction.replacements);
}

}  // namespace

payloads::StaticRedactionOutput build_static_redaction_result(core::ExecutorResult result) {
  release_unused_records(result);
  payloads::StaticRedactionOutput out;
  out.resolved_entities = build_pipeline_entities(std::move(result.resolved_entities));
  out.redaction = build_output_redaction(std::move(result.redaction));
  return out;
}

namespace {

template <class Index>
std::expected<payloads::StaticRedactionOutput, BindingError> build_output_in(
    core::ExecutorResult result, const Index& index) {
  payloads::StaticRedactionOutput out = build_static_redaction_result(std::move(result));
  if (auto converted = convert_output_offsets(out.resolved_entities, index); !converted)
    return std::unexpected(converted.error());
  return out;
}

template <class Index>
std::expected<StaticDiagnosticsOutput, BindingError> build_diagnostics_in(
    core::ExecutorResult result, core::DiagnosticsEvents events, const Index& index) {
  StaticDiagnosticsOutput out{build_static_redaction_result(std::move(result)),
                              to_public_diagnostics_events(std::move(events))};
  if (auto converted = convert_output_offsets(out.result.resolved_entities, index); !converted)
    return std::unexpected(converted.error());
  if (auto converted = convert_event_offsets(out.events, index); !converted)
    return std::unexpected(converted.error());
  return out;
}

}  // namespace

std::expected<payloads::StaticRedactionOutput, BindingError> build_static_redaction_output(
    core::ExecutorResult result, std::string_view text) {
  auto index = build_binding_offset_index(text);
  if (!index) return std::unexpected(index.error());
  return build_output_in(std::move(result), *index);
}

namespace {

// The compact record of one finding, its offsets converted to UTF-16 units
// (the conversion's error is convert_finding_offsets'); the label and, where
// it is not the text it covers, the text are added to the parts' tables,
// the text and the caller identity moved out of the finding.
// A run has few labels: the label of the entity before is tried first, then
// the others in turn, and only a run of many looks them up in a table.
constexpr std::size_t kScannedLabels = 16;
struct LabelIds {
  std::vector<std::string_view> views;  // of parts.labels, by id
  std::unordered_map<std::string_view, std::uint32_t> table;  // once there are more than kScannedLabels
  std::uint32_t last = 0;  // the id found last
};

std::uint32_t label_id(std::string_view label, StaticResultParts& parts, LabelIds& ids) {
  if (ids.last < ids.views.size() && same_bytes(ids.views[ids.last], label)) return ids.last;
  if (ids.views.size() <= kScannedLabels) {
    for (std::size_t i = 0; i < ids.views.size(); ++i)
      if (same_bytes(ids.views[i], label)) return ids.last = static_cast<std::uint32_t>(i);
  } else if (auto found = ids.table.find(label); found != ids.table.end()) {
    return ids.last = found->second;
  }
  const auto id = static_cast<std::uint32_t>(parts.labels.size());
  ids.views.emplace_back(parts.labels.emplace_back(label));
  if (ids.views.size() == kScannedLabels + 1) {
    for (std::size_t i = 0; i < ids.views.size(); ++i) ids.table.emplace(ids.views[i], static_cast<std::uint32_t>(i));
  } else if (ids.views.size() > kScannedLabels + 1) {
    ids.table.emplace(ids.views.back(), id);
  }
  return ids.last = id;
}

// Tail indexes by score bits, source and source detail: the tail of the
// entity before is tried first (entities of one detector come in runs),
// then a small table of open addressing, kept at most half full.
class TailIds {
 public:
  std::uint8_t id(const core::Finding& finding, std::uint8_t detail, std::vector<ResultTail>& tails) {
    const auto bits = std::bit_cast<std::uint64_t>(finding.score);
    if (last_ != kNoResultTail && same(tails[last_], bits, finding.source, detail)) return last_;
    const std::uint64_t key = bits ^ (std::uint64_t{static_cast<std::uint8_t>(finding.source)} << 8 | detail);
    std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
    for (;; at = (at + 1) & (kSlots - 1)) {
      const std::uint8_t held = slots_[at];
      if (held == kNoResultTail) break;
      if (same(tails[held], bits, finding.source, detail)) return last_ = held;
    }
    if (tails.size() == kMaxResultTails) return kNoResultTail;
    const auto fresh = static_cast<std::uint8_t>(tails.size());
    tails.push_back({finding.score, finding.source, detail});
    slots_[at] = fresh;
    return last_ = fresh;
  }

 private:
  static bool same(const ResultTail& t, std::uint64_t bits, core::FindingSource source, std::uint8_t detail) {
    return std::bit_cast<std::uint64_t>(t.score) == bits && t.source == source && t.source_detail == detail;
  }
  static constexpr unsigned kSlotBits = 9;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  static_assert(kSlots >= 2 * kMaxResultTails);
  std::array<std::uint8_t, kSlots> slots_ = filled_slots();
  std::uint8_t last_ = kNoResultTail;

  static constexpr std::array<std::uint8_t, kSlots> filled_slots() {
    std::array<std::uint8_t, kSlots> slots{};
    slots.fill(kNoResultTail);
    return slots;
  }
};

// The UTF-16 units of text[from, to), well-formed UTF-8, eight bytes at a
// time: every byte is a unit but a continuation byte (10xxxxxx), and a lead
// byte of four (11110xxx) starts a surrogate pair. A word of ASCII, the
// usual one, is passed at once. The last few bytes are read in the word
// that ends with them, its bytes before `i` shifted out, where the text
// has eight bytes before `to`.
std::uint32_t step_units(std::string_view text, std::size_t from, std::size_t to) noexcept {
  // The number of bytes whose bit 7 is set in a word of only such bits:
  // each brought down to bit 0 of its byte, the bytes summed into the top
  // one by a multiply (without a population count instruction to rely on).
  const auto high_bits = [](std::uint64_t bits) {
    return static_cast<std::size_t>(((bits >> 7) * 0x0101010101010101ull) >> 56);
  };
  std::size_t units = to - from;
  const auto count = [&](std::uint64_t w) {
    if ((w & kHighBits) == 0) return;
    // Bit 7 of each byte, tested against the bits below it in the same byte.
    const std::uint64_t continuation = w & ~(w << 1) & kHighBits;
    const std::uint64_t four_byte_lead = w & (w << 1) & (w << 2) & (w << 3) & ~(w << 4) & kHighBits;
    units = units - high_bits(continuation) + high_bits(four_byte_lead);
  };
  std::size_t i = from;
  for (; i + 8 <= to; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    count(w);
  }
  if (i == to) return static_cast<std::uint32_t>(units);
  if (to >= 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + to - 8, 8);
    if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
    count(w >> (8 * (8 - (to - i))));  // the first byte read is the low one
    return static_cast<std::uint32_t>(units);
  }
  for (; i < to; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    units = units - ((b & 0xC0) == 0x80) + ((b & 0xF8) == 0xF0);
  }
  return static_cast<std::uint32_t>(units);
}

// Offsets in UTF-16 units, counted on from the offset converted last. While
// the offsets asked for never go back (resolved entities come in start order
// and end soon after they start), counting on from one to the next counts
// each byte of the text at most once, and no index of the whole text is
// made. At the first step back the index is made; from then on a step of
// more than a few bytes, or back, is looked up in it (counting a few bytes
// costs less than the index's count from the start of a block), so that
// each offset costs at most a few bytes' count. An ASCII text counts
// nothing. The text must be at most 4,294,967,295 bytes.
class UnitCursor {
 public:
  explicit UnitCursor(std::string_view text) : text_(text), ascii_(unicode::is_ascii(text)) {}

  // As BindingOffsetIndex::to_unit.
  std::optional<std::uint32_t> to_unit(std::uint32_t byte) {
    if (byte > text_.size()) return std::nullopt;
    if (ascii_) return byte;  // every byte starts a character
    if (byte < text_.size() && (static_cast<unsigned char>(text_[byte]) & 0xC0) == 0x80)
      return std::nullopt;  // inside a character
    // An entity that starts where the one before it starts asks again for
    // the offset converted before the last; the cursor stays.
    if (byte == before_byte_) return before_units_;
    before_byte_ = byte_;
    before_units_ = units_;
    if (byte >= byte_ && (!index_ || byte - byte_ <= kReach)) {
      units_ += step_units(text_, byte_, byte);
      byte_ = byte;
      return units_;
    }
    if (!index_) index_.emplace(*BindingOffsetIndex::build(text_));
    const std::optional<std::uint32_t> units = index_->to_unit(byte);
    if (units) {
      byte_ = byte;
      units_ = *units;
    }
    return units;
  }

 private:
  // The farthest step counted on once the index is made; the index counts
  // at most a block.
  static constexpr std::uint32_t kReach = 48;

  std::string_view text_;
  bool ascii_;
  std::optional<BindingOffsetIndex> index_;  // made at the first step back
  std::uint32_t byte_ = 0;  // a character boundary
  std::uint32_t units_ = 0;  // the units before it
  std::uint32_t before_byte_ = 0;  // the boundary the cursor left for byte_
  std::uint32_t before_units_ = 0;  // the units before it
};

// Fills `entity`; the byte offset that is not a character boundary, if one
// is (the entity is then left part made).
std::optional<std::uint32_t> compact_entity(core::Finding& finding, UnitCursor& cursor, StaticResultParts& parts,
                                            LabelIds& label_ids, TailIds& tail_ids, ResultEntity& entity) {
  const std::optional<std::uint32_t> start = cursor.to_unit(finding.start);
  if (!start) return finding.start;
  const std::optional<std::uint32_t> end = cursor.to_unit(finding.end);
  if (!end) return finding.end;
  entity.start = *start;
  entity.end = *end;
  const std::string_view covered =
      finding.start <= finding.end ? parts.text.substr(finding.start, finding.end - finding.start)
                                   : std::string_view();
  if (same_bytes(covered, finding.text)) {
    entity.text_at = finding.start;
    entity.text_size = static_cast<std::uint32_t>(finding.text.size());
  } else {
    entity.own_text = true;
    entity.text_at = static_cast<std::uint32_t>(parts.own_texts.size());
    parts.own_texts.push_back(std::move(finding.text));
  }
  entity.label = label_id(finding.label, parts, label_ids);
  entity.score = finding.score;
  entity.source = finding.source;
  entity.source_detail =
      finding.source_detail ? static_cast<std::uint8_t>(*finding.source_detail) : core::kNoSourceDetailByte;
  entity.tail = tail_ids.id(finding, entity.source_detail, parts.tails);
  if (finding.caller) {
    entity.caller = true;
    parts.callers.push_back(std::move(*finding.caller));
  }
  return std::nullopt;
}

}  // namespace

std::expected<StaticResultParts, BindingError> build_static_result_parts(core::ExecutorResult result,
                                                                         std::string_view text) {
  // An oversized text fails as its index would; any other is indexed only
  // if the offsets go back (see UnitCursor).
  if (text.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(build_binding_offset_index(text).error());
  release_unused_records(result);
  StaticResultParts parts;
  parts.text = text;
  parts.entities.reserve(result.resolved_entities.size());
  {
    LabelIds label_ids;
    TailIds tail_ids;
    UnitCursor cursor(text);
    for (core::Finding& finding : result.resolved_entities) {
      ResultEntity& entity = parts.entities.emplace_back();
      if (const std::optional<std::uint32_t> bad = compact_entity(finding, cursor, parts, label_ids, tail_ids, entity))
        return std::unexpected(BindingError::offset_not_on_char_boundary(*bad));
    }
  }
  core::Findings().swap(result.resolved_entities);
  parts.redaction = std::move(result.redaction);
  return parts;
}

namespace {

// The run's maps as the writer reads them, each entry freed once written.
class RedactionMapEntries final : public payloads::MapEntries {
 public:
  explicit RedactionMapEntries(std::vector<core::RedactionMapEntry>& entries) : entries_(entries) {}
  std::size_t size() const override { return entries_.size(); }
  payloads::MapEntryView at(std::size_t i) const override {
    return {entries_[i].placeholder, entries_[i].original};
  }
  void release(std::size_t i) override { entries_[i] = core::RedactionMapEntry{}; }
  void clear() override { std::vector<core::RedactionMapEntry>().swap(entries_); }

 private:
  std::vector<core::RedactionMapEntry>& entries_;
};

class OperatorMapEntries final : public payloads::MapEntries {
 public:
  explicit OperatorMapEntries(std::vector<core::OperatorMapEntry>& entries) : entries_(entries) {}
  std::size_t size() const override { return entries_.size(); }
  payloads::MapEntryView at(std::size_t i) const override {
    return {entries_[i].placeholder, payloads::operator_kind_name(entries_[i].kind)};
  }
  void release(std::size_t i) override { entries_[i] = core::OperatorMapEntry{}; }
  void clear() override { std::vector<core::OperatorMapEntry>().swap(entries_); }

 private:
  std::vector<core::OperatorMapEntry>& entries_;
};

}  // namespace

bool write_static_result_parts_json(StaticResultParts& parts, std::string& out,
                                    const payloads::JsonDrain* drain) {
  std::size_t entity_bytes = 0;
  for (const ResultEntity& e : parts.entities) {
    constexpr std::size_t kNames = 32;  // source and source detail names
    const std::size_t text_bytes = e.own_text ? parts.own_texts[e.text_at].size() : e.text_size;
    entity_bytes += parts.labels[e.label].size() + kNames + text_bytes;
  }
  for (const core::CallerIdentity& caller : parts.callers)
    entity_bytes += caller.provider_id.size() + caller.detection_id.size();
  const std::size_t count = parts.entities.size();
  std::size_t next_caller = 0;
  // The records before the one read are never read again; nor is the text
  // below where the next entity's text starts, when those starts never go
  // back (the entities come in start order).
  PassedPages passed_records(parts.entities.data(), count * sizeof(ResultEntity));
  bool text_passes = parts.text_dies;
  for (std::uint32_t at = 0; const ResultEntity& e : parts.entities) {
    if (e.own_text) continue;
    if (e.text_at < at) {
      text_passes = false;
      break;
    }
    at = e.text_at;
  }
  PassedPages passed_text = text_passes ? PassedPages(parts.text.data(), parts.text.size()) : PassedPages();
  // Each label's and each tail's part is made at its first entity; a label
  // past the cached ones, or a triple past the tails, has its part made for
  // each of its entities. The parts made lie end to end in one string, room
  // made for the usual sizes: a short result makes them without a string each.
  const std::size_t cached_labels = std::min(parts.labels.size(), kCachedLabelParts);
  parts.part_spans.assign(cached_labels + parts.tails.size(), PartSpan{});
  {
    constexpr std::size_t kLabelPartKeys = 24;  // `,"label":"` and `","text":`
    constexpr std::size_t kTailPartBytes = 96;  // keys, a score and two names
    std::size_t room = parts.tails.size() * kTailPartBytes;
    for (std::size_t i = 0; i < cached_labels; ++i) room += parts.labels[i].size() + kLabelPartKeys;
    parts.part_bytes.reserve(room);
  }
  std::string label_scratch;
  std::string tail_scratch;
  const auto tail_part = [](std::string& out, double score, core::FindingSource source, std::uint8_t detail) {
    std::optional<std::string_view> detail_name;
    if (detail != core::kNoSourceDetailByte)
      detail_name = core::source_detail_name(static_cast<core::SourceDetail>(detail));
    payloads::append_entity_tail_part(out, score, core::finding_source_name(source), detail_name);
  };
  // The span of a part, appended when not made yet (a part is never empty).
  const auto made = [&parts](PartSpan& span, const auto& append) {
    if (span.size == 0) {
      const std::size_t at = parts.part_bytes.size();
      append(parts.part_bytes);
      span = PartSpan{at, parts.part_bytes.size() - at};
    }
    return span;
  };
  const auto part_view = [&parts](PartSpan span) { return std::string_view(parts.part_bytes).substr(span.at, span.size); };
  RedactionMapEntries redaction_map(parts.redaction.redaction_map);
  OperatorMapEntries operator_map(parts.redaction.operator_map);
  return payloads::write_static_result_json(
      count, entity_bytes,
      [&](std::size_t i, payloads::EntityRecordView& view) {
        passed_records.pass(i * sizeof(ResultEntity));
        const ResultEntity& e = parts.entities[i];
        if (!e.own_text) passed_text.pass(e.text_at);
        view.start = e.start;
        view.end = e.end;
        view.text = e.own_text ? std::string_view(parts.own_texts[e.text_at])
                               : parts.text.substr(e.text_at, e.text_size);
        // Both parts are made before either is viewed: making one may move
        // the other's bytes.
        std::optional<PartSpan> label;
        if (e.label < cached_labels) {
          label = made(parts.part_spans[e.label],
                       [&](std::string& out) { payloads::append_entity_label_part(out, parts.labels[e.label]); });
        } else {
          label_scratch.clear();
          payloads::append_entity_label_part(label_scratch, parts.labels[e.label]);
        }
        std::optional<PartSpan> tail;
        if (e.tail != kNoResultTail) {
          tail = made(parts.part_spans[cached_labels + e.tail], [&](std::string& out) {
            const ResultTail& t = parts.tails[e.tail];
            tail_part(out, t.score, t.source, t.source_detail);
          });
        } else {
          tail_scratch.clear();
          tail_part(tail_scratch, e.score, e.source, e.source_detail);
        }
        view.label_part = label ? part_view(*label) : std::string_view(label_scratch);
        view.tail_part = tail ? part_view(*tail) : std::string_view(tail_scratch);
        if (e.caller) {
          const core::CallerIdentity& caller = parts.callers[next_caller++];
          view.provider_id = caller.provider_id;
          view.detection_id = caller.detection_id;
        } else {
          view.provider_id.reset();
          view.detection_id.reset();
        }
        // The last entity written, the records go before the redaction is;
        // the view's strings are read before the next call.
        if (i + 1 == count) {
          std::vector<ResultEntity>().swap(parts.entities);
        }
      },
      payloads::RedactionEntries{parts.redaction.redacted_text, redaction_map, operator_map,
                                 parts.redaction.entity_count},
      out, drain);
}

void release_entity_tables(StaticResultParts& parts) noexcept {
  std::deque<std::string>().swap(parts.labels);
  std::vector<std::string>().swap(parts.own_texts);
  std::vector<core::CallerIdentity>().swap(parts.callers);
  std::vector<ResultTail>().swap(parts.tails);
  std::string().swap(parts.part_bytes);
  std::vector<PartSpan>().swap(parts.part_spans);
}

namespace {

// The offset of the first byte of 0x80 or more at or after `from`, or the
// size. A result is mostly ASCII, often wholly: it is passed in blocks of
// 64 bytes, each tested at once.
std::size_t next_non_ascii(std::string_view text, std::size_t from) noexcept {
  std::size_t i = from;
  const std::size_t n = text.size();
#ifdef VK_BINDING_UTF16_SSE2
  for (; i + 64 <= n; i += 64) {
    const auto* at = reinterpret_cast<const __m128i*>(text.data() + i);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                                     _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & kHighBits) break;
  }
  while (i < n && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

}  // namespace

Utf16Piece utf16_units(std::string_view utf8, std::u16string& units) {
  const std::size_t n = utf8.size();
  if (next_non_ascii(utf8, 0) == n) return Utf16Piece::Ascii;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  bool well_formed = true;
  // A character of k bytes takes at most k units: n units always suffice,
  // and a block widened whole never runs past them, as the units written
  // never outnumber the bytes read.
  units.resize_and_overwrite(n, [&](char16_t* out, std::size_t) {
    char16_t* p = out;
    std::size_t i = 0;
    while (i < n) {
#ifdef VK_BINDING_UTF16_SSE2
      // Each block is widened whole; only its ASCII bytes before the first
      // other byte count. Two blocks a step while both are ASCII.
      const __m128i zero = _mm_setzero_si128();
      while (i + 32 <= n) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        if (_mm_movemask_epi8(_mm_or_si128(first, second)) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi8(first, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), _mm_unpackhi_epi8(first, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_unpacklo_epi8(second, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 24), _mm_unpackhi_epi8(second, zero));
        i += 32;
        p += 32;
      }
      while (i + 16 <= n) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), _mm_unpackhi_epi8(block, zero));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
        const std::size_t ascii = high == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(high));
        i += ascii;
        p += ascii;
        if (high != 0) break;
      }
#endif
      while (i < n && s[i] < 0x80) *p++ = s[i++];
      if (i == n) break;
      // Most characters past ASCII in a text of Latin letters take two bytes.
      if (s[i] >= 0xC2 && s[i] < 0xE0 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
        *p++ = static_cast<char16_t>((s[i] & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu));
        i += 2;
        continue;
      }
      const std::optional<unicode::Decoded> d = unicode::decode_utf8(utf8, i);
      if (!d) {
        well_formed = false;
        return std::size_t{0};
      }
      if (d->cp < 0x10000) {
        *p++ = static_cast<char16_t>(d->cp);
      } else {
        const char32_t v = d->cp - 0x10000;
        *p++ = static_cast<char16_t>(0xD800 + (v >> 10));
        *p++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
      }
      i += d->len;
    }
    return static_cast<std::size_t>(p - out);
  });
  return well_formed ? Utf16Piece::Units : Utf16Piece::IllFormed;
}

std::expected<payloads::StaticRedactionOutput, BindingError> build_code_point_redaction_output(
    core::ExecutorResult result, std::string_view text) {
  auto index = CodePointOffsetIndex::build(text);
  if (!index) return std::unexpected(index.error());
  return build_output_in(std::move(result), *index);
}

std::expected<StaticDiagnosticsOutput, BindingError> build_static_diagnostics_output(
    core::ExecutorResult result, core::DiagnosticsEvents events, std::string_view text) {
  auto index = build_binding_offset_index(text);
  if (!index) return std::unexpected(index.error());
  return build_diagnostics_in(std::move(result), std::move(events), *index);
}

std::expected<StaticDiagnosticsOutput, BindingError> build_caller_detection_diagnostics_output(
    core::ExecutorResult result, core::DiagnosticsEvents events, std::string_view text) {
  auto index = CodePointOffsetIndex::build(text);
  if (!index) return std::unexpected(index.error());
  return build_diagnostics_in(std::move(result), std::move(events), *index);
}

}  // namespace vk::binding
