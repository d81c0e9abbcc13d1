// Monetary amount extension over the words that may follow an amount.
//
//   extend_monetary_amounts(findings, text, *core.anchored.money_words);
//   // "5 million CZK (in words: five million)" now spans the whole tail.
#pragma once

#include <string_view>

#include <vk/core/finding.hpp>
#include <vk/prepared/anchored.hpp>

namespace vk::core::score_passes {

// True at the text end or before a character that is neither a letter nor a
// digit; `pos` is a character boundary.
bool is_right_word_boundary(std::string_view text, std::size_t pos) noexcept;

// Extends every "monetary amount" finding that is not a custom one, in place.
// `marks`: currency_marks_of(money) when the caller keeps it (made here
// otherwise).
void extend_monetary_amounts(Findings& findings, std::string_view text, const vk::prepared::MoneyWords& money,
                             const vk::prepared::CurrencyMarks* marks = nullptr);

}  // namespace vk::core::score_passes
