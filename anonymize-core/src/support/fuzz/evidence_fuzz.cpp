// Fuzz target: the front-coded evidence decoder either fails with one of its
// messages or returns non-empty tokens in strictly increasing byte order that
// encode back to a text that decodes to the same tokens.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <vk/core/support/signature.hpp>
#include <vk/text/chars.hpp>

namespace {

std::string encode(const std::vector<std::string>& tokens) {
  std::string out;
  std::string_view previous;
  for (const std::string& token : tokens) {
    std::size_t common = 0;
    while (common < previous.size() && common < token.size() && previous[common] == token[common]) ++common;
    // Keep the shared prefix on a character boundary of both tokens.
    common = vk::text::char_start(token, common);
    char head[48];
    std::snprintf(head, sizeof head, "%zx,%zx:", common, token.size() - common);
    out += head;
    out.append(token, common);
    previous = token;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tokens = vk::core::decode_front_coded_tokens(text);
  if (!tokens) {
    if (tokens.error().message().empty()) std::abort();
    // A record fault points at a record that starts inside the text.
    const auto* record = std::get_if<vk::core::EvidenceError::Record>(&tokens.error().values());
    if (record != nullptr && record->offset >= text.size()) std::abort();
    return 0;
  }
  for (std::size_t i = 0; i < tokens->size(); ++i) {
    if ((*tokens)[i].empty()) std::abort();
    if (i > 0 && !((*tokens)[i - 1] < (*tokens)[i])) std::abort();
  }
  auto again = vk::core::decode_front_coded_tokens(encode(*tokens));
  if (!again || *again != *tokens) std::abort();
  return 0;
}
