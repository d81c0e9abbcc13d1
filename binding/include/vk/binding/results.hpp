// Output records of a redaction run: the entities, the redaction and the
// diagnostics events in the form every result shares (the Python result
// objects and the JSON writers), built from the executor's records.
//
//   auto output = build_static_redaction_output(std::move(run), text);  // UTF-16
//   if (!output) return std::unexpected(output.error());
//   std::string json = payloads::static_result_json(*output);
//
// Records are built with UTF-8 byte offsets and converted afterwards to the
// unit of the call (offsets.hpp); a conversion miss replaces the whole output.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vk/errors/binding_errors.hpp"
#include "vk/core/diagnostics.hpp"
#include "vk/core/executor.hpp"
#include "vk/core/finding.hpp"
#include "vk/core/redaction.hpp"
#include "vk/payloads/results.hpp"

namespace vk::binding {

// One output entity per finding, same order; names for source and source
// detail, the caller identity when there is one; the referent is dropped.
std::vector<payloads::OutputEntity> build_pipeline_entities(core::Findings findings);
// The same for one finding, into `entity` (every field set).
void fill_pipeline_entity(core::Finding&& finding, payloads::OutputEntity& entity);

// The public form of an event: phase, scope, stage and kind named, every
// present field copied (offsets still in bytes). Scope: "detail" for a
// non-summary event, else "slot" when it has a slot, else "total" for the
// five total codes, else "step".
payloads::PublicDiagnosticsEvent build_public_diagnostics_event(core::DiagnosticsEvent event);
std::vector<payloads::PublicDiagnosticsEvent> to_public_diagnostics_events(
    core::DiagnosticsEvents events);

// {"events":[...]} of events that carry no spans (preparation, warm-up).
std::string diagnostics_events_json(core::DiagnosticsEvents events);

// The redaction with operator kinds named; the replacements are dropped.
payloads::OutputRedaction build_output_redaction(core::RedactionOutput redaction);

// The run's resolved entities and redaction, byte offsets; the rest of the
// executor result is dropped.
payloads::StaticRedactionOutput build_static_redaction_result(core::ExecutorResult result);

// The same with entity offsets in UTF-16 units (JSON results) or in code
// points (result objects and the caller-detection forms).
std::expected<payloads::StaticRedactionOutput, BindingError> build_static_redaction_output(
    core::ExecutorResult result, std::string_view text);
std::expected<payloads::StaticRedactionOutput, BindingError> build_code_point_redaction_output(
    core::ExecutorResult result, std::string_view text);

// The bytes at `p` as a word, for same_bytes.
template <class Word>
Word bytes_word(const char* p) noexcept {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Whether two byte strings are equal. Strings of up to 16 bytes (most of an
// entity's texts and labels) are compared in two words each, the second
// ending with the string and overlapping the first, without a call.
inline bool same_bytes(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n > 16) return std::memcmp(p, q, n) == 0;
  if (n >= 8) {
    using W = std::uint64_t;
    return ((bytes_word<W>(p) ^ bytes_word<W>(q)) | (bytes_word<W>(p + n - 8) ^ bytes_word<W>(q + n - 8))) == 0;
  }
  if (n >= 4) {
    using W = std::uint32_t;
    return ((bytes_word<W>(p) ^ bytes_word<W>(q)) | (bytes_word<W>(p + n - 4) ^ bytes_word<W>(q + n - 4))) == 0;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

// The tail index of an entity whose (score, source, source detail) is past
// the shared ones: its record's tail part is made on its own.
constexpr std::uint8_t kNoResultTail = 0xFF;
// The most shared tails: every index below kNoResultTail.
constexpr std::size_t kMaxResultTails = kNoResultTail;
// The labels, by index, whose JSON parts are kept once made; a label past
// them has its part made for each of its entities.
constexpr std::size_t kCachedLabelParts = 256;

// A static result before its JSON is written: the resolved entities with
// offsets already in UTF-16 units, and the redaction. Written by
// write_static_result_parts_json, it gives the JSON of
// build_static_redaction_output's records. The findings are not kept: each
// becomes a ResultEntity of about a third of a Finding's size whose label is
// an index into `labels` and whose text is a range of the run's text (which
// must outlive the parts) or, where the finding's text is not the text it
// covers, one of `own_texts`. Entities that share a score, source and source
// detail share an index into `tails` (the first kMaxResultTails such
// triples), so that the part of the JSON record these give is made once per
// triple, as the label's is once per label. The entities and the
// redaction's parts are released once written, the pages of the entity
// records (and, when `text_dies`, of the text) handed back as the entities
// pass them. With a drain the JSON goes through it in pieces
// (payloads::JsonDrain); false when the drain stopped the writing.
struct ResultEntity {
  std::uint32_t start = 0;  // UTF-16 units
  std::uint32_t end = 0;    // exclusive
  std::uint32_t text_at = 0;  // first byte in the run's text, or the index in own_texts when own_text
  std::uint32_t text_size = 0;  // bytes in the run's text (unused when own_text)
  double score = 0.0;
  std::uint32_t label = 0;  // index into labels
  core::FindingSource source = core::FindingSource::Caller;
  std::uint8_t source_detail = core::kNoSourceDetailByte;  // a SourceDetail's byte, or none
  // Index into tails of an equal (score bits, source, source_detail), or
  // kNoResultTail when the tails were full.
  std::uint8_t tail = kNoResultTail;
  bool own_text : 1 = false;
  bool caller : 1 = false;  // the next of `callers`, in entity order
};
// The tail index and the two flags fill the word source and detail start: a
// record stays at 32 bytes, the size the entities' peak was measured with.
static_assert(sizeof(ResultEntity) <= 32);
// A score, source and source detail that entities share; scores are equal
// when their bits are.
struct ResultTail {
  double score = 0.0;
  core::FindingSource source = core::FindingSource::Caller;
  std::uint8_t source_detail = core::kNoSourceDetailByte;
};
// Bytes of StaticResultParts::part_bytes; empty until the part is made
// (a part never is).
struct PartSpan {
  std::size_t at = 0;
  std::size_t size = 0;
};
struct StaticResultParts {
  std::string_view text;  // the run's text
  // The text is the call's own copy, read by nothing after the entities:
  // each part of it below the entity written next may be handed back.
  bool text_dies = false;
  std::vector<ResultEntity> entities;
  std::deque<std::string> labels;  // in place as they grow: views of them stay valid
  std::vector<std::string> own_texts;
  std::vector<core::CallerIdentity> callers;
  std::vector<ResultTail> tails;  // at most kMaxResultTails
  // The JSON parts of labels (by label index, the first kCachedLabelParts)
  // and of tails, each made when first written, end to end in part_bytes;
  // part_spans holds the labels' spans, then the tails'.
  std::string part_bytes;
  std::vector<PartSpan> part_spans;
  // The run's own, its replacements released: the maps are written from
  // its entries, which are never copied into an OutputRedaction.
  core::RedactionOutput redaction;
};
std::expected<StaticResultParts, BindingError> build_static_result_parts(core::ExecutorResult result,
                                                                         std::string_view text);
bool write_static_result_parts_json(StaticResultParts& parts, std::string& out,
                                    const payloads::JsonDrain* drain = nullptr);
// Frees the labels, own texts, caller identities and tails the entities
// were written from, and their JSON parts; for a drain's `released`, once
// the entities are written.
void release_entity_tables(StaticResultParts& parts) noexcept;

// The UTF-16 code units of a piece of UTF-8 (native byte order, a character
// at or above U+10000 as a surrogate pair), for the interpreter's UTF-16
// decoder: on text past ASCII it makes the str at about a third of the cost
// of its UTF-8 decoder, whose fast path needs the bytes aligned and loses
// that alignment after every character of two bytes or more. ASCII, which
// the UTF-8 decoder copies as fast, is left to it: `units` is then not
// written, nor when the piece is not well-formed UTF-8 (which only the
// UTF-8 decoder reports as before).
enum class Utf16Piece : std::uint8_t {
  Ascii,      // every byte below 0x80
  Units,      // `units` holds the piece's code units
  IllFormed,  // not well-formed UTF-8
};
Utf16Piece utf16_units(std::string_view utf8, std::u16string& units);

// A result with its diagnostics events, in the order of the event list.
struct StaticDiagnosticsOutput {
  payloads::StaticRedactionOutput result;
  std::vector<payloads::PublicDiagnosticsEvent> events;
};

// Entity offsets and event spans in UTF-16 units (the diagnostics forms) or
// in code points (the caller-detection diagnostics form).
std::expected<StaticDiagnosticsOutput, BindingError> build_static_diagnostics_output(
    core::ExecutorResult result, core::DiagnosticsEvents events, std::string_view text);
std::expected<StaticDiagnosticsOutput, BindingError> build_caller_detection_diagnostics_output(
    core::ExecutorResult result, core::DiagnosticsEvents events, std::string_view text);

}  // namespace vk::binding
