// UTF-8: writing code points, walking characters, and replacing ill-formed sequences.
#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace quarn::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// The byte count follows the size of c: one byte below 0x80, two below 0x800, three below 0x10000,
// else four. The lead byte holds the high bits and each later byte is 0x80 plus six bits. U+00E9
// gives 0xC3 0xA9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}


char32_t next_char(std::string_view s, std::size_t& pos) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t len = 0;
  char32_t c = 0;
  char32_t min = 0;
  // The lead byte's high bits give the length and its low bits the first payload bits. min is the
  // smallest value that needs this length, and it is used below to reject overlong forms.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    // A stray continuation byte, or a byte from 0xF8 up, cannot start a sequence.
    ++pos;
    return kReplacement;
  }
  // For a sequence cut off by the end of the text, only the lead byte is consumed, so the bytes
  // that follow are decoded again on their own.
  if (s.size() - pos < len) {
    ++pos;
    return kReplacement;
  }
  for (std::size_t i = 1; i < len; ++i) {
    auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (0xC0 0xAF decodes to 0x2F, below min 0x80), values past U+10FFFF and
  // surrogates, consuming only the lead byte.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += len;
  return c;
}

char32_t char_before(std::string_view s, std::size_t pos) {
  std::size_t start = pos - 1;
  // Step back over at most three continuation bytes.
  while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  std::size_t p = start;
  char32_t c = next_char(s, p);
  // The decoded character must end exactly at pos. Otherwise the bytes before pos are a fragment
  // of something and U+FFFD is returned.
  return p == pos ? c : kReplacement;
}

std::optional<char32_t> first_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t pos = 0;
  return next_char(text, pos);
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t* bad) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  unsigned char c = s[0];
  if (c < 0x80) return 1;
  std::size_t need;
  // The second byte's range is narrowed per lead byte, so overlong, surrogate and too-large forms
  // fail at the second byte. After E0 it must be A0..BF, after ED 80..9F, after F0 90..BF, after
  // F4 80..8F.
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  std::size_t i = 1;
  for (; i < need; ++i) {
    // The walk stops at the end of the text or at the first byte out of range. i then counts the
    // bytes of the maximal subpart: E2 82 41 gives *bad = 2.
    if (i >= n) break;
    unsigned char b = s[i];
    unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  if (i == need) return need;
  *bad = i;
  return 0;
}

void append_utf8_lossy(std::string& out, std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  // Well-formed bytes are not copied one at a time. The stretch from clean to i is flushed only
  // when a bad subpart is met, or at the end.
  std::size_t clean = 0;  // start of the pending well-formed stretch
  while (i < n) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    std::size_t len = utf8_sequence_length(text.substr(i), &bad);
    if (len != 0) {
      i += len;
      continue;
    }
    // Flushes the stretch, writes U+FFFD as its three bytes, then skips the whole bad subpart.
    out.append(text.data() + clean, i - clean);
    out.append("\xEF\xBF\xBD");
    i += bad;
    clean = i;
  }
  out.append(text.data() + clean, n - clean);
}

std::size_t utf8_lossy_size(std::string_view text) {
  std::size_t size = text.size();
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // Eight ASCII bytes at a time: most text is all ASCII.
    if (n - i >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, sizeof word);
      // A single mask tests the high bit of all eight bytes at once. memcpy reads the bytes
      // without needing an aligned address.
      if ((word & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    const std::size_t len = utf8_sequence_length(text.substr(i), &bad);
    if (len != 0) {
      i += len;
      continue;
    }
    // Each bad subpart of `bad` bytes becomes three bytes. A lone 0x80 adds two, E2 82 adds one,
    // and a three-byte subpart adds none.
    size = size - bad + 3;
    i += bad;
  }
  return size;
}

std::string replace_chars(std::string_view text, CharReplacement replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    // next_char has already moved pos when the callback answers, so when it gives nothing, the
    // original bytes start..pos are copied. A malformed byte is shown to the callback as U+FFFD
    // but copied raw.
    if (const std::optional<std::string_view> r = replacement(next_char(text, pos))) {
      out += *r;
    } else {
      out.append(text, start, pos - start);
    }
  }
  return out;
}

}  // namespace quarn::text
