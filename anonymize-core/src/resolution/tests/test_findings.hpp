// Small builders for findings over a test text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <vk/core/finding.hpp>

namespace vk::core::testing {

// A finding over text[start, end) with its text sliced from the text.
inline Finding over(std::string_view text, std::uint32_t start, std::uint32_t end, std::string label,
                    FindingSource source = FindingSource::Regex, double score = 0.8,
                    std::optional<SourceDetail> detail = std::nullopt) {
  Finding f;
  f.label = std::move(label);
  f.text = std::string(text.substr(start, end - start));
  f.score = score;
  f.start = start;
  f.end = end;
  f.source = source;
  f.source_detail = detail;
  return f;
}

// A finding whose text is `text` itself, starting at `start`.
inline Finding with_text(std::string text, std::uint32_t start, std::string label,
                         FindingSource source = FindingSource::Regex, double score = 0.8,
                         std::optional<SourceDetail> detail = std::nullopt) {
  Finding f;
  f.label = std::move(label);
  f.score = score;
  f.start = start;
  f.end = start + static_cast<std::uint32_t>(text.size());
  f.text = std::move(text);
  f.source = source;
  f.source_detail = detail;
  return f;
}

}  // namespace vk::core::testing
