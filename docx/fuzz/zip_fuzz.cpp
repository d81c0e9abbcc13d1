// Fuzz target: a DOCX archive read by the ZIP reader and by the bounded
// archive reading on top of it. Nothing may crash, and every entry list that
// comes back keeps the archive invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "vk/docx/archive.hpp"
#include "vk/docx/zip.hpp"

using namespace vk::docx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto archive = zip::ZipArchive::open(bytes, 64)) {
    if (archive->size() > 65) std::abort();
    std::string out;
    for (std::size_t i = 0; i < archive->size() && i < 64; ++i) {
      auto r = archive->read(i, out, 1 << 16);
      if (out.size() > (1u << 16) + 1) std::abort();
      if (r && out.size() > (1u << 16)) std::abort();
    }
  }
  auto entries = open_docx_archive(bytes);
  if (!entries) return 0;
  if (entries->size() > kMaxArchiveEntries) std::abort();
  std::unordered_set<std::string> names;
  std::uint64_t total = 0;
  for (const auto& e : *entries) {
    if (!is_safe_package_path(e.name) || !names.insert(e.name).second) std::abort();
    if (e.data.size() > kMaxEntryBytes) std::abort();
    total += e.data.size();
  }
  if (total > kMaxUncompressedBytes) std::abort();
  return 0;
}
