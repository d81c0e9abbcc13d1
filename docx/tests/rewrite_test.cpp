// The ZIP writer, the splice of one part, the archive rebuild and the limits
// of the rewrite that need large inputs.
#include <gtest/gtest.h>

#include <random>

#include "package_builder.hpp"
#include "vk/docx/package.hpp"
#include "vk/docx/rewrite.hpp"
#include "vk/docx/zip.hpp"
#include "vk/docx/zip_writer.hpp"
#include "vk/unicode.hpp"

namespace vk::docx {
namespace {

using namespace testing;

// ---------------------------------------------------------------- ZIP writer

TEST(ZipWriter, EntriesReadBackWithFixedDatesAndNoExtras) {
  std::string big(200'000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) % 251);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"[Content_Types].xml", "<Types/>"}, {"dir/", ""}, {"dir/empty.bin", ""},
      {"dir/Zoë.xml", "<a>Zoë</a>"},      {"big.bin", big}};
  zip::ZipWriter writer;
  for (const auto& [name, data] : files) {
    auto r = name.back() == '/' ? writer.add_directory(name) : writer.add_file(name, data);
    ASSERT_TRUE(r);
  }
  auto archive_bytes = std::move(writer).finish();
  ASSERT_TRUE(archive_bytes);
  auto archive = zip::ZipArchive::open(*archive_bytes);
  ASSERT_TRUE(archive);
  ASSERT_EQ(archive->size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const zip::ZipEntry& e = archive->entry(i);
    EXPECT_EQ(e.name, files[i].first);
    EXPECT_EQ(e.method, files[i].first.back() == '/' ? 0 : 8);
    EXPECT_EQ(e.flags, files[i].first == "dir/Zoë.xml" ? 0x0800 : 0);
    std::string data;
    ASSERT_TRUE(archive->read(i, data, 1 << 20));
    EXPECT_EQ(data, files[i].second);
  }
  // Local header of the first entry: version, flags, method, time, date.
  const std::string& b = *archive_bytes;
  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(b[at])) | (static_cast<unsigned char>(b[at + 1]) << 8); };
  EXPECT_EQ(u16(4), 20u);
  EXPECT_EQ(u16(8), 8u);
  EXPECT_EQ(u16(10), zip::kFixedDosTime);
  EXPECT_EQ(u16(12), zip::kFixedDosDate);
  EXPECT_EQ(u16(28), 0u);  // no extra field
  EXPECT_EQ(u16(b.size() - 2), 0u);  // no archive comment
}

TEST(ZipWriter, SameEntriesSameBytes) {
  auto build = [] {
    zip::ZipWriter w;
    EXPECT_TRUE(w.add_file("a.xml", std::string(10'000, 'a')));
    EXPECT_TRUE(w.add_directory("d/"));
    return *std::move(w).finish();
  };
  EXPECT_EQ(build(), build());
  zip::ZipWriter empty;
  auto bytes = std::move(empty).finish();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 22u);
  EXPECT_TRUE(zip::ZipArchive::open(*bytes));
}

TEST(ZipWriter, RefusesBadNames) {
  zip::ZipWriter w;
  EXPECT_EQ(w.add_file("", "x").error(), zip::WriteError::BadName);
  EXPECT_EQ(w.add_file("dir/", "x").error(), zip::WriteError::BadName);
  EXPECT_EQ(w.add_directory("file").error(), zip::WriteError::BadName);
  EXPECT_EQ(w.add_file(std::string(65'536, 'n'), "x").error(), zip::WriteError::BadName);
  EXPECT_TRUE(w.add_file(std::string(65'535, 'n'), "x"));
}

// ---------------------------------------------------------------- one part

constexpr std::string_view kWNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::string part(std::string_view body) { return wml("document", body); }

DocxTextNodeEdit edit(std::vector<std::uint64_t> path, std::string text) {
  return DocxTextNodeEdit{std::move(path), std::move(text), 0};
}

std::expected<std::string, DocxError> splice(std::string_view xml, const std::vector<DocxTextNodeEdit>& edits) {
  std::vector<const DocxTextNodeEdit*> list;
  for (const auto& e : edits) list.push_back(&e);
  return rewrite_part_text_nodes(xml, list);
}

std::string failure(std::string_view xml, const std::vector<DocxTextNodeEdit>& edits) {
  auto r = splice(xml, edits);
  return r ? std::string("ok") : docx_error_display(r.error());
}

TEST(PartSplice, ContentsAndAttributes) {
  std::string xml = part("<w:p><w:r><w:t>a</w:t><w:t xml:space=\"default\">b</w:t></w:r></w:p>");
  auto r = splice(xml, {edit({0, 0, 0, 0}, " x "), edit({0, 0, 0, 1}, "<&>")});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, part("<w:p><w:r><w:t xml:space=\"preserve\"> x </w:t><w:t xml:space=\"default\">&lt;&amp;&gt;</w:t>"
                     "</w:r></w:p>"));
  // A prefix other than w, and the strict namespace.
  std::string strict = "<x:document xmlns:x=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><x:delText>old"
                       "</x:delText></x:document>";
  auto s = splice(strict, {edit({0, 0}, "new\r")});
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, "<x:document xmlns:x=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><x:delText "
                "xml:space=\"preserve\">new&#13;</x:delText></x:document>");
  // A part without edits comes back unchanged.
  EXPECT_EQ(*splice(xml, {}), xml);
}

TEST(PartSplice, Refusals) {
  const std::string stale_locations = "stale-extraction: DOCX text-node locations changed after extraction";
  std::string xml = part("<w:p><w:r><w:t>a</w:t><w:tab/><w:t /></w:r></w:p>");
  struct Case {
    std::string xml;
    std::vector<std::uint64_t> path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {xml, {}, stale_locations},
      {xml, {1}, stale_locations},
      {xml, {0, 0, 0, 9}, stale_locations},
      {xml, {0, 0, 0, 1}, stale_locations},  // w:tab
      {xml, {0, 0, 0, 2}, "unsupported-replacement: DOCX self-closing text nodes cannot receive replacements"},
      {"<document xmlns=\"urn:other\"><t>a</t></document>", {0, 0}, stale_locations},
      {"<w:t xmlns:w=\"" + std::string(kWNs) + "\">a", {0}, "unsupported-replacement: DOCX source XML changed after extraction"},
      {"<!DOCTYPE x><w:t xmlns:w=\"" + std::string(kWNs) + "\">a</w:t>", {0},
       "unsupported-replacement: DOCX source XML changed after extraction"},
      {"<w:t xmlns:w=\"" + std::string(kWNs) + "\">a</w:t>", {0}, "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.xml, {edit(c.path, "z")}), c.error) << c.xml;
}

TEST(PartSplice, Utf16Splices) {
  EXPECT_EQ(*splice_utf16_range("a\xF0\x9D\x84\x9E" "b", 1, 3, "X"), "aXb");
  EXPECT_EQ(*splice_utf16_range("ab", 2, 2, "c"), "abc");
  EXPECT_EQ(splice_utf16_range("a\xF0\x9D\x84\x9E", 2, 3, "").error().message,
            "DOCX replacement start is not a UTF-16 boundary");
  EXPECT_EQ(splice_utf16_range("a\xF0\x9D\x84\x9E", 1, 2, "").error().message,
            "DOCX replacement end is not a UTF-16 boundary");
  EXPECT_EQ(splice_utf16_range("ab", 0, 3, "").error().code, DocxErrorCode::InvalidReplacement);
  EXPECT_EQ(splice_utf16_range("ab", 3, 3, "").error().message, "DOCX replacement start is not a UTF-16 boundary");
}

TEST(PartSplice, EscapedSizes) {
  EXPECT_EQ(docx_escaped_size("&"), 5u);
  EXPECT_EQ(docx_escaped_size("<>"), 8u);
  EXPECT_EQ(docx_escaped_size("\"'"), 2u);
  EXPECT_EQ(docx_escaped_size("\r\n\t"), 7u);
  EXPECT_EQ(docx_escaped_size("Zoë"), 4u);
  std::string out;
  append_docx_escaped_text("a&b<c>d\re\"", out);
  EXPECT_EQ(out, "a&amp;b&lt;c&gt;d&#13;e\"");
  EXPECT_EQ(docx_escaped_size("a&b<c>d\re\""), out.size());
}

TEST(Signature, FolderPrefixInAnyAsciiCase) {
  auto signed_by = [](std::string name) {
    return package_has_digital_signature({DocxArchiveEntry{"word/document.xml", ""}, DocxArchiveEntry{name, ""}});
  };
  EXPECT_TRUE(signed_by("_xmlsignatures/sig1.xml"));
  EXPECT_TRUE(signed_by("_XMLSignatures/"));
  EXPECT_FALSE(signed_by("_xmlsignatures"));
  EXPECT_FALSE(signed_by("word/_xmlsignatures/sig1.xml"));
  EXPECT_FALSE(signed_by("_xmlsignatureS"));
  EXPECT_FALSE(signed_by("_xmlsignatures\\x"));
}

TEST(Rebuild, PartsThatChangedOrVanished) {
  std::vector<DocxArchiveEntry> entries = {{"word/document.xml", part("<w:t>a</w:t>")}};
  DocxNodeEditsByPart missing;
  missing["word/other.xml"];
  EXPECT_EQ(docx_error_display(rebuild_docx_archive(entries, missing).error()),
            "stale-extraction: DOCX source part changed after extraction");
  std::vector<DocxArchiveEntry> bad = {{"word/document.xml", "<w:t>\xFF</w:t>"}};
  DocxNodeEditsByPart named;
  named["word/document.xml"];
  EXPECT_EQ(docx_error_display(rebuild_docx_archive(bad, named).error()),
            "unsupported-replacement: DOCX source XML changed after extraction");
}

// ---------------------------------------------------------------- limits that need large inputs

DocxBlockRewrite rewrite_of(const DocxTextBlock& block, std::uint64_t start, std::uint64_t end, std::string text) {
  return DocxBlockRewrite{block.location, block.text, {DocxTextReplacement{start, end, std::move(text)}}};
}

// The main document and eight headers, each with one paragraph of `text`.
std::string nine_parts(const std::string& text) {
  std::vector<std::pair<std::string, std::string_view>> overrides = {{"/word/document.xml", kMainType}};
  std::vector<TestEntry> entries;
  for (int i = 1; i <= 8; ++i) overrides.emplace_back("/word/header" + std::to_string(i) + ".xml", kHeaderType);
  entries.push_back(entry("[Content_Types].xml", content_types(overrides)));
  entries.push_back(entry("_rels/.rels", relationships(main_relationship("word/document.xml"))));
  std::string paragraph = "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
  entries.push_back(entry("word/document.xml", wml("document", "<w:body>" + paragraph + "</w:body>")));
  for (int i = 1; i <= 8; ++i) entries.push_back(entry("word/header" + std::to_string(i) + ".xml", wml("hdr", paragraph)));
  return build_zip(entries);
}

TEST(RewriteLimits, AggregateReplacementBudget) {
  std::string document = nine_parts("ab");
  auto extraction = read_docx_package(document);
  ASSERT_TRUE(extraction) << extraction.error().message;
  ASSERT_EQ(extraction->blocks.size(), 9u);
  std::vector<DocxBlockRewrite> plan;
  for (std::size_t i = 0; i < 8; ++i) plan.push_back(rewrite_of(extraction->blocks[i], 0, 2, std::string(16'777'216, 'x')));
  plan.push_back(rewrite_of(extraction->blocks[8], 0, 1, "y"));
  auto r = rewrite_docx_package(document, plan);
  ASSERT_FALSE(r);
  EXPECT_EQ(docx_error_display(r.error()),
            "rewrite-limit-exceeded: DOCX rewrite replacement text must not exceed 134217728 aggregate escaped "
            "UTF-8 bytes");
}

TEST(RewriteLimits, AggregateRewrittenNodes) {
  // Each part keeps 1 MiB of its own text beside a 14 MiB replacement: every
  // part and the replacements pass, the nodes together do not.
  std::string document = nine_parts("z" + std::string(1 << 20, 'k'));
  auto extraction = read_docx_package(document);
  ASSERT_TRUE(extraction);
  std::vector<DocxBlockRewrite> plan;
  for (const auto& block : extraction->blocks) plan.push_back(rewrite_of(block, 0, 1, std::string(14 << 20, 'x')));
  auto r = rewrite_docx_package(document, plan);
  ASSERT_FALSE(r);
  EXPECT_EQ(docx_error_display(r.error()),
            "rewrite-limit-exceeded: DOCX rewritten text nodes must not exceed 134217728 aggregate escaped UTF-8 bytes");
}

TEST(RewriteLimits, ProjectedArchiveAndCompressedOutput) {
  // Seven untouched 16 MiB entries beside a main part that grows to exactly
  // the part limit: every part passes, the archive does not.
  std::vector<TestEntry> entries = minimal();
  std::size_t grown = kMaxRewrittenPartBytes - entries[2].data.size() - 21 + 2;
  for (int i = 0; i < 7; ++i) entries.push_back(entry("media/zero" + std::to_string(i), std::string(16 << 20, '\0')));
  std::string document = build_zip(entries);
  auto extraction = read_docx_package(document);
  ASSERT_TRUE(extraction);
  auto r = rewrite_docx_package(document, {rewrite_of(extraction->blocks[0], 0, 2, std::string(grown + 1, 'x'))});
  ASSERT_FALSE(r);
  EXPECT_EQ(docx_error_display(r.error()),
            "rewrite-limit-exceeded: Rewritten DOCX parts must not exceed 16777216 projected bytes");
  r = rewrite_docx_package(document, {rewrite_of(extraction->blocks[0], 0, 2, std::string(grown, 'x'))});
  ASSERT_FALSE(r);
  EXPECT_EQ(docx_error_display(r.error()),
            "rewrite-limit-exceeded: Rewritten DOCX archives must not exceed 134217728 projected uncompressed bytes");

  // Stored random entries near 64 MiB; the new text does not compress to nothing.
  std::mt19937_64 random(7);
  std::vector<TestEntry> noisy = minimal();
  for (int i = 0; i < 4; ++i) {
    std::string data(15 << 20, '\0');
    for (char& c : data) c = static_cast<char>(random());
    TestEntry e = entry("media/noise" + std::to_string(i), std::move(data));
    e.deflate = false;
    noisy.push_back(std::move(e));
  }
  std::string big = build_zip(noisy);
  ASSERT_LE(big.size(), kMaxDocumentBytes);
  auto noisy_extraction = read_docx_package(big);
  ASSERT_TRUE(noisy_extraction) << noisy_extraction.error().message;
  std::string text(8 << 20, 'a');
  for (char& c : text) c = static_cast<char>('a' + random() % 26);
  auto out = rewrite_docx_package(big, {rewrite_of(noisy_extraction->blocks[0], 0, 2, text)});
  ASSERT_FALSE(out);
  EXPECT_EQ(docx_error_display(out.error()), "rewrite-limit-exceeded: Rewritten DOCX archives must not exceed 67108864 bytes");
}

}  // namespace
}  // namespace vk::docx

namespace vk::docx {
namespace {

// ---------------------------------------------------------------- generated round trips

// UTF-16 units of valid UTF-8 text.
std::u16string units_of(std::string_view text) {
  std::u16string out;
  for (char32_t c : unicode::to_u32(text)) {
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// Random paragraphs of runs (plain, in hyperlinks, after tabs, inside
// insertions) and random plans over them; every rewrite that succeeds must
// extract again to the texts computed by splicing UTF-16 units directly, and
// every refusal must be a span that touches a tab or a revision.
TEST(RewriteTwin, GeneratedPlansMatchDirectSplicing) {
  static constexpr std::string_view kPieces[] = {"a", "bc", " ", "&", "<", "\xC3\xA9", "\xF0\x9D\x84\x9E", "\t"};
  static constexpr std::string_view kNew[] = {"", "X", " lead", "trail ", "&<>", "\r", "\xF0\x9D\x84\x9E", "[P_s_1]"};
  std::mt19937_64 random(20261214);
  int rewritten = 0;
  for (int round = 0; round < 300; ++round) {
    std::string body;
    for (int p = 1 + static_cast<int>(random() % 3); p > 0; --p) {
      body += "<w:p>";
      for (int r = 1 + static_cast<int>(random() % 4); r > 0; --r) {
        std::string text;
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
          std::string_view piece = kPieces[random() % 7];
          text += piece == "&" ? "&amp;" : piece == "<" ? "&lt;" : std::string(piece);
        }
        std::string run = "<w:r>" + std::string(random() % 5 == 0 ? "<w:tab/>" : "") + "<w:t xml:space=\"preserve\">" +
                          text + "</w:t></w:r>";
        switch (random() % 6) {
          case 0: run = "<w:hyperlink w:anchor=\"x\">" + run + "</w:hyperlink>"; break;
          case 1: run = "<w:ins w:id=\"1\">" + run + "</w:ins>"; break;
          default: break;
        }
        body += run;
      }
      body += "</w:p>";
    }
    std::string document = build_zip(minimal("<w:body>" + body + "</w:body>"));
    auto extraction = read_docx_package(document);
    ASSERT_TRUE(extraction) << extraction.error().message << "\n" << body;

    std::vector<DocxBlockRewrite> plan;
    std::vector<std::u16string> expected;
    for (const DocxTextBlock& block : extraction->blocks) {
      std::u16string text = units_of(block.text);
      expected.push_back(text);
      if (text.empty()) continue;
      DocxBlockRewrite rewrite{block.location, block.text, {}};
      std::uint64_t at = 0;
      while (at < text.size() && rewrite.replacements.size() < 3) {
        std::uint64_t start = at + random() % 3;
        std::uint64_t end = start + 1 + random() % 3;
        if (end > text.size()) break;
        if ((text[start] & 0xFC00) == 0xDC00 || (end < text.size() && (text[end] & 0xFC00) == 0xDC00)) {
          at = end;
          continue;
        }
        rewrite.replacements.push_back(DocxTextReplacement{start, end, std::string(kNew[random() % 8])});
        at = end;
      }
      if (rewrite.replacements.empty()) continue;
      std::u16string& want = expected.back();
      for (auto it = rewrite.replacements.rbegin(); it != rewrite.replacements.rend(); ++it) {
        want.replace(it->start, it->end - it->start, units_of(it->replacement));
      }
      plan.push_back(std::move(rewrite));
    }
    if (plan.empty()) continue;
    auto out = rewrite_docx_package(document, plan);
    if (!out) {
      EXPECT_EQ(out.error().message, "DOCX replacements must stay within contiguous non-revision text segments")
          << body;
      continue;
    }
    ++rewritten;
    auto again = read_docx_package(out->bytes);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->blocks.size(), expected.size());
    for (std::size_t b = 0; b < expected.size(); ++b) EXPECT_TRUE(units_of(again->blocks[b].text) == expected[b]) << body;
  }
  EXPECT_GT(rewritten, 50);
}

}  // namespace
}  // namespace vk::docx
