// The str of a UTF-8 result, built so that a large result's bytes and its str
// are not both held whole.
//
//   std::string json = write_result();
//   PyObject* str = py::str_from_utf8(std::move(json));  // new reference or nullptr
#pragma once

#include <cstddef>
#include <string>

#include "python.hpp"

namespace vk::binding::py {

// Results from this size up become their str piece by piece.
inline constexpr std::size_t kPiecewiseStrMinBytes = std::size_t{1} << 20;
// The smallest piece; a larger result takes pieces of a 32nd of its size, so
// that it grows its str a bounded number of times.
inline constexpr std::size_t kMinStrPieceBytes = std::size_t{1} << 20;

// The str of `utf8` (a new reference, or nullptr with the decoding error or a
// MemoryError set). From kPiecewiseStrMinBytes up the bytes are decoded a
// piece at a time, each piece ending on a character boundary, the str grown
// in place by each, and the pages of `utf8` already decoded handed back to
// the system, so that the call holds the str and the bytes not yet decoded
// rather than both whole. `utf8`'s contents are spent (the bytes decoded may
// read as zero afterwards); the caller only frees it. Needs the GIL.
PyObject* str_from_utf8(std::string&& utf8);

}  // namespace vk::binding::py
