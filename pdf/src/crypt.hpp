// The standard security handler, revisions 2 to 6, opened with the empty
// user password.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "vk/pdf/object.hpp"

namespace vk::pdf::detail {

enum class CryptMethod : std::uint8_t { Identity, Rc4, Aes128, Aes256 };

class SecurityHandler {
 public:
  // `encrypt` is the Encrypt dictionary (references already followed);
  // `first_id` the first element of the trailer's ID (may be empty).
  static std::expected<SecurityHandler, std::string> open(const Dictionary& encrypt, std::string_view first_id,
                                                          const Document* resolver);

  std::expected<std::string, std::string> decrypt_string(ObjectId id, std::string_view data) const {
    return decrypt(id, data, string_method_);
  }
  std::expected<std::string, std::string> decrypt_stream(ObjectId id, std::string_view data) const {
    return decrypt(id, data, stream_method_);
  }
  bool encrypt_metadata() const { return encrypt_metadata_; }

 private:
  std::expected<std::string, std::string> decrypt(ObjectId id, std::string_view data, CryptMethod method) const;

  std::string key_;
  CryptMethod string_method_ = CryptMethod::Identity;
  CryptMethod stream_method_ = CryptMethod::Identity;
  bool encrypt_metadata_ = true;
};

}  // namespace vk::pdf::detail
