// Bounded reading of a DOCX archive into named entries.
//
//   auto entries = vk::docx::open_docx_archive(document_bytes);
//   if (!entries) return entries.error();     // DocxPackageError
//   for (const auto& e : *entries) use(e.name, e.data);
//
// Every limit is tested before the bytes it bounds are produced: the input
// size, the entry count, each declared size, the running total; inflation of
// one entry stops one byte past the entry limit.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vk/docx/errors.hpp"

namespace vk::docx {

// One archive entry in memory. Names are unique within a list and pass
// is_safe_package_path; data is at most kMaxEntryBytes long and all data of a
// list adds up to at most kMaxUncompressedBytes.
struct DocxArchiveEntry {
  std::string name;  // as the central directory gives it, never altered
  std::string data;  // complete uncompressed contents
};

// Entries in order of first appearance in the central directory, or the
// first failure (ArchiveLimitExceeded, InvalidArchive, UnsafeEntryPath,
// UncompressedLimitExceeded).
std::expected<std::vector<DocxArchiveEntry>, DocxPackageError> open_docx_archive(std::string_view document);

// False for an empty path, a leading "/", a backslash or NUL anywhere, or a
// "/"-separated piece equal to "..". Everything else passes.
bool is_safe_package_path(std::string_view path) noexcept;

}  // namespace vk::docx
