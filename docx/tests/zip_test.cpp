// The ZIP reader and the bounded archive reading on top of it.
#include <gtest/gtest.h>

#include "vk/docx/archive.hpp"
#include "vk/docx/zip.hpp"
#include "zip_builder.hpp"

namespace vk::docx {
namespace {

using testing::build_zip;
using testing::TestEntry;

// Leaves every override unset, so the entry is consistent until a test changes a field.
TestEntry entry(std::string name, std::string data, bool deflate = true) {
  TestEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.deflate = deflate;
  return e;
}

TEST(ZipReader, ReadsStoredAndDeflatedEntriesInDirectoryOrder) {
  // The same expectations hold for both layouts, so sizes and offsets must come out equal whether
  // they sit in the 32-bit fields or the ZIP64 extra field.
  for (bool zip64 : {false, true}) {
    std::string bytes = build_zip({entry("b.xml", "stored text", false), entry("a/c.xml", std::string(5000, 'x')),
                                   entry("dir/", "", false)},
                                  zip64);
    auto archive = zip::ZipArchive::open(bytes);
    ASSERT_TRUE(archive) << zip64;
    ASSERT_EQ(archive->size(), 3u);
    EXPECT_EQ(archive->entry(0).name, "b.xml");
    EXPECT_EQ(archive->entry(1).name, "a/c.xml");
    EXPECT_EQ(archive->entry(1).uncompressed_size, 5000u);
    std::string out;
    ASSERT_TRUE(archive->read(0, out, 1000));
    EXPECT_EQ(out, "stored text");
    ASSERT_TRUE(archive->read(1, out, 5000));
    EXPECT_EQ(out, std::string(5000, 'x'));
    // `out` still holds 5000 characters here, so an empty result shows that a read replaces the
    // buffer instead of appending to it.
    ASSERT_TRUE(archive->read(2, out, 10));
    EXPECT_EQ(out, "");
  }
}

// Three records give two entries: x keeps index 0, ahead of y, but reads as the later record's
// data.
TEST(ZipReader, SameNameRecordsMergeAtFirstPositionWithLastContents) {
  std::string bytes = build_zip({entry("x", "first"), entry("y", "other"), entry("x", "second")});
  auto archive = zip::ZipArchive::open(bytes);
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->size(), 2u);
  EXPECT_EQ(archive->entry(0).name, "x");
  std::string out;
  ASSERT_TRUE(archive->read(0, out, 100));
  EXPECT_EQ(out, "second");
}

TEST(ZipReader, NamesWithoutTheUtf8FlagAreCodePage437) {
  // The length is explicit and the name is five raw bytes. 0x82 and 0xE1 each turn into two UTF-8
  // bytes, so the expected name is seven bytes long.
  TestEntry e = entry(std::string("caf\x82\xE1", 5), "x");
  e.flags = 0;
  std::string bytes = build_zip({e});
  auto archive = zip::ZipArchive::open(bytes);
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->entry(0).name, "caf\xC3\xA9\xC3\x9F");  // é ß
}

TEST(ZipReader, RefusesInputsThatAreNotArchives) {
  for (std::string_view bytes : {std::string_view(""), std::string_view("%PDF-1.7\n"), std::string_view("PK\x05\x06")}) {
    EXPECT_FALSE(zip::ZipArchive::open(bytes)) << bytes;
  }
  std::string bytes = build_zip({entry("a", "b")});
  // The end record takes 22 bytes, so cutting 30 removes it whole, plus the last 8 of the 47-byte
  // directory.
  std::string truncated = bytes.substr(0, bytes.size() - 30);  // directory cut
  EXPECT_FALSE(zip::ZipArchive::open(truncated));
  std::string multi = bytes;
  // The end record starts 22 bytes before the end, and its disk number follows the 4-byte
  // signature.
  multi[multi.size() - 22 + 4] = 1;  // disk number
  EXPECT_EQ(zip::ZipArchive::open(multi).error(), zip::OpenError::MultiDisk);
}

// Each case spoils one property of a valid entry. Opening must still succeed, because these faults
// are reported by read() for the entry concerned and not by open().
TEST(ZipReader, EntryFailures) {
  struct Case {
    const char* what;
    TestEntry e;
    zip::ReadError expected;
  };
  std::vector<Case> cases;
  {
    TestEntry e = entry("a", "hello");
    e.crc = 1;
    cases.push_back({"crc", e, zip::ReadError::CrcMismatch});
  }
  {
    TestEntry e = entry("a", "hello");
    e.flags |= 1;
    cases.push_back({"encrypted", e, zip::ReadError::Encrypted});
  }
  {
    TestEntry e = entry("a", "hello");
    e.method = 12;
    cases.push_back({"bzip2", e, zip::ReadError::UnsupportedMethod});
  }
  {
    TestEntry e = entry("a", "hello");
    e.bad_local_signature = true;
    cases.push_back({"local signature", e, zip::ReadError::BadLocalHeader});
  }
  {
    TestEntry e = entry("a", "hello", false);
    // 'h' is 0x68, whose low three bits announce a non-final stored block. The length 0x6C65
    // ("el") and its check 0x6F6C ("lo") are not complements, so the stream is malformed and not
    // merely short.
    e.method = 8;  // stored bytes read as DEFLATE
    cases.push_back({"bad deflate", e, zip::ReadError::BadDeflate});
  }
  for (auto& c : cases) {
    std::string bytes = build_zip({c.e});
    auto archive = zip::ZipArchive::open(bytes);
    ASSERT_TRUE(archive) << c.what;
    std::string out;
    auto r = archive->read(0, out, 1000);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.expected) << c.what;
  }
}

TEST(ZipReader, TruncatedDeflateStream) {
  std::string payload = testing::deflate_raw(std::string(100000, 'q') + "tail");
  std::string out;
  EXPECT_EQ(zip::inflate_raw(payload.substr(0, payload.size() / 2), out, 1 << 20).error(), zip::ReadError::Truncated);
  // Empty input has no final block, so it counts as cut off and not as an empty result.
  EXPECT_EQ(zip::inflate_raw("", out, 1 << 20).error(), zip::ReadError::Truncated);
  ASSERT_TRUE(zip::inflate_raw(payload, out, 100004));
  EXPECT_EQ(out.size(), 100004u);
}

// The caller's cap decides, not the declared size: 1000 real bytes pass a cap of 1000 although the
// header says 10. With a cap of 999 the read fails, having produced at most one byte more than the
// cap.
TEST(ZipReader, OutputCapStopsOneBytePastTheCap) {
  for (bool deflate : {false, true}) {
    TestEntry e = entry("a", std::string(1000, 'z'), deflate);
    e.declared_size = 10;  // a header that lies
    std::string bytes = build_zip({e});
    auto archive = zip::ZipArchive::open(bytes);
    ASSERT_TRUE(archive);
    std::string out;
    EXPECT_TRUE(archive->read(0, out, 1000)) << deflate;
    auto r = archive->read(0, out, 999);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), zip::ReadError::TooLarge);
    EXPECT_LE(out.size(), 1000u);
  }
}

// With a limit of 10 the archive keeps 11 entries; the extra one lets a caller tell "over the
// limit" from "exactly at it".
TEST(ZipReader, EntryStorageStopsPastTheLimitButRecordsAreStillChecked) {
  std::vector<TestEntry> entries;
  for (int i = 0; i < 50; ++i) entries.push_back(entry("e" + std::to_string(i), "", false));
  std::string bytes = build_zip(entries);
  auto archive = zip::ZipArchive::open(bytes, 10);
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->size(), 11u);
  // A damaged record after the limit still fails the whole open.
  std::size_t last = bytes.rfind(std::string("\x50\x4b\x01\x02", 4));
  // Names and contents here cannot contain the directory signature, so the last match is the
  // record of e49, far beyond the 11 entries kept.
  bytes[last] = 'X';
  EXPECT_FALSE(zip::ZipArchive::open(bytes, 10));
}

// The usual check input for CRC-32, which tests the function without relying on the builder's own
// checksum.
TEST(ZipReader, Crc32MatchesKnownValue) { EXPECT_EQ(zip::crc32("123456789"), 0xCBF43926u); }

// ---------------------------------------------------------------- open_docx_archive

TEST(PackagePath, SafetyRule) {
  struct Case {
    std::string_view path;
    bool safe;
  };
  // Dots are refused only when ".." is a whole segment, so "a/..b/c" and "..." pass. The NUL case
  // needs its explicit length of 3, or the view would end after "a".
  const Case cases[] = {
      {"", false},           {"/word/document.xml", false}, {"word\\document.xml", false},
      {"..", false},         {"../a", false},               {"a/../b", false},
      {"a/..", false},       {std::string_view("a\0b", 3), false},
      {"word/document.xml", true}, {"./a", true},           {"a//b", true},
      {"C:/x", true},        {"a/", true},                  {"a/..b/c", true},
      {"a/b../c", true},     {"Ünïcode/Part.XML", true},    {"...", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_safe_package_path(c.path), c.safe) << c.path;
}

// If the archive opens after all, the failure is recorded and a default error returned, so the
// caller's comparisons never ask a successful result for its error.
DocxPackageError open_error(const std::string& bytes) {
  auto r = open_docx_archive(bytes);
  EXPECT_FALSE(r);
  return r ? DocxPackageError{} : r.error();
}

TEST(OpenDocxArchive, LimitsAndMessages) {
  // The zero bytes are no archive either, so getting the size message shows that the length is
  // checked before the contents.
  std::string big(kMaxDocumentBytes + 1, '\0');
  auto e = open_error(big);
  EXPECT_EQ(e.message, "DOCX archives must not exceed 67108864 bytes");
  EXPECT_EQ(e.kind, DocxPackageErrorKind::ArchiveLimitExceeded);
  big.pop_back();
  e = open_error(big);  // exactly at the limit: read, then refused as not an archive
  EXPECT_EQ(e.message, "Input is not a valid bounded DOCX ZIP archive");
  EXPECT_EQ(e.kind, DocxPackageErrorKind::InvalidArchive);

  std::vector<TestEntry> many;
  for (int i = 0; i < 4096; ++i) many.push_back(entry("p" + std::to_string(i), "", false));
  auto ok = open_docx_archive(build_zip(many));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 4096u);
  many.push_back(entry("p" + std::to_string(4096), "", false));
  e = open_error(build_zip(many));
  EXPECT_EQ(e.message, "DOCX archives must contain at most 4096 entries");
  EXPECT_EQ(e.kind, DocxPackageErrorKind::UncompressedLimitExceeded);
  // Now 4097 records carry 4096 distinct names; the limit applies to the merged entries, not to
  // the records.
  many.back().name = "p0";  // a repeated name is not a new entry
  EXPECT_TRUE(open_docx_archive(build_zip(many)));
}

TEST(OpenDocxArchive, UnsafeNamesAndTheOrderOfChecks) {
  // The bad name comes second, after a good entry: one unsafe path refuses the whole archive.
  for (const char* name : {"/abs", "a\\b", "../up", "a/../b", "a/.."}) {
    auto e = open_error(build_zip({entry("ok", "x"), entry(name, "x")}));
    EXPECT_EQ(e.message, "DOCX archive contains an unsafe entry path") << name;
    EXPECT_EQ(e.kind, DocxPackageErrorKind::UnsafeEntryPath);
  }
  // Both encrypted and badly named; InvalidArchive shows that the encryption check wins over the
  // path check.
  TestEntry encrypted = entry("../up", "x");
  encrypted.flags |= 1;
  EXPECT_EQ(open_error(build_zip({encrypted})).kind, DocxPackageErrorKind::InvalidArchive);
  TestEntry bad_crc = entry("a", "x");
  bad_crc.crc = 7;
  EXPECT_EQ(open_error(build_zip({bad_crc})).message, "Input is not a valid bounded DOCX ZIP archive");
}

TEST(OpenDocxArchive, EntrySizeDeclaredOrReal) {
  // Exactly the limit must pass and one byte more must fail, whether the entry is stored or
  // deflated.
  const std::string at_limit(kMaxEntryBytes, 'a');
  for (bool deflate : {false, true}) {
    auto ok = open_docx_archive(build_zip({entry("a", at_limit, deflate)}));
    ASSERT_TRUE(ok) << deflate;
    EXPECT_EQ((*ok)[0].data.size(), kMaxEntryBytes);

    TestEntry over = entry("a", at_limit + "a", deflate);
    auto e = open_error(build_zip({over}));
    EXPECT_EQ(e.message, "DOCX entries must not exceed 16777216 bytes");
    EXPECT_EQ(e.kind, DocxPackageErrorKind::UncompressedLimitExceeded);
    over.declared_size = 100;  // the header lies: caught while reading
    EXPECT_EQ(open_error(build_zip({over})).message, "DOCX entries must not exceed 16777216 bytes");
  }
}

TEST(OpenDocxArchive, UncompressedTotal) {
  std::vector<TestEntry> entries;
  // Eight entries of 16777216 bytes make exactly 134217728, which is still allowed. They have to
  // be deflated: stored, they would pass the 67108864-byte archive limit first.
  for (int i = 0; i < 8; ++i) entries.push_back(entry("e" + std::to_string(i), std::string(kMaxEntryBytes, 'a')));
  EXPECT_TRUE(open_docx_archive(build_zip(entries)));
  entries.push_back(entry("ninth", std::string(kMaxEntryBytes, 'a')));
  auto e = open_error(build_zip(entries));
  EXPECT_EQ(e.message, "DOCX archives must not exceed 134217728 uncompressed bytes");
  // The real size counts too: a ninth entry that declares 1 byte but holds more.
  entries.back().data = "ab";
  entries.back().declared_size = 1;
  EXPECT_EQ(open_error(build_zip(entries)).message, "DOCX archives must not exceed 134217728 uncompressed bytes");
}

// A directory record is neither skipped nor renamed: it keeps its trailing slash, its place in the
// order and empty data.
TEST(OpenDocxArchive, DirectoryEntriesStay) {
  auto ok = open_docx_archive(build_zip({entry("word/", "", false), entry("word/a.xml", "<a/>")}));
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[0].name, "word/");
  EXPECT_EQ((*ok)[0].data, "");
}

}  // namespace
}  // namespace vk::docx
