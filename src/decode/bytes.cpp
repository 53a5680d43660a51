// XML part bytes to UTF-8 text.
#include "decode/bytes.h"

#include "decode/endian.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace quarn::decode {
namespace {

// Index of the first invalid sequence and its length (0 when the input ends inside a sequence), or
// npos for valid input. The length follows the rule of the longest valid prefix: 1 when the lead byte or
// the first continuation is wrong, 2 or 3 when a later continuation is.
struct Utf8Check {
  // Both fields are offsets into the checked bytes. The default state (index npos) is the valid
  // result, so a caller tests index before it reads length.
  std::size_t index = std::string_view::npos;
  std::size_t length = 0;
};

// Walks the input one lead byte at a time and checks each second byte against the range its lead
// allows, so overlong forms, surrogates and code points above U+10FFFF fail at once with length 1.
// Length 0 is reported only when the input runs out after a valid prefix. For example, "a\xE2\x82"
// gives index 1 with length 0, and "\xE2\x28" gives index 0 with length 1.
Utf8Check check_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII runs eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      // Any byte with its high bit set stops the fast path, and the byte-by-byte code below takes
      // over at that word. The byte order of the loaded word does not matter, because the mask
      // covers all eight bytes.
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char first = s[i];
    if (first < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    // Returning -1 past the end lets a truncated sequence (length 0) be told apart from a wrong
    // byte.
    auto cont = [&](std::size_t k) -> int {  // 1 ok, 0 not a continuation, -1 past the end
      if (start + k >= n) return -1;
      return (s[start + k] & 0xC0) == 0x80 ? 1 : 0;
    };
    auto fail = [&](std::size_t len) { return Utf8Check{start, len}; };
    // C0 and C1 are left out of this range because they could only encode overlong ASCII. They
    // fall to the final branch, along with 80-BF and F5-FF.
    if (first >= 0xC2 && first <= 0xDF) {
      int c = cont(1);
      if (c < 0) return fail(0);
      if (c == 0) return fail(1);
      i += 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
      if (start + 1 >= n) return fail(0);
      const unsigned char b = s[start + 1];
      // The second byte carries the range checks: after E0 it must be A0-BF (no overlongs), and
      // after ED it must be 80-9F (no surrogates). The third byte only needs to be a continuation.
      const bool ok = (first == 0xE0 && b >= 0xA0 && b <= 0xBF) || (first >= 0xE1 && first <= 0xEC && b >= 0x80 && b <= 0xBF) ||
                      (first == 0xED && b >= 0x80 && b <= 0x9F) || (first >= 0xEE && b >= 0x80 && b <= 0xBF);
      if (!ok) return fail(1);
      int c = cont(2);
      if (c < 0) return fail(0);
      if (c == 0) return fail(2);
      i += 3;
    } else if (first >= 0xF0 && first <= 0xF4) {
      if (start + 1 >= n) return fail(0);
      const unsigned char b = s[start + 1];
      // After F0 the second byte must be 90-BF (no overlongs), and after F4 it must be 80-8F
      // (nothing above U+10FFFF).
      const bool ok = (first == 0xF0 && b >= 0x90 && b <= 0xBF) || (first >= 0xF1 && first <= 0xF3 && b >= 0x80 && b <= 0xBF) ||
                      (first == 0xF4 && b >= 0x80 && b <= 0x8F);
      if (!ok) return fail(1);
      int c = cont(2);
      if (c < 0) return fail(0);
      if (c == 0) return fail(2);
      c = cont(3);
      if (c < 0) return fail(0);
      if (c == 0) return fail(3);
      i += 4;
    } else {
      return fail(1);
    }
  }
  return {};
}

// `order` only names the byte order in messages. Each unit is written out as UTF-8 as soon as it
// is read. The reserve is a starting size, not a bound, because one unit can take up to three
// bytes.
Result<std::string> decode_utf16(std::string_view bytes, bool little, std::string_view order) {
  if (bytes.size() % 2 != 0) return make_error(Error::encoding(fmt::format("UTF-16 {} XML has an odd byte length", order)));
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) -> char16_t { return little ? le16(s + 2 * k) : be16(s + 2 * k); };
  std::string out;
  out.reserve(units + units / 2);
  for (std::size_t k = 0; k < units; ++k) {
    const char16_t u = unit(k);
    // NULs are dropped here, before encoding, so a UTF-16 NUL never reaches the output.
    if (u == 0) continue;  // a NUL is never text (see decode_xml_bytes)
    if (u < 0xD800 || u > 0xDFFF) {
      text::append_utf8(out, u);
      continue;
    }
    // Only a high surrogate (D800-DBFF) followed by a low one forms a pair. A lone low surrogate,
    // a high one at the end, or a high one followed by anything else falls through to the error.
    if (u <= 0xDBFF && k + 1 < units) {
      const char16_t low = unit(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. k then steps past the
        // low unit.
        text::append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        ++k;
        continue;
      }
    }
    return make_error(Error::encoding(
        fmt::format("UTF-16 {} XML is malformed: unpaired surrogate found: {:x}", order, static_cast<unsigned>(u))));
  }
  return out;
}

// Removes every NUL byte from the `size` bytes at `text`, in place; the size left.
std::size_t drop_nul_bytes(char* text, std::size_t size) {
  // With no NUL present, nothing moves. Otherwise each run between NULs is shifted down over the
  // gaps: the 6 bytes "a\0b\0\0c" become "abc" and 3 is returned. Bytes past the returned size
  // keep their old values.
  char* nul = static_cast<char*>(std::memchr(text, 0, size));
  if (nul == nullptr) return size;
  char* out = nul;
  const char* end = text + size;
  for (const char* from = nul + 1; from < end;) {
    const char* next = static_cast<const char*>(std::memchr(from, 0, static_cast<std::size_t>(end - from)));
    if (next == nullptr) next = end;
    std::memmove(out, from, static_cast<std::size_t>(next - from));
    out += next - from;
    from = next + 1;
  }
  return static_cast<std::size_t>(out - text);
}

// The UTF-8 text `text` without its NUL bytes: `text` itself when it holds none (the common case, no
// copy), else a view of `buffer`, which receives the rest.
std::string_view without_nul_bytes(std::string_view text, std::string& buffer) {
  // The search runs on the caller's view first, so the copy into buffer is made only when there is
  // a NUL to remove.
  if (std::memchr(text.data(), 0, text.size()) == nullptr) return text;
  buffer.assign(text);
  buffer.resize(drop_nul_bytes(buffer.data(), buffer.size()));
  return buffer;
}

}  // namespace

// Index and length come from check_utf8 on exactly these bytes, so for a marked part the index
// counts from after the mark.
std::string utf8_fault(std::string_view bytes) {
  Utf8Check c = check_utf8(bytes);
  if (c.index == std::string_view::npos) return {};
  if (c.length == 0) return fmt::format("incomplete utf-8 byte sequence from index {}", c.index);
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", c.length, c.index);
}

Result<std::string> decode_utf16_le(std::string_view bytes) { return decode_utf16(bytes, true, "little-endian"); }
Result<std::string> decode_utf16_be(std::string_view bytes) { return decode_utf16(bytes, false, "big-endian"); }

// Acts only on the exact spelling encoding= followed straight by a quote, and only inside the
// first <?xml ... ?>. The text between the quotes is replaced: encoding='UTF-16' becomes
// encoding='UTF-8'.
std::string fix_xml_encoding_declaration(std::string text) {
  std::string_view t = text;
  if (t.size() < 5 || !t.starts_with("<?xml")) return text;
  const std::size_t close = t.find("?>");
  if (close == std::string_view::npos) return text;
  const std::string_view decl = t.substr(0, close + 2);
  const std::size_t enc = decl.find("encoding=");
  if (enc == std::string_view::npos) return text;
  // 9 is the length of "encoding=", so quote_at is the byte just after the equals sign.
  const std::size_t quote_at = enc + 9;
  if (quote_at >= decl.size() || (decl[quote_at] != '"' && decl[quote_at] != '\'')) return text;
  const char quote = decl[quote_at];
  const std::size_t end_quote = decl.find(quote, quote_at + 1);
  if (end_quote == std::string_view::npos) return text;
  std::string out;
  out.reserve(text.size());
  out.append(t.substr(0, quote_at + 1));
  out.append("UTF-8");
  out.append(t.substr(end_quote));
  return out;
}

static Error utf16_too_large(std::uint64_t size) {
  return Error::encoding(fmt::format("UTF-16 XML part of {} bytes is larger than the limit of {}", size,
                                     kMaxUtf16XmlBytes));
}

// The UTF-8 mark is tested first, so a marked UTF-8 part is never taken for UTF-16 even if it has
// zero bytes. After that, the big-endian mark is tried before the little-endian one, and unmarked
// little endian before unmarked big endian.
Result<std::string_view> decode_xml_bytes(std::string_view bytes, std::string& buffer) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::size_t n = bytes.size();
  if (n == 0) return std::string_view{};
  if (n >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
    std::string_view rest = bytes.substr(3);
    std::string fault = utf8_fault(rest);
    if (!fault.empty()) return make_error(Error::encoding("UTF-8 XML part has invalid bytes: " + fault));
    return without_nul_bytes(rest, buffer);
  }
  // Every UTF-16 result lands in buffer with its declaration repaired, so the view returned on
  // this path is always into buffer.
  auto utf16 = [&](Result<std::string> decoded) -> Result<std::string_view> {
    if (!decoded) return make_error(decoded.error());
    buffer = fix_xml_encoding_declaration(std::move(*decoded));
    return std::string_view(buffer);
  };
  const bool marked16 = n >= 2 && ((b(0) == 0xFE && b(1) == 0xFF) || (b(0) == 0xFF && b(1) == 0xFE));
  // Unmarked UTF-16 is recognised by zero high bytes in the first two code units, as ASCII such as
  // "<?" produces. For example, 3C 00 3F 00 is little endian and 00 3C 00 3F is big endian.
  const bool unmarked16 = n >= 4 && ((b(1) == 0 && b(3) == 0) || (b(0) == 0 && b(2) == 0));
  // The limit is checked against the raw byte count, mark included, before any decoding reserves
  // memory.
  if ((marked16 || unmarked16) && n > kMaxUtf16XmlBytes) return make_error(utf16_too_large(n));
  if (n >= 2 && b(0) == 0xFE && b(1) == 0xFF) return utf16(decode_utf16_be(bytes.substr(2)));
  if (n >= 2 && b(0) == 0xFF && b(1) == 0xFE) return utf16(decode_utf16_le(bytes.substr(2)));
  if (n >= 4 && b(1) == 0 && b(3) == 0) return utf16(decode_utf16_le(bytes));
  if (n >= 4 && b(0) == 0 && b(2) == 0) return utf16(decode_utf16_be(bytes));
  // Without a mark, only the generic message is given, not the detailed fault text.
  if (check_utf8(bytes).index != std::string_view::npos) {
    return make_error(Error::encoding("XML part is not valid UTF-8 or UTF-16"));
  }
  return without_nul_bytes(bytes, buffer);
}

Result<void> XmlTextSource::start() {
  // A read may return fewer bytes than asked, so it repeats until the four head bytes are in or
  // the part ends. A part shorter than four bytes is classified from what there is.
  while (head_size_ < sizeof head_) {
    auto got = bytes_->read(head_ + head_size_, sizeof head_ - head_size_);
    if (!got) return make_error(std::move(got.error()));
    if (*got == 0) break;
    head_size_ += *got;
  }
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(head_[i]); };
  const std::size_t n = head_size_;
  // head_at_ of 3 means the mark is never handed on, while the fourth head byte, if there is one,
  // is.
  if (n >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
    form_ = Form::MarkedUtf8;
    head_at_ = 3;
    return {};
  }
  // These are the same tests decode_xml_bytes uses, so streaming and whole reads choose the same
  // form for the same bytes.
  const bool utf16 = (n >= 2 && ((b(0) == 0xFE && b(1) == 0xFF) || (b(0) == 0xFF && b(1) == 0xFE))) ||
                     (n >= 4 && ((b(1) == 0 && b(3) == 0) || (b(0) == 0 && b(2) == 0)));
  if (!utf16) {
    form_ = Form::Utf8;
    return {};
  }
  // UTF-16: the whole part, decoded at once. Past the limit the rest is read only for a failure of
  // its own, which comes first.
  std::string bytes(head_, n);
  std::uint64_t size = n;
  char piece[16384];
  for (;;) {
    auto got = bytes_->read(piece, sizeof piece);
    if (!got) return make_error(std::move(got.error()));
    if (*got == 0) break;
    size += *got;
    // Past the limit, bytes are counted but no longer kept, so memory stays bounded while the read
    // goes on to the end.
    if (size <= kMaxUtf16XmlBytes) bytes.append(piece, *got);
  }
  // This is reached only after the whole part was read without an I/O failure; such a failure
  // would have returned first.
  if (size > kMaxUtf16XmlBytes) return make_error(utf16_too_large(size));
  std::string buffer;
  auto text = decode_xml_bytes(bytes, buffer);
  if (!text) return make_error(std::move(text.error()));
  // For UTF-16 text the view is into buffer, so buffer is moved rather than copied.
  whole_ = text->data() == buffer.data() ? std::move(buffer) : std::string(*text);
  form_ = Form::Whole;
  return {};
}

namespace {

// Length of the sequence a valid lead byte begins.
std::size_t sequence_length(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

// Same wording as utf8_fault, used for faults whose index counts across the whole stream rather
// than one piece.
std::string fault_text(const Utf8Check& c) {
  if (c.length == 0) return fmt::format("incomplete utf-8 byte sequence from index {}", c.index);
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", c.length, c.index);
}

}  // namespace

// Hands out one piece and checks it. A sequence split across pieces is checked when its end
// arrives, so its bytes are passed on before that check, and a fault in them is reported by the
// next call. Indexes count from the start of the text (after any mark), as utf8_fault counts them.
Result<std::size_t> XmlTextSource::read_utf8(char* out, std::size_t capacity) {
  std::size_t n = 0;
  // Head bytes left over from start are served on their own, so this piece holds at most the head
  // bytes; the next call reads from the part.
  if (head_at_ < head_size_) {
    n = std::min(capacity, head_size_ - head_at_);
    std::memcpy(out, head_ + head_at_, n);
    head_at_ += n;
  } else {
    auto got = bytes_->read(out, capacity);
    if (!got) return make_error(std::move(got.error()));
    // Clamped in case the source reports more bytes than were asked for.
    n = std::min(*got, capacity);
  }
  std::optional<Utf8Check> fault;
  if (n == 0) {
    // The part ended inside a sequence, so an incomplete fault is reported at the position of its
    // lead byte.
    if (held_size_ > 0) fault = Utf8Check{checked_ - held_size_, 0};
  } else {
    const auto* s = reinterpret_cast<const unsigned char*>(out);
    std::size_t i = 0;
    if (held_size_ > 0) {
      // Completes the sequence the last piece ended inside.
      const std::size_t take = std::min(sequence_length(held_[0]) - held_size_, n);
      unsigned char joined[4];
      std::memcpy(joined, held_, held_size_);
      std::memcpy(joined + held_size_, s, take);
      const Utf8Check c = check_utf8({reinterpret_cast<const char*>(joined), held_size_ + take});
      // A wrong byte inside the joined sequence is reported at the held lead's position. Example:
      // with E2 82 held and a piece starting with 41, the fault has length 2.
      if (c.index != std::string_view::npos && c.length != 0) {
        fault = Utf8Check{checked_ - held_size_, c.length};
      } else if (c.index != std::string_view::npos) {
        std::memcpy(held_ + held_size_, s, take);  // still incomplete
        held_size_ += take;
        i = n;
      } else {
        held_size_ = 0;
        i = take;
      }
    }
    if (!fault && i < n) {
      const Utf8Check c = check_utf8({out + i, n - i});
      // A truncated tail is at most three bytes, so it fits in held_. It is checked when the next
      // piece arrives, or reported when the part ends.
      if (c.index != std::string_view::npos && c.length == 0) {
        held_size_ = n - i - c.index;
        std::memcpy(held_, s + i + c.index, held_size_);
      } else if (c.index != std::string_view::npos) {
        fault = Utf8Check{checked_ + i + c.index, c.length};
      }
    }
    // checked_ counts every byte handed on, which makes the fault indexes above positions in the
    // whole text.
    checked_ += n;
  }
  if (!fault) return n;
  // The bytes further on may fail themselves, which a whole read reports first.
  for (char rest[16384];;) {
    // The rest of the part is read and discarded, so an I/O failure further on is returned instead
    // of the encoding fault.
    auto got = bytes_->read(rest, sizeof rest);
    if (!got) return make_error(std::move(got.error()));
    if (*got == 0) break;
  }
  // Messages match decode_xml_bytes: only a marked part gets the detailed fault text.
  if (form_ == Form::MarkedUtf8) return make_error(Error::encoding("UTF-8 XML part has invalid bytes: " + fault_text(*fault)));
  return make_error(Error::encoding("XML part is not valid UTF-8 or UTF-16"));
}

Result<std::size_t> XmlTextSource::read(char* out, std::size_t capacity) {
  // A stored failure is returned again on every later call, with no further reads.
  if (failed_) return make_error(*failed_);
  // A capacity of 0 returns 0 but leaves the form unchanged, so it does not end the text.
  if (capacity == 0) return std::size_t{0};
  Result<std::size_t> got = std::size_t{0};
  switch (form_) {
    // On success start sets a form other than Unknown, so this recursion happens only once.
    case Form::Unknown:
      if (auto started = start(); !started) {
        failed_ = std::move(started.error());
        return make_error(*failed_);
      }
      return read(out, capacity);
    case Form::Utf8:
    case Form::MarkedUtf8:
      // NUL bytes are dropped as decode_xml_bytes drops them, once checked with the rest; a piece of
      // nothing else is passed over, as 0 would end the text.
      for (;;) {
        got = read_utf8(out, capacity);
        if (!got || *got == 0) break;
        *got = drop_nul_bytes(out, *got);
        // A piece of nothing but NULs shrinks to 0, which the caller would take as the end, so
        // another piece is read. A true 0 from read_utf8 has already left the loop.
        if (*got > 0) break;
      }
      break;
    case Form::Whole: {
      // whole_at_ never passes whole_.size(), so the subtraction cannot wrap. Once everything is
      // handed on, n is 0, which ends the text.
      const std::size_t n = std::min(capacity, whole_.size() - whole_at_);
      std::memcpy(out, whole_.data() + whole_at_, n);
      whole_at_ += n;
      got = n;
      break;
    }
    case Form::Done: return std::size_t{0};
  }
  if (!got) {
    failed_ = std::move(got.error());
    return make_error(*failed_);
  }
  // Once the end is seen, later calls return 0 without touching the bytes.
  if (*got == 0) form_ = Form::Done;
  return got;
}

// Reads through this source rather than the raw bytes, so its own checks still run. A failure
// already stored comes back at once from read.
Result<void> XmlTextSource::drain() {
  for (char rest[16384];;) {
    auto got = read(rest, sizeof rest);
    if (!got) return make_error(std::move(got.error()));
    if (*got == 0) return {};
  }
}

Result<std::string> decode_xml_bytes(std::string_view bytes) {
  std::string buffer;
  auto text = decode_xml_bytes(bytes, buffer);
  if (!text) return make_error(text.error());
  // When the view is into buffer, buffer is returned without a second copy. Otherwise the view is
  // into `bytes`, and it is copied.
  if (text->data() == buffer.data() && !buffer.empty()) return buffer;
  return std::string(*text);
}

}  // namespace quarn::decode
