// Fuzz target: the rewrite and restoration planning. The input is the XML of
// word/document.xml, then a NUL byte, then control bytes. The target zips a
// package around the XML, and when it extracts, builds one rewrite per block
// from the control bytes (spans anywhere, replacement texts from an alphabet
// with markup characters, white space, carriage returns and a supplementary
// character). A rewrite that succeeds must extract again to exactly the
// texts the plan asked for. Restoration planning runs on the input and on
// the output with a session id taken from the control bytes, and a plan it
// returns is valid UTF-8 JSON. First, the
// splice of the XML alone runs with element paths from the control bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vk/docx/package.hpp"
#include "vk/docx/restoration.hpp"
#include "vk/docx/rewrite.hpp"
#include "vk/docx/xml.hpp"
#include "vk/docx/zip_writer.hpp"
#include "vk/json/reader.hpp"
#include "vk/json/value.hpp"
#include "vk/unicode.hpp"

using namespace vk::docx;

namespace {

constexpr std::string_view kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
    "PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml."
    "document.main+xml\"/></Types>";
constexpr std::string_view kRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";
constexpr std::string_view kAlphabet[] = {"a", "&", "<", ">", " ", "\t", "\r", "\n", "\"", "\xF0\x9D\x84\x9E", "[X_s_1]", "]"};

void check_plan(std::string_view document, const std::string& session_id) {
  auto plan = plan_docx_restoration_json(document, session_id);
  if (!plan) return;
  vk::json::Reader reader(*plan);
  vk::json::Value value;
  if (!vk::unicode::is_valid_utf8(*plan) || !vk::json::json_read(reader, value) || !reader.finish()) std::abort();
}

struct Control {
  std::string_view bytes;
  std::size_t at = 0;
  std::uint8_t next() { return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at++]) : 0; }
};

// The UTF-16 units of valid UTF-8 text, and back.
std::u16string units(std::string_view text) {
  std::u16string out;
  for (char32_t c : vk::unicode::to_u32(text)) {
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t nul = input.find('\0');
  std::string_view xml = input.substr(0, nul);
  Control control{nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1)};

  // The splice of one part on its own, with element paths from the control
  // bytes: whatever it accepts must stay well-formed.
  {
    std::vector<DocxTextNodeEdit> edits(1 + control.next() % 2);
    std::vector<const DocxTextNodeEdit*> list;
    for (DocxTextNodeEdit& e : edits) {
      e.xml_path.push_back(control.next() % 2);
      for (std::uint8_t n = control.next() % 5; n > 0; --n) e.xml_path.push_back(control.next() % 4);
      for (std::uint8_t n = control.next() % 3; n > 0; --n) e.text += kAlphabet[control.next() % std::size(kAlphabet)];
      list.push_back(&e);
    }
    auto spliced = rewrite_part_text_nodes(xml, list);
    if (spliced && !xml::parse_tree(*spliced, kMaxXmlDepth)) std::abort();
    control.at = 0;
  }

  zip::ZipWriter writer;
  if (!writer.add_file("[Content_Types].xml", kContentTypes) || !writer.add_file("_rels/.rels", kRels) ||
      !writer.add_file("word/document.xml", xml)) {
    std::abort();
  }
  auto document = std::move(writer).finish();
  if (!document) std::abort();
  std::string session_id(1, static_cast<char>('a' + control.next() % 3));
  if (control.next() & 1) session_id += "_s";
  check_plan(*document, session_id);

  auto extraction = read_docx_package(*document);
  if (!extraction) {
    if (rewrite_docx_text(*document, "[]")) std::abort();
    return 0;
  }
  std::vector<DocxBlockRewrite> plan;
  std::vector<std::u16string> expected;
  for (const DocxTextBlock& block : extraction->blocks) {
    std::u16string text = units(block.text);
    expected.push_back(text);
    if (text.empty() || !(control.next() & 1)) continue;
    DocxBlockRewrite rewrite{block.location, block.text, {}};
    // Mostly valid plans: one to three spans in ascending order, each one
    // to three units long; a control byte with its top bit set makes the
    // next span start anywhere (often overlapping or off the end).
    std::uint8_t count = 1 + control.next() % 3;
    std::uint64_t cursor = 0;
    for (std::uint8_t i = 0; i < count; ++i) {
      std::uint8_t step = control.next();
      std::uint64_t start = step & 0x80 ? step % (text.size() + 1) : cursor + step % 3;
      std::uint64_t end = std::min<std::uint64_t>(start + 1 + control.next() % 3, std::max<std::uint64_t>(text.size(), start + 1));
      cursor = end;
      std::string replacement;
      for (std::uint8_t n = control.next() % 4; n > 0; --n) replacement += kAlphabet[control.next() % std::size(kAlphabet)];
      rewrite.replacements.push_back(DocxTextReplacement{start, end, replacement});
    }
    plan.push_back(std::move(rewrite));
  }
  auto out = rewrite_docx_package(*document, plan);
  if (!out) return 0;
  if (out->block_rewrite_count != plan.size()) std::abort();

  // The texts the plan asked for, applied from the back on UTF-16 units.
  std::size_t next = 0;
  for (std::size_t b = 0; b < extraction->blocks.size() && next < plan.size(); ++b) {
    if (!(extraction->blocks[b].location == plan[next].location)) continue;
    std::vector<const DocxTextReplacement*> ordered;
    for (const auto& r : plan[next].replacements) ordered.push_back(&r);
    std::stable_sort(ordered.begin(), ordered.end(), [](auto* x, auto* y) { return x->start < y->start; });
    // Breaks stay: a span over breaks leaves them after its replacement, and
    // the line feeds of a replacement take the places of the breaks that
    // directly follow a span without any.
    const auto& segments = extraction->blocks[b].segments;
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
      const DocxTextReplacement& r = **it;
      std::u16string replacement = units(r.replacement);
      std::uint64_t end = r.end;
      std::size_t covered = 0, after = 0;
      auto following = segments.end();
      for (auto s = segments.begin(); s != segments.end(); ++s) {
        if (s->start < r.end && r.start < s->end && s->source == DocxTextSource::Break) ++covered;
        if (s->start == r.end && following == segments.end()) following = s;
      }
      std::size_t feeds = std::count(replacement.begin(), replacement.end(), u'\n');
      auto in_revision = [](const DocxTextSegment& s) {
        return std::any_of(s.contexts.begin(), s.contexts.end(),
                           [](const DocxInlineContext& c) { return c.type == DocxInlineContext::Type::Revision; });
      };
      for (auto s = following; s != segments.end() && after < feeds && s->source == DocxTextSource::Break &&
                               !in_revision(*s);
           ++s) {
        ++after;
      }
      if (covered > 0) {
        replacement.append(covered, u'\n');
      } else if (feeds > 0 && after == feeds) {
        end += feeds;
      }
      expected[b].replace(r.start, end - r.start, replacement);
    }
    ++next;
  }
  auto again = read_docx_package(out->bytes);
  if (!again || again->blocks.size() != expected.size()) std::abort();
  for (std::size_t b = 0; b < expected.size(); ++b) {
    if (units(again->blocks[b].text) != expected[b]) std::abort();
  }
  check_plan(out->bytes, session_id);
  return 0;
}
