// The PDF reader: values, filters against simple encoder twins, cross-reference
// streams with predictors, object streams and the limits it enforces.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <random>
#include <string>

#include "../src/crypt.hpp"
#include "vk/pdf/reader.hpp"

namespace vk::pdf {
namespace {

// A one-revision file with a classic table.
std::string make_pdf(const std::map<int, std::string>& objects, const std::string& trailer = "") {
  std::string out = "%PDF-1.7\n";
  std::map<int, std::size_t> offsets;
  int size = 0;
  for (const auto& [n, body] : objects) {
    // The offset is taken before the object is appended, so it points at the first digit of the
    // object number, where a table entry has to point.
    offsets[n] = out.size();
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    // The size ends as the highest object number plus one, so the table runs from entry 0 up to
    // that object even when the map has gaps.
    size = std::max(size, n + 1);
  }
  std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  for (int n = 1; n < size; ++n) {
    char line[32];
    // Each entry must be exactly 20 bytes, since a classic table is read at a fixed stride: 10
    // digits, a space, 5 digits, a space, the letter, a space and the newline. Numbers absent from
    // the map become free entries, so a test may skip or erase an object.
    if (offsets.count(n)) std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
    else std::snprintf(line, sizeof line, "0000000000 00001 f \n");
    out += line;
  }
  // The root is always object 1, so every map passed in needs that key. The extra trailer text
  // goes just before the closing brackets.
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R " + trailer + ">>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string make_stream(const std::string& dict, const std::string& data) {
  // The length counts the data alone; the newline before endstream lies outside it.
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string deflate(const std::string& in) {
  // compressBound gives the worst-case size for the buffer. compress2 then overwrites size with
  // the bytes really written, and the resize below cuts the string to that.
  uLongf size = compressBound(in.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()), in.size(), 9);
  out.resize(size);
  return out;
}

// Looks up generation 0 only. A missing object records a failure and yields a static null object,
// so the caller's next accessor does not go through a null pointer.
const Object& object(const Document& doc, std::uint32_t n) {
  const Object* o = doc.get(ObjectId{n, 0});
  EXPECT_NE(o, nullptr);
  static const Object kNull;
  return o ? *o : kNull;
}

TEST(PdfReader, ParsesEveryValueKindInStoredOrder) {
  auto doc = read_pdf(make_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                {2, "<< /Z 1 /A -2 /M +3.5 /N .25 /S (a\\(b\\)\\n\\101\\\r\nc) /H <48 6 9> "
                                    "/Nm /A#20B /T true /F false /Nl null /R 1 0 R /Ar [1 [2] << /k 4 >>] >>"}}),
                       {});
  ASSERT_TRUE(doc) << doc.error().message;
  const Dictionary& d = *object(*doc, 2).dictionary();
  std::vector<std::string> keys;
  for (const auto& [k, v] : d.entries) keys.push_back(k);
  // The keys come back in file order, not sorted: Z is stored before A and stays there.
  EXPECT_EQ(keys, (std::vector<std::string>{"Z", "A", "M", "N", "S", "H", "Nm", "T", "F", "Nl", "R", "Ar"}));
  EXPECT_EQ(*d.find("A")->integer(), -2);
  EXPECT_EQ(*d.find("M")->real(), 3.5f);
  EXPECT_EQ(*d.find("N")->real(), 0.25f);
  // The escaped parentheses lose their backslashes, \n becomes a newline, octal 101 is 65 or 'A',
  // and the backslash before CR LF joins the lines and leaves nothing behind.
  EXPECT_EQ(d.find("S")->string()->bytes, "a(b)\nAc");
  // White space between hex digits is skipped, so 48 6 9 reads as the bytes 48 and 69.
  EXPECT_EQ(d.find("H")->string()->bytes, "Hi");
  EXPECT_EQ(d.find("Nm")->name()->bytes, "A B");
  EXPECT_TRUE(*d.find("T")->boolean());
  EXPECT_TRUE(d.find("Nl")->is_null());
  EXPECT_EQ(*d.find("R")->reference(), (ObjectId{1, 0}));
  EXPECT_EQ(d.find("Ar")->array()->size(), 3u);
}

TEST(PdfReader, RealsAreSinglePrecision) {
  auto doc = read_pdf(make_pdf({{1, "<< /Type /Catalog >>"}, {2, "612.3"}}), {});
  ASSERT_TRUE(doc);
  // 612.3 has no exact binary form. Widening the nearest float to double gives this figure,
  // whereas a value kept in double precision would compare as 612.3 and fail.
  EXPECT_EQ(static_cast<double>(*object(*doc, 2).real()), 612.2999877929688);
  // This spells 1e-61, far below the smallest float, so it must read as zero and not as an error.
  std::string tiny = "0." + std::string(60, '0') + "1";
  auto small = read_pdf(make_pdf({{1, "<< >>"}, {2, "[" + tiny + " -" + tiny + "]"}}), {});
  ASSERT_TRUE(small) << small.error().message;
  EXPECT_EQ(*(*object(*small, 2).array())[0].real(), 0.0f);
  // This is about 1e60, above the largest float of about 3.4e38. Overflow refuses the file, unlike
  // the underflow above, and no infinity is stored.
  std::string huge = "1" + std::string(60, '0') + ".5";
  EXPECT_FALSE(read_pdf(make_pdf({{1, "<< >>"}, {2, huge}}), {}));
}

TEST(PdfReader, RefusesWhatItCannotReadExactly) {
  const std::vector<std::string> bad = {
      make_pdf({{1, "<< /A 1 /A 2 >>"}}),              // duplicate key
      make_pdf({{1, "<< /A 1 "}}),                     // unterminated
      make_pdf({{1, "99999999999999999999"}}),         // integer overflow
      make_pdf({{1, "<< /Length 5 >>\nstream\nab\nendstream"}}),  // wrong length
      make_pdf({{1, "(unterminated"}}),
      make_pdf({{1, "<zz>"}}),
      "%PDF-1.7\nno cross-reference at all",
      "not a pdf",
  };
  for (const std::string& data : bad) {
    auto doc = read_pdf(data, {});
    EXPECT_FALSE(doc) << data;
    // The error is read only when there is no document, so a case that is wrongly accepted is
    // reported and the loop goes on to the next one.
    if (!doc) {
      EXPECT_EQ(doc.error().kind, ReaderErrorKind::Malformed);
    }
  }
}

TEST(PdfReader, NestingLimitIsEnforcedWhileParsing) {
  // 129 nested arrays are the deepest accepted here and 130 the first refused. Both strings are
  // balanced, so only the depth can make the second one fail.
  std::string ok(129, '['), bad(130, '[');
  ok += std::string(129, ']');
  bad += std::string(130, ']');
  EXPECT_TRUE(read_pdf(make_pdf({{1, "<< >>"}, {2, ok}}), {}));
  auto refused = read_pdf(make_pdf({{1, "<< >>"}, {2, bad}}), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ReaderErrorKind::DepthLimit);
  // An unbalanced flood stops at the limit, not at the end of the data.
  auto flood = read_pdf(make_pdf({{1, "<< >>"}, {2, std::string(1 << 20, '[')}}), {});
  ASSERT_FALSE(flood);
  EXPECT_EQ(flood.error().kind, ReaderErrorKind::DepthLimit);
}

TEST(PdfReader, ObjectLimitIsEnforcedWhileLoading) {
  std::map<int, std::string> objects;
  // Null objects count towards the limit like others. Ten of them pass with a limit of 10,
  // although the table then has 11 entries, so the free entry 0 is not counted as an object.
  for (int n = 1; n <= 11; ++n) objects[n] = "null";
  ReaderLimits limits;
  limits.max_objects = 10;
  auto refused = read_pdf(make_pdf(objects), limits);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ReaderErrorKind::ObjectLimit);
  objects.erase(11);
  EXPECT_TRUE(read_pdf(make_pdf(objects), limits));
}

TEST(PdfReader, ValueAndEntryLimitsAreEnforcedWhileReading) {
  ReaderLimits limits;
  limits.max_values = 6;  // catalog dictionary and its value, the array and its three elements
  EXPECT_TRUE(read_pdf(make_pdf({{1, "<< /A 1 >>"}, {2, "[1 2 3]"}}), limits));
  // The fourth element is the seventh value. The count runs across the whole file, since neither
  // object exceeds six on its own.
  auto refused = read_pdf(make_pdf({{1, "<< /A 1 >>"}, {2, "[1 2 3 4]"}}), limits);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ReaderErrorKind::ValueLimit);
  limits = {};
  // Here entry 0 does count: two objects make three table entries and pass, and a third object
  // makes four.
  limits.max_xref_entries = 3;
  EXPECT_TRUE(read_pdf(make_pdf({{1, "<< >>"}, {2, "null"}}), limits));
  EXPECT_FALSE(read_pdf(make_pdf({{1, "<< >>"}, {2, "null"}, {3, "null"}}), limits));
}

TEST(PdfReader, DecodeBudgetIsCumulative) {
  // One stream decodes to 600 bytes and fits the budget of 1000. Two need 1200 and fail, although
  // each fits alone. The refusal comes from read_pdf because streams are decoded once as a check
  // while loading.
  std::string chunk = deflate(std::string(600, 'x'));
  std::map<int, std::string> objects{{1, "<< >>"}, {2, make_stream("/Filter /FlateDecode", chunk)}};
  ReaderLimits limits;
  limits.max_decoded_bytes = 1000;
  EXPECT_TRUE(read_pdf(make_pdf(objects), limits));
  objects[3] = make_stream("/Filter /FlateDecode", chunk);
  auto refused = read_pdf(make_pdf(objects), limits);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ReaderErrorKind::DecodedLimit);
  // Streams with filters the reader does not decode are kept as stored.
  objects.erase(3);
  // The 5000 stored bytes are far over the 1000-byte budget, yet the file loads, so undecoded data
  // is not charged to it. Object 3 is now a gap and gets a free entry.
  objects[4] = make_stream("/Filter /DCTDecode", std::string(5000, 'j'));
  EXPECT_TRUE(read_pdf(make_pdf(objects), limits));
}

// ---------------------------------------------------------------- filters and their encoder twins

std::string hex_encode(const std::string& in) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : in) {
    out += digits[c >> 4];
    out += digits[c & 15];
    // The spaces make the decoder skip white space inside the data. Digits are added in pairs, so
    // the first space comes after 7 bytes (14 digits) and later ones after every 3 bytes, never
    // inside a pair.
    if (out.size() % 7 == 0) out += ' ';
  }
  return out + ">";
}

std::string ascii85_encode(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 4) {
    std::size_t n = std::min<std::size_t>(4, in.size() - i);
    std::uint32_t v = 0;
    // A short last group is padded with zero bytes on the right, so its real bytes stay in the
    // high positions.
    for (std::size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(in[i + k]) : 0);
    // The short form stands for four zero bytes, so a partial group of zeros has to be written out
    // or it would decode too long.
    if (v == 0 && n == 4) {
      out += 'z';
      continue;
    }
    char group[5];
    for (int k = 4; k >= 0; --k) {
      // Division yields the lowest digit first, so the group is filled from the back.
      group[k] = static_cast<char>('!' + v % 85);
      v /= 85;
    }
    // A group of n bytes is written as n + 1 characters. For the single byte 'a' the value is
    // 0x61000000, its first two base-85 digits are 31 and 14, and the output is "@/".
    out.append(group, n + 1);
  }
  return out + "~>";
}

std::string run_length_encode(const std::string& in) {
  // Literal runs only, in chunks of up to 128 bytes, plus one repeat run per
  // stretch of equal bytes of length 3 or more.
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t same = 1;
    while (i + same < in.size() && in[i + same] == in[i] && same < 128) ++same;
    if (same >= 3) {
      // A repeat run stores 257 minus its length: 3 gives 254 and 128 gives 129. The cap of 128 on
      // same keeps this byte from reaching 128, which marks the end of the data.
      out += static_cast<char>(257 - same);
      out += in[i];
      i += same;
      continue;
    }
    // A literal chunk takes the next 128 bytes without looking for repeats inside it, so a repeat
    // is only found where a chunk ends. Its length byte is n - 1, from 0 to 127.
    std::size_t n = std::min<std::size_t>(128, in.size() - i);
    out += static_cast<char>(n - 1);
    out += in.substr(i, n);
    i += n;
  }
  return out + static_cast<char>(128);
}

// A plain LZW encoder (early change on) with a map of strings.
std::string lzw_encode(const std::string& in) {
  std::map<std::string, int> table;
  for (int i = 0; i < 256; ++i) table[std::string(1, static_cast<char>(i))] = i;
  // Codes 256 and 257 are the clear and end codes, so the first string added gets 258.
  int next = 258, width = 9;
  std::string out;
  std::uint64_t bits = 0;
  int nbits = 0;
  auto put = [&](int code) {
    // Codes are packed with the highest bit first. Only the low nbits bits are still pending; bits
    // already written stay above them and are masked off on output. At most 7 bits wait from one
    // call to the next.
    bits = bits << width | static_cast<std::uint64_t>(code);
    nbits += width;
    while (nbits >= 8) {
      out += static_cast<char>((bits >> (nbits - 8)) & 0xFF);
      nbits -= 8;
    }
  };
  // The stream opens with a clear code, so the decoder starts from a fresh table.
  put(256);
  std::string w;
  for (char c : in) {
    std::string wc = w + c;
    if (table.count(wc)) {
      w = wc;
      continue;
    }
    // The longest known string is written, and that string plus the next byte becomes a new entry.
    // w cannot be empty here, because every single byte is in the table.
    put(table[w]);
    if (next < 4096) table[wc] = next++;
    // Once 4095 is assigned the 12-bit codes are used up. The clear code must go out at the old
    // width, before the table and width are reset.
    if (next + 1 > 4096) {
      put(256);
      table.clear();
      for (int i = 0; i < 256; ++i) table[std::string(1, static_cast<char>(i))] = i;
      next = 258;
      width = 9;
    } else if (next + 1 > (1 << width)) {
      // After code 511 is stored, next is 512, and 513 > 512 widens the codes to 10 bits. The
      // decoder is one entry behind and has only stored 510 at this point, which is what early
      // change means.
      ++width;
    }
    // The byte that broke the match has not been written yet, so it starts the next string.
    w = std::string(1, c);
  }
  // w is empty only for empty input, whose output is then just the clear and end codes.
  if (!w.empty()) put(table[w]);
  put(257);
  // The leftover bits move to the top of the last byte, with zeros below them.
  if (nbits > 0) out += static_cast<char>((bits << (8 - nbits)) & 0xFF);
  return out;
}

std::string sample(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  // About a quarter of the bytes are arbitrary and the rest are a, b or c, which gives the
  // encoders both repeats and high byte values. The generator's sequence is fixed by the C++
  // standard, so a seed gives the same text everywhere.
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(rng() % 4 == 0 ? rng() % 256 : 'a' + rng() % 3);
  return s;
}

// Sends the data through a whole file, so both the check at load and decode_stream see it. After a
// failure it returns an empty string, but the failure is already recorded, so a caller expecting
// empty text cannot hide it.
std::string decoded(const std::string& dict, const std::string& data) {
  auto doc = read_pdf(make_pdf({{1, "<< >>"}, {2, make_stream(dict, data)}}), {});
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().message);
  if (!doc) return {};
  auto out = decode_stream(*object(*doc, 2).stream(), 1 << 24);
  EXPECT_TRUE(out) << (out ? "" : out.error().message);
  return out ? *out : std::string();
}

TEST(PdfFilters, DecodersAgreeWithEncoderTwins) {
  // Lengths 1 to 5 cover each partial base-85 group. With so many random bytes, 20000 are enough
  // to fill the LZW table and force a clear code in mid-stream.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 127u, 300u, 5000u, 20000u}) {
    std::string plain = sample(n, static_cast<unsigned>(n));
    EXPECT_EQ(decoded("/Filter /ASCIIHexDecode", hex_encode(plain)), plain) << n;
    EXPECT_EQ(decoded("/Filter /ASCII85Decode", ascii85_encode(plain)), plain) << n;
    EXPECT_EQ(decoded("/Filter /RunLengthDecode", run_length_encode(plain)), plain) << n;
    EXPECT_EQ(decoded("/Filter /LZWDecode", lzw_encode(plain)), plain) << n;
    EXPECT_EQ(decoded("/Filter /FlateDecode", deflate(plain)), plain) << n;
    // Filters are undone in array order, so the encoders nest the other way round: deflate first,
    // then hex.
    EXPECT_EQ(decoded("/Filter [/ASCIIHexDecode /FlateDecode]", hex_encode(deflate(plain))), plain) << n;
  }
}

TEST(PdfFilters, PngPredictorsOfEveryRowType) {
  const std::size_t columns = 5, rows = 12, bpp = 3, row = columns * bpp;
  std::string plain = sample(rows * row, 7);
  std::string encoded;
  std::string prior(row, '\0');
  for (std::size_t r = 0; r < rows; ++r) {
    // Twelve rows cycle through types 0 to 4, so each type occurs at least twice and below a row
    // of real data.
    int type = static_cast<int>(r % 5);
    encoded += static_cast<char>(type);
    for (std::size_t i = 0; i < row; ++i) {
      int x = static_cast<unsigned char>(plain[r * row + i]);
      // a is the same component one pixel to the left, b the byte above and c the one above a.
      // Positions outside the image count as 0. They come from the plain bytes, because the
      // decoder predicts from bytes it has already restored.
      int a = i >= bpp ? static_cast<unsigned char>(plain[r * row + i - bpp]) : 0;
      int b = static_cast<unsigned char>(prior[i]);
      int c = i >= bpp ? static_cast<unsigned char>(prior[i - bpp]) : 0;
      int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // Ties go to a, then b, then c, and the decoder must use the same order. With a = 10, b = 20
      // and c = 12, p is 18, the distances are 8, 2 and 6, and b is chosen.
      int paeth = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
      int pred[] = {0, a, b, (a + b) / 2, paeth};
      encoded += static_cast<char>((x - pred[type]) & 0xFF);
    }
    prior = plain.substr(r * row, row);
  }
  // The bit depth is left at its default of 8, so 3 colours and 5 columns give the 15-byte rows
  // built above, each led by its type byte.
  EXPECT_EQ(decoded("/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /Columns 5 >>", deflate(encoded)),
            plain);
}

TEST(PdfFilters, MalformedDataFails) {
  // The run-length case promises 6 literal bytes (5 + 1) but holds two, and 'v' lies just past
  // 'u', the last base-85 digit.
  std::map<std::string, std::string> cases = {
      {"/Filter /FlateDecode", "not zlib"},
      {"/Filter /ASCIIHexDecode", "zz>"},
      {"/Filter /ASCII85Decode", "v~>"},
      {"/Filter /RunLengthDecode", std::string(1, '\x05') + "ab"},
      {"/Filter /JBIG2Decode /DecodeParms << >>", "x"},
  };
  for (const auto& [dict, data] : cases) {
    Stream s;
    auto doc = read_pdf(make_pdf({{1, "<< >>"}, {2, make_stream(dict, data)}}), {});
    if (!doc) continue;  // refused at load by the check decode
    EXPECT_FALSE(decode_stream(*object(*doc, 2).stream(), 1 << 20)) << dict;
  }
}

// ---------------------------------------------------------------- cross-reference streams and object streams

TEST(PdfFilters, DecodeStreamNamesTheBudgetKind) {
  auto doc = read_pdf(make_pdf({{1, "<< >>"}, {2, make_stream("/Filter /ASCIIHexDecode", "414243>")}}), {});
  ASSERT_TRUE(doc) << doc.error().message;
  // The limit is inclusive: three decoded bytes pass with a limit of 3 and fail with 2.
  EXPECT_EQ(*decode_stream(*object(*doc, 2).stream(), 3), "ABC");
  auto over = decode_stream(*object(*doc, 2).stream(), 2);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, ReaderErrorKind::DecodedLimit);
  // The load check is switched off so that the bad digit G gets as far as decode_stream, whose own
  // error kind is the one under test.
  auto bad = read_pdf(make_pdf({{1, "<< >>"}, {2, make_stream("/Filter /ASCIIHexDecode", "4G>")}}),
                      ReaderLimits{.check_stream_filters = false});
  ASSERT_TRUE(bad) << bad.error().message;
  auto malformed = decode_stream(*object(*bad, 2).stream(), 1 << 20);
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error().kind, ReaderErrorKind::Malformed);
}

TEST(PdfCrypt, HandlerRefusalsNameTheirKind) {
  using detail::CryptError;
  using detail::SecurityHandler;
  using K = CryptError::Kind;
  Dictionary other;
  other.set("Filter", make_name("Custom"));
  // The dictionary holds nothing but the filter name, so the handler must be judged before the
  // missing entries are.
  EXPECT_EQ(SecurityHandler::open(other, "", nullptr).error(), CryptError::of(K::UnsupportedHandler));
  Dictionary revision;
  revision.set("Filter", make_name("Standard"));
  revision.set("R", Object{std::int64_t{7}});
  // The revision is likewise checked ahead of O and U, which are absent here too.
  EXPECT_EQ(SecurityHandler::open(revision, "", nullptr).error(), CryptError::of(K::UnsupportedRevision));
  // The copy keeps the Standard filter. With the supported revision 3, opening gets as far as the
  // missing O and U entries.
  Dictionary short_entries = revision.clone();
  short_entries.set("R", Object{std::int64_t{3}});
  EXPECT_EQ(SecurityHandler::open(short_entries, "", nullptr).error(), CryptError::of(K::InvalidOOrU));

  const std::pair<CryptError, const char*> texts[] = {
      {CryptError::of(K::FilterNameNotName), "crypt filter name must be a name"},
      {CryptError::undefined_filter("Std CF"), "crypt filter /Std#20CF is not defined"},
      {CryptError::of(K::UnsupportedMethod), "crypt filter method is not supported"},
      {CryptError::of(K::UnsupportedHandler), "only the standard security handler is supported"},
      {CryptError::of(K::UnsupportedRevision), "security handler revision is not supported"},
      {CryptError::of(K::InvalidU), "security handler U entry is invalid"},
      {CryptError::of(K::InvalidUE), "security handler UE entry is invalid"},
      {CryptError::of(K::PasswordRequired), "the document requires a password"},
      {CryptError::of(K::InvalidKeyLength), "security handler key length is invalid"},
      {CryptError::of(K::InvalidOOrU), "security handler O or U entry is invalid"},
      {CryptError::of(K::InvalidAesLength), "AES-encrypted data has an invalid length"},
      {CryptError::of(K::InvalidAesPadding), "AES-encrypted data has invalid padding"},
  };
  // The texts are compared in full. A space in a filter name is shown as #20, as a PDF name would
  // spell it, while filter() gives back the plain name.
  for (const auto& [error, text] : texts) EXPECT_EQ(error.message(), text);
  EXPECT_EQ(CryptError::undefined_filter("StdCF").filter().bytes, "StdCF");
}

TEST(PdfReader, XrefStreamWithPredictorAndObjectStream) {
  // Objects 1 and 2 live in object stream 3; object 4 is the xref stream.
  std::string catalog = "<< /Type /Catalog /Pages 2 0 R >> ";
  // The header pairs each object number with its offset from /First. The catalog text is 34 bytes,
  // so the header is "1 0 2 34 " and /First is 9.
  std::string header = "1 0 2 " + std::to_string(catalog.size()) + " ";
  std::string body = catalog + "<< /Type /Pages /Kids [] /Count 0 >>";
  std::string objstm_data = header + body;
  std::string out = "%PDF-1.5\n";
  std::size_t objstm_at = out.size();
  out += "3 0 obj\n" + make_stream("/Type /ObjStm /N 2 /First " + std::to_string(header.size()) +
                                       " /Filter /FlateDecode", deflate(objstm_data)) + "\nendobj\n";
  std::size_t xref_at = out.size();
  // Rows of W [1 2 1] with the PNG Up predictor, Columns 4.
  auto row = [](int type, unsigned f2, int f3) {
    // The middle field has two bytes, high byte first, so both offsets must stay below 65536.
    return std::string{static_cast<char>(type), static_cast<char>(f2 >> 8), static_cast<char>(f2 & 0xFF),
                       static_cast<char>(f3)};
  };
  // The rows describe objects 0 to 4 in order. Type 0 is free, type 2 holds the containing
  // stream's number and the index inside it, and type 1 holds a byte offset and a generation.
  std::vector<std::string> rows = {row(0, 0, 0), row(2, 3, 0), row(2, 3, 1),
                                   row(1, static_cast<unsigned>(objstm_at), 0),
                                   row(1, static_cast<unsigned>(xref_at), 0)};
  std::string predicted, prior(4, '\0');
  for (const std::string& r : rows) {
    predicted += '\x02';
    // Up stores the difference from the row above, modulo 256. The row for object 2 differs from
    // that of object 1 only in its index, so it becomes 0 0 0 1.
    for (int i = 0; i < 4; ++i) predicted += static_cast<char>(r[i] - prior[i]);
    prior = r;
  }
  out += "4 0 obj\n" + make_stream("/Type /XRef /Size 5 /W [1 2 1] /Root 1 0 R /Filter /FlateDecode "
                                   "/DecodeParms << /Predictor 12 /Columns 4 >>", deflate(predicted)) + "\nendobj\n";
  out += "startxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
  auto doc = read_pdf(out, {});
  ASSERT_TRUE(doc) << doc.error().message;
  // Objects 1 to 4 are counted, including the object stream and the cross-reference stream; the
  // free entry 0 is not.
  EXPECT_EQ(doc->objects.size(), 4u);
  EXPECT_EQ(doc->xref_offset, xref_at);
  EXPECT_TRUE(object(*doc, 1).dictionary()->find("Type")->is_name("Catalog"));
  EXPECT_EQ(*object(*doc, 2).dictionary()->find("Count")->integer(), 0);
  ASSERT_NE(doc->catalog(), nullptr);
  EXPECT_EQ(doc->version, "1.5");
}

TEST(PdfReader, NewestRevisionWins) {
  std::string first = make_pdf({{1, "<< /Type /Catalog /V 1 >>"}});
  // Skips "startxref" and its newline, 10 characters, to read the first table's offset for /Prev.
  std::size_t prev = std::stoul(first.substr(first.rfind("startxref") + 10));
  std::size_t at = first.size();
  first += "1 0 obj\n<< /Type /Catalog /V 2 >>\nendobj\n";
  std::size_t xref = first.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
  // The new section covers object 1 only. The trailer's /Prev leads to the older table, which
  // lists the same object, so the test fails if the older entry replaces the newer one.
  first += std::string("xref\n1 1\n") + entry + "trailer\n<< /Size 2 /Root 1 0 R /Prev " + std::to_string(prev) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  auto doc = read_pdf(first, {});
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ(*object(*doc, 1).dictionary()->find("V")->integer(), 2);
  EXPECT_EQ(doc->xref_offset, xref);
}

}  // namespace
}  // namespace vk::pdf
