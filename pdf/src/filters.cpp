// FlateDecode, LZWDecode, ASCIIHexDecode, ASCII85Decode and RunLengthDecode,
// with PNG and TIFF predictors. Every decoder writes through one bounded
// sink, so a stream that expands past its budget stops at the budget.
#include "filters.hpp"

#include <zlib.h>

#include <vector>

#include "syntax.hpp"
#include "vk/pdf/reader.hpp"

namespace vk::pdf::detail {

namespace {

// Decodes stream data by running it through the filters its dictionary names, in order, each
// taking the previous one's output. decode_filters gathers the filters and their parameters, hands
// each decoder the budget still unspent, and adds its output size to a running total. Flate and
// LZW output then passes through unpredict, which undoes the row prediction read_predictor
// describes. Failures travel back as DecodeError values that keep malformed data apart from an
// exhausted budget. Nothing is shared between calls; the state lives in locals.
std::unexpected<DecodeError> bad(std::string message) {
  return std::unexpected(DecodeError{DecodeFailure::Malformed, std::move(message)});
}
std::unexpected<DecodeError> over_budget() {
  return std::unexpected(DecodeError{DecodeFailure::Budget, "decoded stream output exceeds the decompression limit"});
}

// Output with a hard cap.
struct Sink {
  std::string out;
  // Limit in bytes. put and append refuse to pass it, so out.size() never exceeds cap and the
  // subtraction cap - out.size() cannot wrap.
  std::uint64_t cap;
  bool put(char c) {
    if (out.size() >= cap) return false;
    out.push_back(c);
    return true;
  }
  // All or nothing: a piece that does not fit whole leaves the output as it was.
  bool append(std::string_view s) {
    if (s.size() > cap - out.size()) return false;
    out.append(s);
    return true;
  }
};

// Inflates `in`, appending to `out` when given; returns the output size.
// Without `out` only the size is learned (the load-time check of a stream).
std::expected<std::uint64_t, DecodeError> inflate_into(std::string_view in, std::uint64_t cap, std::string* out) {
  // Writers store an empty page content as a zero-length FlateDecode stream.
  if (in.empty()) return 0;
  // Zeroed because inflateInit reads the allocator and input fields; null allocators select zlib's
  // own. Once it succeeds, every exit must call inflateEnd or the inflate state leaks.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return bad("zlib initialisation failed");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::uint64_t produced = 0;
  char chunk[65536];
  while (true) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    int rc = inflate(&z, Z_NO_FLUSH);
    std::size_t got = sizeof chunk - z.avail_out;
    // Tested before the chunk is counted or stored, so produced stays at or below cap and the
    // subtraction cannot wrap. A stream may therefore fill the budget exactly.
    if (got > cap - produced) {
      inflateEnd(&z);
      return over_budget();
    }
    produced += got;
    if (out) out->append(chunk, got);
    // Only the end marker of the zlib stream counts as success; bytes after it are ignored.
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) {
      inflateEnd(&z);
      // zlib sets msg for corrupt data but not when it merely runs out of input, hence the
      // fallback text.
      return bad(std::string("FlateDecode data is invalid: ") + (z.msg ? z.msg : "truncated stream"));
    }
    if (z.avail_in == 0 && got == 0) {
      inflateEnd(&z);
      return bad("FlateDecode data is invalid: truncated stream");
    }
  }
  inflateEnd(&z);
  return produced;
}

std::expected<std::string, DecodeError> flate(std::string_view in, std::uint64_t cap) {
  std::string out;
  auto n = inflate_into(in, cap, &out);
  if (!n) return std::unexpected(n.error());
  return out;
}

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Joins digits in pairs, high half first, skipping white space and stopping at '>' or at the end
// of the input. pending holds an unpaired high digit, or -1 when there is none.
std::expected<std::string, DecodeError> ascii_hex(std::string_view in, std::uint64_t cap) {
  Sink sink{{}, cap};
  int pending = -1;
  for (unsigned char c : in) {
    if (c == '>') break;
    if (is_white(c)) continue;
    int v = hex_digit(c);
    if (v < 0) return bad("ASCIIHexDecode data is invalid");
    if (pending < 0) {
      pending = v;
    } else {
      if (!sink.put(static_cast<char>(pending * 16 + v))) return over_budget();
      pending = -1;
    }
  }
  // A lone last digit counts as if a 0 followed it: "414>" gives the bytes 0x41 and 0x40.
  if (pending >= 0 && !sink.put(static_cast<char>(pending * 16))) return over_budget();
  return std::move(sink.out);
}

std::expected<std::string, DecodeError> ascii85(std::string_view in, std::uint64_t cap) {
  Sink sink{{}, cap};
  std::uint32_t group[5];
  int n = 0;
  // 0: written, 1: the group is out of range, 2: over budget.
  auto flush = [&](int count) -> int {
    // 64 bits are needed because five digits reach 85^5 - 1 = 4437053124, which is above
    // UINT32_MAX.
    std::uint64_t v = 0;
    // Missing digits of a short group are filled with 84, the highest digit, so that the truncated
    // value still yields the right leading bytes. "5l" has digits 20 and 75; padded, it gives
    // 1090685999, whose top byte is 65, the letter A.
    for (int i = 0; i < 5; ++i) v = v * 85 + (i < count ? group[i] : 84);
    if (v > UINT32_MAX) return 1;
    // A group of count digits carries count - 1 bytes, taken from the most significant end.
    for (int i = 0; i < count - 1; ++i)
      if (!sink.put(static_cast<char>((v >> (24 - 8 * i)) & 0xFF))) return 2;
    return 0;
  };
  std::size_t i = 0;
  if (in.substr(0, 2) == "<~") i = 2;
  for (; i < in.size(); ++i) {
    unsigned char c = in[i];
    if (is_white(c)) continue;
    if (c == '~') break;
    // 'z' abbreviates four zero bytes and is valid only between groups; inside one it fails the
    // range check below, as it lies above 'u'.
    if (c == 'z' && n == 0) {
      if (!sink.append(std::string_view("\0\0\0\0", 4))) return over_budget();
      continue;
    }
    if (c < '!' || c > 'u') return bad("ASCII85Decode data is invalid");
    group[n++] = c - '!';
    if (n == 5) {
      if (int r = flush(5); r != 0) return r == 2 ? over_budget() : bad("ASCII85Decode data is invalid");
      n = 0;
    }
  }
  // One leftover digit cannot describe even a single byte, so it is an error, while two to four
  // digits give one to three bytes.
  if (n == 1) return bad("ASCII85Decode data is invalid");
  if (n > 1) {
    if (int r = flush(n); r != 0) return r == 2 ? over_budget() : bad("ASCII85Decode data is invalid");
  }
  return std::move(sink.out);
}

// Reads a length byte, then its data. Values 0 to 127 copy the next len + 1 bytes, 129 to 255
// repeat the next byte 257 - len times, and 128 ends the data. For example 2 copies three bytes
// and 254 repeats one byte three times. Input that ends without a 128 is accepted.
std::expected<std::string, DecodeError> run_length(std::string_view in, std::uint64_t cap) {
  Sink sink{{}, cap};
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char len = in[i++];
    if (len == 128) break;
    if (len < 128) {
      std::size_t count = len + 1u;
      if (i + count > in.size()) return bad("RunLengthDecode data is invalid");
      if (!sink.append(in.substr(i, count))) return over_budget();
      i += count;
    } else {
      if (i >= in.size()) return bad("RunLengthDecode data is invalid");
      std::size_t count = 257u - len;
      if (count > cap - sink.out.size()) return over_budget();
      sink.out.append(count, in[i++]);
    }
  }
  return std::move(sink.out);
}

std::expected<std::string, DecodeError> lzw(std::string_view in, std::uint64_t cap, bool early_change) {
  Sink sink{{}, cap};
  // Dictionary entries as (prefix index, last byte, length); strings are
  // rebuilt backwards into a scratch buffer.
  struct Entry {
    // Index of the entry for all but the last byte, or -1 where a chain ends.
    std::int32_t prefix;
    unsigned char last;
    std::uint32_t length;
  };
  std::vector<Entry> table;
  auto reset = [&] {
    table.clear();
    for (int i = 0; i < 256; ++i) table.push_back({-1, static_cast<unsigned char>(i), 1});
    // The two control codes occupy slots so that the first learned string gets code 258. Their
    // length is 0 and they are never emitted.
    table.push_back({-1, 0, 0});  // 256 clear
    table.push_back({-1, 0, 0});  // 257 end of data
  };
  reset();
  int width = 9;
  std::uint64_t bits = 0;
  int nbits = 0;
  std::size_t pos = 0;
  // Code emitted last, or -1 at the start and after a clear, when there is no string yet to
  // extend.
  std::int32_t previous = -1;
  std::string scratch;
  auto emit = [&](std::int32_t code) -> bool {
    scratch.assign(table[code].length, '\0');
    // Prefix links run from the last byte to the first, so the buffer is sized from the stored
    // length and filled from its end.
    for (std::int32_t c = code, k = static_cast<std::int32_t>(table[code].length) - 1; c >= 0; c = table[c].prefix, --k)
      scratch[k] = static_cast<char>(table[c].last);
    return sink.append(scratch);
  };
  auto first_byte = [&](std::int32_t code) {
    while (table[code].prefix >= 0) code = table[code].prefix;
    return table[code].last;
  };
  while (true) {
    while (nbits < width && pos < in.size()) {
      // Codes are packed most significant bit first. Bits already used are left above nbits and
      // masked off when a code is extracted; shifting them out of the 64-bit value does no harm.
      bits = (bits << 8) | static_cast<unsigned char>(in[pos++]);
      nbits += 8;
    }
    // Too few bits for another code ends the data normally, so the end code 257 is optional.
    if (nbits < width) break;
    std::int32_t code = static_cast<std::int32_t>((bits >> (nbits - width)) & ((1u << width) - 1));
    nbits -= width;
    if (code == 256) {
      reset();
      width = 9;
      previous = -1;
      continue;
    }
    if (code == 257) break;
    if (previous < 0) {
      // Just after a reset there are only single bytes to refer to, and nothing is learned from
      // the first code.
      if (code > 255) return bad("LZWDecode data is invalid");
      if (!emit(code)) return over_budget();
      previous = code;
      continue;
    }
    std::int32_t size = static_cast<std::int32_t>(table.size());
    if (code > size) return bad("LZWDecode data is invalid");
    // A code equal to the table size names the entry about to be added: the previous string plus
    // its own first byte. With codes 97 then 258, entry 258 becomes "aa" and is emitted at once.
    // This is why the entry is pushed before emit runs.
    unsigned char head = code == size ? first_byte(previous) : first_byte(code);
    // Codes have at most 12 bits, so the table stops growing at 4096 entries and decoding goes on
    // with those it has until a clear code.
    if (size < 4096) table.push_back({previous, head, table[previous].length + 1});
    if (!emit(code)) return over_budget();
    previous = code;
    // With early change the width grows one entry sooner: 10-bit codes start at 511 entries
    // instead of 512. The wrong setting misaligns every later code.
    std::int32_t next = static_cast<std::int32_t>(table.size()) + (early_change ? 1 : 0);
    if (next >= 4096) width = 12;
    else if (next >= 2048) width = 12;
    else if (next >= 1024) width = 11;
    else if (next >= 512) width = 10;
  }
  return std::move(sink.out);
}

struct Predictor {
  std::int64_t predictor = 1;
  std::int64_t colors = 1;
  std::int64_t bits = 8;
  std::int64_t columns = 1;
};

// Reverses the prediction row by row. Predictor 1 passes the data through, 2 adds the component to
// the left, and 10 to 15 are handled alike, since each PNG row starts with a byte naming its own
// method.
std::expected<std::string, DecodeError> unpredict(std::string in, const Predictor& p) {
  // Empty data has no rows; returning early also keeps a huge declared row
  // width from sizing any buffer.
  if (p.predictor == 1 || in.empty()) return in;
  // These limits run before the multiplication below and keep a row to at most 2^33 bits, or 1
  // GiB.
  if (p.colors < 1 || p.colors > 32 || p.columns < 1 || p.columns > (1 << 24) ||
      !(p.bits == 1 || p.bits == 2 || p.bits == 4 || p.bits == 8 || p.bits == 16))
    return bad("predictor parameters are invalid");
  std::uint64_t row_bits = static_cast<std::uint64_t>(p.colors * p.bits) * static_cast<std::uint64_t>(p.columns);
  // Rows are padded to whole bytes: 10 columns of one 1-bit component are 10 bits and take 2
  // bytes.
  std::size_t row = static_cast<std::size_t>((row_bits + 7) / 8);
  std::size_t bpp = static_cast<std::size_t>(std::max<std::int64_t>(1, p.colors * p.bits / 8));
  if (p.predictor == 2) {
    if (p.bits != 8) return bad("TIFF predictor supports 8 bits per component only");
    if (in.size() % row != 0) return bad("predicted data ends inside a row");
    // Works left to right in place, because each sum needs the neighbour already restored. With
    // three colours, 10 20 30 1 1 1 becomes 10 20 30 11 21 31.
    for (std::size_t r = 0; r < in.size(); r += row)
      for (std::size_t i = bpp; i < row; ++i) in[r + i] = static_cast<char>(in[r + i] + in[r + i - bpp]);
    return in;
  }
  if (p.predictor < 10 || p.predictor > 15) return bad("predictor is not supported");
  // The extra byte per row is the method byte, which is not copied to the output.
  if (in.size() % (row + 1) != 0) return bad("predicted data ends inside a row");
  std::string out;
  out.reserve(in.size() / (row + 1) * row);
  // The row above the first one counts as all zeros.
  std::vector<unsigned char> prior(row, 0), cur(row);
  for (std::size_t r = 0; r < in.size(); r += row + 1) {
    unsigned char type = in[r];
    for (std::size_t i = 0; i < row; ++i) {
      unsigned char x = in[r + 1 + i];
      // a is the restored byte to the left, b the one above and c the one above left; positions
      // left of the row count as 0.
      unsigned a = i >= bpp ? cur[i - bpp] : 0;
      unsigned b = prior[i];
      unsigned c = i >= bpp ? prior[i - bpp] : 0;
      unsigned v;
      switch (type) {
        case 0: v = x; break;
        case 1: v = x + a; break;
        case 2: v = x + b; break;
        case 3: v = x + ((a + b) / 2); break;
        case 4: {
          // Paeth: picks whichever of a, b and c lies nearest to a + b - c, with ties going to a,
          // then b. For a = 10, b = 20, c = 12 the distances are 8, 2 and 6, so b is used.
          int pa = std::abs(static_cast<int>(b) - static_cast<int>(c));
          int pb = std::abs(static_cast<int>(a) - static_cast<int>(c));
          int pc = std::abs(static_cast<int>(a) + static_cast<int>(b) - 2 * static_cast<int>(c));
          unsigned pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          v = x + pred;
          break;
        }
        default:
          return bad("PNG predictor row type is invalid");
      }
      // Sums are kept modulo 256, as the prediction requires.
      cur[i] = static_cast<unsigned char>(v);
    }
    out.append(reinterpret_cast<const char*>(cur.data()), row);
    // Makes the restored row the next one's prior. The old contents left in cur do no harm,
    // because a is read only from positions already rewritten.
    std::swap(prior, cur);
  }
  return out;
}

const Object& follow(const Object& value, const Document* document) {
  return document ? document->resolve(value) : value;
}

std::expected<Predictor, DecodeError> read_predictor(const Object* parms, const Document* document) {
  Predictor p;
  if (!parms) return p;
  const Object& resolved = follow(*parms, document);
  if (resolved.is_null()) return p;
  const Dictionary* d = resolved.dictionary();
  if (!d) return bad("DecodeParms must be a dictionary");
  // Leaves the default in place when the key is absent, and fails only when a value is present but
  // is not an integer.
  auto get = [&](std::string_view key, std::int64_t& out) -> bool {
    const Object* v = d->find(key);
    if (!v) return true;
    const std::int64_t* i = follow(*v, document).integer();
    if (!i) return false;
    out = *i;
    return true;
  };
  if (!get("Predictor", p.predictor) || !get("Colors", p.colors) || !get("BitsPerComponent", p.bits) ||
      !get("Columns", p.columns))
    return bad("DecodeParms entries must be integers");
  return p;
}

}  // namespace

std::expected<DecodeResult, DecodeError> decode_filters(std::string_view data, const Dictionary& dict,
                                                        std::uint64_t budget, const Document* document,
                                                        bool stop_at_unsupported) {
  DecodeResult result;
  std::vector<const Object*> filters, parms;
  if (const Object* f = dict.find("Filter")) {
    const Object& resolved = follow(*f, document);
    if (const Array* a = resolved.array()) {
      for (const Object& e : *a) filters.push_back(&follow(e, document));
    } else if (!resolved.is_null()) {
      filters.push_back(&resolved);
    }
  }
  if (const Object* dp = dict.find("DecodeParms")) {
    const Object& resolved = follow(*dp, document);
    if (const Array* a = resolved.array()) {
      // Entries pair with filters by index. They are kept unresolved here and followed where they
      // are read; a filter beyond the end of the list gets no parameters.
      for (const Object& e : *a) parms.push_back(&e);
    } else {
      parms.push_back(&resolved);
    }
  }
  std::string current(data);
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const Name* name = filters[i]->name();
    if (!name) return bad("stream Filter must be a name or an array of names");
    // The budget covers the whole chain, not each filter: with 100 bytes allowed and 60 produced
    // by the first filter, the second may produce 40. The comparison keeps the subtraction from
    // wrapping.
    std::uint64_t room = budget > result.produced ? budget - result.produced : 0;
    const std::string& f = name->bytes;
    std::expected<std::string, DecodeError> out = std::string();
    bool predicted = false;
    bool last = i + 1 == filters.size();
    if ((f == "FlateDecode" || f == "Fl") && stop_at_unsupported && last) {
      // A check needs the size only.
      auto n = inflate_into(current, room, nullptr);
      if (!n) return std::unexpected(n.error());
      result.produced += *n;
      // No output was kept, so the result carries the size in produced and empty data.
      current.clear();
      break;
    }
    if (f == "FlateDecode" || f == "Fl") {
      out = flate(current, room);
      predicted = true;
    } else if (f == "LZWDecode" || f == "LZW") {
      // Early change is the default. It is turned off only by an integer 0; a value of another
      // type is ignored here.
      bool early = true;
      const Object* p = i < parms.size() ? parms[i] : nullptr;
      if (p) {
        if (const Dictionary* d = follow(*p, document).dictionary())
          if (const Object* e = d->find("EarlyChange"))
            if (const std::int64_t* v = follow(*e, document).integer()) early = *v != 0;
      }
      out = lzw(current, room, early);
      predicted = true;
    } else if (f == "ASCIIHexDecode" || f == "AHx") {
      out = ascii_hex(current, room);
    } else if (f == "ASCII85Decode" || f == "A85") {
      out = ascii85(current, room);
    } else if (f == "RunLengthDecode" || f == "RL") {
      out = run_length(current, room);
    } else {
      if (stop_at_unsupported) {
        // current still holds the input of the filter that was not understood, and that becomes
        // the result's data.
        result.complete = false;
        break;
      }
      return bad("stream filter " + name_text(f) + " is not supported");
    }
    if (!out) return std::unexpected(out.error());
    result.produced += out->size();
    // Predictors never grow the data; a check skips them.
    if (predicted && !stop_at_unsupported) {
      auto predictor = read_predictor(i < parms.size() ? parms[i] : nullptr, document);
      if (!predictor) return std::unexpected(predictor.error());
      auto unpredicted = unpredict(std::move(*out), *predictor);
      if (!unpredicted) return std::unexpected(unpredicted.error());
      current = std::move(*unpredicted);
    } else {
      current = std::move(*out);
    }
  }
  result.data = std::move(current);
  return result;
}

}  // namespace vk::pdf::detail
