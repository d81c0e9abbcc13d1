// Bounded archive reading: the ZIP reader's entries under the document,
// entry count, entry size and total size limits, and the package path rule.
#include "vk/docx/archive.hpp"

#include "vk/docx/zip.hpp"

namespace vk::docx {

namespace {

// Turns the bytes of a document into a list of named, unpacked entries, or one package error. The
// input size is checked first, then the entry count, then each entry in turn: its header, its
// path, its declared size and finally its contents. A running total of the bytes really produced
// links the entries, so the order of the loop matters. The first failure ends the work and no
// partial list is returned.
DocxPackageError invalid_archive() {
  return package_error(DocxPackageErrorKind::InvalidArchive, std::string(kInvalidArchiveMessage));
}
DocxPackageError too_large(std::string message) {
  return package_error(DocxPackageErrorKind::UncompressedLimitExceeded, std::move(message));
}

}  // namespace

// Walks the path piece by piece between slashes. Only a piece equal to ".." is refused:
// "word/../x" fails at its second piece, while "a..b/x" passes.
bool is_safe_package_path(std::string_view path) noexcept {
  if (path.empty() || path.front() == '/') return false;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    std::string_view piece = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (piece == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::expected<std::vector<DocxArchiveEntry>, DocxPackageError> open_docx_archive(std::string_view document) {
  if (document.size() > kMaxDocumentBytes) {
    return std::unexpected(package_error(DocxPackageErrorKind::ArchiveLimitExceeded, archive_bytes_limit_message()));
  }
  auto archive = zip::ZipArchive::open(document, kMaxArchiveEntries);
  if (!archive) return std::unexpected(invalid_archive());
  // The reader stores at most one entry beyond the limit it is given, and that extra entry is what
  // shows here that the limit was passed.
  if (archive->size() > kMaxArchiveEntries) return std::unexpected(too_large(entry_count_limit_message()));

  std::vector<DocxArchiveEntry> entries;
  entries.reserve(archive->size());
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < archive->size(); ++i) {
    const zip::ZipEntry& e = archive->entry(i);
    if (!archive->locate(i)) return std::unexpected(invalid_archive());
    if (!is_safe_package_path(e.name)) {
      return std::unexpected(
          package_error(DocxPackageErrorKind::UnsafeEntryPath, "DOCX archive contains an unsafe entry path"));
    }
    // A declared size is only a claim, but testing it first refuses an entry before anything is
    // inflated.
    if (e.uncompressed_size > kMaxEntryBytes) return std::unexpected(too_large(entry_bytes_limit_message()));
    // The declared size of this entry, the real sizes of those before it.
    if (total + e.uncompressed_size > kMaxUncompressedBytes) {
      return std::unexpected(too_large(uncompressed_bytes_limit_message()));
    }
    DocxArchiveEntry entry;
    entry.name = e.name;
    auto read = archive->read(i, entry.data, kMaxEntryBytes);
    if (!read) {
      // Reached when an entry declares a small size but inflates past the cap. It is reported as a
      // limit, not as a damaged archive.
      if (read.error() == zip::ReadError::TooLarge) return std::unexpected(too_large(entry_bytes_limit_message()));
      return std::unexpected(invalid_archive());
    }
    if (total + entry.data.size() < total) {
      return std::unexpected(too_large("DOCX uncompressed byte count overflowed"));
    }
    total += entry.data.size();
    // Repeats the total check with the real size, which may be larger than the declared one tested
    // above.
    if (total > kMaxUncompressedBytes) return std::unexpected(too_large(uncompressed_bytes_limit_message()));
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace vk::docx
