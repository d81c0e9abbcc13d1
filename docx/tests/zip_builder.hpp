// Builds ZIP archives byte by byte for the tests, with every header field
// under the test's control (declared sizes, flags, methods, CRC, ZIP64).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk::docx::testing {

// One entry to write, with optional false claims about it. The overrides change only the header
// fields, in both the local header and the central directory; the payload still comes from `data`
// and `deflate`. An unset override leaves the true value.
struct TestEntry {
  std::string name;
  std::string data;                            // uncompressed contents
  bool deflate = true;
  std::uint16_t flags = 0x0800;                // UTF-8 names
  std::optional<std::uint16_t> method;         // overrides the method field
  std::optional<std::uint32_t> crc;            // overrides the CRC field
  std::optional<std::uint64_t> declared_size;  // overrides the uncompressed size field
  bool bad_local_signature = false;
};

// Low byte first, as ZIP fields require: 0x0102 becomes 02 01. Bits above the low 16 are dropped
// without notice.
inline void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
inline void put64(std::string& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

inline std::string deflate_raw(std::string_view data, int level = 6) {
  z_stream z{};
  // Negative window bits select raw DEFLATE with no zlib header or trailer, the form a ZIP entry
  // holds.
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Sized from the bound so that the single Z_FINISH call has room for the whole stream; the
  // resize to total_out then cuts off the surplus.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Writes the entries, their central directory and the end record; with
// `zip64` every size and offset goes through the ZIP64 extra field and the
// ZIP64 end record.
inline std::string build_zip(const std::vector<TestEntry>& entries, bool zip64 = false) {
  std::string out;
  std::string central;
  for (const auto& e : entries) {
    std::string payload = e.deflate ? deflate_raw(e.data) : e.data;
    // The CRC covers the uncompressed data, even when the payload is deflated.
    std::uint32_t crc = e.crc.value_or(static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()))));
    std::uint16_t method = e.method.value_or(e.deflate ? 8 : 0);
    std::uint64_t usize = e.declared_size.value_or(e.data.size());
    // Taken before the local header is appended, because the directory must point at its
    // signature.
    std::uint64_t offset = out.size();
    put32(out, e.bad_local_signature ? 0x04034b51 : 0x04034b50);
    put16(out, 20);
    put16(out, e.flags);
    put16(out, method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(payload.size()));
    put32(out, static_cast<std::uint32_t>(usize));
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += payload;

    std::string extra;
    // Only the directory record gets this field; the local header keeps its 32-bit sizes. The 24
    // bytes are three 64-bit values, uncompressed size first, the reverse of the size order in the
    // fixed header.
    if (zip64) {
      put16(extra, 0x0001);
      put16(extra, 24);
      put64(extra, usize);
      put64(extra, payload.size());
      put64(extra, offset);
    }
    put32(central, 0x02014b50);
    put16(central, 45);
    put16(central, 20);
    put16(central, e.flags);
    put16(central, method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    // All ones in a 32-bit field sends the reader to the ZIP64 extra field for the value.
    put32(central, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(payload.size()));
    put32(central, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(usize));
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, static_cast<std::uint32_t>(extra.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
    central += e.name;
    central += extra;
  }
  std::uint64_t cd_offset = out.size();
  out += central;
  if (zip64) {
    std::uint64_t end64 = out.size();
    put32(out, 0x06064b50);
    // Counts the bytes after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44, without the signature or the
    // field itself.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, entries.size());
    put64(out, entries.size());
    put64(out, central.size());
    put64(out, cd_offset);
    // The locator gives the position of the ZIP64 end record and must sit directly before the
    // ordinary end record.
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, end64);
    put32(out, 1);
  }
  // With an empty comment this record is exactly 22 bytes and closes the archive; a test that
  // patches it counts back from the end.
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
  put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
  put32(out, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(central.size()));
  put32(out, zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(cd_offset));
  put16(out, 0);
  return out;
}

}  // namespace vk::docx::testing
