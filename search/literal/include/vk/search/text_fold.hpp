// The case-folded form of one text, worked out once and shared by every
// case-folding literal search of that text, so that many case-insensitive
// matchers searching one text do not each fold it again.
//
//   const vk::search::TextFold fold(text);
//   auto a = vk::search::literal_find(first, text, &fold);   // folds the text
//   auto b = vk::search::literal_find(second, text, &fold);  // reads that fold
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

namespace vk::search {

namespace detail {
struct FoldPatches;
}

// Invariant: `text()` is the text the fold is of; a search handed the fold
// of another text (another start or length) folds its own text instead.
// The fold is found on first use, from any thread (the first caller folds,
// the others wait for it), and read only afterwards.
class TextFold {
 public:
  explicit TextFold(std::string_view text) noexcept;
  ~TextFold();
  TextFold(const TextFold&) = delete;
  TextFold& operator=(const TextFold&) = delete;

  std::string_view text() const noexcept { return text_; }

  // Where the folded text differs from the text with its ASCII letters
  // lowered, found on the first call. nullptr when this compact form does
  // not hold the fold (some character folds to another byte length, too
  // many bytes change, or the text is 4 GiB or longer): each search then
  // folds the text itself.
  const detail::FoldPatches* patches() const;

 private:
  std::string_view text_;
  mutable std::once_flag once_;
  mutable std::unique_ptr<detail::FoldPatches> patches_;
};

}  // namespace vk::search
