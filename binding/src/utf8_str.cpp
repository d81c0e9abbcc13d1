#include "utf8_str.hpp"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vk::binding::py {
namespace {

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The end of the piece that starts at `start`: `size` bytes on, moved back
// to the start of the character it would split.
std::size_t piece_end(const std::string& utf8, std::size_t start, std::size_t size) {
  std::size_t end = std::min(utf8.size(), start + size);
  while (end > start && end < utf8.size() && is_continuation_byte(utf8[end])) --end;
  // A piece of continuation bytes alone (invalid input) still moves on; its
  // decoding error is the input's.
  return end > start ? end : std::min(utf8.size(), start + size);
}

// Hands back the whole pages inside [begin, end) of a buffer whose bytes
// there are dead (they read as zero afterwards) and returns the end of what
// it handed back, `begin` when that was nothing. The allocator's own words of
// the block lie outside the range, before the buffer and after its end.
char* release_pages(char* begin, char* end) {
#if defined(__linux__)
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
  if (first >= last || madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) return begin;
  return reinterpret_cast<char*>(last);
#else
  (void)end;
  return begin;
#endif
}

}  // namespace

PyObject* str_from_utf8(std::string&& utf8) {
  if (utf8.size() < kPiecewiseStrMinBytes)
    return PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size()));
  const std::size_t piece = std::max(kMinStrPieceBytes, utf8.size() / 32);
  // The str is grown in place while its kind holds every piece appended (a
  // wider piece makes it copy once into the wider kind), so it is held once,
  // not beside a copy of itself.
  PyObject* out = nullptr;
  char* released = utf8.data();
  for (std::size_t start = 0; start < utf8.size();) {
    const std::size_t end = piece_end(utf8, start, piece);
    PyObject* part = PyUnicode_FromStringAndSize(utf8.data() + start, static_cast<Py_ssize_t>(end - start));
    if (part == nullptr) {
      Py_XDECREF(out);
      return nullptr;
    }
    if (out == nullptr) {
      out = part;
    } else {
      PyUnicode_Append(&out, part);  // on failure: `out` released and set to nullptr
      Py_DECREF(part);
      if (out == nullptr) return nullptr;
    }
    released = release_pages(released, utf8.data() + end);
    start = end;
  }
  return out;
}

}  // namespace vk::binding::py
