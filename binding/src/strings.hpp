// A str made from a result's UTF-8 bytes.
#pragma once

#include <string>

#include "python.hpp"

namespace vk::binding::py {

// The str of `utf8` (a new reference; null with an exception set when it is
// not valid UTF-8 or memory runs out). A large text is written into a str of
// its final width and length one character at a time, its bytes handed back
// to the system as they are read, so that the call never holds the text, a
// narrow str and a wide str of it at once as the decoder would; `utf8` is
// left empty.
PyObject* new_str(std::string&& utf8);

}  // namespace vk::binding::py
