// ZIP reading: end records, central directory, local headers, stored and
// DEFLATE entries with a hard output cap, CRC-32.
#include "vk/docx/zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "vk/unicode.hpp"

namespace vk::docx::zip {

namespace {

// Signatures are compared as little-endian numbers, so 0x04034b50 matches the bytes 50 4B 03 04.
// Reading goes from the back of the archive: find_directory finds the end record, open walks the
// central records it points to, and locate follows one central record to its local header.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kFlagUtf8 = 0x0800;

// Both bytes go through unsigned char first, because a plain char of 0x80 or more may be negative
// and its sign bits would spill into the result. Bounds are not tested: callers must know that at
// + 1 lies inside b.
std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t u32(std::string_view b, std::size_t at) {
  // The high half is widened before the shift; a uint16_t would be promoted to int, where 0x8000
  // << 16 does not fit.
  return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}
std::uint64_t u64(std::string_view b, std::size_t at) {
  return static_cast<std::uint64_t>(u32(b, at)) | static_cast<std::uint64_t>(u32(b, at + 4)) << 32;
}

// Code page 437, bytes 0x80 to 0xFF.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string decode_cp437(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      unicode::append_utf8(out, kCp437High[b - 0x80]);
    }
  }
  return out;
}

struct Directory {
  std::uint64_t count = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::size_t end_record = 0;  // where the (ZIP64) end record starts: the directory ends before it
};

// Returns the place and record count of the central directory. On success offset + size does not
// pass end_record, which open relies on for its own bounds.
std::expected<Directory, OpenError> find_directory(std::string_view b) {
  if (b.size() < kEndSize) return std::unexpected(OpenError::NoEndRecord);
  // The end record is the last thing in the file but for a comment of up to
  // 65,535 bytes; search backwards for a signature whose comment fits.
  std::size_t lowest = b.size() > kEndSize + 0xFFFF ? b.size() - kEndSize - 0xFFFF : 0;
  // Starts at the last position where a whole end record fits, so its fixed fields are in range at
  // each step down. With 127 bytes and a 5-byte comment the search begins at 105 and matches at
  // 100, since 100 + 22 + 5 = 127.
  std::size_t at = b.size() - kEndSize;
  for (;;) {
    if (u32(b, at) == kEndSignature && at + kEndSize + u16(b, at + 20) <= b.size()) break;
    // Tested before the decrement, since at is unsigned and lowest may be 0.
    if (at == lowest) return std::unexpected(OpenError::NoEndRecord);
    --at;
  }
  Directory d;
  std::uint16_t disk = u16(b, at + 4);
  std::uint16_t cd_disk = u16(b, at + 6);
  std::uint16_t on_disk = u16(b, at + 8);
  d.count = u16(b, at + 10);
  d.size = u32(b, at + 12);
  d.offset = u32(b, at + 16);
  d.end_record = at;
  // The locator has a fixed size and sits directly before the end record, so one look is enough.
  // If it is there, the 64-bit values replace the shorter ones, even when those hold no overflow
  // marker.
  if (at >= kZip64LocatorSize && u32(b, at - kZip64LocatorSize) == kZip64LocatorSignature) {
    std::size_t loc = at - kZip64LocatorSize;
    std::uint64_t end64 = u64(b, loc + 8);
    if (u32(b, loc + 4) != 0 || u32(b, loc + 16) > 1) return std::unexpected(OpenError::MultiDisk);
    // The order matters: end64 comes from the file, so it must be shown to leave 56 bytes ahead of
    // the locator before u32 may read there.
    if (end64 > loc || loc - end64 < kZip64EndSize || u32(b, end64) != kZip64EndSignature) {
      return std::unexpected(OpenError::BadZip64);
    }
    if (u32(b, end64 + 16) != 0 || u32(b, end64 + 20) != 0) return std::unexpected(OpenError::MultiDisk);
    std::uint64_t on_disk64 = u64(b, end64 + 24);
    d.count = u64(b, end64 + 32);
    d.size = u64(b, end64 + 40);
    d.offset = u64(b, end64 + 48);
    d.end_record = end64;
    if (on_disk64 != d.count) return std::unexpected(OpenError::MultiDisk);
  } else {
    if (disk != 0 || cd_disk != 0) return std::unexpected(OpenError::MultiDisk);
    if (on_disk != d.count) return std::unexpected(OpenError::MultiDisk);
  }
  // Written as a subtraction because offset + size could wrap around with 64-bit values from the
  // file; the first test keeps the subtraction from going below zero.
  if (d.offset > d.end_record || d.size > d.end_record - d.offset) {
    return std::unexpected(OpenError::BadDirectory);
  }
  return d;
}

// Fills the 0xFFFFFFFF fields of a central record from its ZIP64 extra field.
bool apply_zip64_extra(std::string_view extra, ZipEntry& e, bool need_usize, bool need_csize, bool need_offset) {
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    std::uint16_t id = u16(extra, at);
    std::uint16_t len = u16(extra, at + 2);
    if (at + 4 + len > extra.size()) return false;
    if (id == kZip64ExtraId) {
      std::string_view field = extra.substr(at + 4, len);
      std::size_t p = 0;
      // The ZIP64 block holds just the values whose 32-bit field is full, in a fixed order:
      // uncompressed size, compressed size, offset. Each take moves p on by 8, so when the
      // compressed size is not needed, the offset is read right after the uncompressed size, at 8.
      auto take = [&](std::uint64_t& v) {
        if (p + 8 > field.size()) return false;
        v = u64(field, p);
        p += 8;
        return true;
      };
      if (need_usize && !take(e.uncompressed_size)) return false;
      if (need_csize && !take(e.compressed_size)) return false;
      if (need_offset && !take(e.local_header_offset)) return false;
      return true;
    }
    at += 4 + len;
  }
  return !(need_usize || need_csize || need_offset);
}

}  // namespace

// zlib takes a uInt length, so the data goes in pieces of at most 1 GiB, each call continuing from
// the last crc; 2.5 GiB takes three calls. Empty data returns crc unchanged.
std::uint32_t crc32(std::string_view data, std::uint32_t crc) {
  while (!data.empty()) {
    auto n = static_cast<uInt>(std::min<std::size_t>(data.size(), 1u << 30));
    crc = static_cast<std::uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(data.data()), n));
    data.remove_prefix(n);
  }
  return crc;
}

// Turns each central record into a ZipEntry and fails on the first broken one. At most max_entries
// + 1 entries are stored, so a caller that finds more than max_entries knows the limit was passed.
// Local headers are not looked at until locate.
std::expected<ZipArchive, OpenError> ZipArchive::open(std::string_view bytes, std::size_t max_entries) {
  auto dir = find_directory(bytes);
  if (!dir) return std::unexpected(dir.error());
  ZipArchive archive;
  archive.bytes_ = bytes;
  std::unordered_map<std::string, std::size_t> by_name;
  bool over_limit = false;
  std::size_t at = dir->offset;
  std::size_t end = dir->offset + dir->size;
  // The count comes from the file and may be huge, but each round uses up at least 46 bytes of the
  // directory or fails, so the directory size bounds the loop.
  for (std::uint64_t i = 0; i < dir->count; ++i) {
    if (end - at < kCentralSize || u32(bytes, at) != kCentralSignature) {
      return std::unexpected(OpenError::BadDirectory);
    }
    std::size_t name_len = u16(bytes, at + 28);
    std::size_t extra_len = u16(bytes, at + 30);
    std::size_t comment_len = u16(bytes, at + 32);
    std::size_t record = kCentralSize + name_len + extra_len + comment_len;
    if (end - at < record) return std::unexpected(OpenError::BadDirectory);
    ZipEntry e;
    e.flags = u16(bytes, at + 8);
    e.method = u16(bytes, at + 10);
    e.crc32 = u32(bytes, at + 16);
    e.compressed_size = u32(bytes, at + 20);
    e.uncompressed_size = u32(bytes, at + 24);
    e.local_header_offset = u32(bytes, at + 42);
    std::string_view raw_name = bytes.substr(at + kCentralSize, name_len);
    std::string_view extra = bytes.substr(at + kCentralSize + name_len, extra_len);
    // 0xFFFF is the ZIP64 marker for a disk number kept in the extra field, so it is let through.
    if (u16(bytes, at + 34) != 0 && u16(bytes, at + 34) != 0xFFFF) return std::unexpected(OpenError::MultiDisk);
    if (!apply_zip64_extra(extra, e, e.uncompressed_size == 0xFFFFFFFF, e.compressed_size == 0xFFFFFFFF,
                           e.local_header_offset == 0xFFFFFFFF)) {
      return std::unexpected(OpenError::BadZip64);
    }
    if (e.flags & kFlagUtf8) {
      if (!unicode::is_valid_utf8(raw_name)) return std::unexpected(OpenError::BadName);
    }
    at += record;
    if (over_limit) continue;  // records are still checked, no longer stored
    e.name = (e.flags & kFlagUtf8) ? std::string(raw_name) : decode_cp437(raw_name);
    // Names are compared after decoding, so a CP437 name and a UTF-8 name that give the same text
    // count as one entry.
    auto found = by_name.find(e.name);
    if (found != by_name.end()) {
      archive.entries_[found->second] = std::move(e);  // the last record's data at the first position
      continue;
    }
    if (archive.entries_.size() > max_entries) {
      over_limit = true;
      continue;
    }
    // The index is the size before the push, and the name is copied before e is moved from;
    // swapping these two lines would break both.
    by_name.emplace(e.name, archive.entries_.size());
    archive.entries_.push_back(std::move(e));
    if (archive.entries_.size() > max_entries) over_limit = true;
  }
  return archive;
}

// Finds where an entry's data begins; index must be below the number of entries. The size comes
// from the central record and is not yet compared with the bytes that are left, which read does.
std::expected<DataRange, ReadError> ZipArchive::locate(std::size_t index) const {
  const ZipEntry& e = entries_[index];
  if (e.encrypted()) return std::unexpected(ReadError::Encrypted);
  std::uint64_t lho = e.local_header_offset;
  if (lho > bytes_.size() || bytes_.size() - lho < kLocalSize || u32(bytes_, lho) != kLocalSignature) {
    return std::unexpected(ReadError::BadLocalHeader);
  }
  // The name and extra lengths are read from the local header, as they may differ from the central
  // ones. A header at 100 with an 8-byte name and no extra field puts the data at 100 + 30 + 8 =
  // 138.
  std::uint64_t data = lho + kLocalSize + u16(bytes_, lho + 26) + u16(bytes_, lho + 28);
  if (data > bytes_.size()) return std::unexpected(ReadError::BadLocalHeader);
  if (e.method != 0 && e.method != 8) return std::unexpected(ReadError::UnsupportedMethod);
  DataRange range;
  range.offset = static_cast<std::size_t>(data);
  range.size = static_cast<std::size_t>(std::min<std::uint64_t>(e.compressed_size, SIZE_MAX));
  return range;
}

// Inflates into a private buffer and copies to out after the stream has ended within cap, so out
// is empty on failure. reserve is a first guess at the size and does not limit the output. Bytes
// after the end of the stream are ignored.
std::expected<void, ReadError> inflate_raw(std::string_view compressed, std::string& out, std::size_t cap,
                                           std::size_t reserve) {
  out.clear();
  z_stream z{};
  // Negative window bits select raw DEFLATE, without a zlib header or trailer, as ZIP stores it.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::unexpected(ReadError::OutOfMemory);
  struct Guard {
    z_stream* z;
    ~Guard() { inflateEnd(z); }
  } guard{&z};
  const std::size_t limit = cap + 1;  // one byte past the cap proves the entry is too large
  // The working buffer is left uninitialized, so a size that a header only
  // claims costs address space, not memory; the result is copied out at its
  // real size.
  std::size_t size = std::min(std::max<std::size_t>(reserve, 4096), limit);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
  if (!buffer) return std::unexpected(ReadError::OutOfMemory);
  std::size_t produced = 0;
  std::size_t fed = 0;
  for (;;) {
    if (z.avail_in == 0 && fed < compressed.size()) {
      auto n = static_cast<uInt>(std::min<std::size_t>(compressed.size() - fed, 1u << 30));
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + fed));
      z.avail_in = n;
      fed += n;
    }
    // The buffer doubles up to limit. With a cap of 10000 and a reserve of 0 it has 4096, 8192,
    // then 10001 bytes; once those are full too, the entry is too large whether or not the stream
    // has ended.
    if (produced == size) {
      if (size >= limit) return std::unexpected(ReadError::TooLarge);
      std::size_t grown = std::min(size * 2, limit);
      std::unique_ptr<char[]> bigger(new (std::nothrow) char[grown]);
      if (!bigger) return std::unexpected(ReadError::OutOfMemory);
      std::memcpy(bigger.get(), buffer.get(), produced);
      buffer = std::move(bigger);
      size = grown;
    }
    auto room = static_cast<uInt>(std::min<std::size_t>(size - produced, 1u << 30));
    z.next_out = reinterpret_cast<Bytef*>(buffer.get() + produced);
    z.avail_out = room;
    int rc = inflate(&z, Z_NO_FLUSH);
    produced += room - z.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR) {
      if (z.avail_in == 0 && fed == compressed.size()) return std::unexpected(ReadError::Truncated);
      continue;  // output space ran out; the next round grows the buffer
    }
    if (rc != Z_OK) return std::unexpected(rc == Z_MEM_ERROR ? ReadError::OutOfMemory : ReadError::BadDeflate);
    // The input is used up and there was still room for output, so no more can come and the end of
    // the stream is missing. With a full output buffer zlib may still hold data, so the loop goes
    // round again.
    if (z.avail_in == 0 && fed == compressed.size() && z.avail_out != 0) {
      return std::unexpected(ReadError::Truncated);
    }
  }
  // Catches a stream that ends exactly at cap + 1 bytes, which leaves the loop before the growth
  // check.
  if (produced > cap) return std::unexpected(ReadError::TooLarge);
  try {
    out.assign(buffer.get(), produced);
  } catch (const std::bad_alloc&) {
    return std::unexpected(ReadError::OutOfMemory);
  }
  return {};
}

// Extracts one entry into out and checks its CRC-32. Use out after success alone: a stored entry
// that is too large, or a CRC mismatch, leaves data in it.
std::expected<void, ReadError> ZipArchive::read(std::size_t index, std::string& out, std::size_t cap) const {
  auto range = locate(index);
  if (!range) return std::unexpected(range.error());
  const ZipEntry& e = entries_[index];
  std::size_t available = bytes_.size() - range->offset;
  // The declared size is just a buffer hint; one above cap becomes 0, and the actual output
  // decides.
  std::size_t declared = e.uncompressed_size <= cap ? static_cast<std::size_t>(e.uncompressed_size) : 0;
  if (e.method == 0) {
    // One byte beyond cap is enough to show that the entry is too large, so a huge claimed size is
    // not copied. With cap 100 and size 5000, n is 101: Truncated if fewer bytes are left,
    // TooLarge otherwise.
    std::size_t n = std::min<std::size_t>(range->size, cap + 1);
    if (n > available) return std::unexpected(ReadError::Truncated);
    try {
      out.assign(bytes_.substr(range->offset, n));
    } catch (const std::bad_alloc&) {
      return std::unexpected(ReadError::OutOfMemory);
    }
    if (n > cap) return std::unexpected(ReadError::TooLarge);
  } else {
    // A compressed size that runs past the archive is cut to what is there; if the stream needs
    // more, inflate_raw reports Truncated.
    std::string_view compressed = bytes_.substr(range->offset, std::min(range->size, available));
    auto inflated = inflate_raw(compressed, out, cap, declared);
    if (!inflated) return inflated;
  }
  if (crc32(out) != e.crc32) return std::unexpected(ReadError::CrcMismatch);
  return {};
}

}  // namespace vk::docx::zip
