// ZIP archive writing into memory.
//
//   vk::docx::zip::ZipWriter writer;
//   writer.add_directory("word/");
//   if (auto r = writer.add_file("word/document.xml", xml); !r) return;  // too large for the format
//   auto archive = std::move(writer).finish();                           // std::expected<std::string, WriteError>
//
// Every file is compressed as raw DEFLATE at level 6 and stamped with the
// fixed MS-DOS date 1980-01-01 00:00:00, so the same entries always give the
// same bytes. Nothing else is carried: no extra fields, no comments, no data
// descriptors. Directories are stored empty. The writer never emits ZIP64
// records: an archive that would need them is refused.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vk::docx::zip {

enum class WriteError : std::uint8_t {
  BadName,       // empty, longer than 65535 bytes, not UTF-8, or a file name ending in "/"
  TooLarge,      // a size or offset beyond 32 bits, or more than 65535 entries
  Deflate,       // the DEFLATE encoder failed (out of memory)
};

inline constexpr std::uint16_t kFixedDosDate = 0x0021;  // 1980-01-01
inline constexpr std::uint16_t kFixedDosTime = 0x0000;  // 00:00:00
inline constexpr int kDeflateLevel = 6;

class ZipWriter {
 public:
  // Appends a file entry: local header, then its compressed data.
  std::expected<void, WriteError> add_file(std::string_view name, std::string_view data);
  // Appends a directory entry; `name` must end in "/".
  std::expected<void, WriteError> add_directory(std::string_view name);
  // Writes the central directory and the end record; the writer is spent.
  std::expected<std::string, WriteError> finish() &&;

  // Bytes written so far (local headers and data).
  std::size_t size() const { return out_.size(); }

 private:
  struct Record {
    std::string name;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed = 0;
    std::uint32_t uncompressed = 0;
    std::uint32_t offset = 0;
    std::uint32_t external_attributes = 0;
  };
  std::expected<void, WriteError> add(std::string_view name, std::string_view data, bool directory);
  // Names with a byte above 0x7F are flagged UTF-8 (bit 11).
  static std::uint16_t unicode_flag(std::string_view name) noexcept;

  std::string out_;
  std::vector<Record> records_;
};

// Compresses `data` as one raw DEFLATE stream (no zlib header) at `level`.
std::expected<std::string, WriteError> deflate_raw(std::string_view data, int level = kDeflateLevel);

}  // namespace vk::docx::zip
