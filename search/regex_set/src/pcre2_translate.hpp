// Translation of a pattern of the project's regex dialect into PCRE2 syntax.
//
// The backtracking engine is PCRE2 (8-bit, UTF mode). Its syntax differs from
// the dialect in meaning more than in form: "$" accepts a final newline,
// "(?m)^" skips a final newline, "\w" and "\b" exclude combining marks, case
// folding and property tables follow PCRE2's own Unicode version, and names
// such as \p{Letter} or flags such as (?u) do not exist. The translator
// therefore resolves every flag itself and emits only flag-free constructs:
// each class (Perl escapes, \p{..}, bracket classes with nesting and set
// operations, "." and case-folded literals) becomes an explicit code-point
// class built from the project's Unicode tables, each anchor and word
// boundary becomes the look-around with the dialect's meaning, and named
// groups become numbered ones. The output is compiled without PCRE2_UCP,
// PCRE2_CASELESS or any other option that changes matching.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vk::regex_set::detail {

// Returns the PCRE2 pattern, or a message naming what the dialect rejects.
std::expected<std::string, std::string> translate_to_pcre2(std::string_view pattern);

}  // namespace vk::regex_set::detail
