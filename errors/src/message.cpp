/*
 * Fills message templates and formats the numbers they take, through two functions that keep no
 * state and return new strings.
 */
#include "vk/errors/message.hpp"

#include <charconv>

namespace vk::core {

std::string fill_template(std::string_view tmpl, std::span<const std::string_view> values) {
  std::size_t extra = 0;
  for (std::string_view v : values) extra += v.size();
  std::string out;
  out.reserve(tmpl.size() + extra);
  auto next = values.begin();
  std::size_t pos = 0;
  while (pos < tmpl.size()) {
    // Only the template is searched, so a "{}" inside a value is copied as it is.
    std::size_t hole = tmpl.find("{}", pos);
    if (hole == std::string_view::npos) {
      out.append(tmpl.substr(pos));
      break;
    }
    out.append(tmpl.substr(pos, hole - pos));
    if (next != values.end()) out.append(*next++);
    pos = hole + 2;
  }
  return out;
}

std::string decimal(std::uint64_t value) {
  // The largest 64-bit value has 20 digits.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

}  // namespace vk::core
