#pragma once
// The legal-form names shared by the legal-form and coreference sections.

#include <string>
#include <vector>

#include "../reading.hpp"

namespace vk::rules::sections {

// The 68 suffixes built into the program, longest first by UTF-16 length;
// equal lengths keep the table's order. A new list on every call.
std::vector<std::string> built_in_legal_form_suffixes();

// Every non-empty string of every array of legal-forms.json (all countries,
// no scope), then the built-in suffixes, each text once (first kept), longest
// first by UTF-16 length with a stable sort.
Result<std::vector<std::string>> load_legal_form_names(const RuleFiles& files);

}  // namespace vk::rules::sections
