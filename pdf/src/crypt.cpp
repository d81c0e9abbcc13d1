// Key derivation and per-object decryption of the standard security handler
// (MD5, ARCFOUR, AES-CBC and the SHA-2 hash of revision 6, from nettle).
#include "crypt.hpp"

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>

#include <array>
#include <cstring>

#include "syntax.hpp"

namespace vk::pdf::detail {

namespace {

// Opens an encrypted document with the empty user password and then decrypts its data piece by
// piece. SecurityHandler::open comes first: it derives the file key from the encryption
// dictionary, proves it against the U entry and settles one method for strings and one for
// streams. Revisions 2 to 4 derive the key with MD5, revisions 5 and 6 unwrap it with SHA-2 and
// AES. decrypt then takes the method from its caller and, except for AES-256, mixes the object id
// into the key. Every refusal is a CryptError.
constexpr unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                        0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                        0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

const std::uint8_t* bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

std::string md5(std::string_view data) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, data.size(), bytes(data));
  std::string out(MD5_DIGEST_SIZE, '\0');
  md5_digest(&ctx, MD5_DIGEST_SIZE, reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

// ARCFOUR is its own inverse, so this one function serves both directions. Each call sets up a new
// context and starts the key stream from its beginning.
std::string rc4(std::string_view key, std::string_view data) {
  arcfour_ctx ctx;
  arcfour_set_key(&ctx, key.size(), bytes(key));
  std::string out(data.size(), '\0');
  arcfour_crypt(&ctx, data.size(), reinterpret_cast<std::uint8_t*>(out.data()), bytes(data));
  return out;
}

// Returns 32 or 48 raw bytes for 256 or 384; any other value of bits selects SHA-512 and 64 bytes.
std::string sha2(int bits, std::string_view data) {
  std::string out;
  if (bits == 256) {
    sha256_ctx c;
    sha256_init(&c);
    sha256_update(&c, data.size(), bytes(data));
    out.resize(SHA256_DIGEST_SIZE);
    sha256_digest(&c, SHA256_DIGEST_SIZE, reinterpret_cast<std::uint8_t*>(out.data()));
  } else if (bits == 384) {
    sha384_ctx c;
    sha384_init(&c);
    sha384_update(&c, data.size(), bytes(data));
    out.resize(SHA384_DIGEST_SIZE);
    sha384_digest(&c, SHA384_DIGEST_SIZE, reinterpret_cast<std::uint8_t*>(out.data()));
  } else {
    sha512_ctx c;
    sha512_init(&c);
    sha512_update(&c, data.size(), bytes(data));
    out.resize(SHA512_DIGEST_SIZE);
    sha512_digest(&c, SHA512_DIGEST_SIZE, reinterpret_cast<std::uint8_t*>(out.data()));
  }
  return out;
}

// AES-CBC without padding; `data` is a multiple of 16 bytes.
std::string aes_cbc(std::string_view key, std::string_view iv, std::string_view data, bool encrypt) {
  std::string out(data.size(), '\0');
  // Nettle updates the vector in place while it chains blocks, so it works on a copy of the
  // caller's bytes.
  std::uint8_t v[16];
  std::memcpy(v, iv.data(), 16);
  auto* dst = reinterpret_cast<std::uint8_t*>(out.data());
  // Only the key length chooses the cipher: 16 bytes mean AES-128, and anything else is read as a
  // 32-byte AES-256 key.
  if (key.size() == 16) {
    aes128_ctx ctx;
    if (encrypt) {
      aes128_set_encrypt_key(&ctx, bytes(key));
      cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes128_encrypt), 16, v, data.size(), dst, bytes(data));
    } else {
      aes128_set_decrypt_key(&ctx, bytes(key));
      cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes128_decrypt), 16, v, data.size(), dst, bytes(data));
    }
  } else {
    aes256_ctx ctx;
    if (encrypt) {
      aes256_set_encrypt_key(&ctx, bytes(key));
      cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes256_encrypt), 16, v, data.size(), dst, bytes(data));
    } else {
      aes256_set_decrypt_key(&ctx, bytes(key));
      cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), 16, v, data.size(), dst, bytes(data));
    }
  }
  return out;
}

// The revision 6 password hash (ISO 32000-2, algorithm 2.B), for the user
// password (no user key data).
std::string hash_r6(std::string_view password, std::string_view salt) {
  // The running hash is 32, 48 or 64 bytes long, so the 16-byte key and 16-byte vector cut from it
  // below are always there.
  std::string k = sha2(256, std::string(password) + std::string(salt));
  for (int round = 1;; ++round) {
    std::string unit = std::string(password) + k;
    std::string k1;
    k1.reserve(unit.size() * 64);
    // 64 copies make the length a multiple of 64 and so of the AES block, whatever the password
    // length.
    for (int i = 0; i < 64; ++i) k1 += unit;
    std::string e = aes_cbc(std::string_view(k).substr(0, 16), std::string_view(k).substr(16, 16), k1, true);
    // The rule takes the first 16 bytes as one big-endian number modulo 3. Since 256 leaves
    // remainder 1, the byte sum gives the same result: bytes 1, 2 are 258 as a number and 3 as a
    // sum, both divisible by 3.
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[i]);
    int bits = sum % 3 == 0 ? 256 : (sum % 3 == 1 ? 384 : 512);
    k = sha2(bits, e);
    // At least 64 rounds run. Round 64 stops if the last byte is at most 32, round 65 if it is at
    // most 33; by round 287 every byte value qualifies, so the loop ends.
    if (round >= 64 && static_cast<unsigned char>(e.back()) <= static_cast<unsigned>(round - 32)) break;
  }
  return k.substr(0, 32);
}

// Returns null for an absent key. Without a resolver an indirect value comes back as the reference
// itself.
const Object* lookup(const Dictionary& d, std::string_view key, const Document* resolver) {
  const Object* v = d.find(key);
  if (v && resolver) v = &resolver->resolve(*v);
  return v;
}

// Follows a StmF or StrF name through the CF dictionary to its CFM entry. An absent name means
// that the data is not encrypted.
std::expected<CryptMethod, CryptError> filter_method(const Dictionary& encrypt, std::string_view key,
                                                     const Document* resolver) {
  const Object* name = lookup(encrypt, key, resolver);
  if (!name) return CryptMethod::Identity;
  const Name* n = name->name();
  if (!n) return std::unexpected(CryptError::of(CryptError::Kind::FilterNameNotName));
  // Identity is predefined and needs no entry in CF.
  if (n->bytes == "Identity") return CryptMethod::Identity;
  const Object* cf = lookup(encrypt, "CF", resolver);
  const Dictionary* filters = cf ? cf->dictionary() : nullptr;
  const Object* entry = filters ? lookup(*filters, n->bytes, resolver) : nullptr;
  const Dictionary* filter = entry ? entry->dictionary() : nullptr;
  // A missing CF, a CF that is no dictionary and a missing or mistyped entry all end in this
  // error.
  if (!filter) return std::unexpected(CryptError::undefined_filter(n->bytes));
  const Object* cfm = lookup(*filter, "CFM", resolver);
  if (!cfm || cfm->is_name("None")) return CryptMethod::Identity;
  if (cfm->is_name("V2")) return CryptMethod::Rc4;
  if (cfm->is_name("AESV2")) return CryptMethod::Aes128;
  if (cfm->is_name("AESV3")) return CryptMethod::Aes256;
  return std::unexpected(CryptError::of(CryptError::Kind::UnsupportedMethod));
}

}  // namespace

std::string CryptError::message() const {
  switch (kind_) {
    case Kind::FilterNameNotName: return "crypt filter name must be a name";
    case Kind::UndefinedFilter: return "crypt filter " + name_text(filter_.bytes) + " is not defined";
    case Kind::UnsupportedMethod: return "crypt filter method is not supported";
    case Kind::UnsupportedHandler: return "only the standard security handler is supported";
    case Kind::UnsupportedRevision: return "security handler revision is not supported";
    case Kind::InvalidU: return "security handler U entry is invalid";
    case Kind::InvalidUE: return "security handler UE entry is invalid";
    case Kind::PasswordRequired: return "the document requires a password";
    case Kind::InvalidKeyLength: return "security handler key length is invalid";
    case Kind::InvalidOOrU: return "security handler O or U entry is invalid";
    case Kind::InvalidAesLength: return "AES-encrypted data has an invalid length";
    case Kind::InvalidAesPadding: return "AES-encrypted data has invalid padding";
  }
  return {};
}

// Revisions 5 and 6 return from their own branch; the code after it serves revisions 2 to 4 only.
// first_id enters the key derivation of the older revisions and is not used by the newer ones.
std::expected<SecurityHandler, CryptError> SecurityHandler::open(const Dictionary& encrypt, std::string_view first_id,
                                                                const Document* resolver) {
  const Object* filter = lookup(encrypt, "Filter", resolver);
  if (!filter || !filter->is_name("Standard"))
    return std::unexpected(CryptError::of(CryptError::Kind::UnsupportedHandler));
  // Absent and mistyped entries both give the fallback. A missing R thus becomes -1 and is
  // refused, and a missing string becomes empty and fails the length checks below.
  auto integer = [&](std::string_view key, std::int64_t fallback) -> std::int64_t {
    const Object* v = lookup(encrypt, key, resolver);
    const std::int64_t* i = v ? v->integer() : nullptr;
    return i ? *i : fallback;
  };
  auto string = [&](std::string_view key) -> std::string {
    const Object* v = lookup(encrypt, key, resolver);
    const String* s = v ? v->string() : nullptr;
    return s ? s->bytes : std::string();
  };
  std::int64_t v = integer("V", 0);
  std::int64_t r = integer("R", -1);
  if (r < 2 || r > 6) return std::unexpected(CryptError::of(CryptError::Kind::UnsupportedRevision));
  SecurityHandler h;
  if (const Object* em = lookup(encrypt, "EncryptMetadata", resolver))
    if (const bool* b = em->boolean()) h.encrypt_metadata_ = *b;
  std::string o = string("O"), u = string("U");

  if (r >= 5) {
    // U holds a 32-byte hash, an 8-byte salt for the password check and an 8-byte salt for the
    // key.
    if (u.size() < 48) return std::unexpected(CryptError::of(CryptError::Kind::InvalidU));
    std::string ue = string("UE");
    if (ue.size() < 32) return std::unexpected(CryptError::of(CryptError::Kind::InvalidUE));
    std::string_view uv(u);
    std::string check = r == 5 ? sha2(256, std::string(uv.substr(32, 8))) : hash_r6("", uv.substr(32, 8));
    if (check != uv.substr(0, 32))
      return std::unexpected(CryptError::of(CryptError::Kind::PasswordRequired));
    // Uses the second salt, so this key differs from the hash that is stored openly in U.
    std::string intermediate = r == 5 ? sha2(256, std::string(uv.substr(40, 8))) : hash_r6("", uv.substr(40, 8));
    // The intermediate value is only a wrapping key; the file key is the 32 bytes of UE decrypted
    // with it.
    h.key_ = aes_cbc(intermediate, std::string(16, '\0'), std::string_view(ue).substr(0, 32), false);
    h.string_method_ = CryptMethod::Aes256;
    h.stream_method_ = CryptMethod::Aes256;
    // Below V 4 there are no crypt filters and both methods stay at AES-256.
    if (v >= 4) {
      auto sm = filter_method(encrypt, "StmF", resolver);
      auto st = filter_method(encrypt, "StrF", resolver);
      if (!sm) return std::unexpected(sm.error());
      if (!st) return std::unexpected(st.error());
      h.stream_method_ = *sm;
      h.string_method_ = *st;
    }
    return h;
  }

  // Length counts bits. Revision 2 ignores the entry and uses 40, and V 4 or higher fixes 128.
  std::int64_t length_bits = r == 2 ? 40 : integer("Length", 40);
  if (v >= 4) length_bits = 128;
  // The result is 5 to 16 bytes, so it fits in one MD5 digest and the later resize only shortens.
  if (length_bits < 40 || length_bits > 128 || length_bits % 8 != 0)
    return std::unexpected(CryptError::of(CryptError::Kind::InvalidKeyLength));
  std::size_t n = static_cast<std::size_t>(length_bits / 8);
  if (o.size() < 32 || u.size() < 32) return std::unexpected(CryptError::of(CryptError::Kind::InvalidOOrU));
  // The order of the parts is fixed by the format: padding, O, P, the first file identifier, then
  // the metadata marker. A change in order gives another key and the check against U fails.
  std::string seed(reinterpret_cast<const char*>(kPadding), 32);
  seed += o.substr(0, 32);
  // P is usually stored as a negative number; the cast keeps its 32-bit pattern. -4 becomes FC FF
  // FF FF, lowest byte first.
  std::uint32_t p = static_cast<std::uint32_t>(integer("P", 0));
  for (int i = 0; i < 4; ++i) seed.push_back(static_cast<char>((p >> (8 * i)) & 0xFF));
  seed += first_id;
  if (r >= 4 && !h.encrypt_metadata_) seed += std::string(4, '\xFF');
  std::string key = md5(seed);
  if (r >= 3)
    for (int i = 0; i < 50; ++i) key = md5(key.substr(0, n));
  key.resize(n);

  std::string expected;
  if (r == 2) {
    expected = rc4(key, std::string_view(reinterpret_cast<const char*>(kPadding), 32));
    // Revision 2 fills all 32 bytes of U with the encrypted padding, so all of them are compared.
    if (expected != u.substr(0, 32)) return std::unexpected(CryptError::of(CryptError::Kind::PasswordRequired));
  } else {
    std::string x = md5(std::string(reinterpret_cast<const char*>(kPadding), 32) + std::string(first_id));
    x = rc4(key, x);
    for (int i = 1; i <= 19; ++i) {
      // Starts again from the file key in each pass, so the XOR does not build up: a key byte 10
      // hex is 13 hex in pass 3.
      std::string k2 = key;
      for (char& c : k2) c = static_cast<char>(c ^ i);
      x = rc4(k2, x);
    }
    // x is one MD5 digest long, so only the first 16 bytes of U can be compared.
    if (x != u.substr(0, 16)) return std::unexpected(CryptError::of(CryptError::Kind::PasswordRequired));
  }
  h.key_ = key;
  if (v >= 4) {
    auto sm = filter_method(encrypt, "StmF", resolver);
    auto st = filter_method(encrypt, "StrF", resolver);
    if (!sm) return std::unexpected(sm.error());
    if (!st) return std::unexpected(st.error());
    h.stream_method_ = *sm;
    h.string_method_ = *st;
  } else {
    h.stream_method_ = CryptMethod::Rc4;
    h.string_method_ = CryptMethod::Rc4;
  }
  return h;
}

// The caller passes the method, since strings and streams may use different ones. The id must be
// that of the object which holds the data, or the derived key is wrong.
std::expected<std::string, CryptError> SecurityHandler::decrypt(ObjectId id, std::string_view data,
                                                                CryptMethod method) const {
  if (method == CryptMethod::Identity) return std::string(data);
  std::string key = key_;
  if (method != CryptMethod::Aes256) {
    // Appends three bytes of the number and two of the generation, low byte first: object 258,
    // generation 0 adds 02 01 00 00 00.
    std::string seed = key_;
    seed.push_back(static_cast<char>(id.number & 0xFF));
    seed.push_back(static_cast<char>((id.number >> 8) & 0xFF));
    seed.push_back(static_cast<char>((id.number >> 16) & 0xFF));
    seed.push_back(static_cast<char>(id.generation & 0xFF));
    seed.push_back(static_cast<char>((id.generation >> 8) & 0xFF));
    // The fixed suffix gives AES a different key from the one RC4 would get for the same object.
    if (method == CryptMethod::Aes128) seed += "sAlT";
    // The object key is five bytes longer than the file key, up to 16: a 5-byte file key gives 10
    // bytes, a 16-byte one gives 16.
    key = md5(seed).substr(0, std::min<std::size_t>(key_.size() + 5, 16));
  }
  if (method == CryptMethod::Rc4) return rc4(key, data);
  // Empty data has no vector and no padding; it is accepted here because the length check below
  // would refuse it.
  if (data.empty()) return std::string();
  // The data is a 16-byte vector followed by at least one block, since padding always adds one
  // byte or more.
  if (data.size() < 32 || data.size() % 16 != 0)
    return std::unexpected(CryptError::of(CryptError::Kind::InvalidAesLength));
  std::string plain = aes_cbc(key, data.substr(0, 16), data.substr(16), false);
  // The last byte tells how many bytes to remove. 48 input bytes decrypt to 32, and a final 5
  // leaves 27.
  unsigned pad = static_cast<unsigned char>(plain.back());
  if (pad < 1 || pad > 16) return std::unexpected(CryptError::of(CryptError::Kind::InvalidAesPadding));
  // At least 16 bytes were decrypted and pad is at most 16, so the start index cannot wrap below
  // zero.
  for (std::size_t i = plain.size() - pad; i < plain.size(); ++i)
    if (static_cast<unsigned char>(plain[i]) != pad)
      return std::unexpected(CryptError::of(CryptError::Kind::InvalidAesPadding));
  plain.resize(plain.size() - pad);
  return plain;
}

}  // namespace vk::pdf::detail
