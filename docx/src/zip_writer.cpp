// ZIP writing into memory: raw DEFLATE at one level, fixed dates, no extras.
#include "vk/docx/zip_writer.hpp"

#include <zlib.h>

#include <limits>

#include "vk/docx/zip.hpp"
#include "vk/unicode.hpp"

namespace vk::docx::zip {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kVersionNeeded = 20;          // 2.0: DEFLATE and directories
constexpr std::uint16_t kVersionMadeBy = (3 << 8) | 20;  // Unix, 2.0: external attributes are Unix modes
constexpr std::uint16_t kUtf8NameFlag = 0x0800;
// A regular file with mode 0644. The Unix mode goes in the upper 16 bits, giving 0x81A40000.
constexpr std::uint32_t kFileAttributes = 0100644u << 16;
constexpr std::uint32_t kDirectoryAttributes = (040755u << 16) | 0x10;  // Unix mode and the MS-DOS directory bit
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
// The end record counts entries in 16 bits; add refuses more, so the casts in finish lose nothing.
constexpr std::size_t kMaxEntries = 0xFFFF;

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

// Compresses in one call: deflateBound gives room for the worst case, so Z_FINISH is expected to
// reach Z_STREAM_END, and any other result is an error. The length goes into a uInt, so add
// refuses data above 32 bits before calling.
std::expected<std::string, WriteError> deflate_raw(std::string_view data, int level) {
  z_stream z{};
  // -15: raw DEFLATE, 32 KiB window; memory level 8 is zlib's default.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::unexpected(WriteError::Deflate);
  }
  std::string out;
  out.resize(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  std::size_t produced = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::unexpected(WriteError::Deflate);
  out.resize(produced);
  return out;
}

std::expected<void, WriteError> ZipWriter::add_file(std::string_view name, std::string_view data) {
  // A trailing slash marks a directory in ZIP, so such names are left to add_directory. An empty
  // name passes here and is refused in add.
  if (!name.empty() && name.back() == '/') return std::unexpected(WriteError::BadName);
  return add(name, data, false);
}

std::expected<void, WriteError> ZipWriter::add_directory(std::string_view name) {
  if (name.empty() || name.back() != '/') return std::unexpected(WriteError::BadName);
  return add(name, {}, true);
}

// Appends a local header, the name and the data to out_, and keeps a Record from which finish
// writes the central record. The checks come before the first put32, so a refused entry leaves
// out_ and records_ as they were.
std::expected<void, WriteError> ZipWriter::add(std::string_view name, std::string_view data, bool directory) {
  // Names are written flagged UTF-8 when not ASCII, so they must be UTF-8.
  if (name.empty() || name.size() > 0xFFFF || !unicode::is_valid_utf8(name)) return std::unexpected(WriteError::BadName);
  if (records_.size() >= kMaxEntries || data.size() > kMax32 || out_.size() > kMax32) {
    return std::unexpected(WriteError::TooLarge);
  }
  Record r;
  r.name = std::string(name);
  r.flags = unicode_flag(name);
  // Where this local header will start; the central record points back to it. After a directory
  // "a/" as the first entry, the next offset is 30 + 2 = 32.
  r.offset = static_cast<std::uint32_t>(out_.size());
  r.uncompressed = static_cast<std::uint32_t>(data.size());
  r.crc = crc32(data);
  std::string compressed;
  if (directory) {
    r.method = 0;
    r.external_attributes = kDirectoryAttributes;
  } else {
    auto deflated = deflate_raw(data);
    if (!deflated) return std::unexpected(deflated.error());
    compressed = std::move(*deflated);
    if (compressed.size() > kMax32) return std::unexpected(WriteError::TooLarge);
    r.method = 8;
    r.external_attributes = kFileAttributes;
  }
  r.compressed = static_cast<std::uint32_t>(compressed.size());
  // 30 is the fixed size of a local header. The test keeps the offset of the next record, and of
  // the directory, within 32 bits.
  if (out_.size() + 30 + name.size() + compressed.size() > kMax32) return std::unexpected(WriteError::TooLarge);

  put32(out_, kLocalSignature);
  put16(out_, kVersionNeeded);
  put16(out_, r.flags);
  put16(out_, r.method);
  put16(out_, kFixedDosTime);
  put16(out_, kFixedDosDate);
  put32(out_, r.crc);
  put32(out_, r.compressed);
  put32(out_, r.uncompressed);
  put16(out_, static_cast<std::uint16_t>(name.size()));
  put16(out_, 0);  // no extra field
  out_.append(name);
  out_.append(compressed);
  records_.push_back(std::move(r));
  return {};
}

// ASCII reads the same in CP437 and UTF-8, so the flag is needed just when a byte of 0x80 or more
// occurs.
std::uint16_t ZipWriter::unicode_flag(std::string_view name) noexcept {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return kUtf8NameFlag;
  }
  return 0;
}

// Appends one central record per entry, in the order added, then the end record. It is callable on
// an rvalue only, because it moves the buffer out and so uses up the writer. With no entries the
// result is the 22-byte end record alone.
std::expected<std::string, WriteError> ZipWriter::finish() && {
  std::uint64_t directory_offset = out_.size();
  for (const Record& r : records_) {
    // The fields before the name take 46 bytes, and flags, method, CRC and sizes must repeat those
    // of the local header.
    put32(out_, kCentralSignature);
    put16(out_, kVersionMadeBy);
    put16(out_, kVersionNeeded);
    put16(out_, r.flags);
    put16(out_, r.method);
    put16(out_, kFixedDosTime);
    put16(out_, kFixedDosDate);
    put32(out_, r.crc);
    put32(out_, r.compressed);
    put32(out_, r.uncompressed);
    put16(out_, static_cast<std::uint16_t>(r.name.size()));
    put16(out_, 0);  // extra field
    put16(out_, 0);  // comment
    put16(out_, 0);  // disk number
    put16(out_, 0);  // internal attributes
    put32(out_, r.external_attributes);
    put32(out_, r.offset);
    out_.append(r.name);
  }
  std::uint64_t directory_size = out_.size() - directory_offset;
  // add bounds the offset, but the directory can still outgrow 32 bits, since each central record
  // is 16 bytes longer than the local header and name it repeats.
  if (directory_offset > kMax32 || directory_size > kMax32) return std::unexpected(WriteError::TooLarge);
  put32(out_, kEndSignature);
  put16(out_, 0);  // this disk
  put16(out_, 0);  // disk of the central directory
  put16(out_, static_cast<std::uint16_t>(records_.size()));
  put16(out_, static_cast<std::uint16_t>(records_.size()));
  put32(out_, static_cast<std::uint32_t>(directory_size));
  put32(out_, static_cast<std::uint32_t>(directory_offset));
  put16(out_, 0);  // no archive comment
  records_.clear();
  // out_ is a member, so without the explicit move it would be copied.
  return std::move(out_);
}

}  // namespace vk::docx::zip
