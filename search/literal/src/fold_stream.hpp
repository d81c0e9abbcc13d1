// Case folding of a searched text piece by piece, for the streaming searches
// of the matcher: the folded text never exists whole, and its offsets map
// back to the input through a compact map instead of one size_t per byte.
// A text folded once for many searches (TextFold) keeps only the bytes
// where its fold differs from the text with its ASCII letters lowered, and
// each search lowers the text piece by piece and writes those bytes over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk::search::detail {

// Whether some character of `t` folds to a form of another byte length.
bool fold_changes_length(std::string_view t);

// Input bytes folded per piece.
inline constexpr std::size_t kFoldPieceBytes = 64 * 1024;

// Folds `text` as fold_case_with_map does, one piece at a time, and maps
// folded offsets back exactly as that function's map would.
//
// Invariants: the pieces concatenated are fold_case_with_map(text).text;
// when some character of the text changes its byte length (`mapped`), the
// folded byte at offset f belongs to the input unit starting at
// bases_[f / kBlock] + deltas_[f]; a block of 64 folded bytes spans at most
// 63 input units of at most 4 bytes each, so a delta fits a byte.
class FoldStream {
 public:
  explicit FoldStream(std::string_view text);

  // Folds the next piece into piece(); false when the text is done.
  bool next();
  std::string_view piece() const noexcept { return piece_; }
  // Whether folded offsets differ from input offsets (some character of the
  // text folds to another byte length).
  bool mapped() const noexcept { return mapped_; }
  // Folded offset of the first byte of piece().
  std::size_t piece_offset() const noexcept { return piece_offset_; }
  // Input offset of folded offset `o`, for o at most the folded length so
  // far; the folded length so far maps to the input consumed so far.
  std::size_t map(std::size_t o) const noexcept {
    if (!mapped_) return o;
    if (o >= folded_len_) return in_pos_;
    return bases_[o / kBlock] + deltas_[o];
  }

 private:
  static constexpr std::size_t kBlock = 64;
  // Records `count` folded bytes that all belong to the unit at `input`
  // (step 0) or to `count` one-byte units from `input` on (step 1).
  void add_map(std::size_t input, std::size_t count, std::size_t step);

  std::string_view text_;
  bool ascii_ = false;
  bool mapped_ = false;
  std::size_t in_pos_ = 0;      // input bytes folded so far
  std::size_t folded_len_ = 0;  // folded bytes written so far
  std::size_t piece_offset_ = 0;
  std::string buf_;
  std::string_view piece_;
  std::vector<std::size_t> bases_;
  // One entry per folded byte, allocated once for the largest folded text
  // and left untouched (so not resident) past what is written.
  std::unique_ptr<std::uint8_t[]> deltas_;
};

// The fold of a text in which every character keeps its byte length, as
// the bytes where it differs from the text with its ASCII letters lowered:
// the folded byte at input offset at[k] is bytes[k].
//
// Invariants: `at` ascends, and at.size() == bytes.size(); the text is
// shorter than 4 GiB; an ASCII text has none.
struct FoldPatches {
  std::vector<std::uint32_t> at;
  std::string bytes;
};

// At most this share of a text's bytes (one in kPatchedBytesShare, or
// kPatchedBytesAlways in a short text) may differ from the lowered text, so
// that the patches (five bytes each) stay far smaller than the text; a text
// of more (capitals of Greek, Cyrillic or accented Latin throughout) is
// folded by each search.
inline constexpr std::size_t kPatchedBytesShare = 16;
inline constexpr std::size_t kPatchedBytesAlways = 64;

// The patches of `text`, or nullopt when some character folds to another
// byte length, more bytes differ than kPatchedBytesShare allows, or the
// text is 4 GiB or longer.
std::optional<FoldPatches> find_fold_patches(std::string_view text);

// The pieces of a text folded from its patches: the same pieces, with the
// same offsets, as FoldStream gives for a text whose characters keep their
// byte length (never mapped).
class PatchedPieces {
 public:
  PatchedPieces(std::string_view text, const FoldPatches& patches);

  bool next();
  std::string_view piece() const noexcept { return piece_; }
  bool mapped() const noexcept { return false; }
  std::size_t piece_offset() const noexcept { return piece_offset_; }
  std::size_t map(std::size_t o) const noexcept { return o; }

 private:
  std::string_view text_;
  const FoldPatches& patches_;
  std::size_t in_pos_ = 0;      // input bytes folded so far
  std::size_t next_patch_ = 0;  // first patch not yet written
  std::size_t piece_offset_ = 0;
  std::string buf_;
  std::string_view piece_;
};

}  // namespace vk::search::detail
