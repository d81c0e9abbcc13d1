// ZIP archive reading over bytes held in memory.
//
//   auto archive = vk::docx::zip::ZipArchive::open(bytes);
//   if (!archive) return;                       // not a readable archive
//   for (std::size_t i = 0; i < archive->size(); ++i) {
//     std::string data;
//     auto read = archive->read(i, data, 1 << 20);  // at most 1 MiB + 1 byte produced
//   }
//
// The reader finds the end-of-central-directory record (and its ZIP64 form),
// reads the whole central directory into entry records, and reads one entry on
// demand: local header check, then stored copy or raw DEFLATE with a hard
// output cap, then CRC-32. It never allocates more than the caller's cap for an
// entry's contents, whatever a header claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vk::docx::zip {

// Why a whole archive could not be opened. The callers show one fixed message
// for every kind; the kinds exist for tests and debugging.
enum class OpenError : std::uint8_t {
  NoEndRecord,        // no end-of-central-directory record in the last 64 KiB
  MultiDisk,          // the archive spans several disks
  BadZip64,           // ZIP64 locator or record missing, truncated or inconsistent
  BadDirectory,       // central directory outside the input or records truncated
  BadName,            // a name flagged UTF-8 is not UTF-8
};

// Why one entry could not be read.
enum class ReadError : std::uint8_t {
  Encrypted,          // general-purpose flag bit 0 or 6
  BadLocalHeader,     // local header missing, truncated or without its signature
  UnsupportedMethod,  // a method other than stored (0) or DEFLATE (8)
  Truncated,          // compressed data runs past the input or ends early
  BadDeflate,         // the DEFLATE stream is malformed
  CrcMismatch,        // CRC-32 of the produced bytes differs from the record
  TooLarge,           // the entry produced more than the caller's cap
  OutOfMemory,        // growing the output buffer failed
};

// One entry as the central directory describes it. When several records name
// the same path, the entry keeps the position of the first record and the
// header data of the last.
struct ZipEntry {
  std::string name;                // decoded: UTF-8 when flag bit 11 is set, else code page 437
  std::uint16_t flags = 0;         // general-purpose bit flag
  std::uint16_t method = 0;        // compression method
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;  // declared; the real size is known only after reading
  std::uint64_t local_header_offset = 0;

  bool encrypted() const { return (flags & 0x0041) != 0; }
};

// Reads an entry's local header and returns the byte range of its compressed
// data. Used by read(); exposed for tests.
struct DataRange {
  std::size_t offset = 0;
  std::size_t size = 0;
};

class ZipArchive {
 public:
  // Reads the end record and the whole central directory. Records with a
  // name seen before replace that entry's header data in place. Once more
  // than `max_entries` distinct names have been seen, the remaining records
  // are still checked but no longer stored, so size() is then
  // `max_entries` + 1 and memory stays bounded by the limit. The view must
  // outlive the archive.
  static std::expected<ZipArchive, OpenError> open(std::string_view bytes,
                                                    std::size_t max_entries = SIZE_MAX - 1);

  // Number of distinct names, in order of first appearance (see open()).
  std::size_t size() const { return entries_.size(); }
  const ZipEntry& entry(std::size_t index) const { return entries_[index]; }
  const std::vector<ZipEntry>& entries() const { return entries_; }

  // Checks the entry for encryption, its local header and its method, and
  // returns where its compressed data lie.
  std::expected<DataRange, ReadError> locate(std::size_t index) const;

  // Replaces `out` with the entry's uncompressed bytes. Produces at most
  // `cap` + 1 bytes: one byte more than `cap` fails with TooLarge, so a caller
  // can tell "exactly at the limit" from "over it". The buffer is reserved at
  // the declared size when that is within `cap`. Checks CRC-32 at the end.
  std::expected<void, ReadError> read(std::size_t index, std::string& out, std::size_t cap) const;

 private:
  std::string_view bytes_;
  std::vector<ZipEntry> entries_;
};

// CRC-32 (the ZIP polynomial) of `data`, continuing from `crc`.
std::uint32_t crc32(std::string_view data, std::uint32_t crc = 0);

// Inflates a raw DEFLATE stream into `out` (replacing it), producing at most
// `cap` + 1 bytes. Fails with TooLarge when more than `cap` bytes come out,
// Truncated when the input ends before the stream does, BadDeflate otherwise.
std::expected<void, ReadError> inflate_raw(std::string_view compressed, std::string& out, std::size_t cap,
                                           std::size_t reserve = 0);

}  // namespace vk::docx::zip
