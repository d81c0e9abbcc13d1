/*
 * Converts a batch of detections from an external provider into a caller-detection request in
 * JSON. Two entry points, one for JSON text and one for a parsed batch, check the document's size
 * and encoding and then share convert_read_batch. That step checks version, digest, provider data
 * and entry limits, builds the label map, resolves all offsets in one walk over the document and
 * runs the caller-detection checks on the result. The first failure ends the conversion.
 */
#include "vk/payloads/external_batch.hpp"

#include <algorithm>
#include <set>

#include "vk/payloads/caller_detections.hpp"
#include "vk/payloads/digest.hpp"
#include "vk/unicode.hpp"

namespace vk::payloads {

namespace {

// One character boundary of the document in the three units.
struct TextPosition {
  // All three count what lies before the boundary. In a text of one 2-byte character and one
  // 4-byte character, the boundary after the first is 2, 1, 1 and the end is 6, 3, 2.
  std::uint32_t byte = 0;
  std::uint32_t utf16 = 0;
  std::uint32_t code_point = 0;
};

std::uint32_t in_unit(const TextPosition& p, ExternalOffsetUnit unit) noexcept {
  switch (unit) {
    case ExternalOffsetUnit::Utf8Byte: return p.byte;
    case ExternalOffsetUnit::Utf16CodeUnit: return p.utf16;
    case ExternalOffsetUnit::UnicodeCodePoint: return p.code_point;
  }
  // Reached only by a value outside the enumeration, which is then treated as bytes.
  return p.byte;
}

bool is_lower_hex(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Gives the right value only for characters that is_lower_hex accepts; 'c' gives 12.
unsigned hex_value(char c) noexcept { return c <= '9' ? c - '0' : c - 'a' + 10; }

// Covers U+0000 to U+001F, and U+007F to U+009F.
bool is_control(char32_t cp) noexcept { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

std::expected<void, ExternalBatchError> check_digest(std::string_view hex, std::string_view document) {
  // The length must be settled first, as the loop below reads hex[2 * i + 1] for each digest byte.
  // Uppercase digits are a format error, not a mismatch.
  if (hex.size() != 2 * kSha256Bytes || !std::all_of(hex.begin(), hex.end(), is_lower_hex))
    return std::unexpected(ExternalBatchError::of(ExternalBatchError::Kind::DigestFormat));
  auto actual = sha256(document);
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // The first digit is the high half: "a3" gives 10 * 16 + 3 = 163.
    unsigned expected = hex_value(hex[2 * i]) << 4 | hex_value(hex[2 * i + 1]);
    if (expected != actual[i])
      return std::unexpected(ExternalBatchError::of(ExternalBatchError::Kind::DigestMismatch));
  }
  return {};
}

std::expected<void, ExternalBatchError> check_provider_id(std::string_view id) {
  // is_valid_identifier has a size check too, but its failure is reported as bad characters, so
  // the length is judged here first.
  if (id.empty() || id.size() > kExternalProviderIdMaxBytes)
    return std::unexpected(ExternalBatchError::of(ExternalBatchError::Kind::ProviderIdLength));
  // Same characters as a caller detection's provider_id.
  if (!is_valid_identifier(id))
    return std::unexpected(ExternalBatchError::of(ExternalBatchError::Kind::ProviderIdCharacters));
  return {};
}

std::string indexed(std::string_view head, std::uint64_t i, std::string_view tail) {
  std::string s(head);
  s += std::to_string(i);
  s += tail;
  return s;
}

// Declared ahead because both entry points call it before its definition near the end.
std::expected<std::string, Error> convert_read_batch(std::string_view document,
                                                     const ExternalDetectionBatch& batch);

}  // namespace

// The alternative held in values_ must match kind_, since std::get throws otherwise: Metadata for
// MetadataText, Detection for the three kinds that name an entry or its span.
std::string ExternalBatchError::message() const {
  switch (kind_) {
    case Kind::DigestFormat: return "document.sha256 must be 64 lowercase hexadecimal characters";
    case Kind::DigestMismatch: return "document.sha256 does not match input bytes";
    case Kind::ProviderIdLength: return "provider.id has an invalid length";
    case Kind::ProviderIdCharacters: return "provider.id has invalid characters";
    case Kind::MetadataText: {
      const Metadata& v = std::get<Metadata>(values_);
      return v.field + " must be non-blank, control-free, and at most " + std::to_string(v.limit) + " bytes";
    }
    case Kind::DuplicateProviderLabel: return "labelMap contains a duplicate providerLabel";
    case Kind::OffsetNotOnBoundary: return "offset is not on a valid text boundary";
    case Kind::OffsetOutsideDocument: return "offset is outside the document or not on a boundary";
    case Kind::DuplicateDetectionId:
      return indexed("detections[", std::get<Detection>(values_).index, "].id duplicates provider provenance");
    case Kind::UnmappedLabel:
      return indexed("detections[", std::get<Detection>(values_).index, "].label has no labelMap entry");
    case Kind::EmptySpan:
      return indexed("detections[", std::get<Detection>(values_).index, "] span start must be less than end");
  }
  return {};
}

std::expected<void, ExternalBatchError> check_metadata_text(std::string_view field, std::string_view value) {
  // The size is tested first, so an overlong value is never decoded. An empty value is blank and
  // therefore fails.
  bool ok = value.size() <= kExternalMaxMetadataBytes && !is_blank(value);
  for (std::size_t pos = 0; ok && pos < value.size();) {
    auto d = unicode::decode_utf8(value, pos);
    // An ill-formed byte fails the value just as a control character does.
    if (!d || is_control(d->cp)) ok = false;
    else pos += d->len;
  }
  if (ok) return {};
  return std::unexpected(ExternalBatchError::metadata_text(field, kExternalMaxMetadataBytes));
}

std::expected<ExternalLabelMap, ExternalBatchError> build_label_map(
    const std::vector<ExternalDetectionLabelMapping>& entries) {
  ExternalLabelMap map;
  for (const auto& entry : entries) {
    if (auto ok = check_metadata_text("labelMap.providerLabel", entry.provider_label); !ok)
      return std::unexpected(std::move(ok.error()));
    if (auto ok = check_metadata_text("labelMap.entityLabel", entry.entity_label); !ok)
      return std::unexpected(std::move(ok.error()));
    // emplace leaves an existing key alone and reports false, so a repeated provider label is an
    // error even when both entries name the same entity label. Several provider labels may share
    // one entity label.
    if (!map.emplace(entry.provider_label, entry.entity_label).second)
      return std::unexpected(ExternalBatchError::of(ExternalBatchError::Kind::DuplicateProviderLabel));
  }
  return map;
}

// The document must already be valid UTF-8 and within its byte limit. Results keep the order of
// the input and carry byte and code point spans, whichever unit came in. All offsets are resolved
// before ids and labels are looked at, so a bad offset in a late entry is reported ahead of a
// duplicate id in an early one.
std::expected<std::vector<ConvertedExternalDetection>, ExternalBatchError> convert_external_detections(
    std::string_view document, ExternalOffsetUnit unit, std::string_view provider_id,
    const ExternalLabelMap& label_map, const std::vector<ExternalDetection>& detections) {
  std::vector<ConvertedExternalDetection> out;
  if (detections.empty()) return out;

  // Every requested offset, sorted and deduplicated, resolved in one walk.
  std::vector<std::uint32_t> offsets;
  offsets.reserve(2 * detections.size());
  for (const auto& d : detections) {
    offsets.push_back(d.start);
    offsets.push_back(d.end);
  }
  // Sorted order lets the walk below move forward only. Spans 3 to 5 and 0 to 3 give the offsets
  // 0, 3, 5, and positions[k] belongs to offsets[k].
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  std::vector<TextPosition> positions(offsets.size());

  TextPosition pos;
  std::size_t cursor = 0;
  for (;;) {
    // Each turn stands on one character boundary, records it if it was asked for, then steps over
    // one character.
    std::uint32_t v = in_unit(pos, unit);
    while (cursor < offsets.size() && offsets[cursor] == v) positions[cursor++] = pos;
    // The walk has passed the offset without landing on it, so it lies inside a character. With a
    // 2-byte character first, v goes from 0 to 2 and byte offset 1 is caught here.
    if (cursor < offsets.size() && offsets[cursor] < v)
      return std::unexpected(ExternalBatchError::of(ExternalBatchError::Kind::OffsetNotOnBoundary));
    // Tested after the match above, so an offset equal to the document's length is still resolved.
    if (cursor == offsets.size() || pos.byte >= document.size()) break;
    auto d = unicode::decode_utf8(document, pos.byte);
    std::uint32_t len = d ? d->len : 1;  // the document was checked as UTF-8
    pos.byte += len;
    // A code point above U+FFFF takes a surrogate pair in UTF-16, hence two units.
    pos.utf16 += d && d->cp > 0xFFFF ? 2 : 1;
    pos.code_point += 1;
  }
  // Offsets left over lie past the end of the document.
  if (cursor < offsets.size())
    return std::unexpected(ExternalBatchError::of(ExternalBatchError::Kind::OffsetOutsideDocument));

  auto position_of = [&](std::uint32_t offset) -> const TextPosition& {
    // Only offsets collected above are looked up, so the search always finds an exact match.
    auto it = std::lower_bound(offsets.begin(), offsets.end(), offset);
    return positions[static_cast<std::size_t>(it - offsets.begin())];
  };

  // The views point into the ids in detections, which stay unchanged while the set is in use.
  std::set<std::string_view> seen_ids;
  out.reserve(detections.size());
  for (std::size_t i = 0; i < detections.size(); ++i) {
    const auto& d = detections[i];
    // Every detection here has the same provider, so the id alone must be unique.
    if (!seen_ids.insert(d.id).second)
      return std::unexpected(ExternalBatchError::duplicate_detection_id(i));
    auto label = label_map.find(d.label);
    if (label == label_map.end())
      return std::unexpected(ExternalBatchError::unmapped_label(i));
    const TextPosition& start = position_of(d.start);
    const TextPosition& end = position_of(d.end);
    // Comparing bytes is right for every input unit, as the three counts grow together along the
    // document.
    if (start.byte >= end.byte)
      return std::unexpected(ExternalBatchError::empty_span(i));
    // The entity label from the map replaces the provider's own label.
    out.push_back(ConvertedExternalDetection{label->second, d.score, std::string(provider_id), d.id,
                                             start.byte, end.byte, start.code_point,
                                             end.code_point});
  }
  return out;
}

// Both size limits are applied before the UTF-8 scan and the parse, so oversized input costs
// neither.
std::expected<std::string, Error> convert_external_detection_batch_json(std::string_view document,
                                                                        std::string_view batch_json) {
  auto fail = [](std::string_view message) { return std::unexpected(external_batch_invalid(message)); };
  if (document.size() > kExternalDocumentMaxBytes) return fail("document exceeds byte limit");
  if (batch_json.size() > kExternalBatchMaxBytes) return fail("batch exceeds byte limit");
  if (!unicode::is_valid_utf8(document)) return fail("document is not valid UTF-8");

  auto batch = parse_external_detection_batch(batch_json);
  if (!batch) return fail("JSON contract: " + batch.error().message);
  return convert_read_batch(document, *batch);
}

// No batch byte limit applies here, as there is no JSON text to measure; the entry limits are
// still checked later.
std::expected<std::string, Error> convert_parsed_external_detection_batch(
    std::string_view document, const ExternalDetectionBatch& batch) {
  auto fail = [](std::string_view message) { return std::unexpected(external_batch_invalid(message)); };
  if (document.size() > kExternalDocumentMaxBytes) return fail("document exceeds byte limit");
  if (!unicode::is_valid_utf8(document)) return fail("document is not valid UTF-8");
  return convert_read_batch(document, batch);
}

namespace {

// The steps after reading; the document is known to be valid UTF-8 within
// its byte limit.
std::expected<std::string, Error> convert_read_batch(std::string_view document,
                                                     const ExternalDetectionBatch& batch) {
  auto fail = [](std::string_view message) { return std::unexpected(external_batch_invalid(message)); };
  if (batch.version != kExternalBatchVersion)
    return fail("unsupported version " + std::to_string(batch.version) + "; expected " +
                std::to_string(kExternalBatchVersion));
  // Ties the batch to these exact document bytes before any offset is used.
  if (auto ok = check_digest(batch.document.sha256, document); !ok) return fail(ok.error().message());
  if (auto ok = check_provider_id(batch.provider.id); !ok) return fail(ok.error().message());
  if (auto ok = check_metadata_text("provider.name", batch.provider.name); !ok) return fail(ok.error().message());
  if (auto ok = check_metadata_text("provider.version", batch.provider.version); !ok)
    return fail(ok.error().message());
  // Limits come before any per-entry work.
  if (batch.label_map.over_limit()) return fail("labelMap exceeds entry limit");
  if (batch.detections.over_limit()) return fail("detections exceeds entry limit");

  // Built before offsets are resolved, so a bad map entry is reported even if no detection uses
  // it.
  auto label_map = build_label_map(batch.label_map.items);
  if (!label_map) return fail(label_map.error().message());
  auto converted = convert_external_detections(document, batch.offset_unit, batch.provider.id,
                                               *label_map, batch.detections.items);
  if (!converted) return fail(converted.error().message());

  // The caller-detection checks see UTF-8 byte spans, as for every request.
  BindingCallerDetectionRequest request{kCallerDetectionVersion, {}};
  request.detections.reserve(converted->size());
  for (const auto& c : *converted)
    request.detections.push_back(BindingCallerDetection{c.byte_start, c.byte_end, c.label, c.score,
                                                        c.provider_id, c.detection_id});
  // Only the verdict matters; the validated list is dropped. Score range and detection id syntax
  // are first checked here. The error passes through unchanged, without the external batch
  // wrapping that the other failures get.
  if (auto checked = validate_caller_detections(std::move(request)); !checked)
    return std::unexpected(std::move(checked.error()));

  // Written from the converted records, not from the request just checked, because the output
  // needs their code point spans.
  return write_converted_caller_request_json(*converted);
}

}  // namespace

}  // namespace vk::payloads
