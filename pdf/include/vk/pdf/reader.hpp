// The PDF object-model reader: bytes in, a Document out, or a refusal.
//
//   vk::pdf::ReaderLimits limits;                 // defaults: the inspection's limits
//   auto doc = vk::pdf::read_pdf(bytes, limits);
//   if (!doc) return doc.error().message;         // "object 4 0: ..." etc.
//   auto content = vk::pdf::decode_stream(*stream, 1 << 20);
//
// The reader refuses what it cannot read exactly instead of repairing it: the
// header, every cross-reference section on the /Prev chain, every object the
// merged table names (header "n g obj" matching, "endobj" present), stream
// lengths, filters and the standard security handler (revisions 2 to 6, empty
// user password). Every limit below is checked while reading, at the byte,
// object or nesting level that would exceed it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "vk/pdf/object.hpp"

namespace vk::pdf {

struct ReaderLimits {
  // Bytes produced by every filter run while reading (cross-reference
  // streams, object streams, and the check decode of every other stream),
  // summed over the whole document.
  std::uint64_t max_decoded_bytes = 33'554'432;
  // Objects loaded (objects inside object streams included).
  std::uint64_t max_objects = 200'000;
  // Nesting of values: a top-level object at depth 0, each array element or
  // dictionary value one below its container.
  std::uint32_t max_depth = 128;
  // Bytes held in names, strings, dictionary keys and stream contents.
  std::uint64_t max_payload_bytes = 134'217'728;
  // Values held by the loaded objects, counted as the structure walk counts
  // them (every value, each top-level object included; keys not). Bounds the
  // memory of the object model: without it a 64 MiB array of one-digit
  // numbers would become tens of millions of objects before any walk.
  std::uint64_t max_values = 1'000'000;
  // Entries of all cross-reference sections together. Each costs memory
  // whether in use or free; a decoded cross-reference stream with one-byte
  // rows could otherwise declare tens of millions.
  std::uint64_t max_xref_entries = 8'388'608;
  // Decode every stream with supported filters once while reading, so that a
  // stream whose output exceeds the budget is refused at load.
  bool check_stream_filters = true;
};

enum class ReaderErrorKind : std::uint8_t {
  Malformed,        // syntax, cross-reference, filter or decryption failure
  DecodedLimit,     // the decoded-bytes budget would be exceeded
  ObjectLimit,      // more objects than max_objects
  DepthLimit,       // a value nested deeper than max_depth
  PayloadLimit,     // more payload bytes than max_payload_bytes
  ValueLimit,       // more values than max_values
};

struct ReaderError {
  ReaderErrorKind kind = ReaderErrorKind::Malformed;
  std::string message;
};

std::expected<Document, ReaderError> read_pdf(std::string_view bytes, const ReaderLimits& limits);

// Applies a stream's filters (FlateDecode, LZWDecode, ASCIIHexDecode,
// ASCII85Decode, RunLengthDecode, with PNG and TIFF predictors) and returns
// the decoded bytes; fails on an unsupported filter, malformed data, or more
// than `max_output` bytes (DecodedLimit; Malformed otherwise).
std::expected<std::string, ReaderError> decode_stream(const Stream& stream, std::uint64_t max_output);

}  // namespace vk::pdf
