// The run's text with its per-run caches, and the offset operations that
// detectors and resolution passes share.
//
//   TextView view(text);
//   const auto& lines = view.line_starts();           // built on first use
//   auto end = advance_utf16_units(text, start, 150);  // window of 150 units
//   if (!end) return std::unexpected(end.error());
//   auto br = line_break_start_before(text, pos);     // CR LF gives the CR
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/word_index.hpp>

namespace vk::regex_set {
class TextFacts;
}  // namespace vk::regex_set

namespace vk::core {

// Ascending byte offsets of line starts: 0, then the offset just after every
// line break (LF, CR, CR LF as one break, U+2028, U+2029). A text ending with
// a break has its length as the last entry.
using LineStarts = std::vector<std::uint32_t>;

LineStarts build_line_starts(std::string_view text);

// Where the line break that ends exactly at `pos` begins: the CR of a CR LF,
// otherwise the break character itself. None when `pos` is 0, beyond the
// text, inside a character, or not just after LF, CR, U+2028 or U+2029.
std::optional<std::uint32_t> line_break_start_before(std::string_view text, std::uint32_t pos) noexcept;

// The end of the longest run of whole characters from `pos` whose UTF-16
// length is at most `n` (a character above U+FFFF counts two units and is
// never split); the text length when the text ends first. Fails with
// ByteOffsetOutOfBounds(pos) past the text, ByteOffsetNotCharBoundary(pos)
// inside a character, ByteOffsetOutOfBounds(4294967295) for a text or result
// beyond 32 bits.
std::expected<std::uint32_t, CoreError> advance_utf16_units(std::string_view text, std::uint32_t pos,
                                                            std::uint32_t n);

class TextView;

// The start of the line holding an offset and of the line before it: the
// entries of the text's LineStarts that TextView::line_of names. Asked in
// ascending order of offsets it reads back from each offset only as far as
// the offset asked before, so a caller asking about some places of a text
// reads each byte at most once and never builds the whole index; an offset
// below the one asked before is answered from the view's index. One per
// caller and thread.
//
//   LineLookBack lines(view);
//   const LineLookBack::Lines at = lines.at(start);  // at.previous: none on the first line
class LineLookBack {
 public:
  struct Lines {
    std::uint32_t start = 0;                // of the line holding the offset
    std::optional<std::uint32_t> previous;  // of the line before it; none on the first line
    friend bool operator==(const Lines&, const Lines&) = default;
  };

  explicit LineLookBack(const TextView& view) noexcept : view_(view) {}
  Lines at(std::uint32_t offset);

 private:
  const TextView& view_;
  std::uint32_t asked_ = 0;  // the largest offset asked so far
  Lines known_;              // the lines at asked_
};

// The full text of one run plus the caches derived from it, each built once
// on first use (by whichever detector or resolution pass asks first) behind a
// one-time guard and kept until the run ends. The text is borrowed: it must
// outlive the view. Safe to read from several threads.
class TextView {
 public:
  explicit TextView(std::string_view text) noexcept : text_(text) {}
  // With the text's facts as the search stage found them (facts of a text
  // of another size are not taken).
  TextView(std::string_view text, std::shared_ptr<const vk::regex_set::TextFacts> facts) noexcept;
  TextView(const TextView&) = delete;
  TextView& operator=(const TextView&) = delete;

  std::string_view text() const noexcept { return text_; }
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(text_.size()); }

  const LineStarts& line_starts() const;
  // The line holding byte offset `offset`: the index of the last line start
  // that is <= offset.
  std::size_t line_of(std::uint32_t offset) const;

  // The word boundary index of entity resolution, built on the first call.
  const WordBoundaryIndex& word_boundary_index() const { return word_index_.get(text_); }

  // The text's facts for the searches a detector or pass runs over the
  // whole text (vk::prepared::run_prepared_search): those handed over by
  // the search stage, else found on the first call. Their case fold of the
  // text is found once for every search that folds it.
  const vk::regex_set::TextFacts& text_facts() const;
  // Lets go of the facts (their case fold of the text and digit-run index
  // are as large as the text or larger) once the searches that read them
  // are done, so that they are not held through the stages after; a later
  // text_facts() finds them again. No other thread may use the view meanwhile.
  void drop_text_facts() noexcept;

 private:
  std::string_view text_;
  mutable std::once_flag facts_once_;
  mutable std::shared_ptr<const vk::regex_set::TextFacts> facts_;
  mutable std::once_flag line_starts_once_;
  mutable LineStarts line_starts_;
  mutable WordBoundaryIndexSlot word_index_;
};

}  // namespace vk::core
