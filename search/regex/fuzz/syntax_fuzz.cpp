// Fuzz target: the dialect's reader on arbitrary pattern bytes, in both
// dialects. A tree must be well formed (spans inside the pattern, children
// before parents, the root last); lowering a full tree must give what the
// engine's own reading gives (the same HIR or the same error).
//
// Input: one flag byte, then the pattern.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../src/hir.hpp"
#include "pattern_flags.hpp"
#include "vk/search/regex/syntax.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view pattern(reinterpret_cast<const char*>(data + 1), size - 1);
  vk::regex::Options options = options_from_flag_byte(flags);
  if (flags & 64) options.nest_limit = 8;

  namespace rx = vk::regex;
  auto full = rx::parse_syntax(pattern, options, rx::Dialect::Full);
  auto read = rx::detail::parse_pattern(pattern, options);
  if (!full) {
    if (full.error().message.empty() || full.error().offset > pattern.size()) std::abort();
    return 0;
  }
  const auto nodes = full->nodes();
  if (nodes.empty() || full->root() != nodes.size() - 1) std::abort();
  for (rx::NodeId id = 0; id < nodes.size(); ++id) {
    if (nodes[id].begin > nodes[id].end || nodes[id].end > pattern.size()) std::abort();
    for (rx::NodeId child : full->children(id))
      if (child >= id) std::abort();
    (void)full->name(id);
    (void)rx::class_ranges(*full, id);
  }
  if (full->dump().empty()) std::abort();
  auto lowered = rx::detail::lower_to_hir(*full);
  if (lowered.has_value() != read.has_value()) std::abort();
  if (read) {
    if (rx::detail::dump_hir(*lowered->hir) != rx::detail::dump_hir(*read->hir)) std::abort();
  } else if (lowered.error().message != read.error().message || lowered.error().offset != read.error().offset) {
    std::abort();
  }
  return 0;
}
