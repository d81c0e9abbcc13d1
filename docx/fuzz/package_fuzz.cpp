// Fuzz target: whole-package reading. The input lists entries as
// "name\n" + contents, separated by "\n--\n"; the target zips them (stored,
// with correct CRC-32, so mutations reach the package and XML logic instead of
// failing the checksum) and extracts the package. Nothing may crash; an
// extraction keeps its invariants and serializes to valid UTF-8 JSON (the
// module hands it to Python as a str).
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vk/docx/package.hpp"
#include "vk/json/reader.hpp"
#include "vk/json/value.hpp"
#include "vk/unicode.hpp"

using namespace vk::docx;

namespace {

// Appends the low 16 bits of v, low byte first, as ZIP fields are little-endian. Higher bits are
// dropped, so 0x10005 is written as 05 00.
void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Writes each local header and its data to out while central gathers the matching directory
// records, which can only follow the last entry. Names go in as given, so empty and duplicate ones
// reach the reader.
std::string stored_zip(const std::vector<std::pair<std::string_view, std::string_view>>& entries) {
  std::string out, central;
  for (const auto& [name, data] : entries) {
    auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    // Taken before the local header is written, because the directory record must point at the
    // header's first byte.
    auto offset = static_cast<std::uint32_t>(out.size());
    auto size = static_cast<std::uint32_t>(data.size());
    auto name_len = static_cast<std::uint32_t>(name.size());
    put32(out, 0x04034b50);
    // Version needed, flags (0x800 marks UTF-8 names), method 0 for stored, then time and date;
    // 0x21 is 1 January 1980.
    for (std::uint32_t v : {20u, 0x800u, 0u, 0u, 0x21u}) put16(out, v);
    put32(out, crc);
    put32(out, size);
    // Compressed and uncompressed size are equal because the data is stored.
    put32(out, size);
    put16(out, name_len);
    put16(out, 0);
    out.append(name);
    out.append(data);
    put32(central, 0x02014b50);
    for (std::uint32_t v : {20u, 20u, 0x800u, 0u, 0u, 0x21u}) put16(central, v);
    put32(central, crc);
    put32(central, size);
    put32(central, size);
    put16(central, name_len);
    for (int i = 0; i < 4; ++i) put16(central, 0);
    put32(central, 0);
    put32(central, offset);
    central.append(name);
  }
  // Must be read before central is appended, or it would point past the directory.
  auto cd_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, 0);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::string_view, std::string_view>> entries;
  while (!input.empty() && entries.size() < 64) {
    // For "a\nxy\n--\nb", sep is 4 and the first entry is "a" with "xy"; removing 8 bytes leaves
    // "b", an entry with empty contents.
    std::size_t sep = input.find("\n--\n");
    std::string_view item = input.substr(0, sep);
    std::size_t nl = item.find('\n');
    entries.emplace_back(item.substr(0, nl), nl == std::string_view::npos ? std::string_view{} : item.substr(nl + 1));
    // Without this break, npos + 4 would wrap to 3 and the loop would go on inside the last item.
    if (sep == std::string_view::npos) break;
    input.remove_prefix(sep + 4);
  }
  std::string archive = stored_zip(entries);
  auto extraction = read_docx_package(archive);
  // A refused package is an ordinary outcome.
  if (!extraction) return 0;
  std::string json;
  serialize_docx_extraction_json(*extraction, json);
  if (!vk::unicode::is_valid_utf8(json) || extraction->contract_version != 1) std::abort();
  vk::json::Reader reader(json);
  vk::json::Value value;
  if (!vk::json::json_read(reader, value) || !reader.finish()) std::abort();
  // Block counts of extracted parts must add up to the block list: counts 3 and 2 need five
  // blocks.
  std::uint64_t extracted_blocks = 0;
  for (const auto& c : extraction->coverage.parts) {
    if (c.status == DocxPartCoverage::Status::Extracted) extracted_blocks += c.block_count;
  }
  if (extracted_blocks != extraction->blocks.size()) std::abort();
  return 0;
}
