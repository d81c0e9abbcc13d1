#include "strings.hpp"

#include <cstddef>
#include <string_view>

#include <vk/unicode.hpp>

#include "vk/binding/text_utils.hpp"

namespace vk::binding::py {
namespace {

// Below this the decoder's transient copies are small beside everything
// else a call holds.
constexpr std::size_t kLargeText = std::size_t{1} << 20;
// The read bytes go back to the system in steps of this many.
constexpr std::size_t kReleaseStep = std::size_t{1} << 20;

PyObject* decoded(const std::string& utf8) {
  return PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size()));
}

}  // namespace

PyObject* new_str(std::string&& utf8) {
  if (utf8.size() < kLargeText) return decoded(utf8);
  auto extent = utf8_extent(utf8);
  // An ill-formed text gets the decoder's own error.
  if (!extent) return decoded(utf8);

  // A str is stored at the width of its largest character: two of that
  // character (a plain letter for ASCII text) make a fresh str of the final
  // width, which is then resized in place to the final length; the added
  // characters are allocated, not yet written, so their pages are untouched.
  std::string seed;
  if (extent->largest_non_ascii == 0) {
    seed = "aa";
  } else {
    unicode::append_utf8(seed, extent->largest_non_ascii);
    unicode::append_utf8(seed, extent->largest_non_ascii);
  }
  PyObject* str = decoded(seed);
  if (!str) return nullptr;
  if (PyUnicode_Resize(&str, static_cast<Py_ssize_t>(extent->chars)) < 0) {
    Py_DECREF(str);
    return nullptr;
  }
  const char* data = utf8.data();
  const std::size_t size = utf8.size();
  std::size_t pos = 0;
  std::size_t released = 0;
  for (Py_ssize_t index = 0; pos < size; ++index) {
    const auto b = static_cast<unsigned char>(data[pos]);
    Py_UCS4 cp = b;
    if (b < 0x80) {
      ++pos;
    } else {
      const unicode::Decoded d = unicode::decode_utf8_unchecked(data + pos);
      cp = d.cp;
      pos += d.len;
    }
    if (PyUnicode_WriteChar(str, index, cp) < 0) {
      Py_DECREF(str);
      return nullptr;
    }
    if (pos - released >= kReleaseStep)
      released = static_cast<std::size_t>(release_read_pages(data + released, data + pos) - data);
  }
  std::string().swap(utf8);
  return str;
}

}  // namespace vk::binding::py
