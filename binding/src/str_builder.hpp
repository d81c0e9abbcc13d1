// A large str built from UTF-8 pieces without ever holding its whole UTF-8
// form beside it.
//
//   StrBuilder builder(highest_byte_of_the_whole_text);
//   for (std::string_view piece : pieces) if (!builder.append(piece)) return fail(PythonErrorSet{});
//   Ref str = builder.finish();
//
// Each piece is decoded and appended to the str in place: the builder holds
// the str's only reference, so the interpreter grows it rather than copying
// it. A str stores every character at the width of its widest one, and
// widening copies the whole str; so the first piece is decoded together with
// one character of the final width, dropped at once, and no later piece
// widens it. The str is in its canonical form once the piece holding the
// widest character is in; finish() checks that it was.
#pragma once

#include <cstddef>
#include <string_view>

#include "python.hpp"

namespace vk::binding::py {

class StrBuilder {
 public:
  // `highest_byte`: the highest byte of the whole text's UTF-8 form (an upper
  // bound of it widens every piece's characters to that bound's width).
  explicit StrBuilder(unsigned char highest_byte);

  // Appends one piece, which must end on a character boundary. False with the
  // Python error set (invalid UTF-8, no memory); every later call is then a
  // no-op that returns false.
  bool append(std::string_view piece);

  // The str (empty when nothing was appended), or null with the error set.
  Ref finish();

 private:
  void move_to_own_mapping();

  Ref str_;
  std::size_t appended_bytes_ = 0;
  bool own_mapping_ = false;
  unsigned char highest_byte_ = 0;       // announced
  unsigned char highest_appended_ = 0;   // seen in the pieces
  bool failed_ = false;
};

}  // namespace vk::binding::py
