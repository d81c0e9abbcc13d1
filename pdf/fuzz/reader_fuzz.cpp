// Fuzz target: the PDF reader and the whole inspection over arbitrary bytes.
// Nothing may crash or hang; the reader's limits must hold on what it
// returns; every report is valid UTF-8 JSON (the module hands it to Python as
// a str). A document that loads is inspected again with one observation per
// page, which the observation checks must accept, and, when it has at most
// three pages, goes through the raster rewrite with detections over the
// observed text (a rewrite that succeeds reports valid UTF-8 JSON). A hash of
// the input picks the observed text and the detections.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vk/json/reader.hpp"
#include "vk/json/value.hpp"
#include "vk/json/writer.hpp"
#include "vk/pdf/inspection.hpp"
#include "vk/pdf/raster.hpp"
#include "vk/pdf/reader.hpp"
#include "vk/unicode.hpp"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "pdf_reader_fuzz: %s\n", what);
  std::abort();
}

bool is_utf8_json(std::string_view text) {
  if (!vk::unicode::is_valid_utf8(text)) return false;
  vk::json::Reader reader(text);
  vk::json::Value value;
  return vk::json::json_read(reader, value) && reader.finish();
}

constexpr std::string_view kTexts[] = {"a", "Ann Lee", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", ""};

std::string number(double v) {
  std::string out;
  vk::json::append_f64(out, v);
  return out;
}

// The length of `text` in UTF-16 code units, the unit of observation offsets.
std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size(); units += (text[at] & 0xF8) == 0xF0 ? 2 : 1)
    at += vk::unicode::decode_utf8_unchecked(text.data() + at).len;
  return units;
}

// One page's observation: the text, one embedded-text glyph per character
// laid out along the bottom of the page, rendered with a complete text layer.
std::string observation_json(std::size_t index, const vk::pdf::PdfPageReport& page, std::string_view text) {
  std::string glyphs;
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = vk::unicode::decode_utf8_unchecked(text.data() + at);
    const std::size_t width = decoded.cp > 0xFFFF ? 2 : 1;
    const double left = page.width_points * static_cast<double>(units) / 32.0;
    if (!glyphs.empty()) glyphs += ',';
    glyphs += "{\"start\":" + std::to_string(units) + ",\"end\":" + std::to_string(units + width) +
              ",\"bounds\":{\"left\":" + number(left) + ",\"bottom\":0,\"right\":" +
              number(left + page.width_points / 32.0) + ",\"top\":" + number(page.height_points / 32.0) +
              "},\"source\":\"embedded-text\"}";
    units += width;
    at += decoded.len;
  }
  std::string text_json;
  vk::json::append_string(text_json, text);
  return "{\"pageIndex\":" + std::to_string(index) + ",\"widthPoints\":" + number(page.width_points) +
         ",\"heightPoints\":" + number(page.height_points) + ",\"text\":" + text_json + ",\"glyphs\":[" + glyphs +
         "],\"rendered\":true,\"textLayer\":\"complete\",\"ocr\":\"complete\",\"imageCount\":0}";
}

// One detection per page with observed text, a span of it chosen by
// `control`.
void raster(std::string_view bytes, const std::vector<std::string>& observations,
            const std::vector<std::string_view>& texts, const vk::pdf::PdfInspection& inspection,
            std::uint8_t control) {
  std::vector<std::string> pixels;
  std::string pages;
  for (std::size_t i = 0; i < observations.size(); ++i) {
    const auto& page = inspection.pages[i];
    const auto width = static_cast<std::uint32_t>(std::clamp(std::ceil(page.width_points / 36.0), 1.0, 64.0));
    const auto height = static_cast<std::uint32_t>(std::clamp(std::ceil(page.height_points / 36.0), 1.0, 64.0));
    pixels.emplace_back(std::size_t{width} * height * 3, static_cast<char>(control));
    std::string detections;
    if (const std::size_t units = utf16_units(texts[i])) {
      const std::size_t end = 1 + control % units, start = (control >> 4) % end;
      detections = "{\"start\":" + std::to_string(start) + ",\"end\":" + std::to_string(end) + "}";
    }
    if (!pages.empty()) pages += ',';
    pages += "{\"observation\":" + observations[i] + ",\"widthPixels\":" + std::to_string(width) +
             ",\"heightPixels\":" + std::to_string(height) + ",\"pixelSha256\":\"" +
             vk::pdf::sha256_hex(pixels.back()) + "\",\"detections\":[" + detections + "]}";
  }
  const std::string request = "{\"contractVersion\":1,\"sourceSha256\":\"" + vk::pdf::sha256_hex(bytes) +
                              "\",\"provider\":{\"providerId\":\"p\",\"rendererName\":\"r\",\"rendererVersion\":"
                              "\"1\",\"ocrName\":\"o\",\"ocrVersion\":\"2\",\"ocrLanguage\":\"eng\"},"
                              "\"fillRgb\":[0,0,0],\"pages\":[" + pages + "]}";
  std::vector<std::string_view> views(pixels.begin(), pixels.end());
  auto out = vk::pdf::rewrite_pdf_raster(bytes, request, views);
  if (out) check(is_utf8_json(out->report_json), "a raster report is not valid UTF-8 JSON");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vk::pdf::ReaderLimits limits;
  limits.max_decoded_bytes = 1 << 20;
  limits.max_objects = 2000;
  auto doc = vk::pdf::read_pdf(bytes, limits);
  if (doc) {
    check(doc->objects.size() <= limits.max_objects, "the reader loaded more objects than its limit");
    for (const auto& [id, object] : doc->objects)
      if (const vk::pdf::Stream* s = object.stream()) (void)vk::pdf::decode_stream(*s, 1 << 16);
  }
  auto report = vk::pdf::inspect_pdf_document(bytes, std::nullopt);
  if (!report) return 0;
  check(is_utf8_json(*report), "a report is not valid UTF-8 JSON");

  auto inspection = vk::pdf::load_pdf_document(bytes, {});
  check(inspection.has_value(), "a document that reports does not load");
  if (inspection->pages.size() > 64) return 0;
  std::uint8_t control = 0;
  for (std::size_t i = 0; i < size; ++i) control = static_cast<std::uint8_t>(control * 31 + data[i]);
  std::vector<std::string> observations;
  std::vector<std::string_view> texts;
  std::string list = "[";
  for (std::size_t i = 0; i < inspection->pages.size(); ++i) {
    texts.push_back(kTexts[(control + i) % std::size(kTexts)]);
    observations.push_back(observation_json(i, inspection->pages[i], texts.back()));
    list += (i ? "," : "") + observations.back();
  }
  list += ']';
  auto observed = vk::pdf::inspect_pdf_document(bytes, list);
  check(observed.has_value(), "observations made from the document's own pages are refused");
  check(is_utf8_json(*observed), "an observed report is not valid UTF-8 JSON");
  if (!inspection->encrypted && !observations.empty() && observations.size() <= 3)
    raster(bytes, observations, texts, *inspection, control);
  return 0;
}
