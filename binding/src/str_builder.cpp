#include "str_builder.hpp"

#include <algorithm>
#include <string>

namespace vk::binding::py {
namespace {

// The widths of a str's storage, told from the highest byte of its UTF-8
// form: 1 (ASCII), 2 (up to U+00FF, one byte a character as well), 3 (up to
// U+FFFF, two bytes) and 4 (above).
int width_class(unsigned char highest_byte) {
  if (highest_byte < 0x80) return 1;
  if (highest_byte < 0xC4) return 2;
  if (highest_byte < 0xF0) return 3;
  return 4;
}

// One character of each width class above ASCII, in UTF-8.
std::string_view widest_sample(int width) {
  switch (width) {
    case 2: return "\xC3\xBF";          // U+00FF
    case 3: return "\xEF\xBF\xBD";      // U+FFFD
    default: return "\xF0\x90\x80\x80";  // U+10000
  }
}

// Bytes a character of each width class takes in a str.
std::size_t char_bytes(int width) { return width <= 2 ? 1 : width == 3 ? 2 : 4; }

// Past this much text the str is moved into a block of its own mapping (see
// move_to_own_mapping), which the allocator grows without copying. The
// allocator maps a block of its own for any request of 32 MiB and more;
// smaller ones may come from its heap, where a block that cannot grow in
// place is copied, and the old copy stays resident.
constexpr std::size_t kOwnMappingAfterBytes = std::size_t{1} << 20;
constexpr std::size_t kMappedRequestBytes = std::size_t{64} << 20;

Ref decode(std::string_view utf8) {
  return Ref(PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "strict"));
}

}  // namespace

StrBuilder::StrBuilder(unsigned char highest_byte) : highest_byte_(highest_byte) {}

bool StrBuilder::append(std::string_view piece) {
  if (failed_) return false;
  if (piece.empty()) return true;
  appended_bytes_ += piece.size();
  for (char c : piece) highest_appended_ = std::max(highest_appended_, static_cast<unsigned char>(c));
  const int width = width_class(highest_byte_);
  if (!str_ && width > 1) {
    // The first piece with one character of the final width after it (two
    // characters at least, so a new str of its own), which is then cut off:
    // the str keeps its width.
    std::string seeded(piece);
    seeded.append(widest_sample(width));
    Ref first = decode(seeded);
    PyObject* str = first.release();
    if (str == nullptr || PyUnicode_Resize(&str, PyUnicode_GetLength(str) - 1) != 0) {
      Py_XDECREF(str);
      failed_ = true;
      return false;
    }
    str_ = Ref(str);
    return true;
  }
  Ref decoded = decode(piece);
  if (!decoded) {
    failed_ = true;
    return false;
  }
  if (!str_) {
    str_ = std::move(decoded);
    return true;
  }
  PyObject* str = str_.release();
  PyUnicode_Append(&str, decoded.get());  // null on failure, the old str released
  str_ = Ref(str);
  failed_ = !str_;
  if (!failed_ && !own_mapping_ && appended_bytes_ >= kOwnMappingAfterBytes) move_to_own_mapping();
  return !failed_;
}

// Grown past the allocator's mapping threshold, the str's block is one of its
// own mapping; shrunk back, it stays one (only the pages written are ever
// resident), and each later append grows the mapping instead of copying
// the str.
void StrBuilder::move_to_own_mapping() {
  own_mapping_ = true;
  const Py_ssize_t length = PyUnicode_GetLength(str_.get());
  const auto reserved = static_cast<Py_ssize_t>(kMappedRequestBytes / char_bytes(width_class(highest_byte_)));
  if (length < 0 || length >= reserved) return;
  PyObject* str = str_.release();
  if (PyUnicode_Resize(&str, reserved) != 0 || PyUnicode_Resize(&str, length) != 0) {
    Py_XDECREF(str);
    failed_ = true;
    return;
  }
  str_ = Ref(str);
}

Ref StrBuilder::finish() {
  if (failed_) return Ref();
  if (!str_) return decode({});
  // A piece wider than announced widened the str itself (a copy, but the
  // canonical width).
  if (width_class(highest_appended_) >= width_class(highest_byte_)) return std::move(str_);
  // The announced width was more than the text needs (a caller's bound, not
  // the exact byte): the str is made again in its canonical width.
  Ref utf8(PyUnicode_AsUTF8String(str_.get()));
  str_ = Ref();
  if (!utf8) return Ref();
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(utf8.get(), &data, &size) != 0) return Ref();
  return decode(std::string_view(data, static_cast<std::size_t>(size)));
}

}  // namespace vk::binding::py
