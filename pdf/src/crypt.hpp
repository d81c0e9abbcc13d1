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

// Why the handler could not be opened or a value not decrypted. Only
// UndefinedFilter carries a value; message() is the text the reader quotes.
class CryptError {
 public:
  enum class Kind : std::uint8_t {
    FilterNameNotName,       // a StmF or StrF value that is no name
    UndefinedFilter,         // FilterName: a crypt filter CF does not define
    UnsupportedMethod,       // a CFM other than None, V2, AESV2 and AESV3
    UnsupportedHandler,      // a Filter other than Standard
    UnsupportedRevision,     // R outside 2..=6
    InvalidU,                // revision 5 or 6: U shorter than 48 bytes
    InvalidUE,               // revision 5 or 6: UE shorter than 32 bytes
    PasswordRequired,        // the empty user password does not open the document
    InvalidKeyLength,        // Length not a multiple of 8 in 40..=128
    InvalidOOrU,             // revisions 2 to 4: O or U shorter than 32 bytes
    InvalidAesLength,        // AES data neither empty nor a whole number of blocks after the IV
    InvalidAesPadding,       // AES data whose last block does not end in valid padding
  };
  struct FilterName {
    std::string bytes;  // the name as the document spells it
    friend bool operator==(const FilterName&, const FilterName&) = default;
  };

  static CryptError of(Kind kind) { return CryptError(kind, {}); }
  static CryptError undefined_filter(std::string_view name) {
    return CryptError(Kind::UndefinedFilter, FilterName{std::string(name)});
  }

  Kind kind() const noexcept { return kind_; }
  // The name of an UndefinedFilter; empty for the other kinds.
  const FilterName& filter() const noexcept { return filter_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const CryptError&, const CryptError&) = default;

 private:
  CryptError(Kind kind, FilterName filter) : kind_(kind), filter_(std::move(filter)) {}

  Kind kind_;
  FilterName filter_;
};

class SecurityHandler {
 public:
  // `encrypt` is the Encrypt dictionary (references already followed);
  // `first_id` the first element of the trailer's ID (may be empty).
  static std::expected<SecurityHandler, CryptError> open(const Dictionary& encrypt, std::string_view first_id,
                                                         const Document* resolver);

  std::expected<std::string, CryptError> decrypt_string(ObjectId id, std::string_view data) const {
    return decrypt(id, data, string_method_);
  }
  std::expected<std::string, CryptError> decrypt_stream(ObjectId id, std::string_view data) const {
    return decrypt(id, data, stream_method_);
  }
  bool encrypt_metadata() const { return encrypt_metadata_; }

 private:
  std::expected<std::string, CryptError> decrypt(ObjectId id, std::string_view data, CryptMethod method) const;

  std::string key_;
  CryptMethod string_method_ = CryptMethod::Identity;
  CryptMethod stream_method_ = CryptMethod::Identity;
  bool encrypt_metadata_ = true;
};

}  // namespace vk::pdf::detail
